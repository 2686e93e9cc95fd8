// In-memory record source and a dictionary built from it, for the dictionary tests.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "dictionary/LumoMultiDD.h"
#include "reader/LumoMultiDDReader.h"

namespace lumo::test {

/// Header and rows of a record source; every row has one value per column.
struct TTable {
  std::vector<vcl::String> FFields;
  std::vector<std::vector<vcl::String>> FRows;
};

/// Forward-only record source over a TTable; counts the control calls of a walk.
class TMemorySource : public TCustomDDReader {
 public:
  explicit TMemorySource(TTable ATable) : FTable(std::move(ATable)) {}

  void _First() override { FRecNo = FTable.FRows.empty() ? 0 : 1; }
  void _Next() override {
    if (FRecNo >= 1 && FRecNo <= static_cast<int>(FTable.FRows.size())) ++FRecNo;
  }
  bool _Eof() override { return FRecNo < 1 || FRecNo > static_cast<int>(FTable.FRows.size()); }
  int _GetFieldCount() override { return static_cast<int>(FTable.FFields.size()); }
  int _GetRecordCount() override { return static_cast<int>(FTable.FRows.size()); }
  int _GetRecordNo() override { return _Eof() ? 0 : FRecNo; }
  const vcl::String& _GetFieldName(int AIndex) override { return FTable.FFields.at(Col(AIndex)); }
  const vcl::String& _GetFieldValue(int AIndex) override {
    return FTable.FRows.at(static_cast<size_t>(FRecNo - 1)).at(Col(AIndex));
  }
  const vcl::String& _GetFieldValue(const vcl::String& AFieldName) override {
    for (size_t i = 0; i < FTable.FFields.size(); ++i)
      if (vcl::AnsiSameText(FTable.FFields[i], AFieldName))
        return _GetFieldValue(static_cast<int>(i));
    return FEmpty;
  }
  bool _FieldIsNull(int) override { return false; }
  bool _FieldIsNull(const vcl::String&) override { return false; }
  bool _FieldIsBlob(int) override { return false; }
  bool _FieldIsBlob(const vcl::String&) override { return false; }
  void _DisableControls() override { ++FDisabled; }
  void _EnableControls() override { ++FEnabled; }

  int FDisabled = 0;
  int FEnabled = 0;

 private:
  // at() makes a read of a column that does not exist fail loudly in a test.
  static size_t Col(int AIndex) { return static_cast<size_t>(AIndex); }
  TTable FTable;
  int FRecNo = 0;
  const vcl::String FEmpty;
};

/// Dictionary whose records come from a TTable; counts its builds and remembers the control
/// calls of the last walk.
class TMemoryDD : public TCustomMultiDD {
 public:
  explicit TMemoryDD(vcl::TComponent* AOwner = nullptr, TTable ATable = {})
      : TCustomMultiDD(AOwner), FTable(std::move(ATable)) {}

  TTable FTable;
  int FBuilds = 0;
  int FDisabled = 0;
  int FEnabled = 0;
  /// Run by BuildDictionary before the table is built; may raise to make the build fail.
  std::function<void()> FBeforeBuild;

  using TCustomMultiDD::BuildHashTable;

 protected:
  void BuildDictionary() override {
    ++FBuilds;
    if (FBeforeBuild) FBeforeBuild();
    TMemorySource source(FTable);
    source._AddRef();  // lent: this function owns the source, not a counted reference
    struct Counts {
      TMemoryDD* FSelf;
      TMemorySource* FSource;
      ~Counts() {
        FSelf->FDisabled = FSource->FDisabled;
        FSelf->FEnabled = FSource->FEnabled;
      }
    } counts{this, &source};
    BuildHashTable(&source);
  }
};

/// Default header of a dictionary source.
inline std::vector<vcl::String> DefaultFields() {
  return {"DDKey", "CodePage", "SeqNo", "DisplayValue"};
}

}  // namespace lumo::test
