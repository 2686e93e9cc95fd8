// Deterministic message generator and the writers of the gettext and Qt source catalogues.
#include "bench/peers/Catalogue.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <unordered_set>

namespace peers {
namespace {

// Words are picked by index, so adding, removing or moving an entry changes the catalogues
// produced from a given seed. "full" is listed twice and is therefore drawn twice as often as a
// word listed once. The entries are lower-case ASCII, which Capitalised and Translate count on.
constexpr std::string_view kWords[] = {
    "open",       "file",       "save",        "close",     "print",     "edit",      "view",
    "window",     "help",       "about",       "cancel",    "apply",     "settings",  "options",
    "tools",      "insert",     "delete",      "rename",    "copy",      "paste",     "cut",
    "undo",       "redo",       "find",        "replace",   "next",      "previous",  "select",
    "all",        "none",       "invert",      "selection", "document",  "folder",    "name",
    "size",       "type",       "date",        "modified",  "created",   "author",    "title",
    "subject",    "keywords",   "comments",    "page",      "setup",     "preview",   "export",
    "import",     "format",     "font",        "colour",    "style",     "paragraph", "table",
    "row",        "column",     "cell",        "merge",     "split",     "sort",      "filter",
    "ascending",  "descending", "group",       "ungroup",   "zoom",      "in",        "out",
    "full",       "screen",     "toolbar",     "status",    "bar",       "ruler",     "grid",
    "lines",      "show",       "hide",        "lock",      "unlock",    "refresh",   "connect",
    "disconnect", "server",     "database",    "record",    "field",     "value",     "key",
    "language",   "dictionary", "translation", "text",      "caption",   "hint",      "message",
    "error",      "warning",    "information", "question",  "confirm",   "the",       "a",
    "an",         "of",         "to",          "for",       "with",      "from",      "this",
    "that",       "is",         "are",         "was",       "could",     "not",       "be",
    "has",        "have",       "been",        "will",      "cannot",    "must",      "please",
    "check",      "your",       "and",         "or",        "then",      "try",       "again",
    "later",      "changes",    "unsaved",     "lost",      "want",      "do",        "you",
    "continue",   "before",     "after",       "while",     "reading",   "writing",   "access",
    "denied",     "disk",       "full",        "network",   "path",      "found",     "invalid",
    "missing",    "required",   "optional",    "default",   "current",   "new",       "old",
    "first",      "last",       "user",        "password",  "account",   "login",     "logout",
    "report",     "chart",      "summary",     "details",   "total",     "count",     "average",
    "minimum",    "maximum",    "items",       "selected",  "available", "enabled",   "disabled",
    "visible",    "read",       "only",        "mode",      "line",      "word",      "character",
    "encoding",   "backup",     "restore",     "schedule",  "task",      "queue",     "pending",
    "complete",   "failed",     "succeeded",   "progress",  "remaining", "time",      "minutes",
    "seconds"};

/// splitmix64: small, fast and fully determined by its seed.
class Rng {
 public:
  // Zero is a valid seed too, because Next adds a constant to the state before mixing it.
  explicit Rng(uint64_t ASeed) : FState(ASeed) {}
  uint64_t Next() {
    // The state only steps by a constant and wraps at 64 bits; the scrambling below works on a
    // copy and never feeds back.
    uint64_t z = (FState += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  /// Uniform in [ALow, AHigh].
  size_t Between(size_t ALow, size_t AHigh) { return ALow + Next() % (AHigh - ALow + 1); }
  // Chance(15) is true for the remainders 0 to 14. It uses up one draw whatever the answer, so
  // adding or removing a call shifts all later texts.
  bool Chance(unsigned APercent) { return Next() % 100 < APercent; }

 private:
  uint64_t FState;
};

// Changes a first letter from a to z and leaves anything else, including an empty word, as it is.
// It does not depend on the locale.
std::string Capitalised(std::string_view AWord) {
  std::string w(AWord);
  if (!w.empty() && w[0] >= 'a' && w[0] <= 'z') w[0] = static_cast<char>(w[0] - 'a' + 'A');
  return w;
}

// Puts spaces between the words but none in front, so a caller that continues a text adds its own
// separator. The capital applies to the first word of this call only.
void AppendWords(Rng& ARng, std::string& AOut, size_t ACount, bool ACapitalFirst) {
  for (size_t i = 0; i < ACount; ++i) {
    if (i > 0) AOut += ' ';
    const std::string_view w = kWords[ARng.Next() % std::size(kWords)];
    AOut += (i == 0 && ACapitalFirst) ? Capitalised(w) : std::string(w);
  }
}

// Makes a sentence of 5 to 18 words with an occasional quoted term and placeholder before the
// closing mark. The quotes give both escape functions something to do.
void AppendSentence(Rng& ARng, std::string& AOut) {
  AppendWords(ARng, AOut, ARng.Between(5, 18), true);
  if (ARng.Chance(15)) {
    AOut += " \"";
    AppendWords(ARng, AOut, ARng.Between(1, 2), false);
    AOut += '"';
  }
  // The second draw happens only if the first succeeds, so each of the two placeholders ends up in
  // about 5 sentences in 100.
  if (ARng.Chance(10)) AOut += ARng.Chance(50) ? " %s" : " (%d)";
  AOut += ARng.Chance(20) ? '?' : '.';
}

/// One message. The mix is roughly that of a desktop application: many short captions, fewer
/// hints and labels, some sentences, and message-box texts of several lines.
std::string MakeMessage(Rng& ARng) {
  std::string m;
  // The limits below split 100 values into 35 for captions, 25 for hints and labels, 28 for
  // sentences and 12 for message boxes.
  const unsigned kind = static_cast<unsigned>(ARng.Next() % 100);
  if (kind < 35) {
    AppendWords(ARng, m, ARng.Between(1, 3), true);
    // A leading ampersand, as in a menu caption, which EscapeXml has to replace.
    if (ARng.Chance(10)) m.insert(0, "&");
    if (ARng.Chance(10))
      m += "...";
    else if (ARng.Chance(5))
      m += ':';
  } else if (kind < 60) {
    AppendWords(ARng, m, ARng.Between(4, 9), true);
    // Angle brackets and a bare ampersand occur here so that the XML output needs real escaping.
    if (ARng.Chance(8)) m += " <" + std::string(kWords[ARng.Next() % std::size(kWords)]) + ">";
    if (ARng.Chance(8)) m += " & " + std::string(kWords[ARng.Next() % std::size(kWords)]);
    if (ARng.Chance(5)) m += " 100%";
  } else if (kind < 88) {
    const size_t sentences = ARng.Between(1, 3);
    for (size_t i = 0; i < sentences; ++i) {
      if (i > 0) m += ' ';
      AppendSentence(ARng, m);
    }
  } else {
    // Message-box text: paragraphs separated by one or two line breaks, up to a few hundred
    // bytes; now and then a Windows path, whose backslashes every format has to escape.
    const size_t paragraphs = ARng.Between(2, 5);
    for (size_t i = 0; i < paragraphs; ++i) {
      // The line breaks matter to the file formats: EscapePo turns them into a backslash and a
      // letter, while EscapeXml leaves them as they are.
      if (i > 0) m += ARng.Chance(40) ? "\n\n" : "\n";
      AppendSentence(ARng, m);
      if (ARng.Chance(30)) {
        m += ' ';
        AppendSentence(ARng, m);
      }
    }
    if (ARng.Chance(15))
      m += "\nC:\\Program Files\\Lumo\\" + Capitalised(kWords[ARng.Next() % std::size(kWords)]);
  }
  return m;
}

/// Pseudo-translation: every run of ASCII letters (not the letter of a %-placeholder) has its
/// vowels replaced by accented ones (two UTF-8 bytes each) and gains a suffix when long, so
/// translations are a little longer than their keys, as real ones tend to be.
std::string Translate(const std::string& AKey) {
  std::string out;
  // Only an estimate that saves reallocations; the string still grows if the accents and suffixes
  // need more.
  out.reserve(AKey.size() * 3 / 2);
  size_t i = 0;
  while (i < AKey.size()) {
    const auto isLetter = [&](size_t k) {
      const char c = AKey[k];
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    };
    // Copies what is not a letter, and also a letter right after a percent sign, so "%s" and "%d"
    // reach the translation unchanged. Runs are consumed whole, so i stands on a letter only at
    // the start of a run or just after a placeholder.
    if (!isLetter(i) || (i > 0 && AKey[i - 1] == '%')) {
      out += AKey[i++];
      continue;
    }
    size_t end = i;
    while (end < AKey.size() && isLetter(end)) ++end;
    for (size_t k = i; k < end; ++k) {
      switch (AKey[k]) {
        case 'a':
          out += "\xC3\xA4";
          break;  // ä
        case 'e':
          out += "\xC3\xA9";
          break;  // é
        case 'o':
          out += "\xC3\xB6";
          break;  // ö
        case 'u':
          out += "\xC3\xBC";
          break;  // ü
        // Consonants, the letter i and capitals stay as they are.
        default:
          out += AKey[k];
      }
    }
    // Counts the letters of the key, not the bytes written. "Close file" becomes "Clöséen filé":
    // five letters get the suffix, four do not.
    if (end - i > 4) out += "en";
    i = end;
  }
  return out;
}

}  // namespace

// Keys[i] belongs to Values[i], and Misses holds texts that are not among the keys. No text occurs
// twice in the two lists together, and the same arguments always give the same catalogue.
Catalogue GenerateCatalogue(size_t AMessages, size_t AMisses, uint64_t ASeed) {
  Catalogue cat;
  // Reserved up front: the set below holds views into these strings, which must not move.
  cat.Keys.reserve(AMessages);
  cat.Values.reserve(AMessages);
  cat.Misses.reserve(AMisses);
  std::unordered_set<std::string_view> seen;
  seen.reserve(AMessages + AMisses);

  Rng rng(ASeed);
  // Returns a text not yet in the set but does not record it. The caller has to store the string
  // first and then insert a view of the stored copy, since the local one is gone after the return.
  const auto uniqueMessage = [&](Rng& ARng, size_t AOrdinal) {
    // Short captions run out of word combinations; after a few tries a number makes it unique,
    // as "Item 12" would in a real application.
    for (int attempt = 0;; ++attempt) {
      std::string m = MakeMessage(ARng);
      // Attempts 0 to 7 use the text as drawn; from the ninth on the ordinal is appended. The
      // result is still checked, so a numbered text that happens to exist leads to another draw.
      if (attempt >= 8) m += " " + std::to_string(AOrdinal);
      if (!seen.contains(m)) return m;
    }
  };
  for (size_t i = 0; i < AMessages; ++i) {
    cat.Keys.push_back(uniqueMessage(rng, i));
    // The view refers to the element in the vector, which is why this follows push_back.
    seen.insert(cat.Keys.back());
    cat.Values.push_back(Translate(cat.Keys.back()));
  }
  // A second generator with a different seed keeps the misses independent: asking for more or
  // fewer of them leaves the keys unchanged.
  Rng missRng(ASeed ^ 0x5DEECE66Dull);
  for (size_t i = 0; i < AMisses; ++i) {
    // Numbers continue after those of the keys, so with 1000 messages the first miss has ordinal
    // 1000.
    cat.Misses.push_back(uniqueMessage(missRng, AMessages + i));
    // Recorded as well, so that the misses are distinct from each other and not only from the
    // keys.
    seen.insert(cat.Misses.back());
  }
  return cat;
}

// Works in one pass over the input, so a backslash it adds is never escaped again. The bytes of
// UTF-8 letters match no case and pass through.
std::string EscapePo(const std::string& AText) {
  std::string out;
  out.reserve(AText.size() + 8);
  for (const char c : AText) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// A single pass matters here as well: the ampersand that starts an entity goes to the output only
// and is not replaced a second time. Line breaks are kept as they are.
std::string EscapeXml(const std::string& AText) {
  std::string out;
  out.reserve(AText.size() + 8);
  for (const char c : AText) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

namespace {
std::ofstream OpenForWriting(const std::string& APath) {
  // Binary mode writes line feeds unchanged on each platform, and an existing file is emptied
  // first.
  std::ofstream f(APath, std::ios::binary | std::ios::trunc);
  if (!f) throw std::runtime_error("cannot create " + APath);
  return f;
}
void CloseChecked(std::ofstream& AFile, const std::string& APath) {
  // Closing flushes the buffer, so a full disk may show only now. Stream errors are sticky, so
  // this one test also covers the earlier writes.
  AFile.close();
  if (!AFile) throw std::runtime_error("cannot write " + APath);
}
}  // namespace

void WritePo(const Catalogue& ACat, const std::string& APath) {
  std::ofstream f = OpenForWriting(APath);
  // In a PO file the entry with the empty msgid is the header. It declares UTF-8, which the
  // accented letters from Translate need.
  f << "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
       "\"Content-Transfer-Encoding: 8bit\\n\"\n\"Language: xx\\n\"\n";
  for (size_t i = 0; i < ACat.Size(); ++i)
    f << "\nmsgid \"" << EscapePo(ACat.Keys[i]) << "\"\nmsgstr \"" << EscapePo(ACat.Values[i])
      << "\"\n";
  CloseChecked(f, APath);
}

// Puts all messages into the one context AContext, so a lookup has to name the same context to
// find them.
void WriteTs(const Catalogue& ACat, const std::string& APath, const std::string& AContext) {
  std::ofstream f = OpenForWriting(APath);
  f << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n"
       "<TS version=\"2.1\" language=\"xx\">\n<context>\n<name>"
    << EscapeXml(AContext) << "</name>\n";
  for (size_t i = 0; i < ACat.Size(); ++i)
    f << "<message>\n<source>" << EscapeXml(ACat.Keys[i]) << "</source>\n<translation>"
      << EscapeXml(ACat.Values[i]) << "</translation>\n</message>\n";
  f << "</context>\n</TS>\n";
  CloseChecked(f, APath);
}

// Stores each key as a four-byte length followed by its bytes, without a count or separators. Keys
// may contain line breaks, so a file with one key per line could not be read back.
void WriteKeyFile(const Catalogue& ACat, const std::string& APath) {
  std::ofstream f = OpenForWriting(APath);
  for (const std::string& k : ACat.Keys) {
    const uint32_t n = static_cast<uint32_t>(k.size());
    // The lowest byte comes first whatever the machine's own order. A length of 300 is written as
    // 44, 1, 0, 0.
    const unsigned char len[4] = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                                  static_cast<unsigned char>(n >> 16),
                                  static_cast<unsigned char>(n >> 24)};
    f.write(reinterpret_cast<const char*>(len), 4);
    f.write(k.data(), static_cast<std::streamsize>(k.size()));
  }
  CloseChecked(f, APath);
}

std::vector<std::string> ReadKeyFile(const std::string& APath) {
  std::ifstream f(APath, std::ios::binary);
  if (!f) throw std::runtime_error("cannot open " + APath);
  std::vector<std::string> keys;
  unsigned char len[4];
  // There is no count in the file, so reading goes on until no further length can be read.
  while (f.read(reinterpret_cast<char*>(len), 4)) {
    // The top byte is widened to unsigned first, because a value of 128 or more shifted by 24 does
    // not fit in an int. The other three cannot overflow: 255 shifted by 16 is 16711680.
    const uint32_t n = len[0] | (len[1] << 8) | (len[2] << 16) | (uint32_t{len[3]} << 24);
    std::string k(n, '\0');
    // A length without all of its bytes means the file was cut off, and this is reported instead
    // of returning a partial key. A length of zero reads nothing and gives an empty key.
    if (!f.read(k.data(), n)) throw std::runtime_error("truncated key file " + APath);
    keys.push_back(std::move(k));
  }
  return keys;
}

}  // namespace peers
