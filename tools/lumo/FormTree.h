// A form file's structure as it is stored, independent of the classes it names: objects with
// their class, name, properties (values kept as their stored bytes) and children. Read from
// text, binary or resource-wrapped forms and written back in any of them; values that are not
// changed are written back byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/classes/FormBinary.h"

namespace lumo::tool {

struct TFormProp;

/// One collection item: its optional order value and its properties.
struct TFormItem {
  std::string FOrderRaw;
  std::vector<TFormProp> FProps;
};

/// A property value. Lists and collections are held as parts; every other value as its
/// stored bytes, tag included.
struct TFormValue {
  vcl::TValueType FType = vcl::vaNull;
  std::string FRaw;
  std::vector<TFormValue> FList;
  std::vector<TFormItem> FItems;

  bool IsString() const;
  /// A string value as the kit's Windows-1252 bytes (as a property receives it).
  std::string String() const;
  /// Replaces a string value, keeping UTF-8 values UTF-8 and writing other non-ASCII texts as
  /// wide strings of their Windows-1252 characters (as the platform's writer does).
  void SetString(const std::string& AAnsi);
  /// The payload of a binary value.
  std::string Binary() const;
  void SetBinary(std::string_view ABytes);
};

struct TFormProp {
  std::string FName;
  TFormValue FValue;
};

struct TFormObject {
  /// The prefix flags (inherited, child position, inline) and the child position's value.
  uint8_t FFlags = 0;
  std::string FChildPosRaw;
  std::string FClassName;
  std::string FName;
  std::vector<TFormProp> FProps;
  std::vector<TFormObject> FChildren;

  TFormProp* FindProp(std::string_view AName);
  const TFormProp* FindProp(std::string_view AName) const;
};

enum class TFormKind { Text, Binary, Resource };

struct TFormFile {
  TFormKind FKind = TFormKind::Text;
  TFormObject FRoot;
};

/// Reads a form file in any layout; TToolError naming the file and the fault otherwise.
TFormFile LoadFormFile(const std::string& APath);
/// Parses a binary form ("TPF0" and one object).
TFormObject ParseBinaryForm(std::string_view ABinary);
std::string SerializeBinaryForm(const TFormObject& ARoot);
/// Writes AForm in AKind to APath (temporary file renamed into place).
void SaveFormFile(const TFormObject& ARoot, TFormKind AKind, const std::string& APath);
/// The layout of a form file's bytes; TToolError when it is no form file.
TFormKind DetectFormKind(const std::string& APath, const std::string& ABytes);

}  // namespace lumo::tool
