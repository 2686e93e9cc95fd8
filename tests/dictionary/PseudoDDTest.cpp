// Pseudo-translation: look-alikes, lengthening and brackets, with accelerators and Format
// specifiers that keep working.
#include <gtest/gtest.h>

#include "dictionary/LumoPseudoDD.h"
#include "platform/rtl/SysUtils.h"

using namespace lumo;
using vcl::String;

// Each row pins one rule. Letters get accented look-alikes, and the padding matches one tilde per
// three characters of source, rounded up: "Open" (4) gets two, "Long hint" (9) gets three.
TEST(PseudoDD, TextsBecomeLongerBracketedLookAlikes) {
  struct Case {
    const char* FText;
    const char* FPseudo;
  };
  // Doubled ampersands and Format specifiers must come through unchanged. A hint is split at the
  // bar and each half is bracketed on its own, while texts without letters stay as they are.
  const Case cases[] = {
      {"Open", "[\xD6p\xE9\xF1 ~~]"},
      {"&Open", "[&Op\xE9\xF1 ~~]"},  // the shortcut letter stays the same key
      {"Save && Exit", "[\x8A\xE5v\xE9 && \xC9x\xEEt ~~~~]"},
      {"%d files", "[%d f\xEEl\xE9\x9A ~~~]"},
      {"%0:s of %-8.2f%%",
       "[%0:s \xF6"
       "f %-8.2f%% ~~~~~~]"},
      {"Short|Long hint", "[\x8Ah\xF6rt ~~]|[L\xF6\xF1g h\xEE\xF1t ~~~]"},
      {"-", "-"},
      {"42", "42"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.FText);
    EXPECT_EQ(TLumoPseudoDD::PseudoTranslate(c.FText), c.FPseudo);
  }
}

TEST(PseudoDD, PseudoFormatStringsFormatTheSameArguments) {
  struct Case {
    const char* FFormat;
    vcl::TVarRecs FArgs;
    const char* FFormatted;  // what the arguments become, found in the result (the arguments
                             // are literals: a TVarRec holds a view of its text)
  };
  // The rows cover indexed, precision and star-width specifiers: "%*d" takes 4 as the width and 7
  // as the value, giving three spaces and a 7.
  const Case cases[] = {
      {"Keep the %d new preferences?", {2}, " 2 "},
      {"%s of %s",
       {"a", "b"},
       "a \xF6"
       "f b"},
      {"%1:s before %0:s", {"x", "y"}, "y b\xE9"},
      {"%5.1f%% done", {12.34}, " 12.3%"},
      {"%*d items", {4, 7}, "   7 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.FFormat);
    const String pseudo = TLumoPseudoDD::PseudoTranslate(c.FFormat);
    String formatted;
    ASSERT_NO_THROW(formatted = vcl::Format(pseudo, c.FArgs));
    // A substring search is enough, because brackets, tildes and altered letters surround the
    // formatted arguments.
    EXPECT_NE(formatted.find(c.FFormatted), String::npos) << testing::PrintToString(formatted);
  }
}

TEST(PseudoDD, AnswersItsCodePagesAndLeavesTheOriginalLanguage) {
  TLumoPseudoDD dd(nullptr);
  EXPECT_EQ(dd.GetDisplayValue("Open", "1031", ""), "[\xD6p\xE9\xF1 ~~]");
  EXPECT_EQ(dd.GetDisplayValue("Open", "", ""), "Open");
  // Once a code page is set, 1031 falls back to the original text and only the set page is
  // translated.
  dd.SetCodePage("qps");
  EXPECT_EQ(dd.GetDisplayValue("Open", "1031", ""), "Open");
  EXPECT_EQ(dd.GetDisplayValue("Open", "qps", ""), "[\xD6p\xE9\xF1 ~~]");
  EXPECT_EQ(dd.GetDisplayValueWordByWord("Open File", "qps", ""),
            "[\xD6p\xE9\xF1 ~~][F\xEEl\xE9 ~~]");
}
