// Hostile dictionary input ends in a clear vcl::Exception within bounded memory: the field
// limit, out-of-memory conditions, messages that quote only part of a huge value, and text
// saved by an editor as UTF-8 with a byte-order mark.
#include <cstdio>
#include <new>

#include "ReaderTestSupport.h"
#include "dictionary/LumoMultiFileDD.h"
#include "support/AddressSpaceLimit.h"
#include "support/TestSupport.h"

namespace lumo::test {
namespace {

// Lays the value out as four bytes, lowest first: 4097, which is 0x1001, becomes 01 10 00 00.
std::string Int32(int32_t AValue) {
  const auto bits = static_cast<uint32_t>(AValue);
  return {static_cast<char>(bits & 0xFF), static_cast<char>(bits >> 8 & 0xFF),
          static_cast<char>(bits >> 16 & 0xFF), static_cast<char>(bits >> 24 & 0xFF)};
}

/// A header of ACount empty field names in the format of AReaderID.
std::string EmptyNames(const vcl::String& AReaderID, size_t ACount) {
  if (AReaderID == "LumoBinary") {
    std::string data = Int32(static_cast<int32_t>(ACount));
    // Exact size of the result: four bytes for the count, four per name and four for the closing
    // zero, so two names make 16 bytes.
    data.reserve(4 * ACount + 8);
    for (size_t i = 0; i < ACount; ++i) data += Int32(0);
    return data + Int32(0);
  }
  // Each comma closes one name, so a count of 2 gives two commas and a line end and reads as two
  // empty fields.
  return std::string(ACount, ',') + "\r\n";
}

const vcl::String kReaderIDs[] = {"LumoTextCSV", "LumoTextDFM", "LumoBinary"};

using lumo::test::MessageOf;

TEST(HostileInput, AHeaderMayDeclareUpToTheFieldLimit) {
  const size_t limit = vcl::limits::kMaxDictionaryFields;
  for (const vcl::String& id : kReaderIDs) {
    SCOPED_TRACE(id);
    EXPECT_EQ(ReadWith(id, EmptyNames(id, limit)).FFields.size(), limit);
    // One field more must raise. The text searched for spells out 4096, so a change to
    // kMaxDictionaryFields has to be made in the message check too.
    const vcl::String message =
        MessageOf<vcl::EReadError>([&] { ReadWith(id, EmptyNames(id, limit + 1)); });
    EXPECT_NE(message.find("more than 4096 fields, the readers' limit"), vcl::String::npos)
        << message;
  }
}

// Exit codes of the children below.
constexpr int kExpectedError = 0;
// Also stands for no exception at all and for an EReadError with some other text.
constexpr int kOtherException = 1;

TEST(HostileInput, AHugeHeaderEndsInTheFieldLimitWithinFourTimesTheFile) {
#ifdef LUMO_TEST_SANITIZED
  GTEST_SKIP() << "address-space limits do not apply under a sanitizer's shadow memory";
#endif
  // 50 MiB, or 52428800 bytes. The text readers get that many commas without a line end; the
  // binary reader gets 13107200 zero lengths plus the eight bytes of count and closing zero.
  constexpr size_t kFileBytes = 50u << 20;
  for (const vcl::String& id : kReaderIDs) {
    SCOPED_TRACE(id);
    std::unique_ptr<vcl::TStringStream> stream;
    const int rc = WithAddressSpaceLimit(
        4 * kFileBytes,
        [&] {
          stream = std::make_unique<vcl::TStringStream>(
              id == "LumoBinary" ? EmptyNames(id, kFileBytes / 4) : std::string(kFileBytes, ','));
          return 0;
        },
        [&] {
          try {
            // The header is parsed inside Create, so the error has to come from here and no record
            // is walked.
            vcl::IntfPtr<IDataRead> r(LumoDDReaderStorage->GetDDReader(id)->Create(stream.get()));
          } catch (const vcl::EReadError& e) {
            // Only EReadError is caught, so std::bad_alloc leaves the lambda and cannot pass for
            // the expected result.
            return e.Message().find("the readers' limit") != vcl::String::npos ? kExpectedError
                                                                               : kOtherException;
          }
          return kOtherException;
        });
    EXPECT_EQ(rc, kExpectedError) << "90: std::bad_alloc escaped";
  }
}

TEST(HostileInput, RunningOutOfMemoryRaisesEOutOfMemoryNamingThePosition) {
#ifdef LUMO_TEST_SANITIZED
  GTEST_SKIP() << "address-space limits do not apply under a sanitizer's shadow memory";
#endif
  constexpr size_t kValue = 64u << 20;
  // Quotes included, the value takes exactly 67108864 bytes; comma and line end make 67108867. The
  // four bytes of header before it give the 67108871 in the first message, and the 23 bytes of the
  // dictionary's header and key give 67108890.
  const std::string value = "\"" + std::string(kValue - 2, 'v') + "\",\r\n";
  struct Case {
    const char* FName;
    size_t FRoom;      // how far the address space may grow
    bool FDictionary;  // read by a stream dictionary's build, not by a reader alone
    const char* FMessage;
  };
  // A CSV text with one record holding a 64 MiB value: without room for its copy the copy
  // fails; with room for the copy only, decoding the value does; a dictionary with room for
  // both runs out in its table.
  const Case cases[] = {
      {"copy", kValue / 2, false, "Out of memory copying a dictionary stream of 67108871 bytes"},
      {"value", kValue + kValue / 2, false,
       "Out of memory reading the dictionary stream at byte 4 (record 1)"},
      {"dictionary copy", kValue / 2, true,
       "data dictionary \"Big\" (stream, record 1): Out of memory copying a dictionary stream of "
       "67108890 bytes"},
      {"dictionary value", kValue + kValue / 2, true,
       "data dictionary \"Big\" (stream, record 1): Out of memory reading the dictionary stream at "
       "byte 23 (record 1)"},
      {"dictionary table", 2 * kValue + kValue / 2, true,
       "data dictionary \"Big\" (stream, record 1): Out of memory building the table"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.FName);
    std::unique_ptr<vcl::TStringStream> stream;
    std::unique_ptr<TLumoMultiStreamDD> dd;
    EXPECT_EQ(OutOfMemoryMessage(
                  c.FRoom,
                  [&] {
                    if (!c.FDictionary) {
                      stream = std::make_unique<vcl::TStringStream>("a,\r\n" + value);
                      return;
                    }
                    dd = std::make_unique<TLumoMultiStreamDD>(nullptr);
                    dd->SetDDName("Big");
                    dd->Dictionary()->Stream()->WriteString("DDKey,DisplayValue,\r\nk," + value);
                  },
                  [&] {
                    // dd is set only in the dictionary cases, so it tells which path to take. The
                    // dictionary reads its stream at this lookup, and the message then carries its
                    // name.
                    if (dd)
                      dd->GetDisplayValue("k", "", "");
                    else
                      vcl::IntfPtr<IDataRead> r(
                          TTextCSVStreamDDReader::ReaderClass()->Create(stream.get()));
                  }),
              c.FMessage);
  }
}

TEST(HostileInput, MessagesQuoteOnlyTheStartOfAHugeValue) {
  const std::string digits(1 << 20, '7');
  const vcl::String code = MessageOf<vcl::EConvertError>(
      [&] { ReadWith("LumoTextDFM", "\"N\",\r\n#" + digits + ",\r\n"); });
  EXPECT_EQ(code, "'" + digits.substr(0, vcl::kMaxQuotedValue) +
                      "... (1048576 bytes)' is not a valid integer value");

  const std::string name(1 << 20, 'n');
  const vcl::String value = MessageOf<vcl::EReadError>([&] {
    // One field with a name of 1048576 bytes, then a value whose length says 9 while only three
    // bytes follow, so the read fails and the message has to name the field.
    ReadWith("LumoBinary", Int32(1) + Int32(static_cast<int32_t>(name.size())) + name + Int32(1) +
                               Int32(9) + "abc");
  });
  // Bounds the whole message, and cuts its own failure output so that a failing check does not
  // print a megabyte.
  EXPECT_LT(value.size(), 500u) << value.substr(0, 500);
  EXPECT_NE(value.find("value \"" + name.substr(0, vcl::kMaxQuotedValue) + "... (1048576 bytes)\""),
            vcl::String::npos);
}

TEST(HostileInput, UTF8TextWithAByteOrderMarkIsReadInTheCodePage) {
  const std::string bom = "\xEF\xBB\xBF";
  // "Größe" and "€ 5" in UTF-8 and in Windows-1252.
  const std::string utf8 =
      "Gr\xC3\xB6\xC3\x9F"
      "e";
  const std::string euro = "\xE2\x82\xAC 5";
  for (const vcl::String& id : {vcl::String("LumoTextCSV"), vcl::String("LumoTextDFM")}) {
    SCOPED_TRACE(id);
    const TTable t = ReadWith(id, bom + "\"DDKey\",\"DisplayValue\",\r\n\"Size\",\"" + utf8 +
                                      "\",\r\n\"Price\",\"" + euro + "\",\r\n");
    // ö and ß shrink from two bytes to one and the euro sign from three to one. The literal is
    // split before e because a hex escape would take that letter as another digit.
    EXPECT_EQ(t, (TTable{{"DDKey", "DisplayValue"},
                         {{"Size",
                           "Gr\xF6\xDF"
                           "e"},
                          {"Price", "\x80 5"}},
                         2}));
    // Without the mark the bytes are taken as they are.
    EXPECT_EQ(ReadWith(id, "\"K\",\r\n\"" + utf8 + "\",\r\n").FRows[0][0], utf8);
  }
  struct Bad {
    std::string FText;
    const char* FMessage;
  };
  // Positions start at 1 and count characters, not bytes, with the mark left out: in the first
  // text the quote, x and ä come before U+4E2D, so it is character 4 although it starts at the
  // fifth byte of its line.
  const Bad bad[] = {
      {"\"K\",\r\n\"a\",\r\n\"x\xC3\xA4\xE4\xB8\xAD\",\r\n",
       "Line 3, character 4 of a UTF-8 text dictionary: U+4E2D is not in the code page "
       "Windows-1252"},
      {"\"K\",\r\n\"ab\xC3\",\r\n",
       "Line 2, character 4 of a UTF-8 text dictionary: the byte $C3 is not UTF-8"},
      {"\"\xF0\x9F\x98\x80\",\r\n",
       "Line 1, character 2 of a UTF-8 text dictionary: U+1F600 is not in the code page "
       "Windows-1252"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.FMessage);
    EXPECT_EQ(MessageOf<vcl::EReadError>([&] { ReadWith("LumoTextCSV", bom + b.FText); }),
              b.FMessage);
  }
}

}  // namespace
}  // namespace lumo::test
