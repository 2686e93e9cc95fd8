// TLumoPseudoDD: accented look-alikes, lengthening, brackets; accelerators and Format
// specifiers kept.
#include "dictionary/LumoPseudoDD.h"

#include <algorithm>

#include "hashlist/ModuleStart.h"
#include "platform/classes/ClassRegistry.h"

namespace lumo {

VCL_DEFINE_COMPONENT(TLumoPseudoDD)

namespace {

/// The Windows-1252 look-alike of an ASCII letter, or the letter itself: A with ring, C with
/// cedilla, eth, E with acute, I with circumflex, N with tilde, O with diaeresis, S with caron,
/// U with diaeresis, Y with acute, Z with caron, in both cases.
char LookAlike(char c) {
  static constexpr std::string_view kPlain = "ACDEINOSUYZacdeinosuyz";
  static constexpr std::string_view kAccented =
      "\xC5\xC7\xD0\xC9\xCE\xD1\xD6\x8A\xDC\xDD\x8E"
      "\xE5\xE7\xF0\xE9\xEE\xF1\xF6\x9A\xFC\xFD\x9E";
  const std::size_t i = kPlain.find(c);
  return i == std::string_view::npos ? c : kAccented[i];
}

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

/// Length of the Format specifier at the start of AText (which begins with '%'), or 0 when
/// none begins there: "%%", or '%', then index, '-', width, '.', precision (digits, '*', ':'),
/// then a conversion letter.
std::size_t SpecifierLength(std::string_view AText) {
  if (AText.size() >= 2 && AText[1] == '%') return 2;
  std::size_t j = 1;
  while (j < AText.size() && ((AText[j] >= '0' && AText[j] <= '9') || AText[j] == ':' ||
                              AText[j] == '*' || AText[j] == '.' || AText[j] == '-'))
    ++j;
  if (j >= AText.size()) return 0;
  const char type = static_cast<char>(AText[j] | 0x20);
  for (char t : std::string_view("duefgnmpsx"))
    if (type == t) return j + 1;
  return 0;
}

bool HasAsciiLetters(std::string_view AText) {
  for (char c : AText)
    if (IsAsciiLetter(c)) return true;
  return false;
}

/// One bracketed part: look-alikes, kept accelerators and specifiers, padding.
void PseudoPart(std::string_view APart, vcl::String& AOut) {
  if (!HasAsciiLetters(APart)) {
    AOut += APart;
    return;
  }
  AOut += '[';
  for (std::size_t i = 0; i < APart.size();) {
    const char c = APart[i];
    if (c == '&' && i + 1 < APart.size()) {
      // "&&" is a literal ampersand; otherwise the shortcut letter stays the same key.
      AOut += APart.substr(i, 2);
      i += 2;
    } else if (std::size_t n = c == '%' ? SpecifierLength(APart.substr(i)) : 0) {
      AOut += APart.substr(i, n);
      i += n;
    } else {
      AOut += LookAlike(c);
      ++i;
    }
  }
  // About a third longer: "Open" gets " ~~".
  AOut += ' ';
  AOut.append(std::max<std::size_t>(1, (APart.size() + 2) / 3), '~');
  AOut += ']';
}

}  // namespace

TLumoPseudoDD::TLumoPseudoDD(vcl::TComponent* AOwner) : TCustomMultiDD(AOwner) {}

vcl::String TLumoPseudoDD::GetDisplayValue(const vcl::String& ADDKey, const vcl::String& ACodePage,
                                           const vcl::String&) {
  if (ACodePage.empty() || (!FCodePage.empty() && ACodePage != FCodePage)) return ADDKey;
  return PseudoTranslate(ADDKey);
}

vcl::String TLumoPseudoDD::PseudoTranslate(std::string_view AText) {
  vcl::String out;
  out.reserve(AText.size() + AText.size() / 2 + 8);
  // Each part of a short|long hint is shown on its own.
  for (std::size_t start = 0;;) {
    const std::size_t bar = AText.find('|', start);
    PseudoPart(AText.substr(start, bar == std::string_view::npos ? bar : bar - start), out);
    if (bar == std::string_view::npos) break;
    out += '|';
    start = bar + 1;
  }
  return out;
}

void TLumoPseudoDD::PublishProperties(vcl::TPropList& AList) {
  PublishDDName(AList);
  AList.Str("CodePage", &TLumoPseudoDD::CodePage, &TLumoPseudoDD::SetCodePage);
  PublishEvents(AList);
}

namespace LumoPseudoDD {

namespace {
detail::TModuleStart GStart;
}

void Initialize() {
  if (!GStart.Enter()) return;
  vcl::RegisterClass(TLumoPseudoDD::StaticClass());
}

void Finalize() {
  if (!GStart.Leave()) return;
  vcl::UnRegisterClass(TLumoPseudoDD::StaticClass());
}

}  // namespace LumoPseudoDD

}  // namespace lumo
