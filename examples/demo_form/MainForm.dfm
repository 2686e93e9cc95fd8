object MainForm: TMainForm
  Left = 0
  Top = 0
  Width = 480
  Height = 360
  Caption = 'Lumo demo'
  ShowHint = True
  Menu = MainMenu1
  object ToolBar1: TToolBar
    Left = 0
    Top = 0
    Width = 480
    Height = 29
    ShowCaptions = True
    object btnNew: TToolButton
      Left = 0
      Top = 0
      Width = 50
      Height = 22
      Hint = 'Create a document'
      Caption = 'New'
    end
    object btnOpen: TToolButton
      Left = 50
      Top = 0
      Width = 50
      Height = 22
      Hint = 'Open a document'
      Caption = 'Open'
    end
    object btnSave: TToolButton
      Left = 100
      Top = 0
      Width = 50
      Height = 22
      Hint = 'Save the document'
      Caption = 'Save'
    end
  end
  object PageControl1: TPageControl
    Left = 0
    Top = 29
    Width = 480
    Height = 290
    object tabGeneral: TTabSheet
      Hint = 'Your details'
      Caption = 'General'
      object lblName: TLabel
        Left = 8
        Top = 8
        Width = 60
        Height = 13
        Caption = '&Name:'
      end
      object lblVersion: TLabel
        Left = 8
        Top = 32
        Width = 60
        Height = 13
        Caption = 'Lumo 1.0'
      end
      object lblCafe: TLabel
        Left = 8
        Top = 56
        Width = 120
        Height = 13
        Caption = 'Caf'#233' opening hours'
      end
      object btnOK: TButton
        Left = 8
        Top = 200
        Width = 75
        Height = 25
        Hint = 'Apply the changes'
        Caption = 'OK'
      end
      object btnCancel: TButton
        Left = 90
        Top = 200
        Width = 75
        Height = 25
        Hint = 'Discard the changes'
        Caption = 'Cancel'
      end
    end
    object tabFiles: TTabSheet
      Hint = 'Recent documents'
      Caption = 'Files'
      object lvFiles: TListView
        Left = 0
        Top = 0
        Width = 300
        Height = 260
        Columns = <
          item
            Caption = 'Name'
          end
          item
            Caption = 'Size'
          end
          item
            Caption = 'Modified'
          end>
        Items.ItemList = {
          02000000FFFFFFFFFFFFFFFF000A0000005265706F72742E7478740200000005
          0000003132204B4209000000596573746572646179FFFFFFFFFFFFFFFF000A00
          00004275646765742E786C7302000000050000003430204B4205000000546F64
          6179}
        ViewStyle = vsReport
      end
      object tvFolders: TTreeView
        Left = 300
        Top = 0
        Width = 170
        Height = 260
        Items.NodeList = {
          02000000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF000200000009000000446F63
          756D656E7473FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF0000000000070000004C
          657474657273FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00000000000800000049
          6E766F69636573FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF000000000008000000
          5069637475726573}
      end
    end
  end
  object StatusBar1: TStatusBar
    Left = 0
    Top = 319
    Width = 480
    Height = 19
    Panels = <
      item
        Text = 'Ready'
      end
      item
        Text = 'Insert'
      end>
  end
  object MainMenu1: TMainMenu
    object mnuFile: TMenuItem
      Caption = '&File'
      Hint = 'File commands'
      object mnuNew: TMenuItem
        Caption = '&New'
        Hint = 'Create a document'
      end
      object mnuOpen: TMenuItem
        Caption = '&Open...'
        Hint = 'Open a document'
      end
      object mnuRecent: TMenuItem
        Caption = 'Recent files'
        object mnuRecent1: TMenuItem
          Caption = 'Report.txt'
        end
      end
      object mnuLine1: TMenuItem
        Caption = '-'
      end
      object mnuExit: TMenuItem
        Caption = 'E&xit'
        Hint = 'Leave the program'
      end
    end
    object mnuHelp: TMenuItem
      Caption = '&Help'
      object mnuAbout: TMenuItem
        Caption = '&About...'
      end
    end
  end
  object Dictionary: TLumoMultiFileDD
    DDName = 'Demo'
    DDReaderID = 'LumoTextCSV'
    FileName = 'demo_de.ltc'
  end
  object Replacer: TLumoMultiReplacer
    UnReplaceComs = <
      item
        Component = lblVersion
      end>
    OwnerOption.DDName = 'Demo'
    OwnerOption.CodePage = '1031'
    OwnerOption.ReplaceFont = False
    OnBeforeReplace = ReplacerBeforeReplace
  end
end
