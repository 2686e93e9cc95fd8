// TPersistent: objects that can be assigned to each other and stored by the streaming system.
#pragma once

#include "platform/classes/Object.h"

namespace vcl {

class TFiler;

/// Base of everything the streaming system stores. `Assign` copies from another object.
class TPersistent : public TObject {
  VCL_CLASS(TPersistent, TObject)

 public:
  /// Copies ASource into this object. The default asks ASource->AssignTo(this); when no class
  /// knows the pair, raises EConvertError "Cannot assign a %s to a %s" (source class name, or
  /// "nil", then this class name).
  virtual void Assign(TPersistent* ASource);
  /// Dotted path of this object for messages ("Form1.Button1.Font").
  virtual String GetNamePath() const;

 protected:
  friend class TFiler;
  friend class TReader;
  friend class TWriter;
  virtual void AssignTo(TPersistent* ADest);
  /// Raises the assignment error for copying ASource into this object.
  [[noreturn]] void AssignError(TPersistent* ASource);
  /// Declares data stored by hand (DefineProperty, DefineBinaryProperty) besides the
  /// published properties.
  virtual void DefineProperties(TFiler* AFiler);
  /// The object that owns this one in the object tree, for GetNamePath; null by default.
  virtual TPersistent* GetOwner() const { return nullptr; }
};

}  // namespace vcl
