// Value tags of the binary form-file layout, shared by TReader, TWriter and the byte driver.
#pragma once

#include <cstdint>

namespace vcl {

/// Value tags of the binary form-file layout, with their standard numbers.
enum class TValueType : uint8_t {
  vaNull = 0,  // end of a list of properties, objects or values
  vaList = 1,  // values up to vaNull
  vaInt8 = 2,
  vaInt16 = 3,
  vaInt32 = 4,
  vaExtended = 5,  // 10-byte x87 extended precision
  vaString = 6,    // 1-byte length, bytes
  vaIdent = 7,     // 1-byte length, identifier
  vaFalse = 8,
  vaTrue = 9,
  vaBinary = 10,   // 32-bit little-endian count, bytes
  vaSet = 11,      // identifiers (1-byte length each) up to an empty one
  vaLString = 12,  // 32-bit length, bytes
  vaNil = 13,
  vaCollection = 14,  // items (optional index, vaList, properties, vaNull) up to vaNull
  vaSingle = 15,      // 4-byte IEEE float
  vaCurrency = 16,    // 64-bit integer scaled by 10000
  vaDate = 17,        // 8-byte IEEE double (days since 1899-12-30)
  vaWString = 18,     // 32-bit count of UTF-16 units, units (little-endian)
  vaInt64 = 19,
  vaUTF8String = 20,  // 32-bit length, UTF-8 bytes
  vaDouble = 21,      // 8-byte IEEE double
  vaQWord = 22        // unsigned 64-bit integer
};
using enum TValueType;

/// Name of a tag for messages ("vaString"), or "unknown".
const char* ValueTypeName(TValueType AType);

}  // namespace vcl
