// Form files: text <-> binary converters, and reading and writing components from streams and
// files.
#pragma once

#include <string_view>

#include "platform/classes/Component.h"

namespace vcl {

class TStream;

// Running out of memory in any of the functions below raises EOutOfMemory, never
// std::bad_alloc, naming where it happened: the line of a text form being converted, the
// offset in the stream of a binary form being converted or read ("Out of memory reading a
// component at offset 120"), the count and offset of form data being copied, and for
// ReadComponentResFile also the file (`... of "<file>"`).

/// Converts a text form (`object Form1: TForm1 ... end`) to the binary layout ("TPF0").
/// Reads AInput from its position to its end (a UTF-8 byte-order mark is skipped) and writes
/// to AOutput at its position. Syntax errors raise EParserError naming the line and what was
/// expected ("'=' expected but 'Caption' found on line 3").
///
/// String literals (`'...'` runs and `#n` codes, joined across lines with `+`) become:
/// - a wide value (vaWString) when a code is above 127 (`#246`, `#20320`), codes being UTF-16
///   units; quoted runs that are well-formed UTF-8 are decoded, others taken byte by byte;
/// - a UTF-8 value (vaUTF8String) when the quoted runs hold non-ASCII bytes that form
///   well-formed UTF-8 text (raw UTF-8 text, as Lazarus writes it);
/// - otherwise a byte value (vaString, vaLString): the bytes as they stand, `#n` as byte n.
/// Numbers with a point (`1.`, `1.5`) or an exponent are extended floats; the suffixes s, c and d
/// make single, currency and date values. `Inf`, `NaN` and `NaN($n)` (n: the fraction bits of a
/// NaN other than the quiet one), with an optional `-` and the suffixes s and d (`Infs`,
/// `-NaNd`), are the infinities and NaNs of those kinds; `Null` is the null value (not in a
/// list, where its tag would end the list). These words are never identifiers. Integers are
/// signed 64-bit values in the smallest tag that holds them: a `$` literal gives its 64 bits
/// (`$FFFFFFFFFFFFFFFF` is -1), a decimal beyond the signed range is an error. Objects, lists
/// and collections nest at most limits::kMaxNestingDepth levels.
void ObjectTextToBinary(TStream* AInput, TStream* AOutput);
/// Converts a binary form at AInput's position to text at AOutput's position. Malformed data
/// raises EReadError naming the offset. Printable ASCII is quoted, control characters are
/// `#n`; non-ASCII bytes of byte strings stay raw (as `#n` when they happen to form UTF-8),
/// non-ASCII units of wide strings are `#n`, UTF-8 strings keep their text raw. Read back,
/// every value the text reader or TWriter produces gives the same bytes; byte strings that
/// form UTF-8 and wide strings that are all ASCII (other tools write them) come back as wide
/// and byte strings of the same characters, double values as extended ones, and unsigned
/// 64-bit values (vaQWord) as the signed value of the same bits.
void ObjectBinaryToText(TStream* AInput, TStream* AOutput);
/// The same conversions on strings.
std::string ObjectTextToBinary(std::string_view AText);
std::string ObjectBinaryToText(std::string_view ABinary);

/// A binary form wrapped in a resource header (the layout WriteComponentRes writes) to text,
/// and back.
void ObjectResourceToText(TStream* AInput, TStream* AOutput);
void ObjectTextToResource(TStream* AInput, TStream* AOutput);

enum class TStreamOriginalFormat { sofUnknown, sofBinary, sofText, sofUTF8Text };
using enum TStreamOriginalFormat;
/// What the stream holds at its position (a binary form, plain or in a resource header; a text
/// form, with or without a UTF-8 byte-order mark); the position is kept.
TStreamOriginalFormat TestStreamFormat(TStream* AStream);

/// Reads a binary form at the stream's position into AInstance (or into a new instance of the
/// registered class the form names, when AInstance is null). See TReader for the protocol.
TComponent* ReadComponent(TStream* AStream, TComponent* AInstance);
/// Writes AInstance as a binary form at the stream's position.
void WriteComponent(TStream* AStream, TComponent* AInstance);

/// Reads a form in any of the layouts TestStreamFormat knows: a resource-wrapped or plain
/// binary form, or a text form.
TComponent* ReadComponentRes(TStream* AStream, TComponent* AInstance);
/// Writes AInstance as a binary form in a resource header named AResName (upper-cased), the
/// layout of compiled form resources.
void WriteComponentRes(TStream* AStream, const String& AResName, TComponent* AInstance);
/// ReadComponentRes on the file AFileName.
TComponent* ReadComponentResFile(const String& AFileName, TComponent* AInstance);
/// WriteComponentRes to the file AFileName, named after the class. Both file writers save
/// through a TSafeFileStream: the old file is replaced only by a completely written new one.
void WriteComponentResFile(const String& AFileName, TComponent* AInstance);
/// Writes AInstance as a text form file (as ObjectBinaryToText writes it).
void WriteComponentTextFile(const String& AFileName, TComponent* AInstance);

}  // namespace vcl
