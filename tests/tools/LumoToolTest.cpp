// The lumo tool end to end: each command run as a process on real files in a temporary folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "lumocore.h"
#include "platform/classes/Filer.h"
#include "platform/classes/FormFiles.h"
#include "platform/controls/ActnList.h"
#include "platform/controls/Forms.h"
#include "platform/db/PQDataSet.h"
#include "support/DataSetEngines.h"
#include "support/TestSupport.h"
#include "support/ToolRun.h"

namespace fs = std::filesystem;

namespace {

using lumo::test::FileBytes;
using lumo::test::TRun;

// Binary mode matters here: the tests compare line ends and Windows-1252 bytes exactly, so no
// newline translation may happen. An existing file is truncated, which lets one test write the
// same name again.
void WriteAll(const fs::path& APath, std::string_view ABytes) {
  std::ofstream(APath, std::ios::binary)
      .write(ABytes.data(), static_cast<std::streamsize>(ABytes.size()));
}

// GoogleTest builds a fresh fixture for each test, so every test starts in its own folder and file
// names such as d.ltc can repeat between tests without clashing.
class LumoTool : public ::testing::Test {
 protected:
  /// Runs lumo with AArgs (shell words) in the temporary folder.
  TRun Lumo(const std::string& AArgs) {
    // LUMO_TOOL is a string literal joined to the quotes at compile time; the single quotes keep a
    // tool path with spaces in one shell word. AArgs goes in as it stands, so a test must itself
    // quote anything the shell would interpret, as in '&Open'.
    return lumo::test::RunIn(FDir, "'" LUMO_TOOL "' " + AArgs);
  }
  fs::path File(const std::string& AName) const { return FDir / AName; }
  void Write(const std::string& AName, std::string_view ABytes) { WriteAll(File(AName), ABytes); }
  std::string Read(const std::string& AName) const { return FileBytes(File(AName)); }
  /// Names in the folder, to see that no temporary file is left behind.
  std::set<std::string> Listing() const {
    std::set<std::string> names;
    // Directory iteration has no guaranteed order; the sorted set lets two listings be compared
    // with a plain equality.
    for (const auto& e : fs::directory_iterator(FDir)) names.insert(e.path().filename().string());
    return names;
  }

  lumo::test::TTempDir FTemp;
  // Must stay below FTemp: members are initialised in the order of their declaration, and this one
  // reads the path from FTemp.
  const fs::path FDir = FTemp.Path();
};

// The shared dictionary in canonical form: Windows-1252 bytes, CR LF line ends and a comma after
// every field. It holds five records, four for 1031 and one for 1036, and several tests count on
// those numbers. The ff of the first value is written \x66\x66 because a plain f after \xD6 would
// be read as another hex digit of the same escape.
const char* const kDict =
    "\"DDKey\",\"CodePage\",\"SeqNo\",\"DisplayValue\",\r\n"
    "\"&Open\",\"1031\",\"\",\"\xD6\x66\x66nen\",\r\n"  // Öffnen
    "\"File\",\"1031\",\"\",\"Datei\",\r\n"
    "\"File\",\"1031\",\"menu\",\"Datei-Men\xFC\",\r\n"  // Datei-Menü
    "\"Two%c%nlines\",\"1031\",\"\",\"Zwei%c%nZeilen\",\r\n"
    "\"File\",\"1036\",\"\",\"Fichier\",\r\n";

// Each conversion reads the output of the one before, so a value lost in one format shows in all
// later steps. After each step the JSON listing must equal that of the first file, and the last
// file must match the starting text byte for byte.
TEST_F(LumoTool, ConvertsThroughEveryWritableFormatAndBack) {
  Write("d.ltc", kDict);
  const TRun original = Lumo("show d.ltc --format json");
  ASSERT_EQ(original.FStatus, 0) << original.FErr;
  struct Case {
    const char* FFrom;
    const char* FTo;
    const char* FArgs;
  };
  // The order is part of the test, since each FTo is the next FFrom. The .dict steps name their
  // format with --to and --from, the second time in lower case, so the name has to be matched
  // without regard to case.
  const Case cases[] = {
      {"d.ltc", "d.ltf", ""},
      {"d.ltf", "d.lbf", ""},
      {"d.lbf", "d.lcd", ""},
      {"d.lcd", "d.lng", ""},
      {"d.lng", "d.dict", "--to LumoTextDFM"},
      {"d.dict", "e.ltc", "--from lumotextdfm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.FFrom) + " -> " + c.FTo);
    const TRun r = Lumo(std::string("convert ") + c.FFrom + " " + c.FTo + " " + c.FArgs);
    EXPECT_EQ(r.FStatus, 0) << r.FErr;
    // The listing of d.dict needs the format named again; for the other outputs the file name is
    // enough.
    EXPECT_EQ(Lumo(std::string("show ") + c.FTo + " --format json " +
                   (std::string(c.FTo) == "d.dict" ? "--from LumoTextDFM" : ""))
                  .FOut,
              original.FOut);
  }
  EXPECT_EQ(Read("e.ltc"), kDict);
}

TEST_F(LumoTool, ConvertsIntoDatabaseTablesAndBackAndAnnouncesTheChange) {
  Write("d.ltc", kDict);
  const TRun original = Lumo("show d.ltc --format json");
  ASSERT_EQ(original.FStatus, 0) << original.FErr;
  std::string reason;
  const std::string pg = lumo_test::PGServerConnInfo(reason);
  // Both pointers stay null when there is no connection string. The listener is declared after the
  // engine whose connection it came from, so it is destroyed first.
  std::unique_ptr<lumo_test::TPGEngine> engine;
  std::unique_ptr<vcl::TChangeListener> listener;
  if (!pg.empty()) {
    engine = std::make_unique<lumo_test::TPGEngine>(pg);
    // Listening has to begin before the conversions run, because PostgreSQL delivers a
    // notification just to sessions that are already listening on the channel.
    listener = engine->Connection()->Listen(engine->Channel("lumo_dd"));
  }
  // The table name contains a space and double quotes, so it tests the quoting of identifiers; the
  // outer single quotes hand the whole location to the tool as one shell word. Without an engine
  // the string is incomplete, but its case is then skipped before use.
  const std::string pgTable =
      "'pg:" + (engine ? engine->ConnInfo() : std::string()) + "#odd \"table\"'";
  // The app.db case stands first so that it has been checked in full before a missing PostgreSQL
  // server ends the test.
  struct Case {
    std::string FTable;
    bool FPostgreSQL;
  } cases[] = {{"app.db:translations", false}, {pgTable, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.FTable);
    if (c.FPostgreSQL && !engine) GTEST_SKIP() << "PostgreSQL table not converted: " << reason;
    for (int round = 0; round < 2; ++round) {  // a second write replaces the records
      const TRun r = Lumo("convert d.ltc " + c.FTable +
                          (c.FPostgreSQL ? " --notify '" + engine->Channel("lumo_dd") + "'" : ""));
      ASSERT_EQ(r.FStatus, 0) << r.FErr;
    }
    EXPECT_EQ(Lumo("show " + c.FTable + " --format json").FOut, original.FOut);
    EXPECT_EQ(Lumo("convert " + c.FTable + " e.ltc").FStatus, 0);
    EXPECT_EQ(Read("e.ltc"), kDict);
  }
  if (listener) {
    bool heard = false;
    // The notification arrives asynchronously, so it is polled for: at most 500 rounds of 10 ms,
    // about five seconds. The assignment inside the condition ends the loop at the first change
    // heard.
    for (int i = 0; i < 500 && !(heard = listener->Changed()); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(heard);
  }
  // A host that begins with a slash is a socket directory to libpq, so this connection fails
  // without any network. The message must name the failure yet keep the password from the
  // connection string out of it.
  const TRun bad = Lumo("convert d.ltc 'pg:host=/nonexistent password=t0p-s3cret#t'");
  EXPECT_NE(bad.FStatus, 0);
  EXPECT_EQ(bad.FErr.find("t0p-s3cret"), std::string::npos) << bad.FErr;
  EXPECT_NE(bad.FErr.find("Cannot connect to PostgreSQL"), std::string::npos) << bad.FErr;
}

TEST_F(LumoTool, FailureInTheMiddleOfAConversionLeavesTheOldOutput) {
  // The third record's #x stops the form-file syntax reader while the writer is at work.
  Write("bad.ltf",
        "\"DDKey\",\"CodePage\",\"SeqNo\",\"DisplayValue\",\r\n"
        "\"a\",\"1031\",\"\",\"A\",\r\n\"b\",\"1031\",\"\",\"B\",\r\n\"c\",\"1031\",\"\",#x,\r\n");
  // Known content in the target shows whether the failed conversion touched it. The listing is
  // taken after both files are written, so any difference later comes from the tool.
  Write("out.lbf", "previous content");
  const auto before = Listing();
  const TRun r = Lumo("convert bad.ltf out.lbf");
  // Status 1 stands for a command that was understood but failed on its data; wrong usage gives 2,
  // as the next test expects.
  EXPECT_EQ(r.FStatus, 1);
  EXPECT_NE(r.FErr.find("bad.ltf"), std::string::npos) << r.FErr;
  EXPECT_EQ(Read("out.lbf"), "previous content");
  EXPECT_EQ(Listing(), before);
}

TEST_F(LumoTool, UsageErrorsEndWithStatusTwo) {
  Write("d.ltc", kDict);
  Write("d.po", "msgid \"a\"\nmsgstr \"b\"\n");
  struct Case {
    const char* FArgs;
    const char* FMessage;
  };
  // Each message must contain the word that helps the user: the missing argument, the unknown name
  // or the option needed. d.po is a well-formed catalogue, so its case fails for want of a code
  // page, which a gettext file does not carry in its entries.
  const Case cases[] = {
      {"", "subcommand"},
      {"frobnicate", "frobnicate"},
      {"convert d.ltc", "OUT"},
      {"convert d.ltc d.xyz", "d.xyz"},
      {"convert d.ltc d.ltc --to NoSuchReader", "NoSuchReader"},
      {"convert d.po d.ltc", "--codepage"},
      {"lookup d.ltc Open", "--codepage"},
      {"show d.ltc --format xml", "xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.FArgs);
    const TRun r = Lumo(c.FArgs);
    EXPECT_EQ(r.FStatus, 2);
    // Both streams are searched together, so the test does not fix which of them carries the usage
    // message.
    EXPECT_NE((r.FErr + r.FOut).find(c.FMessage), std::string::npos) << r.FErr << r.FOut;
  }
  const TRun help = Lumo("convert --help");
  EXPECT_EQ(help.FStatus, 0);
  EXPECT_NE(help.FOut.find("Example:"), std::string::npos);
}

TEST_F(LumoTool, GettextCataloguesConvertTheirCharsetAndRefuseWhatADictionaryCannotHold) {
  Write(
      "de.po",
      "# comment\nmsgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
      "msgid \"Open\"\nmsgstr \"\xC3\x96\x66\x66nen\"\n\n"
      "msgctxt \"menu\"\nmsgid \"File\"\nmsgstr \"Datei\"\n\n"
      "msgid \"Two\\nlines\"\nmsgstr \"\"\n\"Zwei\\n\"\n\"Zeilen\"\n\n"
      "#, fuzzy\nmsgid \"Guess\"\nmsgstr \"Vielleicht\"\n\nmsgid \"Untranslated\"\nmsgstr \"\"\n");
  // Six entries go in and three records come out. The header entry with the empty msgid, the fuzzy
  // one and the untranslated one are left out; msgctxt becomes the SeqNo, \n becomes %n, and the
  // UTF-8 bytes C3 96 become the single byte D6.
  TRun r = Lumo("convert de.po de.ltc --codepage 1031");
  ASSERT_EQ(r.FStatus, 0) << r.FErr;
  EXPECT_EQ(
      Read("de.ltc"),
      "\"DDKey\",\"CodePage\",\"SeqNo\",\"DisplayValue\",\r\n"
      "\"Open\",\"1031\",\"\",\"\xD6\x66\x66nen\",\r\n\"File\",\"1031\",\"menu\",\"Datei\",\r\n"
      "\"Two%nlines\",\"1031\",\"\",\"Zwei%nZeilen\",\r\n");
  // And back: one code page of a dictionary with several, in UTF-8.
  Write("d.ltc", kDict);
  // The reverse direction turns D6 back into C3 96 and the SeqNo into msgctxt. Fichier must be
  // absent because it belongs to 1036, not to the chosen page.
  r = Lumo("convert d.ltc back.po --codepage 1031");
  ASSERT_EQ(r.FStatus, 0) << r.FErr;
  const std::string po = Read("back.po");
  EXPECT_NE(po.find("msgid \"&Open\"\nmsgstr \"\xC3\x96\x66\x66nen\""), std::string::npos) << po;
  EXPECT_NE(po.find("msgctxt \"menu\"\nmsgid \"File\"\nmsgstr \"Datei-Men\xC3\xBC\""),
            std::string::npos);
  EXPECT_EQ(po.find("Fichier"), std::string::npos);
  EXPECT_EQ(Lumo("convert d.ltc all.po").FStatus, 2);  // two code pages, none chosen

  struct Case {
    const char* FText;
    const char* FMessage;
  };
  const Case faults[] = {
      {"msgid \"a\"\nmsgid_plural \"as\"\nmsgstr[0] \"b\"\n", "plural"},
      {"msgid \"a\"\nmsgstr \"\xE4\xB8\xAD\"\n", "U+4E2D"},
      {"msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=KOI8-R\\n\"\n", "KOI8-R"},
      {"msgid \"a\nmsgstr \"b\"\n", "bad.po:1"},
  };
  for (const Case& c : faults) {
    SCOPED_TRACE(c.FMessage);
    Write("bad.po", c.FText);
    r = Lumo("convert bad.po bad.ltc --codepage 1031");
    EXPECT_EQ(r.FStatus, 1);
    EXPECT_NE(r.FErr.find(c.FMessage), std::string::npos) << r.FErr;
    // The refused conversion must create no output at all, not even an empty or partial file.
    EXPECT_FALSE(fs::exists(File("bad.ltc")));
  }
}

TEST_F(LumoTool, ShowFiltersAndMakesControlCharactersVisible) {
  Write("d.ltc", kDict);
  TRun r = Lumo("show d.ltc --codepage 1031 --key File");
  ASSERT_EQ(r.FStatus, 0) << r.FErr;
  // The table is compared whole, so the column widths count as well. The file's byte FC must come
  // out as the UTF-8 pair C3 BC.
  EXPECT_EQ(r.FOut,
            "DDKey  CodePage  SeqNo  DisplayValue\n"
            "-----  --------  -----  ------------\n"
            "File   1031             Datei\n"
            "File   1031      menu   Datei-Men\xC3\xBC\n"
            "(2 records)\n");
  // The quoted empty word asks for records whose SeqNo is empty, which differs from leaving the
  // option out. The key filter Two finds the key Two, line break, lines, so it does not demand the
  // full key. The CSV output keeps the real CR LF, while the table below must show it as visible
  // escapes.
  r = Lumo("show d.ltc --seqno '' --key Two --format csv");
  EXPECT_EQ(r.FOut,
            "\"DDKey\",\"CodePage\",\"SeqNo\",\"DisplayValue\"\n"
            "\"Two\r\nlines\",\"1031\",\"\",\"Zwei\r\nZeilen\"\n");
  r = Lumo("show d.ltc --key Two");
  EXPECT_NE(r.FOut.find("Two\\r\\nlines"), std::string::npos) << r.FOut;
}

TEST_F(LumoTool, LookupAnswersAsTheLibrary) {
  Write("d.ltc", kDict);
  struct Case {
    const char* FArgs;
    const char* FOut;
    bool FMissing;  // told on stderr that no record matched
  };
  // The third case has no record for 1252: the key itself is printed and the status stays 0, with
  // a note on stderr. With --words the two words are translated one by one, and the expected
  // output joins the results without a space.
  const Case cases[] = {
      {"'&Open' --codepage 1031", "\xC3\x96\x66\x66nen\n", false},
      {"File --codepage 1031 --seqno menu", "Datei-Men\xC3\xBC\n", false},
      {"File --codepage 1252", "File\n", true},
      {"'File File' --codepage 1031 --words", "DateiDatei\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.FArgs);
    const TRun r = Lumo(std::string("lookup d.ltc ") + c.FArgs);
    EXPECT_EQ(r.FStatus, 0) << r.FErr;
    EXPECT_EQ(r.FOut, c.FOut);
    // Comparing two truth values checks both directions: the note must appear when nothing matched
    // and must be absent otherwise.
    EXPECT_EQ(r.FErr.find("no record") != std::string::npos, c.FMissing) << r.FErr;
  }
}

TEST_F(LumoTool, CheckNamesEachFaultWithItsLineAndFix) {
  const std::string header = "\"DDKey\",\"CodePage\",\"SeqNo\",\"DisplayValue\",\r\n";
  struct Case {
    const char* FName;
    std::string FText;
    const char* FFound;  // expected in the output, after "file:line: "
  };
  // The expected text is searched for as a part of the output, so a file may yield further
  // findings. In short.lbf the explicit length 11 (4 + 4 + 3 bytes) keeps the zero bytes, and the
  // literal is split before DDK because D would continue the hex escape.
  const Case cases[] = {
      {"lf.ltc", "\"DDKey\",\"CodePage\",\"SeqNo\",\"DisplayValue\",\n\"a\",\"1\",\"\",\"b\",\n",
       "lf.ltc:1: the lines end with LF only"},
      {"nosep.ltc",
       "\"DDKey\",\"CodePage\",\"SeqNo\",\"DisplayValue\"\r\n\"a\",\"1\",\"\",\"b\",\r\n",
       "nosep.ltc:1: the header's last column name has no separator"},
      {"bom.ltc", "\xEF\xBB\xBF" + header + "\"a\",\"1\",\"\",\"b\",\r\n",
       "bom.ltc:1: a byte-order mark"},
      {"space.ltc",
       "\"DDKey\" ,\"CodePage\",\"SeqNo\",\"DisplayValue\",\r\n\"a\",\"1\",\"\",\"b\",\r\n",
       "space.ltc:1: column name 1"},
      {"quote.ltc", header + "\"a,\"1\",\"\",\"b\",\r\n\"c\",\"1\",\"\",\"d\",\r\n",
       "quote.ltc:2: an unbalanced quote"},
      {"blank.ltc", header + "\"a\",\"1\",\"\",\"b\",\r\n\r\n",
       "blank.ltc:3: a blank line after the last record"},
      {"percent.ltc", header + "\"a\",\"1\",\"\",\"100%\",\r\n",
       "percent.ltc:2: field 4: a % before the closing quote"},
      {"escape.ltc", header + "\"a\",\"1\",\"\",\"Press %c to go\",\r\n",
       "escape.ltc:2: field 4: %c reads as a carriage return"},
      {"dup.ltc", header + "\"a\",\"1\",\"\",\"b\",\r\n\"a\",\"1\",\"\",\"c\",\r\n",
       "dup.ltc:3: duplicate of 2"},
      {"nocol.ltc", "\"DDKey\",\"CodePage\",\"SeqNo\",\"Text\",\r\n\"a\",\"1\",\"\",\"b\",\r\n",
       "nocol.ltc:1: no \"DisplayValue\" column"},
      {"fields.ltc", header + "\"a\",\"1\",\"b\",\r\n",
       "fields.ltc:2: this record has 3 fields and the header 4"},
      {"null.ltc", header + "\"a\",\"1\",\"\",,\r\n", "null.ltc:2: no translation"},
      {"code.ltf", header + "\"a\",\"1\",\"\",#x1,\r\n",
       "code.ltf:2: field 4: a # code that does not convert"},
      {"cr.ltc", "\"DDKey\",\"CodePage\",\"SeqNo\",\"DisplayValue\",\r\"a\",\"1\",\"\",\"b\",\r\n",
       "cr.ltc:1: a line ends with CR alone"},
      {"semi.ltc",
       "\"DDKey\";\"CodePage\";\"SeqNo\";\"DisplayValue\"\r\n\"a\";\"1\";\"\";\"b\"\r\n",
       "semi.ltc:1: the columns are separated by semicolons"},
      {"utf8.ltc", header + "\"a\",\"1\",\"\",\"\xC3\xB6\",\r\n", "utf8.ltc: the text is UTF-8"},
      {"short.lbf",
       std::string("\x04\x00\x00\x00\x05\x00\x00\x00"
                   "DDK",
                   11),
       "short.lbf: the reader fails"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.FName);
    Write(c.FName, c.FText);
    const TRun r = Lumo(std::string("check ") + c.FName);
    EXPECT_EQ(r.FStatus, 1) << r.FOut;
    EXPECT_NE(r.FOut.find(c.FFound), std::string::npos) << r.FOut;
    EXPECT_NE(r.FOut.find("    fix: "), std::string::npos);
  }
  Write("clean.ltc", kDict);
  const TRun clean = Lumo("check clean.ltc");
  EXPECT_EQ(clean.FStatus, 0) << clean.FOut;
  // The output is compared exactly, which also proves that the %c%n pairs in this dictionary raise
  // no finding.
  EXPECT_EQ(clean.FOut, "no problems found in 1 file\n");

  // A compiled file is verified whole: one byte changed anywhere is named with its place.
  ASSERT_EQ(Lumo("convert clean.ltc clean.lcd").FStatus, 0);
  const std::string lcd = Read("clean.lcd");
  const TRun compiled = Lumo("check clean.lcd");
  EXPECT_EQ(compiled.FStatus, 0) << compiled.FOut;
  EXPECT_EQ(compiled.FOut, "no problems found in 1 file\n");
  // Reads eight bytes as a little-endian number, starting from the highest: the bytes 10 01
  // followed by six zeros give 0x01, then 0x0110 = 272. The cast to unsigned char stops bytes from
  // 80 up from being sign-extended into the result.
  const auto word = [&](size_t AOffset) {
    size_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(lcd[AOffset + i]);
    return v;
  };
  // The offsets come from the file's own header, so the damage below still hits the intended parts
  // when the dictionary's size changes.
  const size_t directory = word(32), entries = word(40), table = word(56);
  // The first record follows the field count, the four names and the record count.
  const size_t record =
      table + 4 + 4 * 4 + std::string("DDKeyCodePageSeqNoDisplayValue").size() + 4;
  const std::string firstEntry = "damaged.lcd: entry at byte " + std::to_string(entries) + ": ";
  struct Damage {
    const char* FName;
    size_t FOffset;  // its lowest bit flipped
    std::string FFound;
  };
  // The expected texts follow from flipping the lowest bit: the entry count 5 becomes 4, the value
  // length 6 of the first translation becomes 7, and & (26 hex) becomes an apostrophe (27 hex),
  // hence the key 'Open. The directory case hits byte 7 of a little-endian word, which is its
  // highest byte.
  const Damage damages[] = {
      {"header", 28,
       "damaged.lcd: header (byte 28): the header counts 4 entries, the buckets hold 5"},
      {"directory", directory + 8 + 7,
       "damaged.lcd: directory word 1 (byte " + std::to_string(directory + 8) + "): the filter"},
      {"entry key", entries + 12, firstEntry},
      // One byte more: the value takes in a padding byte.
      {"entry value length", entries + 8,
       "key \"&Open\", code page \"1031\", SeqNo \"\": a lookup answers "
       "\"\xC3\x96\x66\x66nen#0\", the record holds \"\xC3\x96\x66\x66nen\""},
      {"record table", record + 4,
       "damaged.lcd: record 1 (byte " + std::to_string(record) + "): key \"'Open\""},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.FName);
    // A new copy of the intact bytes for each case keeps one damage from adding to the next.
    std::string bytes = lcd;
    bytes[d.FOffset] ^= 1;
    Write("damaged.lcd", bytes);
    const TRun r = Lumo("check damaged.lcd");
    EXPECT_EQ(r.FStatus, 1) << r.FOut;
    EXPECT_NE(r.FOut.find(d.FFound), std::string::npos) << r.FOut;
    EXPECT_NE(r.FOut.find("    fix: compile the dictionary again"), std::string::npos) << r.FOut;
  }
}

/// Keys the run-time walk looks up in a form, recorded by a dictionary that answers each
/// lookup with the key.
class TRecordingDD : public lumo::TCustomMultiDD {
 public:
  TRecordingDD() : lumo::TCustomMultiDD(nullptr) {}
  vcl::String GetDisplayValue(const vcl::String& ADDKey, const vcl::String&,
                              const vcl::String&) override {
    // A set, because a text used by several components is looked up more than once but stands for
    // one key.
    FKeys.insert(ADDKey);
    return ADDKey;
  }
  std::set<std::string> FKeys;

 protected:
  // Nothing to build: GetDisplayValue answers without any records.
  void BuildDictionary() override {}
};

std::set<std::string> LiveWalkKeys(const std::string& AFormText) {
  // The static initialiser registers the action list method on the first call and skips it on
  // later ones, so the registration is made once per process however many forms are walked.
  static const bool actions = [] {
    lumo::LumoClassMethodStorage->RegisterClassMethod(vcl::TCustomActionList::StaticClass(),
                                                      &lumo::Proc_TCustomActionList);
    return true;
  }();
  (void)actions;
  vcl::TStringStream binary(vcl::ObjectTextToBinary(AFormText));
  vcl::TForm form(nullptr);
  vcl::TReader reader(&binary);
  // Marking every read error as handled lets the reader go on past classes or properties it cannot
  // resolve, so that the rest of the form is still loaded and walked.
  reader.OnError = [](vcl::TReader*, const vcl::String&, bool& AHandled) { AHandled = true; };
  reader.ReadRootComponent(&form);
  TRecordingDD dd;
  dd.ReplaceComLanguage(&form, "1031", "", nullptr, true, true, true, false);
  return dd.FKeys;
}

// Field 0 is the key column. The set folds a key's records for several code pages into one: File
// for 1031 and for 1036 counts once.
std::set<std::string> TemplateKeys(const std::string& ATemplate) {
  std::set<std::string> keys;
  vcl::TStringStream in(ATemplate);
  lumo::TTextCSVStreamDDReader reader(&in);
  for (reader._First(); !reader._Eof(); reader._Next()) keys.insert(reader._GetFieldValue(0));
  return keys;
}

TEST_F(LumoTool, ExtractTakesExactlyWhatTheRunTimeWalkTranslates) {
  const std::string form = FileBytes(fs::path(LUMO_TEST_FIXTURES) / "controls" / "AllControls.dfm");
  Write("all.dfm", form);
  const TRun r = Lumo("extract all.dfm -o t.ltc --codepage 1031");
  ASSERT_EQ(r.FStatus, 0) << r.FErr;
  // Equality of the two sets fails in both directions: for a text the tool missed and for one that
  // the run-time walk would not look up.
  EXPECT_EQ(TemplateKeys(Read("t.ltc")), LiveWalkKeys(form));
  EXPECT_EQ(r.FErr.find("does not know"), std::string::npos) << r.FErr;
  // A binary form file gives the same template.
  ASSERT_EQ(Lumo("form all.dfm all.bin").FStatus, 0);
  ASSERT_EQ(Lumo("extract all.bin -o b.ltc --codepage 1031").FStatus, 0);
  EXPECT_EQ(Read("b.ltc"), Read("t.ltc"));
}

TEST_F(LumoTool, ExtractWorksOnTheCorpusOfRealFormFiles) {
  const fs::path corpus = fs::path(LUMO_SHARED_TESTDATA) / "forms";
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no form corpus at " << corpus;
  size_t forms = 0;
  for (const auto& e : fs::directory_iterator(corpus)) {
    const std::string ext = e.path().extension().string();
    if (ext != ".dfm" && ext != ".lfm") continue;
    SCOPED_TRACE(e.path().filename().string());
    ++forms;
    // Two code pages are asked for, so the template must hold two records for each text; the count
    // at the end of the loop relies on it.
    const TRun r =
        Lumo("extract '" + e.path().string() + "' -o t.ltc --codepage 1031 --codepage 1036");
    ASSERT_EQ(r.FStatus, 0) << r.FErr;
    const TRun check = Lumo("check t.ltc");
    // A template is a sound dictionary whose only findings are the translations to fill in,
    // one per text and code page.
    std::istringstream lines(check.FOut);
    size_t findings = 0;
    for (std::string line; std::getline(lines, line);) {
      // Lines that do not begin with the file name are the indented advice and the closing
      // summary, which are not findings.
      if (!line.starts_with("t.ltc:")) continue;
      ++findings;
      EXPECT_NE(line.find("no translation"), std::string::npos) << line;
    }
    // Ten different texts, for example, must give twenty findings, one for each of the two code
    // pages.
    EXPECT_EQ(findings, TemplateKeys(Read("t.ltc")).size() * 2);
  }
  // Without this an empty folder would let the test pass with nothing examined.
  EXPECT_GT(forms, 0u);
}

TEST_F(LumoTool, ExtractMergeKeepsTranslationsAddsNewTextsAndReportsUnusedOnes) {
  Write("f.dfm",
        "object F: TForm\n  Caption = 'File'\n  object B: TButton\n    Caption = 'New text'\n"
        "    Hint = '&Open'\n  end\nend\n");
  Write("d.ltc", kDict);
  // Input and output are the same file, so the old dictionary has to be read before it is
  // replaced. No code page is given, and the expected result covers the two that the dictionary
  // already has.
  TRun r = Lumo("extract f.dfm --merge d.ltc -o d.ltc");
  ASSERT_EQ(r.FStatus, 0) << r.FErr;
  EXPECT_NE(r.FErr.find("record 4: Two\\r\\nlines"), std::string::npos) << r.FErr;
  // The old records stay in front unchanged. File has both pages and gets nothing new, New text
  // lacks both, and &Open lacks 1036, which makes three added records. Their values are null, with
  // nothing between the commas, unlike the quoted empty SeqNo.
  EXPECT_EQ(Read("d.ltc"), std::string(kDict) +
                               "\"New text\",\"1031\",\"\",,\r\n\"&Open\",\"1036\",\"\",,\r\n"
                               "\"New text\",\"1036\",\"\",,\r\n");
  r = Lumo("extract f.dfm --merge d.ltc --drop-obsolete --codepage 1031 -o e.ltc");
  ASSERT_EQ(r.FStatus, 0) << r.FErr;
  EXPECT_EQ(Read("e.ltc").find("Two"), std::string::npos);
  EXPECT_NE(Read("e.ltc").find("Fichier"), std::string::npos);  // a used text keeps every code page
}

TEST_F(LumoTool, TranslateWritesTheFormWithTheDictionarysTexts) {
  Write("f.dfm",
        "object F: TMyForm\n  Caption = 'File'\n  OnClick = FormClick\n  object B: TButton\n"
        "    Caption = '&Open'\n    Hint = 'Open'\n  end\n  object E: TEdit\n    Text = 'File'\n  "
        "end\n  object G: TVendorGrid\n    Title.Caption = 'File'\n"
        "    Columns = <\n      item\n        Title.Caption = 'File'\n      end>\n  end\nend\n");
  Write("d.ltc", kDict);
  TRun r = Lumo("translate f.dfm d.ltc --codepage 1031 -o de.dfm");
  ASSERT_EQ(r.FStatus, 0) << r.FErr;
  EXPECT_NE(r.FErr.find("does not know (their Caption, Hint, Text, Title.Caption, Items, Tabs and "
                        "collection texts were taken): TVendorGrid\n"),
            std::string::npos)
      << r.FErr;
  const std::string text = Read("de.dfm");
  EXPECT_NE(text.find("Caption = 'Datei'"), std::string::npos) << text;
  // 214 is Ö in Windows-1252 (D6 hex); the text form writes it as a character code outside the
  // quotes.
  EXPECT_NE(text.find("Caption = #214'ffnen'"), std::string::npos) << text;
  EXPECT_NE(text.find("Hint = 'Open'"), std::string::npos);        // no entry: unchanged
  EXPECT_NE(text.find("OnClick = FormClick"), std::string::npos);  // the rest stays as it was
  EXPECT_NE(text.find("Text = 'File'"), std::string::npos);        // an edit's text is its content
  // One D for each Datei: the form's Caption, the grid's Title.Caption and the one in its
  // collection item. A fourth would mean that the content of the edit had been translated too.
  EXPECT_EQ(std::count(text.begin(), text.end(), 'D'), 3);
  // 1301 is 1031 with two digits swapped; the message must list the pages that do exist.
  r = Lumo("translate f.dfm d.ltc --codepage 1301 -o typo.dfm");
  EXPECT_NE(r.FErr.find("d.ltc has no records of code page 1301 (it has: 1031, 1036)"),
            std::string::npos)
      << r.FErr;
  r = Lumo("translate f.dfm d.ltc --codepage 1036 --to binary -o fr.bin");
  ASSERT_EQ(r.FStatus, 0) << r.FErr;
  // TPF0 is the signature at the start of a binary form stream. The next check turns the stream
  // back into text, because property values cannot be searched for in their text notation there.
  EXPECT_TRUE(Read("fr.bin").starts_with("TPF0"));
  EXPECT_NE(vcl::ObjectBinaryToText(Read("fr.bin")).find("Caption = 'Fichier'"), std::string::npos);
}

TEST_F(LumoTool, StatsCountsAndListsTheTextsACodePageLacks) {
  Write("d.ltc", kDict);
  // The base is the four pairs of key and SeqNo that 1031 has. 1036 covers File with the empty
  // SeqNo, hence 1 of 4 or 25.0%, and File with menu must still be listed as missing.
  const TRun r = Lumo("stats d.ltc --codepage 1036 --against 1031");
  ASSERT_EQ(r.FStatus, 0) << r.FErr;
  EXPECT_NE(r.FOut.find("1031                         3"), std::string::npos) << r.FOut;
  EXPECT_NE(r.FOut.find("1 of 4 texts translated (25.0%)"), std::string::npos) << r.FOut;
  EXPECT_NE(r.FOut.find("missing: &Open\n"), std::string::npos);
  EXPECT_NE(r.FOut.find("missing: File [SeqNo menu]"), std::string::npos);
}

TEST_F(LumoTool, EmbedAndUnembedCarryTheDictionaryBytesThroughTheFormFile) {
  Write(
      "f.dfm",
      "object F: TForm\n  object DD: TLumoMultiStreamDD\n  end\n  object B: TButton\n  end\nend\n");
  Write("d.lbf", "");
  // A form file is not accepted as a dictionary to convert: this counts as wrong usage, not as a
  // failure on the data.
  ASSERT_EQ(Lumo("convert '" + File("f.dfm").string() + "' x.ltc").FStatus, 2);
  Write("d.ltc", kDict);
  ASSERT_EQ(Lumo("convert d.ltc d.lbf").FStatus, 0);
  // Without an output name the form is rewritten in place, and the steps that follow read the
  // dictionary from this changed f.dfm.
  TRun r = Lumo("embed f.dfm DD d.lbf");
  ASSERT_EQ(r.FStatus, 0) << r.FErr;
  EXPECT_NE(Read("f.dfm").find("DDReaderID = 'LumoBinary'"), std::string::npos) << Read("f.dfm");
  r = Lumo("unembed f.dfm DD back.lbf");
  ASSERT_EQ(r.FStatus, 0) << r.FErr;
  EXPECT_EQ(Read("back.lbf"), Read("d.lbf"));
  // The library reads the form and its embedded dictionary.
  vcl::TStringStream binary(vcl::ObjectTextToBinary(Read("f.dfm")));
  vcl::TForm form(nullptr);
  vcl::ReadComponent(&binary, &form);
  // The cast is unchecked and relies on the form text above, which declares DD with this class.
  auto* dd = static_cast<lumo::TLumoMultiStreamDD*>(form.FindComponent("DD"));
  EXPECT_EQ(dd->GetDisplayValue("File", "1036", ""), "Fichier");

  // B exists but has the wrong class, and Nobody does not exist; both are failures on the data
  // with status 1, and the first must say what B is.
  r = Lumo("embed f.dfm B d.ltc");
  EXPECT_EQ(r.FStatus, 1);
  EXPECT_NE(r.FErr.find("B is a TButton"), std::string::npos) << r.FErr;
  EXPECT_EQ(Lumo("unembed f.dfm Nobody x.ltc").FStatus, 1);
}

TEST_F(LumoTool, FormConvertsBetweenTextAndBinary) {
  const std::string text = FileBytes(fs::path(LUMO_TEST_FIXTURES) / "controls" / "AllControls.dfm");
  Write("a.dfm", text);
  ASSERT_EQ(Lumo("form a.dfm a.bin").FStatus, 0);
  // The tool's output is compared with the library's own conversion, so the two have to agree byte
  // for byte.
  EXPECT_EQ(Read("a.bin"), vcl::ObjectTextToBinary(text));
  ASSERT_EQ(Lumo("form a.bin b.dfm").FStatus, 0);
  EXPECT_EQ(Read("b.dfm"), vcl::ObjectBinaryToText(Read("a.bin")));
  Write("junk.dfm", "not a form");
  const TRun r = Lumo("form junk.dfm x.bin");
  EXPECT_EQ(r.FStatus, 1);
  EXPECT_NE(r.FErr.find("junk.dfm: not a form file"), std::string::npos) << r.FErr;
}

}  // namespace
