// The compiled dictionary format (.lcd): a lookup index laid out for one random access per
// hit, beside the complete record table; its writer, its record reader and its lookup.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "reader/LumoMultiDDReader.h"
#include "reader/LumoMultiDDWriter.h"

namespace lumo {

/// The byte layout of a compiled dictionary, all integers little-endian:
///
///   header     64 bytes at offset 0 (THeader)
///   directory  (BucketCount + 1) 64-bit words at DirectoryOffset (8-aligned, 64 as written:
///              right after the header, so that opening touches the same pages); word b holds
///              in its low 40 bits the offset of bucket b's first entry within the entries
///              region and in its high 24 bits a filter of the hashes of the bucket's keys;
///              word b + 1 gives the bucket's end
///   entries    EntriesSize bytes at EntriesOffset (4-aligned), bucket after bucket; an entry
///              is tag (32 bits), key length, value length (32 bits each), the composed key's
///              bytes, the display value's bytes, zero bytes up to a multiple of 4
///   table      from TableOffset to the end of the file: the complete record table in the
///              layout of the binary format (field count, names, record count, records; -1
///              for null), so that the file converts back to any format exactly
///
/// A lookup hashes the composed key (ComposedKeyHash), takes the bucket from the hash's top
/// bits, rejects most absent keys on the directory word's filter, and otherwise reads the
/// bucket's entries, whose key and value bytes lie together. The directory is 4 bytes per key:
/// at 100 000 keys it stays in cache and the entry is the one read that goes to memory; at a
/// million (4 MiB) lookups spread over the file push much of it out of the last-level cache.
namespace compiled {

inline constexpr char kMagic[8] = {'L', 'u', 'm', 'o', 'C', 'D', 'D', '\x1a'};
inline constexpr uint32_t kVersion = 1;
/// Written little-endian; a file written with the other byte order shows it reversed.
inline constexpr uint32_t kByteOrderMark = 0x0A0B0C0D;
inline constexpr std::size_t kHeaderSize = 64;
inline constexpr unsigned kMaxBucketBits = 31;
inline constexpr uint64_t kOffsetMask = (uint64_t{1} << 40) - 1;
inline constexpr std::size_t kEntryHeaderSize = 12;

/// The header's fields in file order (each read and checked on its own; no struct is laid
/// over the bytes).
struct THeader {
  uint64_t FileSize = 0;
  uint32_t BucketBits = 0;  ///< BucketCount = 2^BucketBits
  uint32_t EntryCount = 0;
  uint64_t DirectoryOffset = 0;
  uint64_t EntriesOffset = 0;
  uint64_t EntriesSize = 0;
  uint64_t TableOffset = 0;  ///< the table runs from here to the end of the file
};

/// Hash of a composed key in this format: 64-bit, a multiply-fold over 8-byte little-endian
/// words. Fixed by the format's version: files store its results.
uint64_t ComposedKeyHash(std::string_view AKey) noexcept;
/// The hash of AHead followed by ATail, without joining them.
uint64_t ComposedKeyHash(std::string_view AHead, std::string_view ATail) noexcept;

/// A checked view of a whole compiled dictionary in memory (a mapping or a copy). Open checks
/// everything whose size does not grow with the number of messages; lookups check every
/// directory word and entry against the regions before reading through them, so damaged bytes
/// give a not-found answer, never a read outside the view. Immutable after Open: lookups from
/// several threads need no lock.
class TCompiledImage {
 public:
  TCompiledImage() = default;
  /// Checks the header of ABytes: magic, byte order, version, the file size against
  /// ABytes.size(), every region inside the file. Raises vcl::EReadError "Invalid compiled
  /// dictionary <AName>: <what>" otherwise.
  static TCompiledImage Open(std::span<const std::byte> ABytes, std::string_view AName);

  /// The display value stored under the composed key AKey, as a view into the bytes.
  bool Find(std::string_view AKey, std::string_view& AValue) const noexcept;
  /// The same for the composed key AHead followed by ATail (the key and the rest of the
  /// composition), without joining them.
  bool Find(std::string_view AHead, std::string_view ATail,
            std::string_view& AValue) const noexcept;

  const THeader& Header() const noexcept { return FHeader; }
  /// The record table's bytes (binary format layout).
  std::span<const std::byte> Table() const noexcept { return FBytes.subspan(FHeader.TableOffset); }

 private:
  std::span<const std::byte> FBytes;
  THeader FHeader;
  const std::byte* FDirectory = nullptr;
  const std::byte* FEntries = nullptr;
  unsigned FShift = 64;  ///< 64 - BucketBits; 64 means one bucket
};

/// The field names at the start of a record table (binary format layout); raises
/// vcl::EReadError naming AName when the table ends inside them.
std::vector<vcl::String> ReadTableFieldNames(std::span<const std::byte> ATable,
                                             std::string_view AName);

/// Column indexes of key, code page, qualifier and display value among AFieldNames under the
/// dictionaries' rule: names compared with AnsiCompareText, each column given to the first of
/// the four names it matches, a later column of the same name winning; -1 when absent.
void FindKeyColumns(std::span<const vcl::String> AFieldNames, const vcl::String (&ANames)[4],
                    int (&AColumns)[4]);

}  // namespace compiled

/// One damaged place of a compiled dictionary, found by VerifyCompiledFile.
struct TCompiledFault {
  uint64_t Offset = 0;  ///< the byte of the file where the damaged part begins
  /// The part, with its byte: "header (byte 28)", "directory word 3 (byte 88)", "entry at
  /// byte 120", "record 2 (byte 410)", "record table (byte 300)".
  vcl::String Place;
  vcl::String What;  ///< what is wrong, and what a lookup does because of it
};

/// What VerifyCompiledFile found.
struct TCompiledVerdict {
  std::vector<TCompiledFault> Faults;  ///< the first ones found, header to record table
  std::size_t FaultCount = 0;          ///< all found, also those beyond the listed ones
  bool Sound() const noexcept { return FaultCount == 0; }
};

/// Checks a whole compiled dictionary in memory, beyond what TCompiledImage::Open checks: the
/// header's regions apart from one another; every directory word (the buckets' offsets in
/// order, from the start of the entries to their end, and each filter exactly the bits of its
/// bucket's keys); every entry (header, key and value inside its bucket, zero padding, its key
/// hashing to its bucket and tag, no key twice; as many entries as the header counts); the
/// record table (its layout to the end of the file, and each record found through the
/// lookup with the display value the table holds, one entry for each record). Lists at most
/// AMaxFaults places. The cost is linear in the size of the file (about two entries per bucket,
/// as the writer spreads them; a bucket of many more is itself reported). Never reads outside
/// ABytes and never raises for damaged bytes.
TCompiledVerdict VerifyCompiledFile(std::span<const std::byte> ABytes,
                                    std::size_t AMaxFaults = 100);

/// Writes ASource as a compiled dictionary at AStream's current position, front to back (the
/// whole source is read before the first byte is written). The index is
/// keyed by the columns DDKey, CodePage, SeqNo and DisplayValue, found as a dictionary with
/// default fields finds them. Records rejected by AProgress (called as by the binary writer)
/// are neither indexed nor stored. Raises vcl::Exception when the source yields records but
/// lacks the key or the display-value column, and EHashList "Duplicate hash list entry: %s"
/// for two accepted records with the same composed key (the second one in source order, its
/// control characters shown visibly), the message of a built table. Source protocol and error
/// handling as _SaveDataToBinaryStream.
void _SaveDataToCompiledStream(vcl::IntfPtr<IDataRead> ASource, vcl::TStream* AStream,
                               const TProgressProc& AProgress = nullptr);
/// Writes ASource as a compiled dictionary file through a temporary file renamed over
/// AFileName once complete: a failure leaves the previous file untouched, and processes that
/// have the previous file mapped keep reading it.
void _SaveDataToCompiledFile(vcl::IntfPtr<IDataRead> ASource, const vcl::String& AFileName,
                             const TProgressProc& AProgress = nullptr);

/// Reader of the compiled format (reader ID `LumoCompiled`, files .lcd): checks the file as a
/// mapped dictionary does, then presents its record table as the binary reader presents a
/// binary file (same fields, records, nulls and record count). A damaged header or table
/// raises vcl::EReadError.
class TCompiledStreamDDReader : public TCustomStreamDDReader {
  VCL_CLASS(TCompiledStreamDDReader, TCustomStreamDDReader)

 public:
  explicit TCompiledStreamDDReader(vcl::TStream* AStream);
  ~TCompiledStreamDDReader() override;
  static TCustomDDReaderClass ReaderClass();

  void _First() override;
  void _Next() override;
  const vcl::String& _GetFieldName(int AIndex) override { return GetField(AIndex); }
  const vcl::String& _GetFieldValue(int AIndex) override { return GetValue(AIndex); }
  /// The first column matching AFieldName (AnsiCompareText); the empty string when none.
  const vcl::String& _GetFieldValue(const vcl::String& AFieldName) override;
  bool _FieldIsNull(int AIndex) override { return GetNull(AIndex); }
  /// The first matching column's null flag; true when no column matches.
  bool _FieldIsNull(const vcl::String& AFieldName) override;

 private:
  void ReadARecord();
  [[noreturn]] void Fail(std::size_t AOffset, const char* AExpected) const;
  bool TryReadInt(int32_t& AValue);

  std::size_t FTableEnd = 0;
  std::size_t FRecordsStart = 0;
  std::size_t FPos = 0;
};

}  // namespace lumo
