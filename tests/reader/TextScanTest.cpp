// Tests of the block scans behind the text readers against plain byte loops, over texts long
// enough to cross many 64-byte blocks with quotes open across block ends.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "reader/TextScan.h"

namespace lumo::detail {
namespace {

// The oracle for FindOutsideQuotes: the quote state starts closed at AFrom even when AFrom lies
// inside a quoted run, the result is relative to AFrom, and a miss gives the remaining length. In
// a",",b it returns 4 from 0, but 0 from 2, where the first comma now counts as unquoted.
size_t NaiveFindOutside(const std::string& AText, size_t AFrom, char AQuote, char AStop) {
  bool in = false;
  for (size_t i = AFrom; i < AText.size(); ++i) {
    if (AText[i] == AQuote)
      in = !in;
    else if (AText[i] == AStop && !in)
      return i - AFrom;
  }
  return AText.size() - AFrom;
}

TEST(TextScan, BlockScansAgreeWithByteLoops) {
  std::mt19937 random(99);
  // Quote and comma are listed twice, so each takes two of nine picks and quoted runs open and
  // close often.
  const std::string alphabet = "\"\",,\r\nab%";
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1), length(0, 700);
  std::uniform_int_distribution<int> sparse(0, 30);
  for (int round = 0; round < 300; ++round) {
    // Sparse texts leave long runs without any byte sought, dense ones have many per block.
    const bool dense = round % 2 == 0;
    std::string text(length(random), 'x');
    for (char& c : text)
      if (dense || sparse(random) == 0) c = alphabet[pick(random)];
    int64_t lineEnds = 0;
    bool in = false;
    for (char c : text) {
      if (c == '"')
        in = !in;
      else if (c == '\r' && !in)
        ++lineEnds;
    }
    ASSERT_EQ(CountOutsideQuotes(text.data(), text.size(), '"', '\r'), lineEnds);
    // The step grows and wraps, giving starts 0, 1, 3, 7, 15, 31, 63, 90 and so on, which varies
    // the alignment without trying every offset.
    for (size_t from = 0; from < text.size(); from += 1 + from % 37) {
      const size_t rest = text.size() - from;
      ASSERT_EQ(FindOutsideQuotes(text.data() + from, rest, '"', ','),
                NaiveFindOutside(text, from, '"', ','));
      // A miss is npos, which min turns into the text size, so both sides then report rest.
      ASSERT_EQ(FindEither(text.data() + from, rest, '%', '\n'),
                std::min(text.find_first_of("%\n", from), text.size()) - from);
      ASSERT_EQ(FindByte(text.data() + from, rest, 'a'),
                std::min(text.find('a', from), text.size()) - from);
    }
    // BlockMask takes no length, so a shorter text cannot be passed to it.
    if (text.size() >= kBlock) {
      ASSERT_EQ(BlockMask(text.data(), '"'), BlockMaskScalar(text.data(), '"'));
    }
  }
}

TEST(TextScan, EncoderScansFindExactlyTheBytesTheyEscape) {
  std::mt19937 random(5);
  std::uniform_int_distribution<int> byte(0, 255), length(0, 100);
  for (int round = 0; round < 2000; ++round) {
    std::string text(static_cast<size_t>(length(random)), '\0');
    for (char& c : text)
      c = static_cast<char>(byte(random) % 3 ? 'a' + byte(random) % 26 : byte(random));
    size_t csv = text.size(), dfm = text.size();
    // Running backwards leaves the lowest matching index in each variable, and the text size when
    // nothing matches.
    for (size_t i = text.size(); i-- > 0;) {
      const auto c = static_cast<unsigned char>(text[i]);
      if (c == '\'' || c == '%' || c == 0 || c == '\n' || c == '\r') csv = i;
      if (c == '\'' || c < 0x20) dfm = i;
    }
    ASSERT_EQ(FindCSVSpecial(text.data(), text.size(), '\''), csv);
    ASSERT_EQ(FindDFMSpecial(text.data(), text.size(), '\''), dfm);
  }
}

}  // namespace
}  // namespace lumo::detail
