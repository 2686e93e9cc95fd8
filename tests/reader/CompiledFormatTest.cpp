// Tests of the compiled dictionary format: exact conversion to and from every format, the
// index's lookups, the writer's refusals and the checks of damaged files.
#include <cstring>

#include "ReaderTestSupport.h"
#include "dictionary/MemorySource.h"
#include "hashlist/HashList.h"
#include "reader/LumoCompiledDD.h"

namespace lumo::test {
namespace {

using namespace std::string_literals;

// The result is the complete file image as a string, which lets the tests patch single bytes
// before opening it again.
std::string WriteCompiled(IDataRead* ASource, const TProgressProc& AProgress = nullptr) {
  vcl::TMemoryStream stream;
  _SaveDataToCompiledStream(ASource, &stream, AProgress);
  return std::string(stream.Memory(), static_cast<size_t>(stream.Size()));
}

// Found values point into the bytes given here, so ABytes must outlive the image; do not pass a
// temporary and keep the result. The name "test" appears in the error messages.
compiled::TCompiledImage ImageOf(const std::string& ABytes) {
  return compiled::TCompiledImage::Open(
      {reinterpret_cast<const std::byte*>(ABytes.data()), ABytes.size()}, "test");
}

// Unlike ImageOf this does not throw on a damaged header, but returns a verdict with the fault in
// it.
TCompiledVerdict Verify(const std::string& ABytes) {
  return VerifyCompiledFile({reinterpret_cast<const std::byte*>(ABytes.data()), ABytes.size()});
}

// Keeps a missing key (nullopt) apart from an empty translation (""). The value is copied, so the
// result does not depend on the image's memory.
std::optional<std::string> Find(const compiled::TCompiledImage& AImage, const std::string& AKey) {
  std::string_view value;
  if (!AImage.Find(AKey, value)) return std::nullopt;
  return std::string(value);
}

/// Nulls, an extra column, bytes every text syntax escapes, a record without code page.
TTable Sample() {
  // The announced count of 7 differs from the four rows on purpose, to show which of the two a
  // number comes from. "Open" occurs twice and is told apart by its code page.
  return TTable{{"DDKey", "Note", "CodePage", "SeqNo", "DisplayValue"},
                {{"Open", "x", "1252", std::nullopt, "Ouvrir"},
                 {"Quote \"x\"\r\n%\0#"s, std::nullopt, "1252", "menu", "Guillemet\t\xE9\0"s},
                 {"Open", "", "1031", "", ""},
                 {"Alone", "y", std::nullopt, std::nullopt, std::nullopt}},
                7};
}

/// A catalogue large enough for many buckets of several entries.
TTable Numbered(int ACount) {
  // SeqNo is "q" when i is divisible by 3, 0 included, and empty otherwise. Tests that build keys
  // have to repeat this rule: row 6 has the key "Message 6", "1252", "q" and the text "Text 42".
  TTable t{DefaultFields(), {}, ACount};
  for (int i = 0; i < ACount; ++i)
    t.FRows.push_back({"Message " + std::to_string(i), "1252", i % 3 ? "" : "q",
                       "Text " + std::to_string(i * 7)});
  return t;
}

using Writer = std::function<std::string(IDataRead*)>;

// Lets writers with different parameters share one form: whatever AWrite puts on the stream comes
// back as bytes.
std::string ToStream(const std::function<void(vcl::TStream*)>& AWrite) {
  vcl::TMemoryStream stream;
  AWrite(&stream);
  return std::string(stream.Memory(), static_cast<size_t>(stream.Size()));
}

TEST(CompiledFormat, ConvertsToAndFromEveryFormatExactly) {
  struct Format {
    const char* FReaderID;
    Writer FWrite;
  };
  // FReaderID selects the reader that matches the writer beside it, so a new format needs both to
  // take part in the test.
  const Format formats[] = {
      {"LumoBinary",
       [](IDataRead* s) {
         return ToStream([&](vcl::TStream* o) { _SaveDataToBinaryStream(s, o); });
       }},
      {"LumoTextCSV",
       [](IDataRead* s) {
         return ToStream(
             [&](vcl::TStream* o) { _SaveDataToTextStream(s, o, EncodeTextCSVStr, ',', '"'); });
       }},
      {"LumoTextDFM",
       [](IDataRead* s) {
         return ToStream(
             [&](vcl::TStream* o) { _SaveDataToTextStream(s, o, EncodeTextDFMStr, ',', '"'); });
       }},
      {"LumoCompiled", [](IDataRead* s) { return WriteCompiled(s); }},
  };
  // A small table with awkward bytes, one with many entries, and one with columns but no records.
  for (const TTable& table : {Sample(), Numbered(300), TTable{DefaultFields(), {}, 0}}) {
    vcl::IntfPtr<TMemorySource> source(new TMemorySource(table));
    const std::string lcd = WriteCompiled(source.Get());
    EXPECT_EQ(ReadWith("LumoCompiled", lcd), table);
    for (const Format& f : formats) {
      SCOPED_TRACE(f.FReaderID);
      // From the compiled file, every format is written as it is from the original source...
      vcl::TStringStream in(lcd);
      // The reader draws on the stream, so in must stay alive until the comparison is done.
      vcl::IntfPtr<IDataRead> reader(LumoDDReaderStorage->GetDDReader("LumoCompiled")->Create(&in));
      vcl::IntfPtr<TMemorySource> again(new TMemorySource(table));
      EXPECT_EQ(f.FWrite(reader.Get()), f.FWrite(again.Get()));
      // ...and a file of that format compiles to the same records.
      vcl::TStringStream other(f.FWrite(again.Get()));
      vcl::IntfPtr<IDataRead> otherReader(
          LumoDDReaderStorage->GetDDReader(f.FReaderID)->Create(&other));
      // The recompiled file is compared with what the other format's reader delivers, not with
      // table, so a change made by that format itself does not count against the compiled one.
      const TTable viaOther = ReadAll(otherReader.Get());
      vcl::IntfPtr<TMemorySource> fromOther(new TMemorySource(viaOther));
      EXPECT_EQ(ReadWith("LumoCompiled", WriteCompiled(fromOther.Get())), viaOther);
    }
  }
}

TEST(CompiledFormat, IndexAnswersComposedKeysExactly) {
  vcl::IntfPtr<TMemorySource> source(new TMemorySource(Sample()));
  const std::string lcd = WriteCompiled(source.Get());
  const compiled::TCompiledImage image = ImageOf(lcd);
  // The index counts the four stored records, not the 7 that the source announces.
  EXPECT_EQ(image.Header().EntryCount, 4u);
  EXPECT_TRUE(Verify(lcd).Sound());
  struct Case {
    std::string FKey;
    std::optional<std::string> FValue;
  };
  // A key is DDKey, code page and sequence number joined by tabs; the extra column Note takes no
  // part. Both tabs are required even when the parts are empty, so "Open\t1252" misses. Case and
  // trailing blanks count, unlike in field names.
  const Case cases[] = {
      {"Open\t1252\t", "Ouvrir"},  // a null qualifier composes as empty
      {"Quote \"x\"\r\n%\0#\t1252\tmenu"s, "Guillemet\t\xE9\0"s},
      {"Open\t1031\t", ""},  // an empty translation is found, not missing
      {"Alone\t\t", ""},
      {"open\t1252\t", std::nullopt},
      {"Open\t1252", std::nullopt},
      {"Open\t1252\t ", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.FKey);
    EXPECT_EQ(Find(image, c.FKey), c.FValue);
  }

  vcl::IntfPtr<TMemorySource> many(new TMemorySource(Numbered(5000)));
  const std::string bigBytes = WriteCompiled(many.Get());
  const compiled::TCompiledImage big = ImageOf(bigBytes);
  EXPECT_TRUE(Verify(bigBytes).Sound());
  for (int i = 0; i < 5000; ++i) {
    const std::string key = "Message " + std::to_string(i) + "\t1252\t" + (i % 3 ? "" : "q");
    // ASSERT rather than EXPECT, so a broken index stops at the first key instead of reporting
    // thousands.
    ASSERT_EQ(Find(big, key), "Text " + std::to_string(i * 7)) << key;
    // No row has the sequence number z, so this looks up a near miss for every key that exists.
    ASSERT_EQ(Find(big, "Message " + std::to_string(i) + "\t1252\tz"), std::nullopt);
  }
}

TEST(CompiledFormat, OutputOfSeveralWriteStretchesIsWrittenWhole) {
  // The writer hands its output on in stretches of 2 MiB: records across a boundary and a
  // value longer than a stretch must come out unchanged.
  TTable table = Numbered(60000);
  // At 5 MiB and 123 bytes the value spans more than two stretches and does not end on a boundary.
  std::string big(5 * 1024 * 1024 + 123, 'v');
  // Scatters letters through the run of v, so that a stretch lost, repeated or swapped changes the
  // text. A uniform value would hide that. The step of 4099 is odd and so does not line up with
  // the power-of-two stretch size.
  for (size_t i = 0; i < big.size(); i += 4099) big[i] = static_cast<char>('a' + i % 26);
  table.FRows.push_back({"Big", "1252", "", big});
  table.FRecordCount = static_cast<int>(table.FRows.size());
  vcl::IntfPtr<TMemorySource> source(new TMemorySource(table));
  const std::string lcd = WriteCompiled(source.Get());
  // Makes sure the file really is longer than three stretches of 2 MiB; if the data were made
  // smaller, the test would no longer cover the boundaries.
  ASSERT_GT(lcd.size(), 3u * 2 * 1024 * 1024);
  EXPECT_EQ(ReadWith("LumoCompiled", lcd), table);
  const compiled::TCompiledImage image = ImageOf(lcd);
  EXPECT_EQ(Find(image, "Big\t1252\t"), big);
  // 59999 is not divisible by 3, so its sequence number is empty.
  EXPECT_EQ(Find(image, "Message 59999\t1252\t"), "Text " + std::to_string(59999 * 7));
}

TEST(CompiledFormat, KeyHashOfTwoPartsIsTheHashOfTheirJoin) {
  // Lookups hash the key and the rest of the composition without joining them; every split of
  // every length around the hash's 8-, 16- and 48-byte steps must give the writer's hash.
  std::string text;
  // 37 is odd, so the 120 bytes are all different, and a byte read twice or from the wrong place
  // alters the input.
  for (int i = 0; i < 120; ++i) text.push_back(static_cast<char>(i * 37 + 11));
  for (size_t n = 0; n <= text.size(); ++n) {
    const std::string_view whole(text.data(), n);
    const uint64_t expected = compiled::ComposedKeyHash(whole);
    // Includes 0 and n, where one of the two parts is empty.
    for (size_t split = 0; split <= n; ++split)
      ASSERT_EQ(compiled::ComposedKeyHash(whole.substr(0, split), whole.substr(split)), expected)
          << n << " split at " << split;
  }
  EXPECT_NE(compiled::ComposedKeyHash("Open\t1252\t"), compiled::ComposedKeyHash("Open\t1252\t "));
}

TEST(CompiledFormat, KeyHashIsFixedByTheFormatVersion) {
  // Files store the hash's results: a faster way to compute it must give the same values.
  std::string text;
  for (int i = 0; i < 300; ++i) text.push_back(static_cast<char>(i * 37 + 11));
  // Pinned results; the lengths fall on both sides of the steps at 8, 16 and 48 bytes. If a value
  // changes, files already written no longer match their lookups, so adjust the hash function and
  // not the numbers.
  const struct {
    size_t Length;
    uint64_t Hash;
  } cases[] = {
      {0, 15299256145670238879ull},  {1, 8718120206287753328ull},   {7, 17066228662565709151ull},
      {8, 5740359825476535625ull},   {9, 1938661477073361721ull},   {17, 612573179854983684ull},
      {47, 17307969975733705999ull}, {49, 13863535772606484066ull}, {65, 30314465514478170ull},
      {130, 38588690530803757ull},   {300, 10302801021893307126ull}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Length);
    const std::string_view key(text.data(), c.Length);
    EXPECT_EQ(compiled::ComposedKeyHash(key), c.Hash);
    // An odd length splits unevenly, for example 17 into 8 and 9, so the join falls inside a step.
    EXPECT_EQ(compiled::ComposedKeyHash(key.substr(0, c.Length / 2), key.substr(c.Length / 2)),
              c.Hash);
  }
}

TEST(CompiledFormat, WriterRefusesWhatABuiltTableRefuses) {
  TTable dup = Numbered(50);
  // Rows 7 and 3 of Numbered have the sequence numbers "" and "q", so both added rows repeat an
  // existing key. They are records 51 and 52.
  dup.FRows.push_back({"Message 7", "1252", "", "again"});
  dup.FRows.push_back({"Message 3", "1252", "q", "again"});
  vcl::IntfPtr<TMemorySource> source(new TMemorySource(dup));
  const vcl::String refused = MessageOf<EHashList>([&] { WriteCompiled(source.Get()); });
  // Only the first duplicate is reported, and the tabs of the composed key are shown as \t.
  EXPECT_EQ(refused, "Duplicate hash list entry: Message 7\\t1252\\t");
  // The source was enabled again exactly once although the write ended in an exception.
  EXPECT_EQ(source->FEnableCalls, 1);
  // Word for word what a built table says after its context.
  TMemoryDD table(nullptr, dup);
  // The table is built at the first lookup, not in the constructor, so the error comes out of a
  // call for an unrelated key.
  const vcl::String built = MessageOf<EHashList>([&] { table.GetDisplayValue("x", "", ""); });
  EXPECT_EQ(built, "data dictionary \"" + table.DDName() + "\" (stream, record 51): " + refused);

  // A rejected duplicate is no duplicate; rejected records are neither stored nor indexed.
  vcl::IntfPtr<TMemorySource> again(new TMemorySource(dup));
  // r holds the values in field order, so r[3] is DisplayValue; this rejects just the two added
  // rows.
  const std::string lcd = WriteCompiled(
      again.Get(),
      [](double, std::span<const vcl::String> r, bool& accept) { accept = r[3] != "again"; });
  EXPECT_EQ(ReadWith("LumoCompiled", lcd).FRows.size(), 50u);
  // 7 * 7 is 49: the first row is the one that counts, not the rejected "again".
  EXPECT_EQ(Find(ImageOf(lcd), "Message 7\t1252\t"), "Text 49");

  for (const char* missing : {"DDKey", "DisplayValue"}) {
    // Built anew for each pass, so that only one of the two columns is renamed at a time.
    TTable t{{"DDKey", "DisplayValue"}, {{"a", "b"}}, 1};
    (missing == std::string("DDKey") ? t.FFields[0] : t.FFields[1]) = "Other";
    vcl::IntfPtr<TMemorySource> s(new TMemorySource(t));
    try {
      WriteCompiled(s.Get());
      FAIL() << "no exception";
    } catch (const vcl::Exception& e) {
      EXPECT_EQ(e.Message(), "Cannot compile a dictionary: the record source has no column \"" +
                                 std::string(missing) + "\".");
    }
  }
}

// Overwrites four bytes in place, low byte first. AOffset + 4 must not exceed the size, as the
// string's index operator does not check it.
void Patch32(std::string& ABytes, size_t AOffset, uint32_t AValue) {
  for (int i = 0; i < 4; ++i) ABytes[AOffset + i] = static_cast<char>(AValue >> (8 * i));
}
void Patch64(std::string& ABytes, size_t AOffset, uint64_t AValue) {
  for (int i = 0; i < 8; ++i) ABytes[AOffset + i] = static_cast<char>(AValue >> (8 * i));
}

TEST(CompiledFormat, DamagedHeadersRaiseReadErrorsThatSayWhy) {
  vcl::IntfPtr<TMemorySource> source(new TMemorySource(Numbered(100)));
  const std::string good = WriteCompiled(source.Get());
  struct Case {
    const char* FName;
    std::function<void(std::string&)> FDamage;
    const char* FMessage;
  };
  // The offsets follow the header layout: 8 version, 12 byte order, 24 bucket bits, 28 entry
  // count, 32 directory offset, 40 entries offset, 48 entries size, 56 table offset. 68 is inside
  // the file but not a multiple of 8. ~uint64_t{3} is 2^64 - 4, so adding the entries size wraps
  // round to a small number; a check of the plain sum against the file size would let it through.
  const Case cases[] = {
      {"empty", [](std::string& b) { b.clear(); }, "0 bytes are too few for the 64-byte header"},
      {"cut in the header", [](std::string& b) { b.resize(40); }, "too few"},
      {"signature", [](std::string& b) { b[0] = 'X'; }, "signature"},
      {"byte order", [](std::string& b) { Patch32(b, 12, 0x0D0C0B0A); }, "other byte order"},
      {"version", [](std::string& b) { Patch32(b, 8, 2); }, "format version 2 is not supported"},
      {"truncated", [](std::string& b) { b.resize(b.size() - 1); }, "the header says"},
      {"extended", [](std::string& b) { b += '\0'; }, "the header says"},
      {"bucket bits", [](std::string& b) { Patch32(b, 24, 40); }, "buckets are more"},
      {"directory", [](std::string& b) { Patch64(b, 32, b.size() - 8); }, "directory"},
      {"directory alignment", [](std::string& b) { Patch64(b, 32, 68); }, "directory"},
      {"entries", [](std::string& b) { Patch64(b, 48, b.size()); }, "entries of"},
      {"entries overflow", [](std::string& b) { Patch64(b, 40, ~uint64_t{3}); }, "entries of"},
      {"table", [](std::string& b) { Patch64(b, 56, b.size() + 1); }, "record table"},
      {"table in the header", [](std::string& b) { Patch64(b, 56, 8); }, "record table"},
      {"entry count", [](std::string& b) { Patch32(b, 28, 0x7FFFFFFF); }, "entries do not fit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.FName);
    std::string bytes = good;
    c.FDamage(bytes);
    try {
      ImageOf(bytes);
      ADD_FAILURE() << "no exception";
    } catch (const vcl::EReadError& e) {
      EXPECT_NE(e.Message().find("Invalid compiled dictionary test: "), std::string::npos)
          << e.Message();
      // Only a part of the message is compared, since the rest contains sizes that depend on the
      // data.
      EXPECT_NE(e.Message().find(c.FMessage), std::string::npos) << e.Message();
    }
    // The reader checks as the mapped dictionary does, and the verification says the same.
    EXPECT_THROW(ReadWith("LumoCompiled", bytes), vcl::EReadError);
    const TCompiledVerdict verdict = Verify(bytes);
    // A header fault is the only one reported: without a valid header there are no places to look
    // for others.
    ASSERT_EQ(verdict.FaultCount, 1u);
    EXPECT_EQ(verdict.Faults[0].Place, "header");
    EXPECT_NE(verdict.Faults[0].What.find(c.FMessage), std::string::npos) << verdict.Faults[0].What;
  }
}

TEST(CompiledFormat, DamagedIndexAnswersFromInsideTheFileOrNotAtAll) {
  vcl::IntfPtr<TMemorySource> source(new TMemorySource(Numbered(64)));
  const std::string good = WriteCompiled(source.Get());
  const compiled::THeader header = ImageOf(good).Header();
  // Every byte of the directory and of the entry headers, set to values that make offsets and
  // lengths point anywhere (AddressSanitizer watches every read).
  std::vector<size_t> offsets;
  // Covers the whole directory, but just the first 64 bytes of the entries.
  for (size_t i = header.DirectoryOffset; i < header.EntriesOffset; ++i) offsets.push_back(i);
  for (size_t i = header.EntriesOffset; i < header.EntriesOffset + 64; ++i) offsets.push_back(i);
  for (const size_t at : offsets) {
    for (const unsigned char value : {0x00, 0x7F, 0xFF}) {
      std::string bytes = good;
      bytes[at] = static_cast<char>(value);
      // A copy of exactly the file's size, so that a read past the end is caught.
      std::unique_ptr<std::byte[]> exact(new std::byte[bytes.size()]);
      // A std::string may own memory beyond its size, where a read too far would go unnoticed; the
      // heap block ends exactly with the file.
      std::memcpy(exact.get(), bytes.data(), bytes.size());
      // Opening must succeed here, because it checks the header and not the index. Lookups
      // therefore have to check every offset and length themselves.
      const auto image = compiled::TCompiledImage::Open({exact.get(), bytes.size()}, "test");
      for (int i = 0; i < 64; i += 5) {
        std::string_view value;
        const std::string key = "Message " + std::to_string(i) + "\t1252\t" + (i % 3 ? "" : "q");
        // With a damaged index, not finding a key is an accepted answer, and so is a different
        // text. What matters is that the returned view lies inside the block.
        if (!image.Find(key, value)) continue;
        const auto* first = reinterpret_cast<const char*>(exact.get());
        ASSERT_TRUE(value.data() >= first && value.data() + value.size() <= first + bytes.size())
            << "byte " << at;
      }
    }
  }
}

// Counterpart of Patch32. The cast to unsigned char keeps bytes from 0x80 up from being
// sign-extended into the higher ones.
uint32_t Load32(const std::string& ABytes, size_t AOffset) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(ABytes[AOffset + i]);
  return v;
}

TEST(CompiledFormat, VerificationNamesEveryDamagedPlace) {
  vcl::IntfPtr<TMemorySource> source(new TMemorySource(Numbered(64)));
  const std::string good = WriteCompiled(source.Get());
  const compiled::THeader h = ImageOf(good).Header();
  // The first entry, and the first one with padding; the first record (after the field count,
  // the four names and the record count).
  const size_t entry = h.EntriesOffset;
  // An entry is a 4-byte tag, the key length at +4, the value length at +8, the key from +12 and
  // the value right behind it, padded to a multiple of 4.
  const size_t keyLength = Load32(good, entry + 4), valueLength = Load32(good, entry + 8);
  size_t padded = entry;
  // Entries whose length is already a multiple of 4 have no padding, so the next one follows
  // directly. The loop relies on at least one entry having padding.
  while ((12 + Load32(good, padded + 4) + Load32(good, padded + 8)) % 4 == 0)
    padded += 12 + Load32(good, padded + 4) + Load32(good, padded + 8);
  // The record table starts like a binary dictionary: 4 bytes of field count, four 4-byte lengths
  // and 30 letters of names. The record count is thus at +50 and the first record at +54.
  const size_t recordCount =
      h.TableOffset + 4 + 4 * 4 + std::string("DDKeyCodePageSeqNoDisplayValue").size();
  const size_t record = recordCount + 4;
  const std::string first = "entry at byte " + std::to_string(entry);
  struct Case {
    const char* FName;
    size_t FOffset;  // the byte changed
    std::string FPlace;
    const char* FWhat;
    unsigned char FFlip = 1;  // the bits changed
  };
  // Each flip is chosen to pass the earlier checks. Flipping 8 in the directory offset turns 64
  // into 72, still aligned but running into the entries. Flipping 4 in the second byte of a
  // directory word moves its offset by 1024. A word's low 40 bits are the offset and the top 24
  // the filter, which is why the filter case changes byte 7. Flipping a bucket bit makes an
  // ordinary word be read as the end word.
  const Case cases[] = {
      {"entry count", 28, "header (byte 28)", "the header counts 65 entries, the buckets hold 64"},
      {"bucket bits", 24, "directory word 16", "the end word holds"},
      {"directory offset", 32, "header (byte 32)", "overlap", 8},
      {"directory word's offset", h.DirectoryOffset + 3 * 8, "entry at byte",
       "the end of bucket 2, from directory word 3"},
      {"directory word's offset raised", h.DirectoryOffset + 2 * 8 + 1,
       "directory word 3 (byte " + std::to_string(h.DirectoryOffset + 3 * 8) + ")",
       "inside the buckets before it", 4},
      {"directory word's filter", h.DirectoryOffset + 8 + 7,
       "directory word 1 (byte " + std::to_string(h.DirectoryOffset + 8) + ")", "the filter"},
      {"entry tag", entry, first, "the tag"},
      {"entry key", entry + 12, first, "belongs in bucket"},
      {"entry key length", entry + 4, first, "run past"},
      {"entry value length", entry + 8, first, "run past"},
      {"entry padding", padded + 12 + Load32(good, padded + 4) + Load32(good, padded + 8),
       "entry at byte", "padding"},
      {"entry value text", entry + 12 + keyLength + valueLength - 1, "record", "a lookup answers"},
      {"record table field name", h.TableOffset + 8, "record table", "no column \"DDKey\""},
      {"record table key length", record, "record 1", "run"},
      {"record table key text", record + 4, "record 1", "does not find"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.FName);
    std::string bytes = good;
    bytes[c.FOffset] ^= static_cast<char>(c.FFlip);
    const TCompiledVerdict verdict = Verify(bytes);
    ASSERT_FALSE(verdict.Sound());
    std::string all;
    // One changed byte can cause several faults, so place and text are searched in all of them
    // together.
    for (const TCompiledFault& f : verdict.Faults) all += f.Place + ": " + f.What + "\n";
    EXPECT_NE(all.find(c.FPlace), std::string::npos) << all;
    EXPECT_NE(all.find(std::string(c.FWhat)), std::string::npos) << all;
  }
  // Every byte but the record count (the source's count, not the records') is checked; no
  // damage makes the verification read outside the file.
  for (size_t at = 0; at < good.size(); ++at) {
    // Any number is valid there, so a changed record count cannot be told from a real one.
    if (at >= recordCount && at < recordCount + 4) continue;
    std::string bytes = good;
    // One flipped bit in each byte has to be enough to make the file unsound.
    bytes[at] ^= 1;
    std::unique_ptr<std::byte[]> exact(new std::byte[bytes.size()]);
    std::memcpy(exact.get(), bytes.data(), bytes.size());
    ASSERT_FALSE(VerifyCompiledFile({exact.get(), bytes.size()}).Sound()) << "byte " << at;
  }
}

TEST(CompiledFormat, VerificationReportsACrowdedBucketAndStillChecksItsRecords) {
  vcl::IntfPtr<TMemorySource> source(new TMemorySource(Numbered(300)));
  const std::string written = WriteCompiled(source.Get());
  const compiled::THeader h = ImageOf(written).Header();
  // The same entries (in hash order) and table behind a directory of one bucket, whose filter
  // has every bit.
  std::string bytes =
      written.substr(0, 64) + std::string(16, '\0') + written.substr(h.EntriesOffset);
  // Offset 16 holds the file size, which changes with the shorter directory. It has to be patched
  // once the new bytes are complete.
  Patch64(bytes, 16, bytes.size());
  // Zero bits means a single bucket, so the directory is two words: that bucket and the end word.
  Patch32(bytes, 24, 0);
  // 64 bytes of header and 16 of directory put the entries at 80, with the table right behind
  // them.
  Patch64(bytes, 40, 80);
  Patch64(bytes, 56, 80 + h.EntriesSize);
  // Offset 0 in the low 40 bits and all 24 filter bits set, so the filter turns no key away.
  Patch64(bytes, 64, uint64_t{0xFFFFFF} << 40);
  Patch64(bytes, 72, h.EntriesSize);
  TCompiledVerdict verdict = Verify(bytes);
  // The crowding is the only fault: lookups still find all 300 records, and the other checks agree
  // with the rebuilt header.
  ASSERT_EQ(verdict.FaultCount, 1u);
  EXPECT_EQ(verdict.Faults[0].Place, "directory word 0 (byte 64)");
  EXPECT_NE(verdict.Faults[0].What.find("bucket 0 holds 300 entries"), std::string::npos);
  // A value changed inside it is still found.
  bytes[80 + 12 + Load32(bytes, 84) + Load32(bytes, 88) - 1] ^= 1;
  verdict = Verify(bytes);
  // The crowded bucket is still reported first, followed by the record whose text no longer
  // matches its entry.
  ASSERT_EQ(verdict.FaultCount, 2u);
  EXPECT_NE(verdict.Faults[1].What.find("a lookup answers"), std::string::npos);
}

}  // namespace
}  // namespace lumo::test
