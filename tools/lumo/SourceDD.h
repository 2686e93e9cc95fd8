// A dictionary over a record source the tool opened: the library's own table and lookups.
#pragma once

#include "dictionary/LumoMultiDD.h"

namespace lumo::tool {

class TSourceDD : public TCustomMultiDD {
  VCL_CLASS(TSourceDD, TCustomMultiDD)

 public:
  explicit TSourceDD(vcl::IntfPtr<IDataRead> ASource)
      : TCustomMultiDD(nullptr), FSource(std::move(ASource)) {}

 protected:
  void BuildDictionary() override { BuildHashTable(FSource.Get()); }

 private:
  vcl::IntfPtr<IDataRead> FSource;
};

}  // namespace lumo::tool
