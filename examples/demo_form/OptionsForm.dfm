object OptionsForm: TOptionsForm
  Left = 0
  Top = 0
  Width = 320
  Height = 200
  Caption = 'Preferences'
  ShowHint = True
  object lblLanguage: TLabel
    Left = 8
    Top = 8
    Width = 60
    Height = 13
    Caption = 'Language:'
  end
  object chkAutoSave: TCheckBox
    Left = 8
    Top = 32
    Width = 200
    Height = 17
    Hint = 'Save the document every ten minutes'
    Caption = 'Save automatically'
  end
  object chkToolBar: TCheckBox
    Left = 8
    Top = 56
    Width = 200
    Height = 17
    Caption = 'Show the tool bar'
  end
  object lblBuild: TLabel
    Left = 8
    Top = 88
    Width = 60
    Height = 13
    Caption = 'Build 2026.12'
  end
  object btnOK: TButton
    Left = 150
    Top = 130
    Width = 75
    Height = 25
    Caption = 'OK'
  end
  object btnCancel: TButton
    Left = 230
    Top = 130
    Width = 75
    Height = 25
    Caption = 'Cancel'
  end
end
