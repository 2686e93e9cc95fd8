// Tests of the binary dictionary format: the layout byte for byte, reading back, and the
// reader's errors on truncated or inconsistent data.
#include "ReaderTestSupport.h"

namespace lumo::test {
namespace {

using namespace std::string_literals;

// Puts the low byte first whatever the host's byte order: 1031 is 0x0407 and gives 07 04 00 00.
// The unsigned cast keeps the shifts plain for negative values, so -1 becomes four FF bytes, the
// length that marks a null.
std::string Int32(int32_t AValue) {
  const auto u = static_cast<uint32_t>(AValue);
  return {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8 & 0xFF),
          static_cast<char>(u >> 16 & 0xFF), static_cast<char>(u >> 24 & 0xFF)};
}

// A length-prefixed string without a terminator: "A" gives 01 00 00 00 41. Names and values use
// the same form.
std::string Str(const std::string& AValue) {
  return Int32(static_cast<int32_t>(AValue.size())) + AValue;
}

// Without a progress procedure no record is rejected; with one, the Accept flag decides for each
// record.
std::string WriteBinary(IDataRead* ASource, const TProgressProc& AProgress = nullptr) {
  vcl::TMemoryStream stream;
  _SaveDataToBinaryStream(ASource, &stream, AProgress);
  // Built from pointer and size, because the data contains NUL bytes.
  return std::string(stream.Memory(), static_cast<size_t>(stream.Size()));
}

// The example layout: four default fields, one record Yes / 1031 / null / Ja.
const std::string kExample =
    "\x04\x00\x00\x00"
    "\x05\x00\x00\x00"
    "DDKey"
    "\x08\x00\x00\x00"
    "CodePage"
    "\x05\x00\x00\x00"
    "SeqNo"
    "\x0C\x00\x00\x00"
    "DisplayValue"
    "\x01\x00\x00\x00"
    "\x03\x00\x00\x00"
    "Yes"
    "\x04\x00\x00\x00"
    "1031"
    "\xFF\xFF\xFF\xFF"
    "\x02\x00\x00\x00"
    "Ja"s;

TEST(BinaryFormat, WritesTheExampleByteForByteAndReadsItBack) {
  const TTable table{DefaultFields(), {{"Yes", "1031", std::nullopt, "Ja"}}, 1};
  // The source is held by an interface pointer and passed on as a raw one, so it has to stay in
  // scope for as long as it is being written.
  vcl::IntfPtr<TMemorySource> source(new TMemorySource(table));
  EXPECT_EQ(WriteBinary(source.Get()), kExample);

  vcl::TStringStream stream(kExample);
  TBinaryStreamDDReader reader(&stream);
  // The constructor already stands on the first record; no _Next call is needed before reading
  // values.
  EXPECT_EQ(reader._GetRecordNo(), 1);
  EXPECT_TRUE(reader._FieldIsNull("SEQNO"));
  // A null and an unknown field both read as an empty string, so only _FieldIsNull tells a null
  // from a stored empty value. Field names ignore case.
  EXPECT_EQ(reader._GetFieldValue("seqno"), "");
  EXPECT_EQ(reader._GetFieldValue("DisplayValue"), "Ja");
  EXPECT_TRUE(reader._FieldIsNull("Missing"));
  EXPECT_EQ(reader._GetFieldValue("Missing"), "");
  // The lookups above did not move the reader, so ReadAll still delivers the first record.
  EXPECT_EQ(ReadAll(&reader), table);
}

TEST(BinaryFormat, RoundTripsNullsEmptiesAndEveryByte) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  // Covers an empty field name, a name with a NUL inside, and an empty value next to a null: these
  // two differ only in the stored length, 0 against -1.
  const TTable table{
      {"A", "", "C\0"s}, {{"", std::nullopt, all}, {"\"'\r\n%#", "\x80\xFF", std::nullopt}}, 2};
  vcl::IntfPtr<TMemorySource> source(new TMemorySource(table));
  EXPECT_EQ(ReadWith("LumoBinary", WriteBinary(source.Get())), table);
}

TEST(BinaryFormat, HeaderOnlyAndRejectedRecordsKeepTheAnnouncedCount) {
  vcl::IntfPtr<TMemorySource> empty(new TMemorySource({{"K"}, {}, 0}));
  const std::string header = WriteBinary(empty.Get());
  // With no records the file is just the field count, the names and a zero record count.
  EXPECT_EQ(header, Int32(1) + Str("K") + Int32(0));
  vcl::TStringStream headerStream(header);
  TBinaryStreamDDReader headerOnly(&headerStream);
  // At the end from the start, yet the field names are available.
  EXPECT_TRUE(headerOnly._Eof());
  EXPECT_EQ(headerOnly._GetFieldName(0), "K");

  const TTable table{{"K"}, {{"1"}, {"2"}, {"3"}}, 3};
  vcl::IntfPtr<TMemorySource> source(new TMemorySource(table));
  int calls = 0;
  // Rejects the second record only. The record count stands before the records and keeps the
  // source's figure, so the file announces 3 but holds 2.
  const std::string data = WriteBinary(source.Get(), [&](double, std::span<const vcl::String>,
                                                         bool& Accept) { Accept = ++calls != 2; });
  // The reader therefore cannot take the count as the number of records that follow; it reads
  // until the data ends.
  EXPECT_EQ(ReadWith("LumoBinary", data), (TTable{{"K"}, {{"1"}, {"3"}}, 3}));

  // A source that announces -1 (as a text file without a final line end can) is stored and
  // read back as it is.
  vcl::IntfPtr<TMemorySource> unknown(new TMemorySource({{"K"}, {{"x"}}, -1}));
  EXPECT_EQ(ReadWith("LumoBinary", WriteBinary(unknown.Get())), (TTable{{"K"}, {{"x"}}, -1}));
}

TEST(BinaryFormat, TruncatedOrInconsistentDataRaisesNamingTheOffset) {
  // Four bytes of field count, five for the name and four of record count, so the first value's
  // length begins at byte 13 in the cases below.
  const std::string header = Int32(1) + Str("A") + Int32(1);  // 13 bytes
  struct Case {
    std::string FData;
    std::string FMessage;
  };
  // Each offset is that of the item which could not be read. An impossible field count is refused
  // before the names are read: every name needs at least its 4-byte length, so two fields with 4
  // bytes left fail at byte 4. With 8 bytes left the check passes, and the cut shows up at field
  // 2, byte 9. A value length may be -1 for null, a name length may not.
  const Case cases[] = {
      {"\x01\x00"s, "at byte 0: expected the 4-byte field count, 2 bytes remain"},
      {Int32(-1), "at byte 0: expected a field count of 0 or more, found -1"},
      {Int32(0x40000000), "at byte 4: expected the names of 1073741824 fields, 0 bytes remain"},
      {Int32(2) + Int32(1), "at byte 4: expected the names of 2 fields, 4 bytes remain"},
      {Int32(2) + Str("A") + "\x01\x00\x00"s,
       "at byte 9: expected the 4-byte length of the name of field 2 of 2, 3 bytes remain"},
      {Int32(1) + Int32(-5) + Int32(0),
       "at byte 4: expected a name length of 0 or more for field 1 of 1, found -5"},
      {Int32(1) + Int32(9) + "AB",
       "at byte 8: expected 9 bytes of the name of field 1 of 1, 2 bytes remain"},
      {Int32(1) + Str("A"), "at byte 9: expected the 4-byte record count, 0 bytes remain"},
      {header + "\x02\x00"s,
       "at byte 13: expected the 4-byte length of value \"A\" of record 1, 2 bytes remain"},
      {header + Int32(-2),
       "at byte 13: expected a length of -1 or more for value \"A\" of record 1, found -2"},
      {header + Int32(10) + "abc",
       "at byte 17: expected 10 bytes of value \"A\" of record 1, 3 bytes remain"},
      {Int32(0) + Int32(1) + "x",
       "at byte 8: expected the end of a dictionary without fields, 1 bytes remain"},
  };
  for (const Case& c : cases) {
    vcl::TStringStream stream(c.FData);
    try {
      // All of these faults lie in the header or the first record, so the constructor itself has
      // to raise.
      TBinaryStreamDDReader reader(&stream);
      ADD_FAILURE() << "no exception for " << c.FMessage;
    } catch (const vcl::EReadError& e) {
      EXPECT_EQ(e.Message(), "Invalid binary dictionary " + c.FMessage);
    }
  }
}

TEST(BinaryFormat, ErrorInALaterRecordRaisesFromNext) {
  // The header takes 13 bytes and the first record 6, so the second length is at byte 19 and its
  // text at 23, where 3 bytes are promised and 1 is left.
  const std::string data = Int32(1) + Str("A") + Int32(2) + Str("ok") + Int32(3) + "x";
  vcl::TStringStream stream(data);
  TBinaryStreamDDReader reader(&stream);
  // The first record stays readable although the file is damaged further on; the fault shows only
  // when _Next gets there.
  EXPECT_EQ(reader._GetFieldValue(0), "ok");
  try {
    reader._Next();
    ADD_FAILURE() << "no exception";
  } catch (const vcl::EReadError& e) {
    EXPECT_EQ(e.Message(),
              "Invalid binary dictionary at byte 23: expected 3 bytes of value \"A\" of record 2, "
              "1 bytes remain");
  }
}

}  // namespace
}  // namespace lumo::test
