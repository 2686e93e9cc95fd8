// The dataset dictionary TLumoMultiDBDD and the translation of stored dataset contents.
#pragma once

#include "database/LumoMultiDBDDReader.h"
#include "dictionary/LumoMultiDD.h"

namespace lumo {

/// A dictionary built from a dataset (its DataSet, not owned) through a TDBDDReader, on the
/// first lookup: the dataset must be open then; the build walks it from First to Eof with its
/// controls disabled and leaves it at its end. Destroying the dataset sets DataSet to null; a
/// table already built keeps answering. Building without a DataSet raises vcl::Exception
/// "data dictionary: \"<DDName>\" has no DataSet assigned."; a dataset with a pending edit or
/// insert raises EDatabaseError; neither touches anything.
class TLumoMultiDBDD : public TCustomMultiDD {
  VCL_CLASS(TLumoMultiDBDD, TCustomMultiDD)

 public:
  using TCustomMultiDD::TCustomMultiDD;

  vcl::TDataSet* DataSet() const { return FDataSet; }
  /// Stores the reference and asks for the dataset's free notification; the table is neither
  /// cleared nor rebuilt.
  void SetDataSet(vcl::TDataSet* AValue);

  static void PublishProperties(vcl::TPropList& AList);

 protected:
  void Notification(vcl::TComponent* AComponent, vcl::TOperation AOperation) override;
  void BuildDictionary() override;

 private:
  vcl::TDataSet* FDataSet = nullptr;
};

/// Translates stored data: in every record of ADataSet, each field of AFieldNames (names
/// separated by ";", neither trimmed nor checked, so "a;;b" names an empty field) is replaced
/// by its translation from the dictionary ADDName under ACodePage and the sequence qualifier
/// "0"; a value without an entry is written back unchanged, a null value is left alone. Every
/// record is edited and posted; the dataset is left at its end.
///
/// Nothing is touched when ADDName is not registered or AFieldNames is empty. Before any
/// record is touched: a null ADataSet raises vcl::Exception, a closed dataset or one with a
/// pending edit or insert raises EDatabaseError, every name is resolved (an unknown or empty
/// one raises "Field '%s' not found"), and the dictionary is built. The records are visited by
/// bookmark, collected first, so a dataset whose Post moves a record still sees each record
/// once. A failure cancels the pending edit; when the dataset's connection supports
/// transactions and none is open, the whole translation runs in one the call opens and rolls
/// back on failure, so the table is left as it was.
void ReplaceDataSetContent(vcl::TDataSet* ADataSet, const vcl::String& AFieldNames,
                           const vcl::String& ADDName, const vcl::String& ACodePage);

/// Start-up registers TLumoMultiDBDD for form reading; shut-down unregisters it.
namespace LumoMultiDBDD {
void Initialize();
void Finalize();
}  // namespace LumoMultiDBDD

}  // namespace lumo
