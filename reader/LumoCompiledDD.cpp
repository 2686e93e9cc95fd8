// Compiled dictionary format: header checks, lookup, writer and record reader.
#include "reader/LumoCompiledDD.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "hashlist/HashList.h"
#include "platform/rtl/SysUtils.h"

namespace lumo {

namespace compiled {

namespace {

// Copying the bytes out lets the value sit at any address, aligned or not. The file is
// little-endian, so a big-endian host swaps after the copy.
uint32_t Load32(const std::byte* AData) noexcept {
  uint32_t v;
  std::memcpy(&v, AData, 4);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  return v;
}

// The 64-bit counterpart of Load32, used for the header's offsets and sizes and for the directory
// words.
uint64_t Load64(const std::byte* AData) noexcept {
  uint64_t v;
  std::memcpy(&v, AData, 8);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

// Multiplies to the full 128 bits and xors the two halves, so the high half of the product, which
// a plain 64-bit multiply would drop, still takes part in the hash.
uint64_t Fold(uint64_t A, uint64_t B) noexcept {
  const unsigned __int128 product = static_cast<unsigned __int128>(A) * B;
  return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
}

// These constants are part of the file format in effect: bucket, tag and filter bits of a stored
// entry all come from the hash they shape. Changing one makes lookups miss the entries of files
// already written.
constexpr uint64_t kSeed = 0x9E3779B97F4A7C15ull;
constexpr uint64_t kMul = 0xD6E8FEB86659FD93ull;
constexpr uint64_t kLane[3] = {0xA0761D6478BD642Full, 0xE7037ED1A0B428DBull, 0x8EBC6AF09C88C6E3ull};

uint64_t Word(const char* AData) noexcept {
  uint64_t w;
  std::memcpy(&w, AData, 8);
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  return w;
}

/// The two filter bits of a hash among the 24 of a directory word.
uint64_t FilterBits(uint64_t AHash) noexcept {
  // Bits 0-7 of the hash choose one filter bit and bits 8-15 the other. A hash ending in 0x0319
  // gives 0x19 % 24 = 1 and 0x03 % 24 = 3, so the result is 0xA. Both may fall on the same bit,
  // and then only one is set.
  return (uint64_t{1} << ((AHash & 0xFF) % 24)) | (uint64_t{1} << (((AHash >> 8) & 0xFF) % 24));
}

// Takes bits 16 to 47 of the hash, which the filter bits do not use, so an entry that gets past
// the filter is still tested against something new.
uint32_t Tag(uint64_t AHash) noexcept { return static_cast<uint32_t>(AHash >> 16); }

/// The bytes of a bucket fetched ahead: two entries of typical messages.
constexpr uint64_t kPrefetchBytes = 512;

// Rounds up to a multiple of 4: 17 becomes 20 and 20 stays 20. The writer, the lookup and the
// verifier must all step by this same amount, or they lose the start of the next entry.
std::size_t Padded(std::size_t ASize) noexcept { return (ASize + 3) & ~std::size_t{3}; }

// Shared way out for damaged input: Open and ReadTableFieldNames both end here, so a caller sees
// one exception type, with AName telling which source was bad.
[[noreturn]] void Invalid(std::string_view AName, const vcl::String& AWhat) {
  throw vcl::EReadError(
      vcl::Format("Invalid compiled dictionary %s: %s", {vcl::String(AName), AWhat}));
}

// Format prints %d as a signed number, so an unsigned value beyond that range would appear
// negative in a message. It is held at LLONG_MAX instead.
long long Signed(uint64_t AValue) {
  return AValue > static_cast<uint64_t>(LLONG_MAX) ? LLONG_MAX : static_cast<long long>(AValue);
}

/// True when [AOffset, AOffset + ASize) lies inside AFileSize bytes (no overflow).
bool Inside(uint64_t AOffset, uint64_t ASize, uint64_t AFileSize) noexcept {
  // The size is compared with what remains after the offset, never added to it. With an offset of
  // 2^64 - 8 and a size of 16 the sum would wrap to 8 and seem to fit.
  return AOffset <= AFileSize && ASize <= AFileSize - AOffset;
}

}  // namespace

namespace {

/// AHead followed by ATail, read by 8-byte little-endian words without joining them.
class TJoined {
 public:
  // Keeps views only, so the head and the tail must stay alive while the hash is computed.
  TJoined(std::string_view AHead, std::string_view ATail) : FHead(AHead), FTail(ATail) {}
  std::size_t Size() const noexcept { return FHead.size() + FTail.size(); }
  /// The ACount (1 .. 8) bytes at AOffset; AOffset + ACount <= Size().
  uint64_t At(std::size_t AOffset, std::size_t ACount = 8) const noexcept {
    const std::size_t head = FHead.size();
    if (ACount == 8) {
      // A word wholly inside one part is read in one go. Only a word that straddles the joint
      // falls through to the byte loop: with a head of 5 bytes, At(0) takes bytes 0-4 from the
      // head and 5-7 from the tail.
      if (AOffset + 8 <= head) return Word(FHead.data() + AOffset);
      if (AOffset >= head) return Word(FTail.data() + (AOffset - head));
    }
    uint64_t v = 0;
    for (std::size_t i = 0; i < ACount; ++i) {
      const std::size_t at = AOffset + i;
      const char c = at < head ? FHead[at] : FTail[at - head];
      // The byte at the lowest offset goes to the lowest bits, which is the order Word gives too.
      // Both paths must agree, or a key would hash differently depending on where it is split.
      v |= uint64_t{static_cast<unsigned char>(c)} << (8 * i);
    }
    return v;
  }

 private:
  std::string_view FHead, FTail;
};

/// One run of bytes, read as TJoined reads two: the same words, with no test of where the
/// head ends.
class TContiguous {
 public:
  explicit TContiguous(std::string_view AKey) : FKey(AKey) {}
  std::size_t Size() const noexcept { return FKey.size(); }
  uint64_t At(std::size_t AOffset, std::size_t ACount = 8) const noexcept {
    // A full word is read without a bounds test, so the caller must make sure that AOffset + 8
    // does not pass the end of the key.
    if (ACount == 8) return Word(FKey.data() + AOffset);
    // The hash reads short runs only at the end of the key: the last word, shifted, gives the
    // same value without a copy of variable length.
    if (FKey.size() >= 8 && AOffset + ACount == FKey.size())
      return Word(FKey.data() + FKey.size() - 8) >> (8 * (8 - ACount));
    // Reached for the end of a key shorter than 8 bytes. The bytes not copied stay zero, as in the
    // byte loop of TJoined.
    uint64_t v = 0;
    std::memcpy(&v, FKey.data() + AOffset, ACount);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
  }

 private:
  std::string_view FKey;
};

/// Longest composed key a lookup joins in its own frame before hashing it as one run.
constexpr std::size_t kJoinedBytes = 256;

// Works on either key reader and must give the same result for both, because the writer hashes a
// key as one run while a lookup may hold it in two parts. A key of 70 bytes takes one lap of 48,
// one step of 16 and a rest of 6.
template <class TKey>
uint64_t HashJoined(const TKey& AKey) noexcept {
  // 16 bytes per multiply; long keys run three independent lanes of 48 bytes, so that the
  // multiplies overlap instead of waiting for one another.
  const std::size_t n = AKey.Size();
  std::size_t p = 0;
  // The length goes into the starting value because short reads are filled up with zeros: without
  // it, a one-byte key and the same key followed by a zero byte would feed in the same words.
  uint64_t h = Fold(kSeed ^ n, kMul);
  if (n >= 48) {
    // The three lanes start from the same value but mix in different constants, and each depends
    // only on its own earlier laps.
    uint64_t h1 = h, h2 = h;
    for (; n - p >= 48; p += 48) {
      h = Fold(AKey.At(p) ^ kLane[0], AKey.At(p + 8) ^ h);
      h1 = Fold(AKey.At(p + 16) ^ kLane[1], AKey.At(p + 24) ^ h1);
      h2 = Fold(AKey.At(p + 32) ^ kLane[2], AKey.At(p + 40) ^ h2);
    }
    h ^= h1 ^ h2;
  }
  // Fewer than 48 bytes are left here, so this runs at most twice.
  for (; n - p >= 16; p += 16) h = Fold(AKey.At(p) ^ kLane[0], AKey.At(p + 8) ^ h);
  const std::size_t rest = n - p;
  uint64_t a = 0, b = 0;
  // The rest is 0 to 15 bytes. Above 8 it needs two words, the second one short; with 12 left, a
  // takes 8 bytes and b takes 4. With nothing left both stay zero and the closing folds still run.
  if (rest > 8) {
    a = AKey.At(p);
    b = AKey.At(p + 8, rest - 8);
  } else if (rest > 0) {
    a = AKey.At(p, rest);
  }
  h = Fold(a ^ kLane[1], b ^ h);
  return Fold(h ^ kLane[2], kMul);
}

}  // namespace

uint64_t ComposedKeyHash(std::string_view AKey) noexcept {
  // (An empty view may carry a null pointer: nothing is read from it.)
  return HashJoined(TContiguous(AKey));
}

// Gives the hash of AHead followed by ATail exactly as if they were one string, wherever the split
// lies.
uint64_t ComposedKeyHash(std::string_view AHead, std::string_view ATail) noexcept {
  return HashJoined(TJoined(AHead, ATail));
}

namespace {

/// Reads the header of ABytes into AHeader and checks it as Open does: what is wrong, or the
/// empty string when the header is sound.
vcl::String CheckHeader(std::span<const std::byte> ABytes, THeader& AHeader) {
  // The tests run in an order that matters: each one relies on those before it, and AHeader is
  // only partly filled when an early one fails. Its contents count only when the result is empty.
  THeader& h = AHeader;
  const uint64_t size = ABytes.size();
  const std::byte* b = ABytes.data();
  // Must come first, since the signature test and all the loads below read from the first
  // kHeaderSize bytes.
  if (size < kHeaderSize)
    return vcl::Format("%d bytes are too few for the %d-byte header",
                       {Signed(size), static_cast<int>(kHeaderSize)});
  if (std::memcmp(b, kMagic, sizeof kMagic) != 0)
    return "it does not begin with the compiled dictionary signature";
  // Byte order is tested before the version, although it is stored after it: in a file of the
  // other order the version would read as nonsense and give a misleading message.
  const uint32_t order = Load32(b + 12);
  if (order != kByteOrderMark)
    return order == __builtin_bswap32(kByteOrderMark)
               ? vcl::String("it was written in the other byte order")
               : vcl::Format(
                     "byte-order mark %x is not %x",
                     {static_cast<long long>(order), static_cast<long long>(kByteOrderMark)});
  const uint32_t version = Load32(b + 8);
  if (version != kVersion)
    return vcl::Format("format version %d is not supported (this is version %d)",
                       {static_cast<long long>(version), static_cast<long long>(kVersion)});
  h.FileSize = Load64(b + 16);
  h.BucketBits = Load32(b + 24);
  h.EntryCount = Load32(b + 28);
  h.DirectoryOffset = Load64(b + 32);
  h.EntriesOffset = Load64(b + 40);
  h.EntriesSize = Load64(b + 48);
  h.TableOffset = Load64(b + 56);
  // Catches files cut short or with something appended, before any offset is looked at.
  if (h.FileSize != size)
    return vcl::Format("the header says %d bytes, the file has %d",
                       {Signed(h.FileSize), Signed(size)});
  // Has to precede the shift by BucketBits below, which is undefined for 64 or more.
  if (h.BucketBits > kMaxBucketBits)
    return vcl::Format("2^%d buckets are more than the format allows (2^%d)",
                       {static_cast<long long>(h.BucketBits), static_cast<int>(kMaxBucketBits)});
  // There is one word more than there are buckets, because a bucket ends where the next word says
  // the following one starts. With 3 bits that makes 9 words, 72 bytes.
  const uint64_t directorySize = ((uint64_t{1} << h.BucketBits) + 1) * 8;
  if (h.DirectoryOffset % 8 != 0 || !Inside(h.DirectoryOffset, directorySize, size))
    return vcl::Format("the directory of %d bytes at %d lies outside the file",
                       {Signed(directorySize), Signed(h.DirectoryOffset)});
  // The size must also fit kOffsetMask, since a directory word keeps an entry offset in its low
  // bits and has no room for a larger one.
  if (h.EntriesOffset % 4 != 0 || !Inside(h.EntriesOffset, h.EntriesSize, size) ||
      h.EntriesSize > kOffsetMask)
    return vcl::Format("the entries of %d bytes at %d lie outside the file",
                       {Signed(h.EntriesSize), Signed(h.EntriesOffset)});
  // An offset equal to the file size passes here; the empty table it describes is turned down
  // later, when its field count is read.
  if (h.TableOffset < kHeaderSize || h.TableOffset > size)
    return vcl::Format("the record table at %d lies outside the file", {Signed(h.TableOffset)});
  // Each entry needs at least its header, which bounds the count. This also keeps a damaged count
  // from making the verifier reserve memory out of proportion to the file.
  if (h.EntryCount > h.EntriesSize / kEntryHeaderSize)
    return vcl::Format("%d entries do not fit in %d bytes",
                       {static_cast<long long>(h.EntryCount), Signed(h.EntriesSize)});
  return {};
}

}  // namespace

// Checks the header only and reads no entry, so opening costs the same for any file size. The
// image points into ABytes, which must outlive it and every value found through it.
TCompiledImage TCompiledImage::Open(std::span<const std::byte> ABytes, std::string_view AName) {
  TCompiledImage image;
  const THeader& h = image.FHeader;
  const vcl::String fault = CheckHeader(ABytes, image.FHeader);
  if (!fault.empty()) Invalid(AName, fault);
  const std::byte* b = ABytes.data();
  image.FBytes = ABytes;
  image.FDirectory = b + h.DirectoryOffset;
  image.FEntries = b + h.EntriesOffset;
  // The top BucketBits of a hash select the bucket. With 0 bits this shift is 64, which C++ does
  // not allow on a 64-bit value, so Find tests for it.
  image.FShift = 64 - h.BucketBits;
  return image;
}

bool TCompiledImage::Find(std::string_view AKey, std::string_view& AValue) const noexcept {
  return Find(AKey, {}, AValue);
}

// Goes from hash to bucket, lets the filter turn away most absent keys, then scans the bucket.
// AValue is set only on success and points into the image's bytes, not into the local buffer.
bool TCompiledImage::Find(std::string_view AHead, std::string_view ATail,
                          std::string_view& AValue) const noexcept {
  // An image without a directory answers every lookup with a miss.
  if (!FDirectory) return false;
  // A key of usual length is joined in this frame and hashed as one run of words, which is
  // cheaper than finding the words across the two parts; the hash is the same.
  char joined[kJoinedBytes];
  // With an empty tail the head already is one run and needs no copy. Keys over kJoinedBytes stay
  // in two parts and take the slower reader.
  if (!ATail.empty() && AHead.size() + ATail.size() <= sizeof joined) {
    if (!AHead.empty()) std::memcpy(joined, AHead.data(), AHead.size());
    std::memcpy(joined + AHead.size(), ATail.data(), ATail.size());
    AHead = std::string_view(joined, AHead.size() + ATail.size());
    // The joined key now counts as the head alone, so the hash below and the comparisons in the
    // scan see a single part.
    ATail = {};
  }
  const uint64_t hash = ATail.empty() ? ComposedKeyHash(AHead) : ComposedKeyHash(AHead, ATail);
  const uint64_t bucket = FShift >= 64 ? 0 : hash >> FShift;
  const uint64_t word = Load64(FDirectory + bucket * 8);
  const uint64_t filter = FilterBits(hash) << 40;
  // A key that is present has both its bits set, so one missing bit proves absence without
  // touching the entries. Bits that are set may come from other keys, so the scan still has to
  // decide.
  if ((word & filter) != filter) return false;
  // Damaged words give an empty or clipped range, never one outside the entries.
  const uint64_t limit = FHeader.EntriesSize;
  const uint64_t start = word & kOffsetMask;
  // The next directory word gives the end of this bucket. For the last bucket that is the extra
  // word after the directory's buckets.
  const uint64_t end = Load64(FDirectory + bucket * 8 + 8) & kOffsetMask;
  if (start > end || end > limit) return false;
  // The bucket's lines are requested together, so that they arrive in about the time of one
  // read instead of one after another as the scan reaches them.
  const std::byte* first = FEntries + start;
  const uint64_t span = std::min<uint64_t>(end - start, kPrefetchBytes);
  for (uint64_t line = 0; line < span; line += 64) __builtin_prefetch(first + line);
  const uint32_t tag = Tag(hash);
  uint64_t pos = start;
  // The position is compared with the end before subtracting: the padding step below may carry it
  // past the end, and the unsigned difference would then be huge.
  while (pos < end && end - pos >= kEntryHeaderSize) {
    const std::byte* e = FEntries + pos;
    const uint32_t keyLength = Load32(e + 4);
    const uint32_t valueLength = Load32(e + 8);
    const uint64_t body = uint64_t{keyLength} + valueLength;
    // Lengths that overrun the bucket leave no way to tell where the next entry starts, so the
    // scan gives up. The sum is made in 64 bits and cannot wrap.
    if (body > end - pos - kEntryHeaderSize) return false;
    // (An empty view may carry a null pointer, which memcmp must not be given.)
    if (Load32(e) == tag && keyLength == AHead.size() + ATail.size() &&
        (AHead.empty() || std::memcmp(e + kEntryHeaderSize, AHead.data(), AHead.size()) == 0) &&
        (ATail.empty() ||
         std::memcmp(e + kEntryHeaderSize + AHead.size(), ATail.data(), ATail.size()) == 0)) {
      AValue = std::string_view(reinterpret_cast<const char*>(e + kEntryHeaderSize + keyLength),
                                valueLength);
      return true;
    }
    pos += Padded(kEntryHeaderSize + body);
  }
  return false;
}

// The table begins with a 4-byte field count, then has a 4-byte length and the bytes for each
// name. Every length is tested against what is left before it is used, and the names are returned
// as copies.
std::vector<vcl::String> ReadTableFieldNames(std::span<const std::byte> ATable,
                                             std::string_view AName) {
  const std::size_t size = ATable.size();
  if (size < 4) Invalid(AName, "the record table ends before its field count");
  const int32_t count = static_cast<int32_t>(Load32(ATable.data()));
  // Each name takes at least its 4-byte length, so a table of 20 bytes can hold no more than 4.
  // The test stops a damaged count before it sizes the vector.
  if (count < 0 || static_cast<std::size_t>(count) > (size - 4) / 4)
    Invalid(AName, vcl::Format("field count %d does not fit in the record table", {count}));
  std::vector<vcl::String> names(static_cast<std::size_t>(count));
  std::size_t pos = 4;
  for (vcl::String& name : names) {
    if (size - pos < 4) Invalid(AName, "the record table ends inside its field names");
    const int32_t length = static_cast<int32_t>(Load32(ATable.data() + pos));
    pos += 4;
    if (length < 0 || static_cast<std::size_t>(length) > size - pos)
      Invalid(AName,
              vcl::Format("a field name of %d bytes does not fit in the record table", {length}));
    name.assign(reinterpret_cast<const char*>(ATable.data() + pos),
                static_cast<std::size_t>(length));
    pos += static_cast<std::size_t>(length);
  }
  return names;
}

// Sets each slot to the index of the matching field, or to -1 when there is none. Names compare
// without regard to case, and if a name occurs twice the later field wins. The writer and the
// verifier both use it, so they agree on which columns form the key.
void FindKeyColumns(std::span<const vcl::String> AFieldNames, const vcl::String (&ANames)[4],
                    int (&AColumns)[4]) {
  for (int& c : AColumns) c = -1;
  for (std::size_t i = 0; i < AFieldNames.size(); ++i)
    for (int c = 0; c < 4; ++c)
      if (vcl::AnsiCompareText(AFieldNames[i], ANames[c]) == 0) {
        AColumns[c] = static_cast<int>(i);
        break;
      }
}

}  // namespace compiled

// ---- Verification ----

namespace {

using namespace compiled;

/// More entries than this in one bucket are not what the writer makes (about two per bucket):
/// the verification finds such a bucket's records in its own index of the entries instead of
/// scanning the bucket for each.
constexpr std::size_t kCrowdedBucket = 256;

/// A text in a message: quoted, control characters as #codes, long texts cut.
vcl::String Shown(std::string_view AText) {
  // A tab between a and b is shown as "a#9b". After a text that was cut, the dots stand outside
  // the closing quote, so they cannot be taken for part of it.
  constexpr std::size_t kShown = 40;
  vcl::String s = "\"";
  for (std::size_t i = 0; i < AText.size() && i < kShown; ++i) {
    const auto c = static_cast<unsigned char>(AText[i]);
    if (c < 0x20 || c == 0x7F)
      s += "#" + std::to_string(c);
    else
      s += static_cast<char>(c);
  }
  s += AText.size() > kShown ? "\"..." : "\"";
  return s;
}

/// A composed key shown as its key, code page and qualifier.
vcl::String ShownKey(std::string_view AKey) {
  // Splits at the last two tabs, searching from the right, so a key that holds tabs of its own is
  // still shown whole. A text without any tab is shown unsplit.
  const std::size_t seqNo = AKey.rfind('\t');
  const std::size_t codePage =
      seqNo == std::string_view::npos || seqNo == 0 ? seqNo : AKey.rfind('\t', seqNo - 1);
  if (codePage == std::string_view::npos) return "key " + Shown(AKey);
  return "key " + Shown(AKey.substr(0, codePage)) + ", code page " +
         Shown(AKey.substr(codePage + 1, seqNo - codePage - 1)) + ", SeqNo " +
         Shown(AKey.substr(seqNo + 1));
}

vcl::String At(const char* APart, uint64_t AOffset) {
  return vcl::Format("%s (byte %d)", {vcl::String(APart), Signed(AOffset)});
}

// Checks a whole file in memory and collects faults instead of stopping at the first. CheckBuckets
// walks the index and fills FKeys, FEntries and FUnscanned; CheckRecords then holds each record
// against them. Use an instance for one Run, which moves the verdict out.
class TVerifier {
 public:
  TVerifier(std::span<const std::byte> ABytes, std::size_t AMaxFaults)
      : FBytes(ABytes), FMax(AMaxFaults) {}

  TCompiledVerdict Run() {
    const vcl::String header = CheckHeader(FBytes, FHeader);
    if (!header.empty()) {
      // With an unsound header no offset can be relied on, so this single fault is the whole
      // verdict.
      Fault(0, "header", header);
      return std::move(FVerdict);
    }
    // The header has just passed the same checks, so Open does not raise here.
    FImage = TCompiledImage::Open(FBytes, "");
    // The order is fixed: the records are matched against what the bucket walk gathered.
    CheckRegions();
    CheckBuckets();
    CheckRecords();
    return std::move(FVerdict);
  }

 private:
  // Every fault is counted but only the first FMax are kept, so a badly damaged file cannot fill
  // memory with messages while the count stays exact.
  void Fault(uint64_t AOffset, vcl::String APlace, vcl::String AWhat) {
    ++FVerdict.FaultCount;
    if (FVerdict.Faults.size() < FMax)
      FVerdict.Faults.push_back({AOffset, std::move(APlace), std::move(AWhat)});
  }

  uint64_t BucketCount() const { return uint64_t{1} << FHeader.BucketBits; }
  // Must choose the same bucket as TCompiledImage::Find does, including the special case of 0
  // bits.
  uint64_t BucketOf(uint64_t AHash) const {
    return FHeader.BucketBits == 0 ? 0 : AHash >> (64 - FHeader.BucketBits);
  }
  // AIndex may equal BucketCount(), which reads the end word.
  uint64_t WordAt(uint64_t AIndex) const {
    return Load64(FBytes.data() + FHeader.DirectoryOffset + AIndex * 8);
  }
  vcl::String WordPlace(uint64_t AIndex) const {
    const uint64_t at = FHeader.DirectoryOffset + AIndex * 8;
    return vcl::Format("directory word %d (byte %d)", {Signed(AIndex), Signed(at)});
  }
  static vcl::String EntryPlace(uint64_t AOffset) {
    return vcl::Format("entry at byte %d", {Signed(AOffset)});
  }
  /// The composed key of the entry at file offset AOffset (checked to lie inside its bucket).
  std::string_view KeyAt(uint64_t AOffset) const {
    const std::byte* e = FBytes.data() + AOffset;
    return {reinterpret_cast<const char*>(e + kEntryHeaderSize), Load32(e + 4)};
  }

  /// The header, the directory, the entries and the table each in bytes of their own.
  void CheckRegions() {
    struct TRegion {
      const char* Name;
      uint64_t Begin, End;
    };
    // The ends cannot overflow, because CheckHeader has already placed each region inside the
    // file.
    const TRegion regions[] = {
        {"the header", 0, kHeaderSize},
        {"the directory", FHeader.DirectoryOffset,
         FHeader.DirectoryOffset + (BucketCount() + 1) * 8},
        {"the entries", FHeader.EntriesOffset, FHeader.EntriesOffset + FHeader.EntriesSize},
        {"the record table", FHeader.TableOffset, FBytes.size()},
    };
    for (std::size_t i = 0; i < std::size(regions); ++i)
      for (std::size_t j = i + 1; j < std::size(regions); ++j) {
        const TRegion& a = regions[i];
        const TRegion& b = regions[j];
        // The ranges are half-open, so regions that merely touch do not overlap: one ending at 64
        // and one starting at 64 pass. Empty regions are left out, as they share no byte with
        // anything.
        if (a.Begin < a.End && b.Begin < b.End && a.Begin < b.End && b.Begin < a.End)
          Fault(32, At("header", 32),
                vcl::Format("%s (bytes %d to %d) and %s (bytes %d to %d) overlap",
                            {vcl::String(a.Name), Signed(a.Begin), Signed(a.End),
                             vcl::String(b.Name), Signed(b.Begin), Signed(b.End)}));
      }
  }

  /// Every directory word and every entry of every bucket.
  void CheckBuckets() {
    const uint64_t buckets = BucketCount();
    const uint64_t size = FHeader.EntriesSize;
    if ((WordAt(0) & kOffsetMask) != 0)
      Fault(FHeader.DirectoryOffset, WordPlace(0),
            vcl::Format("the first bucket begins at byte %d of the entries, not at their start",
                        {Signed(WordAt(0) & kOffsetMask)}));
    // The word after the last bucket has no keys of its own, so its filter part must be zero and
    // its offset must be the size of the entries.
    const uint64_t last = WordAt(buckets);
    if ((last & kOffsetMask) != size || (last >> 40) != 0)
      Fault(FHeader.DirectoryOffset + buckets * 8, WordPlace(buckets),
            vcl::Format("the end word holds %x, not the size of the entries (%d bytes) alone",
                        {static_cast<long long>(last), Signed(size)}));
    FKeys.reserve(FHeader.EntryCount);
    uint64_t count = 0;
    // The end of the buckets walked so far: no byte of the entries is walked twice.
    uint64_t reached = 0;
    for (uint64_t b = 0; b < buckets; ++b) {
      const uint64_t word = WordAt(b);
      const uint64_t start = word & kOffsetMask;
      const uint64_t end = WordAt(b + 1) & kOffsetMask;
      // The same condition that makes Find return early. The bucket is left out, but reached stays
      // as it was, so sound buckets further on are still walked.
      if (start > end || end > size) {
        Fault(FHeader.DirectoryOffset + b * 8, WordPlace(b),
              vcl::Format("bucket %d runs from byte %d to byte %d of the entries, which hold %d "
                          "bytes: lookups in it find nothing",
                          {Signed(b), Signed(start), Signed(end), Signed(size)}));
        continue;
      }
      // With reached at 200, a bucket starting at 120 would have its first bytes walked twice. It
      // is skipped, and its records are matched through FKeys.
      if (start < reached) {
        FUnscanned.insert(b);
        Fault(FHeader.DirectoryOffset + b * 8, WordPlace(b),
              vcl::Format("bucket %d begins at byte %d of the entries, inside the buckets before "
                          "it (they reach byte %d)",
                          {Signed(b), Signed(start), Signed(reached)}));
        continue;
      }
      reached = end;
      uint64_t filter = 0;
      // Turns false when the walk breaks off. The filter gathered so far then lacks the unread
      // keys and cannot fairly be compared with the stored one.
      bool whole = true;
      std::size_t inBucket = 0;
      for (uint64_t pos = start; pos < end;) {
        const uint64_t at = FHeader.EntriesOffset + pos;
        const std::byte* e = FBytes.data() + at;
        if (end - pos < kEntryHeaderSize) {
          Fault(at, EntryPlace(at),
                vcl::Format("the end of bucket %d, from %s, falls inside the entry's %d-byte "
                            "header",
                            {Signed(b), WordPlace(b + 1), static_cast<int>(kEntryHeaderSize)}));
          whole = false;
          break;
        }
        const uint32_t keyLength = Load32(e + 4);
        const uint32_t valueLength = Load32(e + 8);
        const uint64_t body = uint64_t{keyLength} + valueLength;
        // Beyond the test in Find, the padded size must fit as well, since the walk moves on by
        // that amount. After a bad length the rest of the bucket cannot be located and is given
        // up.
        if (body > end - pos - kEntryHeaderSize || Padded(kEntryHeaderSize + body) > end - pos) {
          Fault(at, EntryPlace(at),
                vcl::Format("a key of %d bytes and a value of %d bytes run past the end of bucket "
                            "%d, from %s: lookups of this and the bucket's later keys find nothing",
                            {static_cast<long long>(keyLength), static_cast<long long>(valueLength),
                             Signed(b), WordPlace(b + 1)}));
          whole = false;
          break;
        }
        const std::size_t used = kEntryHeaderSize + body;
        const std::string_view key = KeyAt(at);
        const uint64_t hash = ComposedKeyHash(key);
        // Gathers the filter bits afresh from the key bytes, also for misplaced entries, to
        // compare with the stored filter once the bucket is done.
        filter |= FilterBits(hash);
        // An entry in the wrong bucket is reported as that alone; its tag and padding are tested
        // only in the other branches, so one cause does not give several messages.
        if (BucketOf(hash) != b) {
          Fault(at, EntryPlace(at),
                vcl::Format("%s belongs in bucket %d, not in bucket %d: lookups do not find it",
                            {ShownKey(key), Signed(BucketOf(hash)), Signed(b)}));
        } else if (Load32(e) != Tag(hash)) {
          Fault(at, EntryPlace(at),
                vcl::Format("the tag %x is not the tag of %s (%x): lookups pass the entry by",
                            {static_cast<long long>(Load32(e)), ShownKey(key),
                             static_cast<long long>(Tag(hash))}));
        } else {
          // (Only for a sound key: with a damaged length the padding is not where it seems.)
          for (std::size_t i = used; i < Padded(used); ++i)
            if (e[i] != std::byte{0}) {
              Fault(at + i, EntryPlace(at), "the padding after the value is not zero");
              break;
            }
        }
        // The map's keys are views into FBytes, so no text is copied. On a duplicate, emplace
        // keeps the earlier entry and hands it back for the message.
        const auto [first, fresh] = FKeys.emplace(key, at);
        if (!fresh)
          Fault(at, EntryPlace(at),
                vcl::Format("%s is the key of the entry at byte %d too",
                            {ShownKey(key), Signed(first->second)}));
        FEntries.push_back(at);
        ++inBucket;
        pos += Padded(used);
      }
      count += inBucket;
      // A scan for each record would cost entries times records: 10,000 of both in one bucket
      // could mean up to 100 million steps. These buckets are looked up through FKeys instead.
      if (inBucket > kCrowdedBucket) {
        FUnscanned.insert(b);
        Fault(FHeader.DirectoryOffset + b * 8, WordPlace(b),
              vcl::Format("bucket %d holds %d entries; the writer puts about two in each, and "
                          "every lookup in this bucket scans them all",
                          {Signed(b), static_cast<long long>(inBucket)}));
      }
      const uint64_t stored = word >> 40;
      // The two ways to differ weigh differently. A missing bit makes lookups of a present key
      // fail, while a surplus bit only lets some absent keys through to a needless scan.
      if (whole && stored != filter)
        Fault(FHeader.DirectoryOffset + b * 8, WordPlace(b),
              (filter & ~stored) != 0
                  ? vcl::Format(
                        "the filter %x lacks bits of the keys of bucket %d (%x): their "
                        "lookups stop at the directory",
                        {static_cast<long long>(stored), Signed(b), static_cast<long long>(filter)})
                  : vcl::Format("the filter %x holds bits no key of bucket %d sets (%x)",
                                {static_cast<long long>(stored), Signed(b),
                                 static_cast<long long>(filter)}));
    }
    if (count != FHeader.EntryCount)
      Fault(28, At("header", 28),
            vcl::Format("the header counts %d entries, the buckets hold %d",
                        {static_cast<long long>(FHeader.EntryCount), Signed(count)}));
  }

  /// The record table to the end of the file, each record against the index.
  void CheckRecords() {
    // Walks the table record by record, rebuilds each composed key and asks the index for its
    // value. A fault in the table's structure ends the walk, since the next position is then
    // unknown; a wrong key or value is noted and the walk goes on.
    const std::byte* b = FBytes.data();
    const uint64_t end = FBytes.size();
    uint64_t pos = FHeader.TableOffset;
    // Moves pos only when it succeeds, so after a failure pos still names the byte where the
    // number was expected. The invariant pos <= end keeps the subtraction from wrapping.
    const auto readInt = [&](int32_t& AValue) {
      if (end - pos < 4) return false;
      AValue = static_cast<int32_t>(Load32(b + pos));
      pos += 4;
      return true;
    };
    int32_t fieldCount = 0;
    if (!readInt(fieldCount) || fieldCount < 0 ||
        static_cast<uint64_t>(fieldCount) > (end - pos) / 4) {
      Fault(FHeader.TableOffset, At("record table", FHeader.TableOffset),
            "the field count is missing or does not fit in the record table");
      return;
    }
    std::vector<vcl::String> names(static_cast<std::size_t>(fieldCount));
    for (vcl::String& name : names) {
      const uint64_t at = pos;
      int32_t length = 0;
      if (!readInt(length) || length < 0 || static_cast<uint64_t>(length) > end - pos) {
        Fault(at, At("record table", at), "a field name runs past the end of the file");
        return;
      }
      name.assign(reinterpret_cast<const char*>(b + pos), static_cast<std::size_t>(length));
      pos += static_cast<uint64_t>(length);
    }
    // The record count is the source's, which records a progress callback rejected are part
    // of: it is not compared with the records.
    int32_t recordCount = 0;
    if (!readInt(recordCount)) {
      Fault(pos, At("record table", pos), "the file ends before the record count");
      return;
    }
    static const vcl::String defaults[4] = {"DDKey", "CodePage", "SeqNo", "DisplayValue"};
    int columns[4];
    FindKeyColumns(names, defaults, columns);
    // A record without fields takes no bytes, so the loop over records would never move forward.
    if (pos < end && names.empty()) {
      Fault(pos, At("record table", pos), "records follow a table without fields");
      return;
    }
    // Only the key and the value columns are required. A missing CodePage or SeqNo column counts
    // as empty text, as it does in the writer.
    if (pos < end && (columns[0] < 0 || columns[3] < 0)) {
      Fault(FHeader.TableOffset, At("record table", FHeader.TableOffset),
            vcl::Format("the record table has no column \"%s\"; a compiled file has records only "
                        "with it",
                        {columns[0] < 0 ? defaults[0] : defaults[3]}));
      return;
    }
    // Entry (file offset) -> the record that found it.
    std::unordered_map<uint64_t, long long> found;
    found.reserve(FEntries.size());
    std::vector<std::string_view> values(names.size());
    vcl::String key;
    // Every record has at least one field and each field takes at least 4 bytes, so pos grows on
    // each turn and the loop ends.
    for (long long recordNo = 1; pos < end; ++recordNo) {
      const uint64_t start = pos;
      for (std::string_view& value : values) {
        const uint64_t at = pos;
        int32_t length = 0;
        // A length of -1 marks a null, which takes no bytes; anything lower is damage.
        if (!readInt(length) || length < -1 ||
            (length >= 0 && static_cast<uint64_t>(length) > end - pos)) {
          Fault(at, vcl::Format("record %d (byte %d)", {recordNo, Signed(start)}),
                "a value runs past the end of the file");
          return;
        }
        // A null is compared as empty text, because that is how it enters the index.
        value = length < 0 ? std::string_view()
                           : std::string_view(reinterpret_cast<const char*>(b + pos),
                                              static_cast<std::size_t>(length));
        pos += static_cast<uint64_t>(std::max(length, 0));
      }
      const auto part = [&](int ASlot) {
        return columns[ASlot] < 0 ? std::string_view()
                                  : values[static_cast<std::size_t>(columns[ASlot])];
      };
      // Must follow the writer's layout exactly: key, tab, code page, tab, SeqNo. Both tabs are
      // there even when the last two parts are empty.
      key.assign(part(0));
      key += '\t';
      key += part(1);
      key += '\t';
      key += part(2);
      const std::string_view expected = part(3);
      const vcl::String place = vcl::Format("record %d (byte %d)", {recordNo, Signed(start)});
      std::string_view answer;
      uint64_t entry = 0;
      if (!FUnscanned.empty() && FUnscanned.count(BucketOf(ComposedKeyHash(key)))) {
        const auto it = FKeys.find(key);
        if (it == FKeys.end()) {
          Fault(start, place, ShownKey(key) + ": no sound entry of the index holds it");
          continue;
        }
        entry = it->second;
        // The value directly follows the key within an entry, and its length is the third number
        // of the entry's header.
        answer = std::string_view(
            reinterpret_cast<const char*>(b + entry + kEntryHeaderSize) + key.size(),
            Load32(b + entry + 8));
      } else {
        if (!FImage.Find(key, answer)) {
          const auto it = FKeys.find(key);
          if (it == FKeys.end()) {
            Fault(start, place,
                  ShownKey(key) + ": a lookup does not find it and leaves the text untranslated");
          } else {
            Fault(start, place,
                  vcl::Format("%s: a lookup does not find it, though the entry at byte %d holds "
                              "it, and leaves the text untranslated",
                              {ShownKey(key), Signed(it->second)}));
            // Marks the entry as belonging to this record, so the closing pass does not also
            // report it as having none.
            found.emplace(it->second, recordNo);
          }
          continue;
        }
        // Find returns only the value, so the entry's offset is worked back from the value's
        // address. A value at byte 1040 behind a 20-byte key and a 12-byte header belongs to the
        // entry at 1008.
        entry = static_cast<uint64_t>(reinterpret_cast<const std::byte*>(answer.data()) - b) -
                key.size() - kEntryHeaderSize;
      }
      if (answer != expected)
        Fault(start, place,
              ShownKey(key) + ": a lookup answers " + Shown(answer) + ", the record holds " +
                  Shown(expected));
      // An entry already claimed by an earlier record means that two records share one composed
      // key.
      const auto [first, fresh] = found.emplace(entry, recordNo);
      if (!fresh)
        Fault(
            start, place,
            vcl::Format("%s is the composed key of record %d too", {ShownKey(key), first->second}));
    }
    // The reverse check: each walked entry must have been claimed by some record. It runs only
    // when the table could be read to its end.
    for (const uint64_t at : FEntries)
      if (!found.count(at))
        Fault(at, EntryPlace(at),
              ShownKey(KeyAt(at)) + ": no record of the record table has this key");
  }

  std::span<const std::byte> FBytes;
  std::size_t FMax;
  THeader FHeader;
  TCompiledImage FImage;
  TCompiledVerdict FVerdict;
  /// Every walked entry's key -> its file offset (the first one of a key).
  std::unordered_map<std::string_view, uint64_t> FKeys;
  /// File offsets of the walked entries.
  std::vector<uint64_t> FEntries;
  /// Buckets whose records are matched through FKeys instead of a lookup, which would scan
  /// too much: crowded ones, and those beginning inside earlier ones.
  std::unordered_set<uint64_t> FUnscanned;
};

}  // namespace

// Damage to the file comes back in the verdict rather than as an exception. With AMaxFaults at 0
// the faults are counted but none is described.
TCompiledVerdict VerifyCompiledFile(std::span<const std::byte> ABytes, std::size_t AMaxFaults) {
  return TVerifier(ABytes, AMaxFaults).Run();
}

// ---- Writer ----

namespace {

using namespace compiled;

/// Little-endian output gathered in blocks and passed on with WriteBuffer; without a stream
/// everything stays in memory (Buf). Each write to the stream covers whole 2 MiB stretches of
/// the output (bar the first and the last): the page cache then keeps a file written here in
/// huge pages, which a mapping can use as such (fewer page-table entries to fill on first
/// lookups and to free when the file is unmapped).
class TOut {
 public:
  explicit TOut(vcl::TStream* AStream) : FStream(AStream) {}
  // Cuts the data at block borders counted from the start of the output. With 2,097,150 bytes
  // written, 10 more are split into 2, which complete the block and are flushed, and 8 that open
  // the next one.
  void Bytes(const void* AData, std::size_t ACount) {
    const char* p = static_cast<const char*>(AData);
    while (ACount > 0) {
      const std::size_t room = kBlock - static_cast<std::size_t>(FWritten % kBlock);
      const std::size_t take = std::min(ACount, room);
      FBuf.append(p, take);
      FWritten += take;
      p += take;
      ACount -= take;
      if (FStream && FWritten % kBlock == 0) Flush();
    }
  }
  /// A large block: whole stretches of it are passed on without being gathered.
  void Block(const vcl::String& AData) {
    if (!FStream) {
      Bytes(AData.data(), AData.size());
      return;
    }
    const char* p = AData.data();
    std::size_t n = AData.size();
    // Bytes needed to reach the next border. The outer remainder turns a full block into 0 when
    // the output already stands on one; at 5 MiB written the head is 1 MiB.
    const std::size_t head = std::min(n, (kBlock - FWritten % kBlock) % kBlock);
    Bytes(p, head);
    p += head;
    n -= head;
    const std::size_t whole = n - n % kBlock;
    if (whole > 0) {
      // Gathered bytes must reach the stream before the direct write, or the output would be out
      // of order.
      Flush();
      FStream->WriteBuffer(p, static_cast<int64_t>(whole));
      // The direct write goes past Bytes, so it has to be counted here to keep later block borders
      // right.
      FWritten += whole;
    }
    Bytes(p + whole, n - whole);
  }
  const vcl::String& Buf() const { return FBuf; }
  void Int32(uint32_t AValue) {
    unsigned char b[4];
    // Shifting out byte by byte gives little-endian output on any host, which is what Load32
    // expects back.
    for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(AValue >> (8 * i));
    Bytes(b, 4);
  }
  void Int64(uint64_t AValue) {
    unsigned char b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(AValue >> (8 * i));
    Bytes(b, 8);
  }
  // ACount may be at most 8, the size of the array. The writer uses it for padding, which is 0 to
  // 3 bytes.
  void Zeros(std::size_t ACount) {
    static constexpr char zeros[8] = {};
    Bytes(zeros, ACount);
  }
  void Flush() {
    if (!FStream || FBuf.empty()) return;
    // Clears the buffer on leaving the function, also when WriteBuffer raises, so a later Flush
    // cannot send the same bytes again. It must run after the write, hence a destructor.
    struct Empty {
      vcl::String& FBuf;
      ~Empty() { FBuf.clear(); }
    } empty{FBuf};
    FStream->WriteBuffer(FBuf.data(), static_cast<int64_t>(FBuf.size()));
  }
  uint64_t Written() const { return FWritten; }

 private:
  static constexpr std::size_t kBlock = 2 * 1024 * 1024;
  vcl::TStream* FStream;
  vcl::String FBuf;
  uint64_t FWritten = 0;
};

// Gives a fraction from 0 to 1, not a percentage: record 50 of 200 gives 0.25. A source that
// reports no count, or a position at or past it, gives 1.
double Percent(IDataRead* ASource) {
  const int count = ASource->_GetRecordCount();
  const int no = ASource->_GetRecordNo();
  if (count <= 0 || no >= count) return 1.0;
  if (no <= 0) return 0.0;
  return static_cast<double>(no) / static_cast<double>(count);
}

// The limit is that of a signed number because the readers load lengths as int32_t, where -1
// stands for a null.
uint32_t Length32(std::size_t ALength) {
  if (ALength > static_cast<std::size_t>(INT32_MAX))
    throw vcl::EWriteError(
        vcl::Format("A value of %d bytes is too long for a compiled dictionary (at most %d bytes)",
                    {static_cast<long long>(ALength), INT32_MAX}));
  return static_cast<uint32_t>(ALength);
}

/// One indexed record: its composed key and value as ranges of the writer's text store.
struct TIndexed {
  uint64_t Hash;
  // Stored as an offset, not a pointer, because the text store moves in memory as it grows. The
  // value starts right behind the key, so it needs no offset of its own.
  uint64_t KeyAt;
  uint32_t KeyLength;
  uint32_t ValueLength;
  uint32_t Order;  ///< position among the accepted records
};

// Reads the source once, gathering the record table, the text store and the index in memory, then
// sorts the index and writes header, directory, entries and table. Nothing is written to AStream
// before the duplicate and size checks have passed, so those failures leave it untouched.
void WriteCompiled(IDataRead* ASource, vcl::TStream* AStream, const TProgressProc& AProgress) {
  // The record table goes last in the file, after the index that is known only once every
  // record was read: it is gathered in memory.
  TOut out(nullptr);

  // A negative field count is taken as none.
  const int fieldCount = std::max(ASource->_GetFieldCount(), 0);
  std::vector<vcl::String> fieldNames(static_cast<std::size_t>(fieldCount));
  out.Int32(static_cast<uint32_t>(fieldCount));
  for (int i = 0; i < fieldCount; ++i) {
    fieldNames[static_cast<std::size_t>(i)] = ASource->_GetFieldName(i);
    const vcl::String& name = fieldNames[static_cast<std::size_t>(i)];
    out.Int32(Length32(name.size()));
    out.Bytes(name.data(), name.size());
  }
  // This is the count the source reports, written before any record is read. Records the callback
  // rejects are still part of it, so readers find the end of the table by its bytes.
  out.Int32(static_cast<uint32_t>(ASource->_GetRecordCount()));
  static const vcl::String defaultNames[4] = {"DDKey", "CodePage", "SeqNo", "DisplayValue"};
  int columns[4];
  FindKeyColumns(fieldNames, defaultNames, columns);

  // Composed keys and values, back to back; the index refers to them by offset.
  vcl::String text;
  std::vector<TIndexed> index;
  std::vector<vcl::String> record(static_cast<std::size_t>(fieldCount));
  const vcl::String none;
  ASource->_First();
  // Only a source that has records needs these columns; an empty one compiles to a dictionary
  // without entries.
  if (!ASource->_Eof() && (columns[0] < 0 || columns[3] < 0))
    throw vcl::Exception(
        vcl::Format("Cannot compile a dictionary: the record source has no column \"%s\".",
                    {columns[0] < 0 ? defaultNames[0] : defaultNames[3]}));
  while (!ASource->_Eof()) {
    for (std::size_t i = 0; i < record.size(); ++i)
      record[i] = ASource->_GetFieldValue(static_cast<int>(i));
    bool accept = true;
    // The callback sees every record before it is stored and may clear accept, which keeps the
    // record out of both the table and the index.
    if (AProgress) AProgress(Percent(ASource), std::span<const vcl::String>(record), accept);
    if (accept) {
      for (std::size_t i = 0; i < record.size(); ++i) {
        if (ASource->_FieldIsNull(static_cast<int>(i))) {
          // All bits set reads back as -1, the mark of a null, so the table can tell null from
          // empty text. The index cannot: there both are empty.
          out.Int32(UINT32_MAX);
        } else {
          out.Int32(Length32(record[i].size()));
          out.Bytes(record[i].data(), record[i].size());
        }
      }
      const auto part = [&](int ASlot) -> const vcl::String& {
        const int column = columns[ASlot];
        return column >= 0 ? record[static_cast<std::size_t>(column)] : none;
      };
      TIndexed entry{};
      // Noted before the parts are appended, so it is the start of this record's key. Key and
      // value go in back to back, which lets the file loop below write both at once.
      entry.KeyAt = text.size();
      text += part(0);
      text += '\t';
      text += part(1);
      text += '\t';
      text += part(2);
      entry.KeyLength = Length32(text.size() - entry.KeyAt);
      text += part(3);
      entry.ValueLength = Length32(part(3).size());
      // Hashes only the key range; the value that follows it in the store stays out.
      entry.Hash = ComposedKeyHash(std::string_view(text).substr(entry.KeyAt, entry.KeyLength));
      if (index.size() >= UINT32_MAX)
        throw vcl::EWriteError("Too many records for a compiled dictionary");
      entry.Order = static_cast<uint32_t>(index.size());
      index.push_back(entry);
    }
    ASource->_Next();
  }
  const auto keyOf = [&](const TIndexed& AEntry) {
    return std::string_view(text).substr(AEntry.KeyAt, AEntry.KeyLength);
  };

  // Buckets in hash order; within a bucket the entries keep source order, and records with
  // equal keys end up next to each other.
  std::sort(index.begin(), index.end(), [](const TIndexed& A, const TIndexed& B) {
    return A.Hash != B.Hash ? A.Hash < B.Hash : A.Order < B.Order;
  });
  // The duplicate a walk in source order meets first: the earliest second occurrence.
  const TIndexed* duplicate = nullptr;
  // Equal keys have equal hashes, so only neighbours with the same hash need comparing. If records
  // 2 and 9 share one key and 4 and 5 another, record 5 is reported.
  for (std::size_t i = 0; i < index.size(); ++i)
    for (std::size_t j = i + 1; j < index.size() && index[j].Hash == index[i].Hash; ++j)
      if (keyOf(index[j]) == keyOf(index[i]) && (!duplicate || index[j].Order < duplicate->Order))
        duplicate = &index[j];
  if (duplicate) throw EHashList(detail::DuplicateKeyMessage(keyOf(*duplicate)));

  // About two entries per bucket: a directory half the size stays in cache, and the second
  // entry of a bucket lies right after the first, fetched with it.
  unsigned bits = 0;
  while (bits < kMaxBucketBits && (uint64_t{2} << bits) < index.size()) ++bits;
  // With 1000 entries the loop stops at 9 bits, as 2 << 9 = 1024 is the first value not below
  // 1000, giving 512 buckets. Up to two entries, or none, give a single bucket.
  const uint64_t buckets = uint64_t{1} << bits;
  const unsigned shift = 64 - bits;
  const auto bucketOf = [&](uint64_t AHash) { return shift >= 64 ? 0 : AHash >> shift; };

  const uint64_t directoryOffset = kHeaderSize;
  const uint64_t entriesOffset = directoryOffset + (buckets + 1) * 8;
  uint64_t entriesSize = 0;
  for (const TIndexed& e : index)
    entriesSize += Padded(kEntryHeaderSize + e.KeyLength + e.ValueLength);
  // Entry offsets share a 64-bit directory word with the filter, so they must fit the bits that
  // kOffsetMask leaves them.
  if (entriesSize > kOffsetMask) throw vcl::EWriteError("Too much text for a compiled dictionary");
  const uint64_t tableOffset = entriesOffset + entriesSize;

  TOut file(AStream);
  file.Bytes(kMagic, sizeof kMagic);
  file.Int32(kVersion);
  file.Int32(kByteOrderMark);
  // The total size is known before anything is written, because the record table is already
  // complete in memory. The readers compare it with the real size.
  file.Int64(tableOffset + out.Buf().size());
  file.Int32(bits);
  file.Int32(static_cast<uint32_t>(index.size()));
  file.Int64(directoryOffset);
  file.Int64(entriesOffset);
  file.Int64(entriesSize);
  file.Int64(tableOffset);
  uint64_t at = 0;
  std::size_t next = 0;
  // Lays out the offsets without writing entries yet. A bucket with no keys stores the current
  // position and a zero filter, so its start equals the next one's and its range is empty.
  for (uint64_t b = 0; b < buckets; ++b) {
    uint64_t filter = 0;
    const uint64_t start = at;
    for (; next < index.size() && bucketOf(index[next].Hash) == b; ++next) {
      filter |= FilterBits(index[next].Hash);
      at += Padded(kEntryHeaderSize + index[next].KeyLength + index[next].ValueLength);
    }
    file.Int64(start | filter << 40);
  }
  // The end word closes the last bucket; it equals entriesSize and carries no filter bits.
  file.Int64(at);
  // Must visit the entries in the same order and with the same padded sizes as the loop above,
  // since the directory already holds their positions.
  for (const TIndexed& e : index) {
    file.Int32(Tag(e.Hash));
    file.Int32(e.KeyLength);
    file.Int32(e.ValueLength);
    file.Bytes(text.data() + e.KeyAt, std::size_t{e.KeyLength} + e.ValueLength);
    file.Zeros(Padded(kEntryHeaderSize + e.KeyLength + e.ValueLength) -
               (kEntryHeaderSize + e.KeyLength + e.ValueLength));
  }
  file.Block(out.Buf());
  // The last, partly filled block is still in memory, and TOut does not send it by itself.
  file.Flush();
}

}  // namespace

void _SaveDataToCompiledStream(vcl::IntfPtr<IDataRead> ASource, vcl::TStream* AStream,
                               const TProgressProc& AProgress) {
  // The plain pointer is usable for the whole call because the parameter ASource holds its
  // reference until the function returns.
  IDataRead* source = ASource.Get();
  TDataReadControls controls(source);
  WriteCompiled(source, AStream, AProgress);
}

void _SaveDataToCompiledFile(vcl::IntfPtr<IDataRead> ASource, const vcl::String& AFileName,
                             const TProgressProc& AProgress) {
  vcl::TSafeFileStream file(AFileName);
  _SaveDataToCompiledStream(std::move(ASource), &file, AProgress);
  // Reached only when everything was written; an exception from the source, the callback or the
  // writer leaves the function before it.
  file.Commit();
}

// ---- Reader ----

namespace {

const vcl::String& EmptyString() {
  // Static, because _GetFieldValue returns a reference and needs an object that outlives the call.
  static const vcl::String empty;
  return empty;
}

uint32_t LoadAt(const char* AData) { return Load32(reinterpret_cast<const std::byte*>(AData)); }

}  // namespace

VCL_DEFINE_CLASS(TCompiledStreamDDReader)

TCompiledStreamDDReader::TCompiledStreamDDReader(vcl::TStream* AStream)
    : TCustomStreamDDReader(AStream) {
  // Reads the records in table order straight from the stream's data. The index serves only to
  // prove the header sound, and the image may go when the constructor ends, since the names are
  // copies.
  const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(Data()), DataSize());
  const TCompiledImage image = TCompiledImage::Open(bytes, "stream");
  const std::vector<vcl::String> names = ReadTableFieldNames(image.Table(), "stream");
  // The lists must have their size before the names are stored by index.
  SetFieldCount(static_cast<int>(names.size()));
  for (std::size_t i = 0; i < names.size(); ++i) FFields[i] = names[i];
  FTableEnd = DataSize();
  // Works out where the names end: 4 bytes for the field count, then 4 plus its length for each
  // name. Two names of 5 letters give 4 + 9 + 9 = 22 bytes past the table's start.
  FPos = image.Header().TableOffset + 4;
  for (const vcl::String& name : names) FPos += 4 + name.size();
  int32_t recordCount;
  if (!TryReadInt(recordCount)) Fail(FPos, "the 4-byte record count");
  FRecordCount = recordCount;
  // Remembered so that _First can return to the first record as often as it is called.
  FRecordsStart = FPos;
  _First();
}

TCompiledStreamDDReader::~TCompiledStreamDDReader() { ClearLists(); }

TCustomDDReaderClass TCompiledStreamDDReader::ReaderClass() {
  // One object for all calls, so the returned pointer stays valid and is the same each time.
  static const TDDReaderClassOf<TCompiledStreamDDReader> reference;
  return &reference;
}

bool TCompiledStreamDDReader::TryReadInt(int32_t& AValue) {
  // Relies on FPos never passing FTableEnd; otherwise the unsigned difference would be huge and
  // the test would pass.
  if (FTableEnd - FPos < 4) return false;
  AValue = static_cast<int32_t>(LoadAt(Data() + FPos));
  FPos += 4;
  return true;
}

void TCompiledStreamDDReader::Fail(std::size_t AOffset, const char* AExpected) const {
  throw vcl::EReadError(vcl::Format("Invalid compiled dictionary stream at byte %d: expected %s",
                                    {static_cast<long long>(AOffset), vcl::String(AExpected)}));
}

void TCompiledStreamDDReader::ReadARecord() {
  // The end of the data decides, not FRecordCount, which may include records that were never
  // stored.
  FEof = FPos >= FTableEnd;
  if (FEof) return;
  // Such a record would take no bytes, so reading would never reach the end.
  if (FFields.empty()) Fail(FPos, "the end of a table without fields");
  // Works on a copy: FPos and the record number move only after the whole record was read. When
  // Fail raises halfway, the position is unchanged, though some values are already overwritten.
  std::size_t pos = FPos;
  for (std::size_t i = 0; i < FFields.size(); ++i) {
    if (FTableEnd - pos < 4) Fail(pos, "the 4-byte length of a value");
    const int32_t length = static_cast<int32_t>(LoadAt(Data() + pos));
    pos += 4;
    if (length == -1) {
      // A null reads as empty text; only FNulls keeps the difference.
      FValues[i].clear();
      FNulls[i] = 1;
    } else if (length >= 0 && static_cast<std::size_t>(length) <= FTableEnd - pos) {
      FValues[i].assign(Data() + pos, static_cast<std::size_t>(length));
      FNulls[i] = 0;
      pos += static_cast<std::size_t>(length);
    } else {
      // Steps back over the 4 bytes just read, so the message points at the bad length itself.
      Fail(pos - 4, "a value length of -1 or more within the record table");
    }
  }
  FPos = pos;
  ++FRecordNo;
}

void TCompiledStreamDDReader::_First() {
  // The inherited part runs first; the position and end mark set below are this class's own and
  // must be in place before ReadARecord.
  TCustomStreamDDReader::_First();
  FPos = FRecordsStart;
  FEof = FPos >= FTableEnd;
  if (!FEof) ReadARecord();
}

void TCompiledStreamDDReader::_Next() { ReadARecord(); }

const vcl::String& TCompiledStreamDDReader::_GetFieldValue(const vcl::String& AFieldName) {
  const int index = IndexOfField(AFieldName);
  // An unknown field name gives an empty text, not an error. The reference is to the reader's own
  // storage, which the next record overwrites.
  return index >= 0 ? FValues[static_cast<std::size_t>(index)] : EmptyString();
}

bool TCompiledStreamDDReader::_FieldIsNull(const vcl::String& AFieldName) {
  const int index = IndexOfField(AFieldName);
  // A field that does not exist counts as null, in keeping with the empty text _GetFieldValue
  // gives for it.
  return index >= 0 ? FNulls[static_cast<std::size_t>(index)] != 0 : true;
}

}  // namespace lumo
