// Windows-1252 and Unicode conversions: the code page both ways, UTF-8 checks, case tables and
// the classes of bytes (letters, C1 controls, UTF-8 lengths).
#include <gtest/gtest.h>

#include "platform/rtl/Encoding.h"

using namespace vcl;

TEST(Encoding, EveryByteOfTheCodePageComesBackThroughUnicode) {
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    const uint32_t code = AnsiToCodePoint(static_cast<uint8_t>(b));
    EXPECT_EQ(CodePointToAnsi(code), b);
    String utf8;
    AppendUTF8(utf8, code);
    EXPECT_TRUE(IsValidUTF8(utf8));
    EXPECT_EQ(UTF8ToAnsiString(utf8), String(1, static_cast<char>(b)));
  }
  EXPECT_EQ(AnsiToCodePoint(0x80), 0x20ACu);  // the euro sign
  EXPECT_EQ(AnsiToWideString("\x80\xE9"), u"\u20AC\u00E9");
}

TEST(Encoding, TextOutsideTheCodePageOrMalformedBecomesQuestionMarks) {
  struct Case {
    const char* FName;
    String FUTF8;
    String FAnsi;
  } cases[] = {
      {"CJK", "\xE4\xBD\xA0", "?"},
      {"outside the BMP",
       "a\xF0\x9F\x98\x80"
       "b",
       "a?b"},
      {"overlong", "\xC0\xAF", "??"},
      {"surrogate", "\xED\xA0\x80", "???"},
      {"cut short", "x\xC3", "x?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.FName);
    EXPECT_EQ(UTF8ToAnsiString(c.FUTF8), c.FAnsi);
  }
  EXPECT_EQ(WideToAnsiString(u"\U0001F600\u0152"), "?\x8C");
}

TEST(Encoding, CaseTablesFoldTheLettersOfTheCodePage) {
  EXPECT_EQ(kAnsiLowerCase[static_cast<uint8_t>('A')], 'a');
  EXPECT_EQ(kAnsiLowerCase[0xC9], 0xE9);  // É
  EXPECT_EQ(kAnsiLowerCase[0x8C], 0x9C);  // Œ
  EXPECT_EQ(kAnsiUpperCase[0xFF], 0x9F);  // ÿ
  EXPECT_EQ(kAnsiUpperCase[0xF7], 0xF7);  // ÷ is no letter
  EXPECT_EQ(kAnsiLowerCase[0xD7], 0xD7);  // nor ×
}

TEST(Encoding, ByteClassesAgreeWithTheConversions) {
  String all;
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    const auto byte = static_cast<uint8_t>(b);
    const String one(1, static_cast<char>(b));
    all += one;
    EXPECT_EQ(AnsiCharUTF8Length(byte), AnsiToUTF8(one).size());
    // Every letter with a case is a letter; the unassigned bytes are the only C1 controls.
    if (kAnsiLowerCase[byte] != kAnsiUpperCase[byte]) {
      EXPECT_TRUE(HasAnsiLetters(one));
    }
    const bool unassigned = b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
    EXPECT_EQ(IsAnsiC1Control(byte), unassigned);
  }
  EXPECT_EQ(UTF8CharCount(AnsiToUTF8(all)), 256u);
  EXPECT_EQ(UTF8CharCount("a\xF0\x9F\x98\x80\xC3\xA9"), 3u);  // a, an emoji, é

  struct Case {
    const char* FText;
    bool FLetters;
  } cases[] = {
      {"", false},    {"12 + 3 = 15!", false}, {"\xD7\xF7\x80\x81", false},  // × ÷ €
      {"\x83", true}, {"\xAA", true},          {"\xBA", true},               // ƒ ª º
      {"\xB5", true}, {"\xDF", true},          {"- x", true},                // µ ß
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.FText);
    EXPECT_EQ(HasAnsiLetters(c.FText), c.FLetters);
  }
}
