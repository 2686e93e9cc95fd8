// Run-time library basics: the byte string type, the exception family, Format and conversions.
#pragma once

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace vcl {

/// Byte string in the ANSI code page (Windows-1252); any byte value is allowed.
using String = std::string;

/// General exception of the platform. Carries a message; `what()` returns it.
class Exception : public std::exception {
 public:
  explicit Exception(String AMessage) : FMessage(std::move(AMessage)) {}
  ~Exception() override = default;
  const String& Message() const noexcept { return FMessage; }
  void SetMessage(const String& AValue) { FMessage = AValue; }
  const char* what() const noexcept override { return FMessage.c_str(); }

 private:
  String FMessage;
};

#define VCL_DECLARE_EXCEPTION(Name, Base) \
  class Name : public Base {              \
   public:                                \
    using Base::Base;                     \
  }

VCL_DECLARE_EXCEPTION(EAbort, Exception);
VCL_DECLARE_EXCEPTION(EConvertError, Exception);
VCL_DECLARE_EXCEPTION(EListError, Exception);
VCL_DECLARE_EXCEPTION(EStringListError, Exception);
VCL_DECLARE_EXCEPTION(EStreamError, Exception);
VCL_DECLARE_EXCEPTION(EFileStreamError, EStreamError);
VCL_DECLARE_EXCEPTION(EFOpenError, EFileStreamError);
VCL_DECLARE_EXCEPTION(EFCreateError, EFileStreamError);
VCL_DECLARE_EXCEPTION(EReadError, EStreamError);
VCL_DECLARE_EXCEPTION(EWriteError, EStreamError);
VCL_DECLARE_EXCEPTION(EFilerError, EStreamError);
VCL_DECLARE_EXCEPTION(EClassNotFound, EFilerError);
VCL_DECLARE_EXCEPTION(EParserError, Exception);
VCL_DECLARE_EXCEPTION(EInvalidOperation, Exception);
VCL_DECLARE_EXCEPTION(EComponentError, Exception);
VCL_DECLARE_EXCEPTION(EDatabaseError, Exception);
VCL_DECLARE_EXCEPTION(EIntfCastError, Exception);
/// Memory ran out while reading outside input; the message names the file or stream position.
VCL_DECLARE_EXCEPTION(EOutOfMemory, Exception);

/// One argument of `Format`: a typed value, like the platform's variant record.
class TVarRec {
 public:
  enum class Kind { Integer, Int64, Extended, String, Char, Boolean, Pointer };
  TVarRec(int AValue) : FKind(Kind::Integer), FInt(AValue) {}
  TVarRec(unsigned AValue) : FKind(Kind::Int64), FInt(AValue) {}
  TVarRec(long AValue) : FKind(Kind::Int64), FInt(AValue) {}
  TVarRec(long long AValue) : FKind(Kind::Int64), FInt(AValue) {}
  TVarRec(unsigned long AValue) : FKind(Kind::Int64), FInt(static_cast<int64_t>(AValue)) {}
  TVarRec(unsigned long long AValue) : FKind(Kind::Int64), FInt(static_cast<int64_t>(AValue)) {}
  TVarRec(double AValue) : FKind(Kind::Extended), FFloat(AValue) {}
  TVarRec(const char* AValue) : FKind(Kind::String), FStr(AValue ? AValue : "") {}
  TVarRec(std::string_view AValue) : FKind(Kind::String), FStr(AValue) {}
  TVarRec(const String& AValue) : FKind(Kind::String), FStr(AValue) {}
  TVarRec(char AValue) : FKind(Kind::Char), FInt(static_cast<unsigned char>(AValue)) {}
  TVarRec(bool AValue) : FKind(Kind::Boolean), FInt(AValue) {}
  TVarRec(const void* AValue) : FKind(Kind::Pointer), FPtr(AValue) {}

  Kind VType() const { return FKind; }
  int64_t AsInt64() const { return FInt; }
  double AsExtended() const { return FFloat; }
  std::string_view AsString() const { return FStr; }
  const void* AsPointer() const { return FPtr; }

 private:
  Kind FKind;
  int64_t FInt = 0;
  double FFloat = 0;
  std::string_view FStr;
  const void* FPtr = nullptr;
};

/// Argument list of `Format`. Arguments are viewed, not copied: they must outlive the call.
using TVarRecs = std::vector<TVarRec>;

/// The platform's Format: `%[index:][-][width][.prec]type` with types d u e f g n m p s x and
/// `%%` (type letters in either case); `*` in place of index, width or precision takes it from
/// the next argument (an integer). Arguments are numbered from 0; after `%N:` the following
/// specifiers continue with N+1. A specifier that names an argument that was not passed raises
/// EConvertError "No argument for format '%s'", one of another type, a malformed specifier or
/// one wider than limits::kMaxFormatWidth raises EConvertError
/// "Format '%s' invalid or incompatible with argument" (naming the specifier); nothing is read
/// out of range, whatever the format string holds. Extra arguments are ignored.
///
/// Types and the argument kinds they accept:
/// - `d` Integer/Int64: decimal; precision is the least number of digits (zero padded after
///   the sign).
/// - `u` Integer/Int64: unsigned decimal (an Integer as 32 bits, an Int64 as 64 bits).
/// - `x` Integer/Int64: upper-case hexadecimal of the same width; precision pads with zeros.
/// - `e` Extended: "-d.dddE+ddd", precision = significant digits (default 15, 1..18), at
///   least three exponent digits.
/// - `f` Extended: fixed, precision = decimals (default 2, 0..18).
/// - `g` Extended: the shorter of fixed and scientific with precision significant digits
///   (default 15), trailing zeros and a bare point removed; scientific when the value is
///   below 1E-5 or has more integer digits than the precision, written "1.5E-7", "1E20".
/// - `n` Extended: as `f` with ',' between thousands.
/// - `m` Extended: money as the platform's US defaults: "$1,234.50", negative "-$1,234.50";
///   precision = decimals (default 2).
/// - `p` Pointer: 16 upper-case hexadecimal digits.
/// - `s` String/Char: the text; precision is the most characters taken.
/// Width pads with blanks on the left (`-`: on the right); a negative `*` width means `-`,
/// a negative `*` precision means none. The decimal point is '.', the thousands separator ','.
/// Infinity and NaN are written "INF", "-INF" and "NAN".
String Format(std::string_view AFormat, std::initializer_list<TVarRec> AArgs);
String Format(std::string_view AFormat, const TVarRecs& AArgs);

/// Message of every index error of the platform's lists and containers.
inline constexpr const char* SListIndexError = "List index out of bounds (%d)";

/// Raises E (EListError unless named) with SListIndexError naming AIndex unless
/// 0 <= AIndex < ACount. An insert position, which may equal the count, passes Count() + 1.
template <class E = EListError>
void CheckListIndex(int AIndex, int ACount) {
  if (AIndex < 0 || AIndex >= ACount) throw E(Format(SListIndexError, {AIndex}));
}

String IntToStr(int64_t AValue);
/// Upper-case hexadecimal with at least ADigits digits; a negative value is written as its
/// 64-bit two's complement.
String IntToHex(int64_t AValue, int ADigits);
/// Decimal or `$`/`0x` hexadecimal, optional sign, no surrounding blanks; 32-bit signed range
/// (unsigned hexadecimal may use all 32 bits: "$FFFFFFFF" is -1, as the platform reads it).
/// Raises EConvertError "'%s' is not a valid integer value".
int StrToInt(const String& AValue);
/// As StrToInt in the 64-bit range.
int64_t StrToInt64(const String& AValue);
/// StrToInt, or ADefault where StrToInt would raise.
int StrToIntDef(const String& AValue, int ADefault);
/// Shortest general form with 15 significant digits ("0.1", "1E20", "1.5E-7"), as `%g`.
String FloatToStr(double AValue);

/// Ordinal byte comparison; negative, zero or positive.
int CompareStr(std::string_view S1, std::string_view S2);
/// Ordinal comparison after folding ASCII a-z to A-Z.
int CompareText(std::string_view S1, std::string_view S2);
bool SameText(std::string_view S1, std::string_view S2);
/// Case-insensitive comparison of the ANSI code page (Windows-1252): both strings are folded
/// to lower case letter by letter (ASCII A-Z, accented capitals 0xC0-0xDE except 0xD7, and
/// the capitals S/Z/OE with caron or ligature 0x8A 0x8C 0x8E and Y with diaeresis 0x9F) and
/// the folded bytes are then compared ordinally. One deterministic order, used wherever names
/// compare case-insensitively.
int AnsiCompareText(std::string_view S1, std::string_view S2);
/// Case-sensitive comparison of the ANSI code page: ordinal on the bytes, like CompareStr.
int AnsiCompareStr(std::string_view S1, std::string_view S2);
bool AnsiSameText(std::string_view S1, std::string_view S2);
/// Folds only ASCII letters.
String LowerCase(std::string_view S);
String UpperCase(std::string_view S);
/// Folds the Windows-1252 letters as AnsiCompareText does.
String AnsiLowerCase(std::string_view S);
String AnsiUpperCase(std::string_view S);
/// Removes blanks and control characters (bytes up to ' ') at both ends.
String Trim(std::string_view S);

/// Most bytes of an offending value that an exception message quotes.
constexpr size_t kMaxQuotedValue = 200;
/// AValue as an exception message quotes it: unchanged when it has at most AMax bytes,
/// otherwise its first AMax bytes followed by "... (N bytes)", N being its full length. Input
/// that raises may be any size; its message stays a few hundred bytes.
String CutQuotedValue(std::string_view AValue, size_t AMax = kMaxQuotedValue);

/// Path separator of the host system.
constexpr char PathDelim = '/';
/// Everything up to and including the last path separator; empty when there is none.
String ExtractFilePath(std::string_view AFileName);
/// Everything after the last path separator.
String ExtractFileName(std::string_view AFileName);
/// The extension with its dot ("a/b.txt" gives ".txt"); empty when the name has no dot.
String ExtractFileExt(std::string_view AFileName);
/// APath with one path separator at its end ("" gives "/").
String IncludeTrailingPathDelimiter(std::string_view APath);
/// True when AFileName names an existing file that is not a directory.
bool FileExists(const String& AFileName);

}  // namespace vcl
