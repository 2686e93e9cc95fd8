// IDataLocate: the lookup interface through which class handlers reach a dictionary.
#pragma once

#include "platform/classes/Interfaces.h"

namespace lumo {

/// One lookup of a translation by key triple. Implemented by every dictionary; reference
/// counting through it is inert (it never keeps a dictionary alive nor frees it).
class IDataLocate : public virtual vcl::IInterface {
 public:
  /// {E0020B29-2C10-4100-93AE-97D807E00E01}
  static const vcl::TGUID& IID();
  /// The display value stored for the triple, or ADDKey itself when there is none.
  virtual vcl::String GetDisplayValue(const vcl::String& ADDKey, const vcl::String& ACodePage,
                                      const vcl::String& ASeqNo) = 0;

 protected:
  ~IDataLocate() = default;
};

}  // namespace lumo
