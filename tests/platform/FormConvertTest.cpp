// Text <-> binary form converters: the standard layout, round trips, the real-form corpus, errors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "platform/classes/FormBinary.h"
#include "platform/classes/FormFiles.h"
#include "platform/classes/Streams.h"
#include "support/TestSupport.h"

using namespace vcl;
using lumo::test::FileBytes;

namespace {

// Takes ints so that values such as 0xFF can be written without narrowing errors. Zero bytes are
// kept, since the string grows by single characters.
std::string Bytes(std::initializer_list<int> AValues) {
  std::string s;
  for (int v : AValues) s.push_back(static_cast<char>(v));
  return s;
}

/// The binary of a one-property form `object A: TA  P = <value>  end`, property value only.
std::string ValueBytes(const std::string& AValueText) {
  const std::string bin = ObjectTextToBinary("object A: TA\n  P = " + AValueText + "\nend\n");
  // "TPF0" 02 'TA' 01 'A' 01 'P' <value> 00 00
  const size_t head = 4 + 3 + 2 + 2;
  EXPECT_GE(bin.size(), head + 2);
  // Drops the two closing zeros, which end the property list and the child list. For the value 5
  // the form is 15 bytes long: 15 - 11 - 2 leaves the two bytes 02 05.
  return bin.substr(head, bin.size() - head - 2);
}

}  // namespace

TEST(FormConvert, TextToBinaryMatchesTheReferenceLayout) {
  // allkinds.fpc.bin was produced from allkinds.txt by another implementation of the format
  // (Free Pascal's ObjectTextToBinary); every value kind of the text syntax is in it.
  const std::string text = FileBytes(LUMO_TEST_FIXTURES "/forms/allkinds.txt");
  const std::string reference = FileBytes(LUMO_TEST_FIXTURES "/forms/allkinds.fpc.bin");
  // Stops the test here, since comparing with an empty reference would prove nothing about the
  // layout.
  ASSERT_FALSE(reference.empty());
  EXPECT_EQ(ObjectTextToBinary(text), reference);
  // Goes through the printed text as well, so the printer must keep enough detail for the reader
  // to choose the same tag for each value again.
  EXPECT_EQ(ObjectTextToBinary(ObjectBinaryToText(reference)), reference);
}

TEST(FormConvert, ValueTagsOfEachKind) {
  // The first expected byte is the value's tag and numbers follow lowest byte first. An integer
  // takes the smallest signed size that holds it: -129 is just below the one-byte range, so it
  // becomes tag 3 with 7F FF, and $FFFFFFFF is too large for signed 32 bits, so it takes tag 19.
  // Currency is scaled by 10000: -2.5c is stored as -25000, which begins 58 9E. A character code
  // above ASCII gives UTF-16 units under tag 18, while quoted UTF-8 text keeps its bytes under tag
  // 20.
  struct Case {
    const char* FText;
    std::string FBytes;
  } cases[] = {
      {"5", Bytes({2, 5})},
      {"-129", Bytes({3, 0x7F, 0xFF})},
      {"70000", Bytes({4, 0x70, 0x11, 0x01, 0x00})},
      {"-9223372036854775808", Bytes({19, 0, 0, 0, 0, 0, 0, 0, 0x80})},
      // Hexadecimal literals are the value's 64 bits, in the smallest signed tag.
      {"$FFFFFFFFFFFFFFFF", Bytes({2, 0xFF})},
      {"$8000000000000000", Bytes({19, 0, 0, 0, 0, 0, 0, 0, 0x80})},
      {"$FFFFFFFF", Bytes({19, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0})},
      {"-$10", Bytes({2, 0xF0})},
      {"1.5", Bytes({5, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x3F})},
      {"1.", Bytes({5, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F})},
      {"2.E1", Bytes({5, 0, 0, 0, 0, 0, 0, 0, 0xA0, 0x03, 0x40})},
      {"Inf", Bytes({5, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x7F})},
      {"-inf", Bytes({5, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0xFF})},
      {"NaN", Bytes({5, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x7F})},
      {"NaN($1)", Bytes({5, 1, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x7F})},
      {"-Infs", Bytes({15, 0x00, 0x00, 0x80, 0xFF})},
      {"NaNd", Bytes({17, 0, 0, 0, 0, 0, 0, 0xF8, 0x7F})},
      {"Null", Bytes({0})},
      {"1.5s", Bytes({15, 0x00, 0x00, 0xC0, 0x3F})},
      {"-2.5c", Bytes({16, 0x58, 0x9E, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
      {"2d", Bytes({17, 0, 0, 0, 0, 0, 0, 0, 0x40})},
      {"'ab'", Bytes({6, 2, 'a', 'b'})},
      {"#233", Bytes({18, 1, 0, 0, 0, 0xE9, 0})},
      {"'\xC3\xA9'", Bytes({20, 2, 0, 0, 0, 0xC3, 0xA9})},
      {"'\xE9'", Bytes({6, 1, 0xE9})},  // not UTF-8: the byte as it stands
      {"'a' + #66", Bytes({6, 2, 'a', 'B'})},
      {"Ident.Sub", Bytes({7, 9, 'I', 'd', 'e', 'n', 't', '.', 'S', 'u', 'b'})},
      {"true", Bytes({9})},
      {"NIL", Bytes({13})},
      {"[a, bc]", Bytes({11, 1, 'a', 2, 'b', 'c', 0})},
      {"('x' 1)", Bytes({1, 6, 1, 'x', 2, 1, 0})},
      {"<item [3] X = 1 end>", Bytes({14, 2, 3, 1, 1, 'X', 2, 1, 0, 0})},
      {"{00 ff}", Bytes({10, 2, 0, 0, 0, 0x00, 0xFF})},
  };
  for (const Case& c : cases) EXPECT_EQ(ValueBytes(c.FText), c.FBytes) << c.FText;
  // Tag 6 has a one-byte length, which cannot hold 300. The string therefore moves to tag 12 with
  // a four-byte length, 300 being 2C 01 00 00.
  const std::string lstring = ValueBytes("'" + std::string(300, 'q') + "'");
  EXPECT_EQ(lstring.substr(0, 5), Bytes({12, 0x2C, 0x01, 0, 0}));
}

TEST(FormConvert, BinaryToTextToBinaryKeepsEveryValue) {
  // Values as other writers store them, including tags the text reader itself never makes.
  const std::string values[] = {
      "2",
      "-3000",
      "123456789",
      "9000000000",
      "$FFFFFFFFFFFFFFFF",
      "0.1",
      "-1E300",
      "1.25s",
      "12.5c",
      "-0.0001c",
      "45000.5d",
      "'x'#13#10'y'",
      "#20320#22909",
      "'\xE2\x80\x9Cw\xE2\x80\x9D'",
      "''",
      "[]",
      "[x, y]",
      "()",
      "(1 (2 3) 'z')",
      "<>",
      "<item end item [7] A = <item B = 1 end> end>",
      "{}",
      "{0102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F2021}",
      "nil",
      "False",
      "'" + std::string(200, 'a') + "'",
  };
  for (const std::string& v : values) {
    const std::string bin = ObjectTextToBinary("object A: TA\n  P = " + v + "\nend\n");
    // Compares binaries, not texts, because a value can have several spellings: $FFFFFFFFFFFFFFFF
    // is stored as the one-byte integer -1, and the hexadecimal form cannot be recovered from
    // that.
    EXPECT_EQ(ObjectTextToBinary(ObjectBinaryToText(bin)), bin) << v;
  }
}

TEST(FormConvert, EveryFloatTheWritersMakeReadsBackToItsBytes) {
  // Property value bytes as TWriter (doubles widened to extended) and other writers store them,
  // with the text the printer gives them.
  auto extended = [](double AValue) {
    // Widening to ten bytes is exact for finite doubles, so the printed digits describe the same
    // value. Tag 5 goes in front.
    const detail::TExtended80 e = detail::DoubleToExtended(AValue);
    return Bytes({5}) + std::string(reinterpret_cast<const char*>(e.data()), e.size());
  };
  // Copies the bits unchanged, which gives control over the sign and payload of a NaN that
  // ordinary literals cannot express.
  auto bitsOf = [](uint64_t ABits) {
    double d;
    std::memcpy(&d, &ABits, sizeof d);
    return d;
  };
  // A double has 52 fraction bits and an extended 63, so widening shifts a NaN payload left by 11:
  // payload 1 becomes $800. The default quiet NaN prints without a payload. The digits needed
  // depend on the stored type: the smallest double subnormal is 5E-324d under tag 17, but takes 19
  // digits once widened, where it is a normal number with full precision.
  struct Case {
    std::string FValue;
    const char* FText;
  } cases[] = {
      {extended(HUGE_VAL), "Inf"},
      {extended(-HUGE_VAL), "-Inf"},
      {extended(std::nan("")), "NaN"},
      {extended(-std::nan("")), "-NaN"},
      {extended(bitsOf(0x7FF0000000000001)), "NaN($800)"},  // signalling, payload 1
      {extended(bitsOf(0xFFF8000000000123)), "-NaN($4000000000091800)"},
      {Bytes({5, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}), "4E-4951"},  // smallest extended subnormal
      {extended(4.9e-324), "4.940656458412465442E-324"},
      {Bytes({15, 0, 0, 0x80, 0x7F}), "Infs"},
      {Bytes({15, 1, 0, 0x80, 0xFF}), "-NaNs($1)"},
      {Bytes({17, 0, 0, 0, 0, 0, 0, 0xF0, 0xFF}), "-Infd"},
      {Bytes({17, 0, 0, 0, 0, 0, 0, 0xF8, 0x7F}), "NaNd"},
      {Bytes({15, 1, 0, 0, 0}), "1E-45s"},  // smallest single subnormal
      {Bytes({17, 1, 0, 0, 0, 0, 0, 0, 0}), "5E-324d"},
      {Bytes({16, 0, 0, 0, 0, 0, 0, 0, 0x80}), "-922337203685477.5808c"},
      {Bytes({0}), "Null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.FText);
    // Builds the form by hand, so the printer is checked on exact bytes without relying on the
    // text reader. The reader then has to restore those same bytes from the printed text.
    const std::string bin =
        "TPF0" + Bytes({2, 'T', 'A', 1, 'A', 1, 'P'}) + c.FValue + Bytes({0, 0});
    const std::string text = ObjectBinaryToText(bin);
    EXPECT_EQ(text, std::string("object A: TA\n  P = ") + c.FText + "\nend\n");
    EXPECT_EQ(ObjectTextToBinary(text), bin);
  }
}

TEST(FormConvert, MessagesQuoteLongTokensShortly) {
  // 1048576 digits, far more than a message should repeat.
  const std::string huge(1 << 20, '9');
  const std::string texts[] = {
      "object A: TA\n  X = " + huge + "\nend",
      "object A: TA\n  X = -" + huge + "\nend",
      "object A: TA\n  X = 1." + huge + "E99999\nend",
      "object A: TA\n  X = " + huge + "c\nend",
      "object A: TA\nend\nA" + huge,
  };
  for (const std::string& text : texts) {
    try {
      ObjectTextToBinary(text);
      ADD_FAILURE() << "accepted: " << text.substr(0, 40);
    } catch (const EParserError& e) {
      EXPECT_LT(e.Message().size(), 400u) << e.Message().substr(0, 100);
      // The tokens run from 1048576 to 1048584 characters with their signs, suffixes and
      // exponents, so this common beginning matches the length quoted for each of them.
      EXPECT_NE(e.Message().find("(1048"), std::string::npos) << e.Message().substr(0, 100);
    }
  }
}

TEST(FormConvert, ObjectHeadersAndLayout) {
  const std::string text =
      "object Form1: TForm1\n"
      "  Caption = 'Hi'\n"
      "  object A: TPanel [1]\n"
      "    inline F: TFrame\n"
      "      inherited B: TButton\n"
      "      end\n"
      "    end\n"
      "  end\n"
      "end\n";
  const std::string bin = ObjectTextToBinary(text);
  EXPECT_EQ(ObjectBinaryToText(bin), text);
  // A header byte of F0 plus flags precedes the class name when an object needs one: 1 for
  // inherited, 2 for a child position, 4 for inline. Here F2 is followed by the position as an
  // ordinary integer value, 02 01, and then by the class name with its length.
  EXPECT_NE(bin.find(Bytes({0xF2, 2, 1, 6, 'T', 'P', 'a', 'n', 'e', 'l'})), std::string::npos);
  EXPECT_NE(bin.find(Bytes({0xF4, 6, 'T', 'F', 'r'})), std::string::npos);
  EXPECT_NE(bin.find(Bytes({0xF1, 7, 'T', 'B'})), std::string::npos);
}

TEST(FormConvert, TextReaderAcceptsWhatRealFilesHold) {
  // Byte-order mark, CR LF / CR / LF mixed, an index with no space, + continuations and
  // trailing blanks.
  const std::string text =
      "\xEF\xBB\xBFobject A: TA\r\n  S = 'a' +\r  'b'   \n  object B: TB[0]  \r\n  end\nend  \n";
  const std::string bin = ObjectTextToBinary(text);
  // The printer has one fixed layout, so the joined string, the space before [0] and the plain LF
  // line ends all appear whatever the input looked like.
  EXPECT_EQ(ObjectBinaryToText(bin), "object A: TA\n  S = 'ab'\n  object B: TB [0]\n  end\nend\n");
}

TEST(FormConvert, StreamsConvertFromTheirPosition) {
  TStringStream text("junkobject A: TA\nend\n");
  // Skips the four bytes of "junk"; conversion has to start here and not at the beginning of the
  // stream.
  text.SetPosition(4);
  TMemoryStream bin;
  ObjectTextToBinary(&text, &bin);
  // The converter leaves the output position after the form, so these seven bytes follow it
  // directly.
  bin.WriteString("trailer");
  bin.SetPosition(0);
  TStringStream back;
  ObjectBinaryToText(&bin, &back);
  EXPECT_EQ(back.DataString(), "object A: TA\nend\n");
  // The binary reader must stop at the form's last byte, so that a caller can go on reading what
  // follows in the same stream.
  EXPECT_EQ(bin.Position(), bin.Size() - 7);  // left after the form
}

TEST(FormConvert, SyntaxErrorsNameTheLineAndWhatWasExpected) {
  struct Case {
    const char* FText;
    const char* FMessage;
  } cases[] = {
      {"", "'object' expected but end of file found on line 1"},
      {"object A: TA\n  Caption 'x'\nend", "'=' expected but string found on line 2"},
      {"object A: TA\n  X = \nend", "Property value expected but 'end' found on line 3"},
      {"object A: TA\n  X = 'abc\nend", "Unterminated string on line 2"},
      {"object A: TA\n\n  X = {0A0}\nend",
       "Invalid binary value (odd number of hexadecimal digits) on line 3"},
      {"object A: TA\n  X = {0G}\nend", "Invalid binary value (character 'G') on line 2"},
      {"object A: TA\n  X = [a b]\nend", "',' expected but 'b' found on line 2"},
      {"object A: TA\n  X = <foo>\nend", "'item' or '>' expected but 'foo' found on line 2"},
      {"object A: TA\n  X = #\nend", "Invalid character code on line 2"},
      {"object A: TA\n  X = #1114112\nend", "Invalid character code on line 2"},
      {"object A: TA\n  X = 99999999999999999999\nend",
       "Integer 99999999999999999999 out of range on line 2"},
      {"object A: TA\n  X = 9223372036854775808\nend",
       "Integer 9223372036854775808 out of range (signed 64-bit) on line 2"},
      {"object A: TA\n  X = -9223372036854775809\nend",
       "Integer -9223372036854775809 out of range (signed 64-bit) on line 2"},
      {"object A: TA\n  X = $10000000000000000\nend",
       "Integer $10000000000000000 out of range on line 2"},
      {"object A: TA\n  X = (1 Null)\nend", "Null cannot be an item of a list on line 2"},
      {"object A: TA\n  X = NaN(0)\nend", "NaN payload 0 out of range on line 2"},
      {"object A: TA\n  X = 1E99999\nend", "Invalid number 1E99999 on line 2"},
      {"object A: TA\n  X = 'a' +\nend", "String expected but 'end' found on line 3"},
      {"object A: TA\n  object B: TB\n  end\n  X = 1\nend",
       "'end' expected but 'X' found on line 4"},
      {"object A: TA\nend\nobject", "End of file expected but 'object' found on line 3"},
      {"object A: TA\n  X = (1\n", "Property value expected but end of file found on line 3"},
  };
  for (const Case& c : cases) {
    try {
      ObjectTextToBinary(c.FText);
      // Reached only when nothing was thrown; without it an accepted faulty text would pass
      // unnoticed.
      ADD_FAILURE() << "no error for: " << c.FText;
    } catch (const EParserError& e) {
      EXPECT_EQ(e.Message(), c.FMessage) << c.FText;
    }
  }
}

// Nested lists invite recursion, and 100000 levels could exhaust the stack and end the whole test
// program. Both directions must give up with their ordinary exception instead.
TEST(FormConvert, DeepNestingIsRefusedNotOverflowed) {
  std::string text = "object A: TA\n  X = " + std::string(100000, '(') + "\nend\n";
  EXPECT_THROW(ObjectTextToBinary(text), EParserError);
  // The object has an empty name and one property X. Each byte of value 1 added below opens
  // another list inside the previous one.
  std::string bin = "TPF0" + Bytes({2, 'T', 'A', 0, 1, 'X'});
  for (int i = 0; i < 100000; ++i) bin += Bytes({1});
  EXPECT_THROW(ObjectBinaryToText(bin), EReadError);
}

TEST(FormConvert, MalformedBinaryIsAReadErrorWithItsOffset) {
  const std::string good = ObjectTextToBinary(FileBytes(LUMO_TEST_FIXTURES "/forms/allkinds.txt"));
  // Every prefix of a good form ends early somewhere: each is refused, none is read past.
  for (size_t n = 0; n < good.size(); ++n) {
    try {
      ObjectBinaryToText(good.substr(0, n));
      ADD_FAILURE() << "prefix of " << n << " bytes accepted";
    } catch (const EReadError& e) {
      EXPECT_NE(e.Message().find("offset"), std::string::npos) << e.Message();
    }
  }
  // Offsets count from the start of the data. The signature, class name, empty object name and
  // property name fill bytes 0 to 9, so the value tag is at 10 and its length at 11. An unknown
  // tag or a bad length is reported where it starts, but a value of the wrong kind just after its
  // tag: the string tag at 11 gives offset 12. The length 2147483647 is refused by the fixed
  // limit, the length 9 because one byte is left.
  struct Case {
    std::string FData;
    const char* FMessage;
  } cases[] = {
      {"TPFX", "Invalid stream format: signature TPF0 expected at offset 0"},
      {"TPF0" + Bytes({2, 'T', 'A', 0, 1, 'X', 99}),
       "Invalid stream format: unknown value tag 99 at offset 10"},
      {"TPF0" + Bytes({2, 'T', 'A', 0, 1, 'X', 10, 0xFF, 0xFF, 0xFF, 0x7F}),
       "Invalid stream format: binary value of 2147483647 units exceeds the limit of 536870912 at "
       "offset 11"},
      {"TPF0" + Bytes({2, 'T', 'A', 0, 1, 'X', 12, 9, 0, 0, 0, 'a'}),
       "Invalid stream format: string of 9 units runs past the end of the data at offset 11"},
      {"TPF0" + Bytes({2, 'T', 'A', 0, 1, 'X', 14, 6}),
       "Invalid stream format: collection item expected but vaString found at offset 12"},
      {"TPF0" + Bytes({0xF2, 6, 1, '3', 2, 'T', 'A', 0, 0, 0}),
       "Invalid stream format: child position expected at offset 6"},
  };
  for (const Case& c : cases) {
    try {
      ObjectBinaryToText(c.FData);
      ADD_FAILURE() << "accepted: " << c.FMessage;
    } catch (const EReadError& e) {
      EXPECT_EQ(e.Message(), c.FMessage);
    }
  }
}

TEST(FormConvert, ExtendedPrecisionConversions) {
  for (double d : {0.0, -0.0, 1.0, -2.5, 1e-300, 4.9e-324, 1.7976931348623157e308, 0.1}) {
    EXPECT_EQ(detail::ExtendedToDouble(detail::DoubleToExtended(d)), d);
    // Zero and negative zero compare equal, so the line above cannot notice a lost sign.
    EXPECT_EQ(std::signbit(detail::ExtendedToDouble(detail::DoubleToExtended(d))), std::signbit(d));
  }
  // Beyond the range of doubles: infinity, or the smallest subnormal by rounding.
  detail::TExtended80 huge{0, 0, 0, 0, 0, 0, 0, 0x80, 0xFE, 0x7F};
  // The exponent field 7FFE stands for 2 to the power 16383, while doubles end just below 2 to the
  // power 1024.
  EXPECT_TRUE(std::isinf(detail::ExtendedToDouble(huge)));
  // This value is subnormal as a double but normal as an extended, so narrowing has to shift the
  // mantissa back into the subnormal form without losing its single bit.
  detail::TExtended80 tiny = detail::DoubleToExtended(4.9e-324);
  EXPECT_EQ(detail::ExtendedToDouble(tiny), 4.9e-324);
}

TEST(FormConvert, RealFormsRoundTripWithoutLoss) {
  const std::filesystem::path dir = LUMO_SHARED_TESTDATA "/forms";
  // The corpus lies outside the test's own fixtures, so its absence skips the test and does not
  // fail it.
  if (!std::filesystem::is_directory(dir))
    GTEST_SKIP() << "shared form corpus not found at " << dir
                 << "; skipped the real-form round trips";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const auto ext = entry.path().extension();
    // Passes over other files in the folder. The comparison is case-sensitive, so an extension in
    // capitals is passed over too.
    if (ext != ".dfm" && ext != ".lfm") continue;
    ++files;
    SCOPED_TRACE(entry.path().filename().string());
    const std::string binary = ObjectTextToBinary(FileBytes(entry.path()));
    const std::string text = ObjectBinaryToText(binary);
    // The file's own text is not compared, as its line ends and spacing may differ from the
    // printer's. From the first binary on, both forms must stay fixed: the same bytes again here,
    // and the same text below.
    EXPECT_EQ(ObjectTextToBinary(text), binary);
    EXPECT_EQ(ObjectBinaryToText(ObjectTextToBinary(text)), text);
  }
  // A folder without any form would otherwise pass with nothing checked.
  EXPECT_GT(files, 0);
}
