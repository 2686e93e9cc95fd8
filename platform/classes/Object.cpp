// TObject's metaclass record and the virtual constructor.
#include "platform/classes/Object.h"

namespace vcl {

TClass TObject::StaticClass() {
  static const TClassRecord record{"TObject", nullptr, nullptr, nullptr, nullptr};
  return &record;
}

TComponent* TClassRecord::Create(TComponent* AOwner) const {
  if (!FCreate)
    throw EInvalidOperation("Cannot create an instance of abstract class " + ClassName());
  return FCreate(AOwner);
}

}  // namespace vcl
