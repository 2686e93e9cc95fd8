// Format, conversions, comparisons and path functions of the run-time library.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "platform/rtl/Application.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/SysUtils.h"
#include "support/TestSupport.h"

using namespace vcl;

namespace {

// One row of the specifier table. Expected is a plain C string, so an expected text cannot hold a
// NUL; the embedded-NUL case is checked separately with sized Strings.
struct FormatCase {
  const char* Fmt;
  TVarRecs Args;
  const char* Expected;
};

using lumo::test::MessageOf;

}  // namespace

TEST(Format, Specifiers) {
  int local = 0;
  const void* ptr = &local;
  // %p is expected to give the address as 16 upper-case hex digits, so the reference text goes
  // through IntToHex with that width rather than through printf, whose pointer format depends on
  // the platform.
  const String ptrHex = IntToHex(static_cast<int64_t>(reinterpret_cast<uintptr_t>(ptr)), 16);
  // Rows that are easy to misread: in "%1:s %0:s %s" an index also moves the running position, so
  // after 0 the plain %s takes argument 1, "b". A negative star width left-justifies: -3 with 9
  // gives "9  ". In "%*:s" the star supplies the index, so 2 selects "one". With %e the precision
  // counts significant digits, so %.3e gives -1.23E-004. A value that rounds to zero loses its
  // minus: -0.001 prints 0.00.
  const FormatCase cases[] = {
      {"plain", {}, "plain"},
      {"100%% sure", {}, "100% sure"},
      {"%d|%d|%D", {42, -7, int64_t{1} << 40}, "42|-7|1099511627776"},
      {"%.5d|%.5d|%8.3d|%-6d|", {12, -12, 7, 5}, "00012|-00012|     007|5     |"},
      {"%u|%u|%.3u", {-1, int64_t{-1}, 5}, "4294967295|18446744073709551615|005"},
      {"%x|%x|%X|%.4x|%x",
       {255, -1, 0xabcd, 10, int64_t{-2}},
       "FF|FFFFFFFF|ABCD|000A|FFFFFFFFFFFFFFFE"},
      {"%s|%5s|%-5s|%.2s|%s", {"abc", "ab", "ab", "abcdef", 'z'}, "abc|   ab|ab   |ab|z"},
      {"%f|%.0f|%.3f|%8.1f|%f",
       {3.14159, 2.5, -1.0005, 2.25, -0.001},
       "3.14|2|-1.000|     2.2|0.00"},
      {"%e|%.3e|%e",
       {1234.5, -0.000123456, 0.0},
       "1.23450000000000E+003|-1.23E-004|0.00000000000000E+000"},
      {"%g|%g|%g|%g|%g|%.3g",
       {0.1, 1e20, 1.5e-7, 123456.0, 0.00001, 1234.0},
       "0.1|1E20|1.5E-7|123456|0.00001|1.23E3"},
      {"%n|%.0n|%n|%n", {1234567.891, 999.0, -1234.5, 12.0}, "1,234,567.89|999|-1,234.50|12.00"},
      {"%m|%m|%.0m", {1234.5, -2.0, 1000000.0}, "$1,234.50|-$2.00|$1,000,000"},
      {"%f|%g|%e", {INFINITY, -INFINITY, NAN}, "INF|-INF|NAN"},
      {"%1:s %0:s %s", {"a", "b", "c"}, "b a b"},
      {"%*d|%-*d|%*d|%.*f|%*.*s",
       {5, 1, 4, 2, -3, 9, 1, 2.25, 4, 2, "xyz"},
       "    1|2   |9  |2.2|  xy"},
      {"%*:s", {2, "zero", "one"}, "one"},
      {"%s", {"extra", "arguments", "ignored"}, "extra"},
  };
  for (const auto& c : cases) EXPECT_EQ(Format(c.Fmt, c.Args), c.Expected) << c.Fmt;
  EXPECT_EQ(Format("%p", {ptr}), ptrHex);
  // The cast gives the argument a pointer type; a null pointer still prints all 16 digits.
  EXPECT_EQ(Format("%p", {static_cast<const void*>(nullptr)}), "0000000000000000");
}

// The message quotes only the failing specifier, not the whole format: "a %s b" reports '%s'.
// Types are not converted, so %f refuses the integer 1 and %x refuses 1.5. Indexes count from
// zero, so "%3:d" misses with three arguments. A star consumes an argument of its own: "%*d" with
// {4} uses the 4 as width and has nothing left to print.
TEST(Format, MismatchAndMissingArgumentsRaise) {
  struct ErrorCase {
    const char* Fmt;
    TVarRecs Args;
    const char* Message;
  };
  const ErrorCase cases[] = {
      {"%d", {"text"}, "Format '%d' invalid or incompatible with argument"},
      {"a %s b", {12}, "Format '%s' invalid or incompatible with argument"},
      {"%f", {1}, "Format '%f' invalid or incompatible with argument"},
      {"%x", {1.5}, "Format '%x' invalid or incompatible with argument"},
      {"%p", {7}, "Format '%p' invalid or incompatible with argument"},
      {"%s", {true}, "Format '%s' invalid or incompatible with argument"},
      {"%*d", {"w", 1}, "Format '%*d' invalid or incompatible with argument"},
      {"%s %s", {"one"}, "No argument for format '%s'"},
      {"%d", {}, "No argument for format '%d'"},
      {"%3:d", {1, 2, 3}, "No argument for format '%3:d'"},
      {"%*d", {4}, "No argument for format '%*d'"},
      {"%.*f", {}, "No argument for format '%.*f'"},
      {"%z", {1}, "Format '%z' invalid or incompatible with argument"},
      {"50%", {}, "Format '%' invalid or incompatible with argument"},
      {"%-5", {}, "Format '%-5' invalid or incompatible with argument"},
  };
  // Format's result is dropped because only the exception text matters here.
  for (const auto& c : cases)
    EXPECT_EQ(MessageOf<EConvertError>([&] { Format(c.Fmt, c.Args); }), c.Message) << c.Fmt;
}

TEST(Format, HostileFormatStringsNeverOverrun) {
  // Widths are capped: a huge one is an error, not a gigabyte of blanks or an int overflow.
  EXPECT_THROW(Format("%99999999999999999999d", {1}), EConvertError);
  EXPECT_THROW(Format("%.2000000s", {"x"}), EConvertError);
  // The limit must also hold for a width that arrives through a star argument, not just for digits
  // in the format.
  EXPECT_THROW(Format("%*d", {INT_MAX, 1}), EConvertError);
  // 4294967296 is 2^32. An index kept in 32 bits without an overflow check would wrap to 0 and
  // quietly print the first argument.
  EXPECT_THROW(Format("%4294967296:d", {1}), EConvertError);
  // A width of 1000 is still accepted, which keeps the cap from being lowered below it.
  EXPECT_EQ(Format("%1000d", {1}).size(), 1000u);
  EXPECT_EQ(Format("%.100e", {1.0}), "1.00000000000000000E+000");  // precision clamped to 18
  // 1e308 has 309 digits before the point; the point and 18 decimals, the clamped precision,
  // follow.
  EXPECT_EQ(Format("%.400f", {1e308}).size(), 309u + 1 + 18);
  // Every prefix of a rich format string either formats or raises EConvertError.
  const String rich = "%0:-*.*d|%1:s|%%|%-10.3x|%*:s|%.*e|%g";
  // The types are mixed on purpose, so the cut-off formats meet both matching and mismatching
  // arguments.
  const TVarRecs args = {3, 4, 5, "s", 255, 1, 2, 1.5, 2.5};
  // n runs up to and including the full length, so the empty and the whole format are tried too.
  // Only EConvertError is swallowed; any other exception ends the test as a failure.
  for (size_t n = 0; n <= rich.size(); ++n) {
    try {
      Format(std::string_view(rich).substr(0, n), args);
    } catch (const EConvertError&) {
    }
  }
  // Embedded NULs and high bytes are plain text.
  const String binary("a\0%s\xff", 5);
  // Both Strings need an explicit length, since a bare literal would end at its NUL. The five
  // input bytes shrink to four because %s becomes the single letter b.
  EXPECT_EQ(Format(binary, {"b"}), String("a\0b\xff", 4));
}

TEST(Conversions, IntegerTextRoundTrips) {
  // The minimum is written as a subtraction because 9223372036854775808 alone does not fit a long
  // long literal.
  EXPECT_EQ(IntToStr(-9223372036854775807LL - 1), "-9223372036854775808");
  EXPECT_EQ(IntToHex(255, 4), "00FF");
  // The digit count is a minimum: longer values are never cut. A negative value is taken as 64
  // bits, so -1 gives sixteen F whatever the count.
  EXPECT_EQ(IntToHex(0xABCDEF, 2), "ABCDEF");
  EXPECT_EQ(IntToHex(-1, 2), "FFFFFFFFFFFFFFFF");
  struct Good {
    const char* Text;
    int Value;
  };
  // Hex text is accepted as a 32-bit pattern, so $FFFFFFFF is -1, while $100000000 needs a 33rd
  // bit and stands in the bad list. A sign goes before the prefix: "-$10" is valid and "$-1" is
  // not.
  const Good good[] = {{"0", 0},
                       {"+17", 17},
                       {"-2147483648", INT_MIN},
                       {"2147483647", INT_MAX},
                       {"$ff", 255},
                       {"0X1A", 26},
                       {"-$10", -16},
                       {"$FFFFFFFF", -1},
                       {"007", 7}};
  for (const auto& g : good) EXPECT_EQ(StrToInt(g.Text), g.Value) << g.Text;
  const char* bad[] = {"",  " 1", "1 ", "2147483648", "-2147483649", "$100000000", "12a",
                       "$", "0x", "+",  "--1",        "1.5",         "$-1"};
  for (const char* b : bad) {
    EXPECT_EQ(MessageOf<EConvertError>([&] { StrToInt(b); }),
              "'" + String(b) + "' is not a valid integer value");
    // The default replaces the whole result: "12a" gives -99, not the 12 that could be read before
    // the letter.
    EXPECT_EQ(StrToIntDef(b, -99), -99) << b;
  }
  EXPECT_EQ(StrToInt64("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(StrToInt64("$FFFFFFFFFFFFFFFF"), -1);
  EXPECT_EQ(StrToInt64("4294967296"), 4294967296LL);
  // One above INT64_MAX. Decimal text has to fit the signed range, unlike the 16-digit hex pattern
  // above, which may set the sign bit.
  EXPECT_THROW(StrToInt64("9223372036854775808"), EConvertError);
  EXPECT_EQ(StrToIntDef("12", 0), 12);
}

TEST(Conversions, FloatToStrUsesGeneralForm) {
  // The text carries at most 15 significant digits. 123456789012345 has exactly 15 and stays
  // plain, whereas 1e15 would need 16 and switches to the exponent form. Negative zero loses its
  // sign.
  const std::pair<double, const char*> cases[] = {{0.0, "0"},
                                                  {-0.0, "0"},
                                                  {1.5, "1.5"},
                                                  {-3.0, "-3"},
                                                  {0.1, "0.1"},
                                                  {1e15, "1E15"},
                                                  {123456789012345.0, "123456789012345"},
                                                  {1.0 / 3, "0.333333333333333"},
                                                  {2e-6, "2E-6"}};
  for (const auto& [v, text] : cases) EXPECT_EQ(FloatToStr(v), text) << text;
}

TEST(Compare, OrdinalAsciiAndAnsiOrders) {
  EXPECT_LT(CompareStr("B", "a"), 0);
  EXPECT_LT(CompareStr("ab", "abc"), 0);
  EXPECT_EQ(CompareStr(String("a\0b", 3), String("a\0b", 3)), 0);
  EXPECT_GT(CompareStr("\xe9", "z"), 0);  // bytes compare unsigned
  // CompareText folds to upper case, so letters sort before '_' (0x5F > 'Z').
  EXPECT_LT(CompareText("a", "_"), 0);
  EXPECT_EQ(CompareText("Hello", "hELLO"), 0);
  EXPECT_NE(CompareText("\xc9", "\xe9"), 0);  // accented letters are not folded
  EXPECT_TRUE(SameText("Abc", "aBC"));
  EXPECT_FALSE(SameText("Abc", "Abcd"));
  // AnsiCompareText folds Windows-1252 letters to lower case first.
  EXPECT_EQ(AnsiCompareText("\xc9t\xc9", "\xe9t\xe9"), 0);                // ÉTÉ / été
  // These pairs are not 0x20 apart like the other letters: 0x8A goes with 0x9A, and 0x9F with
  // 0xFF, so they need their own mapping.
  EXPECT_EQ(AnsiCompareText("\x8a\x8c\x8e\x9f", "\x9a\x9c\x9e\xff"), 0);  // Š Œ Ž Ÿ
  // 0xD7 and 0xF7 differ by 0x20 just as real letter pairs do, so a range rule that adds 0x20 must
  // leave them out.
  EXPECT_NE(AnsiCompareText("\xd7", "\xf7"), 0);  // × and ÷ are not letters
  // The opposite of CompareText above: folded to lower case, 'a' is 0x61 and sorts after '_' at
  // 0x5F. Code that searches a sorted list must use the function the list was sorted with.
  EXPECT_LT(AnsiCompareText("_", "a"), 0);
  EXPECT_LT(AnsiCompareText("Zebra", "\xc9t\xe9"), 0);
  // The literals are split after \xdf because a hex escape takes in every hex digit that follows,
  // and E is one.
  EXPECT_TRUE(
      AnsiSameText("STRA\xdf"
                   "E",
                   "stra\xdf"
                   "e"));
  EXPECT_LT(AnsiCompareStr("A", "a"), 0);
  // 0xDF has no upper-case form in the code page and stays as it is. UpperCase below changes ASCII
  // letters only, so there the accented bytes stay too.
  EXPECT_EQ(AnsiUpperCase("\xe9t\xe9 \xff\xdf"), "\xc9T\xc9 \x9f\xdf");
  EXPECT_EQ(AnsiLowerCase("\xc0Z\x8a"), "\xe0z\x9a");
  EXPECT_EQ(UpperCase("\xe9t\xe9"), "\xe9T\xe9");
  EXPECT_EQ(LowerCase("ABC\xc9"), "abc\xc9");
  // Control characters at the ends, here \x01, are trimmed like blanks; the blank inside the text
  // stays.
  EXPECT_EQ(Trim(" \t\r\nx y\x01 "), "x y");
  EXPECT_EQ(Trim("   "), "");
}

TEST(Paths, SplitAndJoin) {
  EXPECT_EQ(ExtractFilePath("/usr/lib/x.so"), "/usr/lib/");
  EXPECT_EQ(ExtractFilePath("x.so"), "");
  EXPECT_EQ(ExtractFileName("/usr/lib/x.so"), "x.so");
  EXPECT_EQ(ExtractFileName("/usr/lib/"), "");
  EXPECT_EQ(ExtractFileExt("/a/b.tar.gz"), ".gz");
  // A dot in a directory name does not start an extension; only the last path component counts.
  EXPECT_EQ(ExtractFileExt("/a.d/b"), "");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/tmp"), "/tmp/");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/tmp/"), "/tmp/");
  // An empty path becomes the root directory, so callers that mean the current directory have to
  // test for empty first.
  EXPECT_EQ(IncludeTrailingPathDelimiter(""), "/");
  // An existing directory is not a file for this function.
  EXPECT_FALSE(FileExists("/"));
  EXPECT_FALSE(FileExists("/no/such/file"));
}

TEST(Application, ExeNameIsTheAbsolutePathOfThisBinary) {
  const String exe = Application->ExeName();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(exe[0], '/');
  // Tied to the name of the test executable: renaming that build target means changing this text.
  EXPECT_EQ(ExtractFileName(exe), "test_platform");
  EXPECT_TRUE(FileExists(exe));
}

TEST(SysUtils, CutQuotedValueKeepsShortValuesAndCutsLongOnes) {
  EXPECT_EQ(CutQuotedValue("short"), "short");
  // A value of exactly the limit is kept whole; the cut starts one byte later.
  EXPECT_EQ(CutQuotedValue(String(kMaxQuotedValue, 'a')), String(kMaxQuotedValue, 'a'));
  // 50 << 20 is 52428800. The note gives the full size in bytes, not the number of bytes left out.
  EXPECT_EQ(CutQuotedValue(String(50 << 20, 'a')),
            String(kMaxQuotedValue, 'a') + "... (52428800 bytes)");
  EXPECT_EQ(CutQuotedValue("abcdef", 3), "abc... (6 bytes)");
}

TEST(SysUtils, Windows1252AndUTF8RoundTripEveryByte) {
  String all;
  // Starts at 1, so NUL is left out. The range includes 0x81, 0x8D, 0x8F, 0x90 and 0x9D, to which
  // Windows-1252 assigns no character; they must survive the round trip as well.
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  const String utf8 = AnsiToUTF8(all);
  EXPECT_EQ(AnsiToUTF8("Gr\xF6\xDF"
                       "e \x80"),
            "Gr\xC3\xB6\xC3\x9F"
            "e \xE2\x82\xAC");
  // The UTF-8 length is enough room, since every decoded byte uses up at least one input byte. The
  // buffer is cut to FWritten afterwards.
  String back(utf8.size(), '\0');
  const TUTF8ToAnsiResult r = UTF8ToAnsiBuffer(utf8, back.data());
  EXPECT_EQ(r.FFault, -1);
  EXPECT_EQ(r.FRead, utf8.size());
  back.resize(r.FWritten);
  EXPECT_EQ(back, all);
  // In place, and the first character the code page cannot hold stops it.
  String text = "ab\xC3\xA9\xE4\xB8\xAD";
  // Source and target are the same buffer, which works because the output never gets ahead of the
  // input. FRead is 4 (a, b and the two bytes of é) and FWritten is 3; FFault holds the code point
  // that did not fit, U+4E2D.
  const TUTF8ToAnsiResult stop = UTF8ToAnsiBuffer(text, text.data());
  EXPECT_EQ(stop.FFault, 0x4E2D);
  EXPECT_EQ(stop.FRead, 4u);
  EXPECT_EQ(text.substr(0, stop.FWritten), "ab\xE9");
  // In order: a lead byte without its continuation, an overlong form, an encoded surrogate, and a
  // byte that cannot occur in UTF-8.
  for (const char* malformed : {"\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xFF"}) {
    String bytes = malformed;
    EXPECT_EQ(UTF8ToAnsiBuffer(bytes, bytes.data()).FFault, TUTF8ToAnsiResult::kMalformed)
        << malformed;
  }
}
