// The dataset dictionary and the translation of dataset contents.
#include "database/LumoMultiDBDD.h"

#include <vector>

#include "platform/classes/ClassRegistry.h"
#include "platform/classes/TypInfo.h"
#include "hashlist/ModuleStart.h"

namespace lumo {

VCL_DEFINE_COMPONENT(TLumoMultiDBDD)

void TLumoMultiDBDD::SetDataSet(vcl::TDataSet* AValue) {
  FDataSet = AValue;
  if (FDataSet) FDataSet->FreeNotification(this);
}

void TLumoMultiDBDD::Notification(vcl::TComponent* AComponent, vcl::TOperation AOperation) {
  inherited::Notification(AComponent, AOperation);
  if (AOperation == vcl::opRemove && AComponent == FDataSet) FDataSet = nullptr;
}

void TLumoMultiDBDD::BuildDictionary() {
  if (!FDataSet)
    throw vcl::Exception(
        vcl::Format("data dictionary: \"%s\" has no DataSet assigned.", {DDName()}));
  if (FDataSet->State() == vcl::dsEdit || FDataSet->State() == vcl::dsInsert)
    detail::CheckBrowsing(FDataSet, "TLumoMultiDBDD.BuildDictionary");
  TDBDDReader reader(FDataSet);  // lent to the build, never counted
  BuildHashTable(&reader);
}

void TLumoMultiDBDD::PublishProperties(vcl::TPropList& AList) {
  PublishDDName(AList);
  AList.Component("DataSet", &TLumoMultiDBDD::DataSet, &TLumoMultiDBDD::SetDataSet);
  PublishFields(AList);
  PublishEvents(AList);
}

namespace {

/// Rolls back on the way out of a failure; the failure, not a rollback error, is what leaves.
void RollbackQuietly(vcl::TCustomConnection* AConnection) {
  try {
    AConnection->Rollback();
  } catch (const vcl::Exception&) {
  }
}

/// The names of a ";"-separated list: every separator ends a name, and one is added at the end.
std::vector<vcl::String> SplitFieldNames(const vcl::String& AFieldNames) {
  std::vector<vcl::String> names;
  const vcl::String list = AFieldNames + ";";
  size_t start = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i] != ';') continue;
    names.push_back(list.substr(start, i - start));
    start = i + 1;
  }
  return names;
}

void TranslateRecords(vcl::TDataSet* ADataSet, const std::vector<vcl::TField*>& AFields,
                      TCustomMultiDD* ADictionary, const vcl::String& ACodePage) {
  std::vector<vcl::TBookmark> records;
  records.reserve(static_cast<size_t>(ADataSet->RecordCount()));
  for (ADataSet->First(); !ADataSet->Eof(); ADataSet->Next()) records.push_back(ADataSet->GetBookmark());
  if (records.empty()) return;
  static const vcl::String seqNo = "0";
  for (vcl::TBookmark bookmark : records) {
    ADataSet->GotoBookmark(bookmark);
    ADataSet->Edit();
    for (vcl::TField* field : AFields) {
      if (field->IsNull()) continue;
      field->SetAsString(ADictionary->GetDisplayValue(field->AsString(), ACodePage, seqNo));
    }
    ADataSet->Post();
  }
  ADataSet->Last();
  ADataSet->Next();
}

}  // namespace

void ReplaceDataSetContent(vcl::TDataSet* ADataSet, const vcl::String& AFieldNames,
                           const vcl::String& ADDName, const vcl::String& ACodePage) {
  detail::CheckAssigned(ADataSet, "ReplaceDataSetContent", "ADataSet");
  TCustomMultiDD* dictionary = LumoDDStorage ? LumoDDStorage->FindDD(ADDName) : nullptr;
  if (!dictionary || AFieldNames.empty()) return;
  detail::CheckBrowsing(ADataSet, "ReplaceDataSetContent");
  std::vector<vcl::TField*> fields;
  for (const vcl::String& name : SplitFieldNames(AFieldNames)) fields.push_back(ADataSet->FieldByName(name));
  // Built now, not lazily inside the walk: a dictionary over this same dataset would move its
  // cursor in the middle of an edit.
  if (!dictionary->Built()) dictionary->LoadDictionaryData();

  vcl::TCustomConnection* connection = ADataSet->Connection();
  const bool ownTransaction = connection && !connection->InTransaction();
  ADataSet->DisableControls();
  try {
    if (ownTransaction) connection->StartTransaction();
    TranslateRecords(ADataSet, fields, dictionary, ACodePage);
    if (ownTransaction) connection->Commit();
  } catch (...) {
    ADataSet->Cancel();
    if (ownTransaction && connection->InTransaction()) RollbackQuietly(connection);
    ADataSet->EnableControls();
    throw;
  }
  ADataSet->EnableControls();
}

namespace LumoMultiDBDD {
namespace {
detail::TModuleStart GStart;
}
void Initialize() {
  if (!GStart.Enter()) return;
  vcl::RegisterClasses({TLumoMultiDBDD::StaticClass()});
}
void Finalize() {
  if (!GStart.Leave()) return;
  vcl::UnRegisterClass(TLumoMultiDBDD::StaticClass());
}
}  // namespace LumoMultiDBDD

}  // namespace lumo
