// Reader of the binary dictionary format, checking every count and length against the data.
#include <cstring>
#include <new>

#include "reader/LumoMultiDDReader.h"

namespace lumo {

namespace {

const vcl::String& EmptyString() {
  static const vcl::String empty;
  return empty;
}

long long Offset(size_t AValue) { return static_cast<long long>(AValue); }

/// The little-endian 32-bit integer at AData (four readable bytes).
int32_t LoadInt32(const char* AData) {
  const auto* p = reinterpret_cast<const unsigned char*>(AData);
  const uint32_t bits =
      uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
  return static_cast<int32_t>(bits);
}

/// AValue := the ACount bytes at AData, reusing AValue's storage, so that steady-state reading
/// allocates nothing. A value that is not longer than the previous one is overwritten in place
/// and shortened, which is cheaper than the general assign.
void AssignBytes(vcl::String& AValue, const char* AData, size_t ACount) {
  if (ACount <= AValue.size()) {
    std::memcpy(AValue.data(), AData, ACount);
    AValue.resize(ACount);
  } else {
    AValue.assign(AData, ACount);
  }
}

}  // namespace

VCL_DEFINE_CLASS(TBinaryStreamDDReader)

TBinaryStreamDDReader::TBinaryStreamDDReader(vcl::TStream* AStream)
    : TCustomStreamDDReader(AStream) {
  try {
    ReadHeader();
  } catch (const std::bad_alloc&) {
    OutOfMemoryAt(FPos);
  }
  FEof = FPos >= DataSize();
  FRecordsStart = FPos;
  _First();
}

void TBinaryStreamDDReader::ReadHeader() {
  const size_t size = DataSize();
  // A zero-byte stream is an empty source, as for the text readers.
  if (size > 0) {
    int32_t fieldCount;
    if (!TryReadInt(fieldCount))
      Fail(0, vcl::Format("the 4-byte field count, %d bytes remain", {Offset(size)}));
    if (fieldCount < 0) Fail(0, vcl::Format("a field count of 0 or more, found %d", {fieldCount}));
    // Each name takes at least its 4-byte length: a larger count cannot be true, and checking
    // it first keeps a hostile count from sizing the lists.
    if (static_cast<size_t>(fieldCount) > (size - FPos) / 4)
      Fail(FPos, vcl::Format("the names of %d fields, %d bytes remain",
                             {fieldCount, Offset(size - FPos)}));
    CheckFieldCount(fieldCount, 0);
    SetFieldCount(fieldCount);
    for (int i = 0; i < fieldCount; ++i) {
      const size_t at = FPos;
      int32_t length;
      if (!TryReadInt(length))
        Fail(at, vcl::Format("the 4-byte length of the name of field %d of %d, %d bytes remain",
                             {i + 1, fieldCount, Offset(size - at)}));
      if (length < 0)
        Fail(at, vcl::Format("a name length of 0 or more for field %d of %d, found %d",
                             {i + 1, fieldCount, length}));
      if (static_cast<size_t>(length) > size - FPos)
        Fail(FPos, vcl::Format("%d bytes of the name of field %d of %d, %d bytes remain",
                               {length, i + 1, fieldCount, Offset(size - FPos)}));
      FFields[static_cast<size_t>(i)].assign(Data() + FPos, static_cast<size_t>(length));
      FPos += static_cast<size_t>(length);
    }
    const size_t at = FPos;
    int32_t recordCount;
    if (!TryReadInt(recordCount))
      Fail(at, vcl::Format("the 4-byte record count, %d bytes remain", {Offset(size - at)}));
    // The count is informative (rejected records are counted but not written); a negative
    // one comes from sources that report -1 and is passed on as it is.
    FRecordCount = recordCount;
  }
}

TBinaryStreamDDReader::~TBinaryStreamDDReader() { ClearLists(); }

TCustomDDReaderClass TBinaryStreamDDReader::ReaderClass() {
  static const TDDReaderClassOf<TBinaryStreamDDReader> reference;
  return &reference;
}

bool TBinaryStreamDDReader::TryReadInt(int32_t& AValue) {
  if (DataSize() - FPos < 4) return false;
  AValue = LoadInt32(Data() + FPos);
  FPos += 4;
  return true;
}

void TBinaryStreamDDReader::Fail(size_t AOffset, const vcl::String& AExpected) const {
  throw vcl::EReadError(vcl::Format("Invalid binary dictionary at byte %d: expected %s",
                                    {Offset(AOffset), AExpected}));
}

void TBinaryStreamDDReader::ReadARecord() {
  const size_t size = DataSize();
  FEof = FPos >= size;
  if (FEof) return;
  const size_t fields = FFields.size();
  // Without fields a record takes no bytes, so data here could never be consumed.
  if (fields == 0)
    Fail(FPos, vcl::Format("the end of a dictionary without fields, %d bytes remain",
                           {Offset(size - FPos)}));
  const char* data = Data();
  size_t pos = FPos;
  for (size_t i = 0; i < fields; ++i) {
    if (size - pos < 4) FailValue(pos, i, "the 4-byte length", size - pos);
    const int32_t length = LoadInt32(data + pos);
    pos += 4;
    if (length >= 0) {
      if (static_cast<size_t>(length) > size - pos) FailValue(pos, i, nullptr, size - pos, length);
      AssignBytes(FValues[i], data + pos, static_cast<size_t>(length));
      FNulls[i] = 0;
      pos += static_cast<size_t>(length);
    } else if (length == -1) {
      FValues[i].clear();
      FNulls[i] = 1;
    } else {
      FailValue(pos - 4, i, "a length of -1 or more", 0, length);
    }
  }
  FPos = pos;
  ++FRecordNo;
}

void TBinaryStreamDDReader::FailValue(size_t AOffset, size_t AField, const char* AExpected,
                                      size_t ARemain, int32_t ALength) const {
  const vcl::String name = vcl::CutQuotedValue(FFields[AField]);
  const int recordNo = FRecordNo + 1;
  if (!AExpected)
    Fail(AOffset, vcl::Format("%d bytes of value \"%s\" of record %d, %d bytes remain",
                              {ALength, name, recordNo, Offset(ARemain)}));
  if (ALength < -1)
    Fail(AOffset, vcl::Format("%s for value \"%s\" of record %d, found %d",
                              {AExpected, name, recordNo, ALength}));
  Fail(AOffset, vcl::Format("%s of value \"%s\" of record %d, %d bytes remain",
                            {AExpected, name, recordNo, Offset(ARemain)}));
}

void TBinaryStreamDDReader::_First() {
  TCustomStreamDDReader::_First();
  FPos = FRecordsStart;
  FEof = FPos >= DataSize();
  if (FEof) return;
  try {
    ReadARecord();
  } catch (const std::bad_alloc&) {
    OutOfMemoryAt(FPos);
  }
}

void TBinaryStreamDDReader::_Next() {
  try {
    ReadARecord();
  } catch (const std::bad_alloc&) {
    OutOfMemoryAt(FPos);
  }
}

const vcl::String& TBinaryStreamDDReader::_GetFieldValue(const vcl::String& AFieldName) {
  const int index = IndexOfField(AFieldName);
  return index >= 0 ? FValues[static_cast<size_t>(index)] : EmptyString();
}

bool TBinaryStreamDDReader::_FieldIsNull(const vcl::String& AFieldName) {
  const int index = IndexOfField(AFieldName);
  return index >= 0 ? FNulls[static_cast<size_t>(index)] != 0 : true;
}

}  // namespace lumo
