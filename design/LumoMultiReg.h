// Design-time registration of the core components: the palette, the property editors of
// dictionary names, reader IDs and file names, and the editor of form-embedded dictionaries.
#pragma once

#include <memory>

#include "platform/designer/DesignIntf.h"
#include "platform/dialogs/Dialogs.h"

namespace lumo {

class TLumoMultiStreamDD;

/// Open-dialog filter of dictionary files, one entry per reader ID and one for all of them.
extern const char* const kDictionaryFileFilter;

/// Context menu of a TLumoMultiStreamDD: edit, load, save and clear its stored dictionary.
class TDictionaryEditor : public vcl::TComponentEditor {
  VCL_CLASS(TDictionaryEditor, vcl::TComponentEditor)

 public:
  using vcl::TComponentEditor::TComponentEditor;
  /// 0 runs the Dictionary property's edit action; 1 replaces the stored bytes by a chosen
  /// file's; 2 writes them to a chosen file; 3 empties them. 1 and 3 tell the designer.
  void ExecuteVerb(int AIndex) override;
  vcl::String GetVerb(int AIndex) override;
  int GetVerbCount() override;
  /// Runs Prop's edit action when it is the Dictionary property.
  void RunPropertyEditor(vcl::IProperty* Prop);

 private:
  TLumoMultiStreamDD* Dictionary() const;
};

/// The Dictionary property: shows its size; its edit action shows the stored records.
class TDictionaryProperty : public vcl::TClassProperty {
  VCL_CLASS(TDictionaryProperty, vcl::TClassProperty)

 public:
  using vcl::TClassProperty::TClassProperty;
  /// paDialog, paReadOnly.
  vcl::TPropertyAttributes GetAttributes() override;
  /// "(TMultiDictionary) Size: " and the stored byte count.
  vcl::String GetValue() override;
  /// Shows the stored records, as the reader named by DDReaderID reads them, as a table
  /// (ShowMessageTable). Errors of the reader propagate.
  void Edit() override;
};

/// DDReaderID: a list of the registered reader IDs.
class TDDReaderIDProperty : public vcl::TStringProperty {
  VCL_CLASS(TDDReaderIDProperty, vcl::TStringProperty)

 public:
  using vcl::TStringProperty::TStringProperty;
  /// paValueList, paMultiSelect, paSortList, paRevertable.
  vcl::TPropertyAttributes GetAttributes() override;
  void GetValues(const vcl::TGetStrProc& AProc) override;
};

/// DDName of options and message boxes: a list of the registered dictionaries' names.
class TDDNameProperty : public vcl::TStringProperty {
  VCL_CLASS(TDDNameProperty, vcl::TStringProperty)

 public:
  using vcl::TStringProperty::TStringProperty;
  /// paValueList, paMultiSelect, paSortList, paRevertable.
  vcl::TPropertyAttributes GetAttributes() override;
  void GetValues(const vcl::TGetStrProc& AProc) override;
};

/// FileName of a file dictionary, chosen with an open dialog.
class TDDFileNameProperty : public vcl::TStringProperty {
  VCL_CLASS(TDDFileNameProperty, vcl::TStringProperty)

 public:
  TDDFileNameProperty(vcl::IDesigner* ADesigner, int APropCount);
  ~TDDFileNameProperty() override;
  /// Offers the first selected dictionary's FileName in the dialog; a confirmed choice becomes
  /// that dictionary's FileName (the others keep theirs). Then the inherited edit action.
  void Edit() override;
  /// paDialog, paRevertable.
  vcl::TPropertyAttributes GetAttributes() override;

 private:
  std::unique_ptr<vcl::TOpenDialog> FOpenDialog;
};

/// Replaces ADictionary's stored bytes with the whole file AFileName. The file is read into
/// memory first and checked against what a form file can store in a binary property
/// (vcl::limits::kMaxBinaryLength); only a complete read replaces the bytes, so a failed one
/// changes nothing. Only regular files are read (EFOpenError naming the file otherwise).
void LoadDictionaryFile(TLumoMultiStreamDD* ADictionary, const vcl::String& AFileName);

namespace LumoMultiReg {
/// Puts the core components on the page "Lumo MultiLang" and registers the editors.
void Register();
}  // namespace LumoMultiReg

}  // namespace lumo
