// Deterministic test catalogue of the comparison: messages, their translations and absent keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace peers {

/// N source messages with their translations, plus keys that are guaranteed absent. The same
/// seed and size always give byte-for-byte the same catalogue.
struct Catalogue {
  std::vector<std::string> Keys;
  std::vector<std::string> Values;
  /// Keys shaped like the messages but not among them.
  std::vector<std::string> Misses;

  size_t Size() const { return Keys.size(); }
};

/// Version of the generator's output; part of the stamp that lets a later run reuse the files.
constexpr int kGeneratorVersion = 2;

/// Builds a catalogue of AMessages unique messages and AMisses absent keys. Messages range from
/// one-word captions to paragraphs of a few hundred bytes, some with line breaks (LF only: the
/// XML catalogue would turn a CR into LF). Keys contain no tab and no CR. Translations are a
/// pseudo-language that keeps every non-letter of the key, so line breaks and printf-style
/// placeholders stay where they are.
Catalogue GenerateCatalogue(size_t AMessages, size_t AMisses, uint64_t ASeed);

/// Writes a gettext source catalogue (UTF-8 header, escaped msgid/msgstr pairs).
void WritePo(const Catalogue& ACat, const std::string& APath);
/// Writes a Qt Linguist source catalogue: one context, plain finished messages, XML-escaped.
void WriteTs(const Catalogue& ACat, const std::string& APath, const std::string& AContext);
/// Writes the keys as 32-bit little-endian length + bytes, for the memory-measuring child.
void WriteKeyFile(const Catalogue& ACat, const std::string& APath);
std::vector<std::string> ReadKeyFile(const std::string& APath);

/// Escapes a message for a C-style quoted string of a .po file (without the quotes).
std::string EscapePo(const std::string& AText);
/// Escapes a message for XML character data.
std::string EscapeXml(const std::string& AText);

}  // namespace peers
