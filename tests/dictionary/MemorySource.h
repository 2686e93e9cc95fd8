// A dictionary built from the tests' in-memory record source.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "dictionary/LumoMultiDD.h"
#include "reader/LumoMultiDDReader.h"
#include "support/MemorySource.h"

namespace lumo::test {

/// Dictionary whose records come from a TTable; counts its builds and remembers the control
/// calls of the last walk.
class TMemoryDD : public TCustomMultiDD {
 public:
  explicit TMemoryDD(vcl::TComponent* AOwner = nullptr, TTable ATable = {})
      : TCustomMultiDD(AOwner), FTable(std::move(ATable)) {}

  TTable FTable;
  int FBuilds = 0;
  int FDisableCalls = 0;
  int FEnableCalls = 0;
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
        FSelf->FDisableCalls = FSource->FDisableCalls;
        FSelf->FEnableCalls = FSource->FEnableCalls;
      }
    } counts{this, &source};
    BuildHashTable(&source);
  }
};

}  // namespace lumo::test
