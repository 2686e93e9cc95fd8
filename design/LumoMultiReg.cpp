// Design-time registration of the core components and their editors (plug-in lumodesign).
#include "design/LumoMultiReg.h"

#include <sys/stat.h>

#include <new>

#include "components/LumoMultiMsgBox.h"
#include "components/LumoMultiReplacer.h"
#include "components/LumoMultiScreen.h"
#include "dictionary/LumoMultiFileDD.h"
#include "platform/classes/StreamLimits.h"
#include "reader/LumoMultiDDReader.h"
#include "replace/LumoMultiReplace.h"

namespace lumo {

// Gives the form designer the core components and the dialogs that edit them. Register ties
// classes and property names to the editors, which the designer then creates and calls. A
// form-embedded dictionary is a byte stream: the component editor loads, saves and clears it,
// while the property editor parses it with the reader class registered under DDReaderID. The list
// editors take their entries from the registries LumoDDReaderStorage and LumoDDStorage, and each
// use allows for a registry that is null.
extern const vcl::TPackageResource LumoMultiRegBitmaps[];
extern const std::size_t LumoMultiRegBitmapsCount;

VCL_DEFINE_CLASS(TDictionaryEditor)
VCL_DEFINE_CLASS(TDictionaryProperty)
VCL_DEFINE_CLASS(TDDReaderIDProperty)
VCL_DEFINE_CLASS(TDDNameProperty)
VCL_DEFINE_CLASS(TDDFileNameProperty)

const char* const kDictionaryFileFilter =
    "All (*.ltc;*.lng;*.ltf;*.lbf)|*.ltc;*.lng;*.ltf;*.lbf|LumoTextCSV (*.ltc;*.lng)|*.ltc;*.lng|"
    "LumoTextDFM (*.ltf)|*.ltf|LumoBinary (*.lbf)|*.lbf|ANY (*.*)|*.*";

// ---- Loading a file into the stored dictionary ----

void LoadDictionaryFile(TLumoMultiStreamDD* ADictionary, const vcl::String& AFileName) {
  vcl::TFileStream::CheckFileName(AFileName, false);
  // Looked at before opening: opening a FIFO would wait for a writer.
  struct stat st;
  // A failing stat, as for a missing file, is not reported here; control goes on to the open
  // below, which raises its own error. Since stat follows symbolic links, a link to a regular file
  // passes.
  if (::stat(AFileName.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    throw vcl::EFOpenError(vcl::Format("Cannot open file \"%s\". Not a regular file", {AFileName}));
  vcl::TFileStream file(AFileName, vcl::fmOpenRead | vcl::fmShareDenyWrite);
  const int64_t size = file.Size();
  // Tested before any memory is requested, so an oversized file costs no allocation.
  if (size > int64_t{vcl::limits::kMaxBinaryLength})
    throw vcl::EReadError(vcl::Format(
        "Cannot load \"%s\": %d bytes, more than a form file stores in a dictionary (%d bytes)",
        {AFileName, size, int64_t{vcl::limits::kMaxBinaryLength}}));
  vcl::TMemoryStream data;
  try {
    // Reserves the full size in one step. A failed allocation is turned into an error that tells
    // the user which file was too large and by what size.
    data.SetSize(size);
  } catch (const std::bad_alloc&) {
    throw vcl::EOutOfMemory(
        vcl::Format("Out of memory loading \"%s\" (%d bytes)", {AFileName, size}));
  }
  // An empty file has nothing to read and leaves an empty buffer, so loading it empties the
  // dictionary.
  if (size > 0) file.ReadBuffer(data.Memory(), size);
  data.SetPosition(0);
  // The first and only change to the dictionary. The old bytes move into the local stream and are
  // freed when the function returns.
  ADictionary->Dictionary()->Stream()->Swap(data);
}

// ---- TDictionaryEditor ----

TLumoMultiStreamDD* TDictionaryEditor::Dictionary() const {
  // The component may be null or of another class; both cases raise, with "nil" standing in for
  // the class name of a null one.
  auto* dd = vcl::As<TLumoMultiStreamDD>(Component());
  if (!dd)
    throw vcl::EInvalidOperation(
        vcl::Format("%s is not a TLumoMultiStreamDD",
                    {Component() ? Component()->ClassName() : vcl::String("nil")}));
  return dd;
}

// The indices here must stay in step with the captions in GetVerb and the number in GetVerbCount.
// An index outside 0 to 3 does nothing.
void TDictionaryEditor::ExecuteVerb(int AIndex) {
  switch (AIndex) {
    case 0: {
      // The designer works on selections, so the component is wrapped in a list of one. Its
      // class-typed properties are then passed one by one to RunPropertyEditor, which acts only on
      // the one named Dictionary.
      vcl::IntfPtr<vcl::IDesignerSelections> components = vcl::CreateSelectionList();
      components->Add(Component());
      vcl::GetComponentProperties(components.Get(), vcl::TTypeKinds{vcl::TTypeKind::tkClass},
                                  Designer(), [this](vcl::IProperty* p) { RunPropertyEditor(p); });
      break;
    }
    case 1: {
      // Resolved before the dialog opens, so a wrong component raises before the user has picked a
      // file.
      TLumoMultiStreamDD* dd = Dictionary();
      std::unique_ptr<vcl::TOpenDialog> dialog(new vcl::TOpenDialog(nullptr));
      dialog->SetFilter(kDictionaryFileFilter);
      if (dialog->Execute()) {
        LoadDictionaryFile(dd, dialog->FileName());
        // Reached only after a complete load; a cancelled dialog or a failed load leaves the form
        // unmarked. The designer can be null.
        if (Designer()) Designer()->Modified();
      }
      break;
    }
    case 2: {
      TLumoMultiStreamDD* dd = Dictionary();
      std::unique_ptr<vcl::TSaveDialog> dialog(new vcl::TSaveDialog(nullptr));
      // Saving leaves the stored bytes as they are, so the designer is not told of a change.
      if (dialog->Execute()) dd->Dictionary()->Stream()->SaveToFile(dialog->FileName());
      break;
    }
    case 3:
      Dictionary()->Dictionary()->Stream()->Clear();
      if (Designer()) Designer()->Modified();
      break;
    default:
      break;
  }
}

vcl::String TDictionaryEditor::GetVerb(int AIndex) {
  switch (AIndex) {
    case 0:
      return "Edit dictionary...";
    case 1:
      return "Load dictionary from file...";
    case 2:
      return "Save dictionary to file ...";
    case 3:
      return "Clear dictionary";
    default:
      return vcl::String();
  }
}

// Counts the captions 0 to 3 of GetVerb; a new verb needs its case in both switches and a higher
// number here.
int TDictionaryEditor::GetVerbCount() { return 4; }

void TDictionaryEditor::RunPropertyEditor(vcl::IProperty* Prop) {
  // The name is compared without regard to case; other properties are passed over silently.
  if (vcl::SameText(Prop->GetName(), "Dictionary")) Prop->Edit();
}

// ---- Property editors ----

vcl::TPropertyAttributes TDictionaryProperty::GetAttributes() {
  return {vcl::paDialog, vcl::paReadOnly};
}

vcl::String TDictionaryProperty::GetValue() {
  // With several components selected, the size shown is that of the first. A value that is not a
  // TMultiDictionary shows as size 0.
  auto* dictionary = vcl::As<TMultiDictionary>(GetObjValueAt(0));
  const int64_t size = dictionary ? dictionary->Stream()->Size() : 0;
  return "(" + GetPropInfo()->FClass->ClassName() + ") Size: " + vcl::IntToStr(size);
}

// Parses the stored bytes afresh on each call and copies all records into a table for display; the
// dictionary's content is not edited.
void TDictionaryProperty::Edit() {
  auto* owner = vcl::As<TCustomMultiReaderDD>(GetComponent(0));
  auto* dictionary = vcl::As<TMultiDictionary>(GetObjValueAt(0));
  if (!owner || !dictionary) return;
  // A missing registry and an unregistered ID both end as a null class, so they raise the same
  // error below.
  TCustomDDReaderClass readerClass =
      LumoDDReaderStorage ? LumoDDReaderStorage->GetDDReader(owner->DDReaderID()) : nullptr;
  if (!readerClass)
    throw vcl::Exception(
        vcl::Format("dictionary reader ID \"%s\" ,not registered!", {owner->DDReaderID()}));
  vcl::TMemoryStream* stream = dictionary->Stream();
  // The reader works on the dictionary's own stream, not on a copy, and earlier use may have left
  // the position anywhere, so it is set to the start before the reader is created.
  stream->SetPosition(0);
  std::unique_ptr<TCustomStreamDDReader> reader(readerClass->Create(stream));
  vcl::TDialogTable table;
  const int fields = reader->_GetFieldCount();
  for (int i = 0; i < fields; ++i) table.FColumns.push_back(reader->_GetFieldName(i));
  for (reader->_First(); !reader->_Eof(); reader->_Next()) {
    std::vector<vcl::String> row;
    // One cell per column, in the order of the headings gathered above, so every row has exactly
    // as many cells as there are columns.
    for (int i = 0; i < fields; ++i) row.push_back(reader->_GetFieldValue(i));
    table.FRows.push_back(std::move(row));
  }
  const vcl::String name = owner->Name().empty() ? owner->ClassName() : owner->Name();
  // Built before the table is moved into the dialog call, because the record count is taken from
  // its rows.
  const vcl::String text = vcl::Format(
      "%s: %d records read by %s from %d bytes",
      {name, static_cast<int64_t>(table.FRows.size()), owner->DDReaderID(), stream->Size()});
  vcl::ShowMessageTable(text, std::move(table));
}

vcl::TPropertyAttributes TDDReaderIDProperty::GetAttributes() {
  return {vcl::paValueList, vcl::paMultiSelect, vcl::paSortList, vcl::paRevertable};
}

void TDDReaderIDProperty::GetValues(const vcl::TGetStrProc& AProc) {
  inherited::GetValues(AProc);
  // Without a registry the list holds just what the inherited call supplied.
  if (!LumoDDReaderStorage) return;
  for (int i = 0; i < LumoDDReaderStorage->GetCount(); ++i)
    AProc(LumoDDReaderStorage->GetDDReaderID(i));
}

vcl::TPropertyAttributes TDDNameProperty::GetAttributes() {
  return {vcl::paValueList, vcl::paMultiSelect, vcl::paSortList, vcl::paRevertable};
}

void TDDNameProperty::GetValues(const vcl::TGetStrProc& AProc) {
  inherited::GetValues(AProc);
  if (!LumoDDStorage) return;
  // Lists dictionaries by their current DDName at the moment the list is requested.
  for (int i = 0; i < LumoDDStorage->GetDDCount(); ++i) AProc(LumoDDStorage->GetDD(i)->DDName());
}

TDDFileNameProperty::TDDFileNameProperty(vcl::IDesigner* ADesigner, int APropCount)
    : vcl::TStringProperty(ADesigner, APropCount), FOpenDialog(new vcl::TOpenDialog(nullptr)) {
  FOpenDialog->SetFilter(kDictionaryFileFilter);
}

TDDFileNameProperty::~TDDFileNameProperty() = default;

void TDDFileNameProperty::Edit() {
  // Any other kind of component skips the dialog and goes straight to the inherited action.
  if (auto* dd = vcl::As<TLumoMultiFileDD>(GetComponent(0))) {
    FOpenDialog->SetFileName(dd->FileName());
    if (FOpenDialog->Execute()) {
      dd->SetFileName(FOpenDialog->FileName());
      // Sent only after a confirmed choice, since cancelling leaves FileName as it was.
      Modified();
    }
  }
  inherited::Edit();
}

vcl::TPropertyAttributes TDDFileNameProperty::GetAttributes() {
  return {vcl::paDialog, vcl::paRevertable};
}

// ---- Register ----

void LumoMultiReg::Register() {
  vcl::RegisterComponents("Lumo MultiLang",
                          {TLumoMultiFileDD::StaticClass(), TLumoMultiStreamDD::StaticClass(),
                           TLumoMultiReplacer::StaticClass(), TLumoMsgBox::StaticClass(),
                           TLumoMultiScreenEye::StaticClass()});
  // The null component class applies this editor to any component with a property of this type
  // named Dictionary; the registrations below are each limited to one class and its descendants.
  vcl::RegisterPropertyEditor(vcl::TypeInfo<TMultiDictionary>(), nullptr, "Dictionary",
                              vcl::PropertyEditorClass<TDictionaryProperty>());
  vcl::RegisterPropertyEditor(vcl::TypeInfo<vcl::String>(), TCustomMultiReaderDD::StaticClass(),
                              "DDReaderID", vcl::PropertyEditorClass<TDDReaderIDProperty>());
  // DDName is registered per class, here and for TLumoMsgBox below, because the property type is
  // plain String and a wider registration would also catch unrelated components.
  vcl::RegisterPropertyEditor(vcl::TypeInfo<vcl::String>(), TMultiReplaceOption::StaticClass(),
                              "DDName", vcl::PropertyEditorClass<TDDNameProperty>());
  vcl::RegisterPropertyEditor(vcl::TypeInfo<vcl::String>(), TLumoMsgBox::StaticClass(), "DDName",
                              vcl::PropertyEditorClass<TDDNameProperty>());
  vcl::RegisterPropertyEditor(vcl::TypeInfo<vcl::String>(), TLumoMultiFileDD::StaticClass(),
                              "FileName", vcl::PropertyEditorClass<TDDFileNameProperty>());
  // TDictionaryEditor is registered for this class alone, which matches the type its Dictionary
  // method insists on.
  vcl::RegisterComponentEditor(TLumoMultiStreamDD::StaticClass(),
                               vcl::ComponentEditorClass<TDictionaryEditor>());
}

}  // namespace lumo

VCL_DESIGN_PACKAGE("Lumo Multi-Language Component", &lumo::LumoMultiReg::Register,
                   lumo::LumoMultiRegBitmaps, lumo::LumoMultiRegBitmapsCount)
