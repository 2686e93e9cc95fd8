// Limits on input from outside (form files, dictionaries, stored control data, format strings):
// what it may hold before it is refused, each with its reason.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vcl::limits {

/// Deepest nesting of objects, lists and collections together, each one level (a root object
/// alone is one level); TReader, TWriter and both converters count alike, so a form one of
/// them accepts the others accept too. Real forms nest fewer than 30 levels; the readers
/// recurse once per level, so the bound keeps a hostile file from exhausting the stack (a
/// level costs a few hundred bytes, several KiB under AddressSanitizer).
constexpr int kMaxNestingDepth = 200;

/// Largest form file read, text or binary, in bytes. The readers hold the whole file in memory;
/// the largest real forms (image lists, embedded dictionaries) stay well below 64 MiB.
constexpr int64_t kMaxFormFileSize = int64_t{1} << 30;

/// Longest string value, in bytes (or UTF-16 units for wide strings). Counts in the binary
/// format are 32-bit; anything longer than this is refused before memory is reserved for it,
/// and every count is also checked against the bytes that remain.
constexpr uint32_t kMaxStringLength = uint32_t{256} << 20;

/// Largest binary property payload ({ ... } data, DefineBinaryProperty), in bytes.
constexpr uint32_t kMaxBinaryLength = uint32_t{512} << 20;

/// Longest identifier (class, component, property and enumeration names). The binary format
/// stores them with a one-byte length.
constexpr size_t kMaxIdentLength = 255;

/// Characters of text on one line written by ObjectBinaryToText before a string or binary
/// value continues on the next line (a layout choice, not a limit on input).
constexpr size_t kTextLineLength = 64;

/// Most fields (columns) a dictionary file may declare. A dictionary uses four; record sources
/// taken from database tables stay within a few hundred (SQLite allows 2000 by default). Every
/// field costs the readers a name, a value and a null flag (about 100 bytes) whatever the file
/// spends on it (one separator, or a 4-byte empty name), so the bound keeps a header of
/// separators or empty names from multiplying the file's size in memory.
constexpr int kMaxDictionaryFields = 4096;

/// Most bytes read from a dictionary file whose size the system does not report (procfs and
/// sysfs files give 0): such a file is read to its end up to this many bytes.
constexpr int64_t kMaxUnsizedDictionaryFile = int64_t{64} << 20;

/// Most buckets a dictionary build sizes its table for (a bucket array of 32 MiB): the record
/// count a source reports is used up to this value, so a source that claims billions of
/// records cannot make the build reserve memory for them before it has read one.
constexpr int kMaxBucketCount = 1 << 22;

/// Deepest level of a tree view's stored nodes (Items.NodeList), the first level being 0. The
/// reader recurses once per level; real trees stay far below, and the bound keeps a hostile
/// form from exhausting the stack.
constexpr int kMaxTreeNodeDepth = 1000;

/// Largest width or precision a Format specifier may ask for; a larger one is an invalid
/// format. Format strings come from outside (dictionaries translate them), and a width is an
/// allocation of that many bytes.
constexpr int kMaxFormatWidth = 1 << 20;

}  // namespace vcl::limits
