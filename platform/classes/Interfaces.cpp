// GUID text conversion and TInterfacedObject's interface query.
#include "platform/classes/Interfaces.h"

#include <cstdio>

namespace vcl {

VCL_DEFINE_CLASS(TInterfacedObject)

const TGUID& IInterface::IID() {
  // Parsed once, on the first call; later calls return the same object.
  static const TGUID id = StringToGUID("{00000000-0000-0000-C000-000000000046}");
  return id;
}

TGUID StringToGUID(std::string_view AText) {
  auto fail = [&]() -> TGUID {
    throw EConvertError(Format("'%s' is not a valid GUID value", {AText}));
  };
  // Layout: {8-4-4-4-12}, 38 characters.
  if (AText.size() != 38 || AText[0] != '{' || AText[37] != '}') return fail();
  // Reads a fixed run of hex digits of either case, most significant first: `1F` gives 1, then 1 *
  // 16 + 15 = 31.
  auto hex = [&](size_t pos, int digits) -> uint64_t {
    uint64_t v = 0;
    for (int i = 0; i < digits; ++i) {
      const char c = AText[pos + static_cast<size_t>(i)];
      int d;
      if (c >= '0' && c <= '9')
        d = c - '0';
      else if (c >= 'a' && c <= 'f')
        d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F')
        d = c - 'A' + 10;
      else
        return fail(), 0;
      v = v * 16 + static_cast<uint64_t>(d);
    }
    return v;
  };
  if (AText[9] != '-' || AText[14] != '-' || AText[19] != '-' || AText[24] != '-') return fail();
  TGUID g{};
  g.D1 = static_cast<uint32_t>(hex(1, 8));
  g.D2 = static_cast<uint16_t>(hex(10, 4));
  g.D3 = static_cast<uint16_t>(hex(15, 4));
  g.D4[0] = static_cast<uint8_t>(hex(20, 2));
  g.D4[1] = static_cast<uint8_t>(hex(22, 2));
  // The last group holds six bytes, two digits each, from position 25 to 36.
  for (int i = 0; i < 6; ++i)
    g.D4[2 + i] = static_cast<uint8_t>(hex(25 + 2 * static_cast<size_t>(i), 2));
  return g;
}

String GUIDToString(const TGUID& AGuid) {
  char buf[40];
  // The result is 38 characters plus the terminator, within buf. Digits come out in upper case
  // whatever case was parsed.
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", AGuid.D1,
                AGuid.D2, AGuid.D3, AGuid.D4[0], AGuid.D4[1], AGuid.D4[2], AGuid.D4[3], AGuid.D4[4],
                AGuid.D4[5], AGuid.D4[6], AGuid.D4[7]);
  return buf;
}

void* TInterfacedObject::GetInterface(const TGUID& AIID) {
  // The cast matters because the result is a void pointer: it must address the IInterface part,
  // which need not start where the object does.
  if (AIID == IInterface::IID()) return static_cast<IInterface*>(this);
  return nullptr;
}

// AObj is written even on failure, as null. Only success adds a reference, which the caller must
// release.
HRESULT TInterfacedObject::QueryInterface(const TGUID& AIID, void** AObj) {
  void* p = GetInterface(AIID);
  *AObj = p;
  if (!p) return E_NOINTERFACE;
  _AddRef();
  return S_OK;
}

}  // namespace vcl
