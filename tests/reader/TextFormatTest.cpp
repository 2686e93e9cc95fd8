// Tests of the text dictionary formats: encoders and decoders of both syntaxes, the text
// readers' parsing of well-formed and malformed text, and the text writers.
#include <random>

#include "ReaderTestSupport.h"

namespace lumo::test {
namespace {

using namespace std::string_literals;

vcl::String DecodeCSV(std::string_view AText, char AQuote = '"') {
  // Filled beforehand, so a decoder that appended to its output or left it alone on empty input
  // would be caught.
  vcl::String v = "stale";
  DecodeTextCSVStr(AText, AQuote, v);
  return v;
}

vcl::String DecodeDFM(std::string_view AText, char AQuote = '\'') {
  vcl::String v = "stale";
  DecodeTextDFMStr(AText, AQuote, v);
  return v;
}

// FValue is the raw value and FEncoded its text form. Tables of hand-written text use the same
// type but are only decoded, since several spellings can decode to one value.
struct CodecCase {
  std::string FValue;
  std::string FEncoded;
};

TEST(TextCodec, CSVEncodesQuotesAndEscapesAndDecodesBack) {
  // The percent sign introduces an escape: %0, %c and %n stand for NUL, CR and LF, and %% for
  // itself. A quote inside the value is doubled, so a"b becomes "a""b". Tab, 01 and the high bytes
  // pass through unchanged. The s suffix keeps the literal from ending at its NUL byte.
  const CodecCase cases[] = {
      {"", R"("")"},
      {"Hello", R"("Hello")"},
      {"\"", R"("""")"},
      {"\"\"", R"("""""")"},
      {"\"\"\"", R"("""""""")"},
      {"a\"b", R"("a""b")"},
      {"\0\r\n%"s, R"("%0%c%n%%")"},
      {"\t\x01\x80\xFF,'", "\"\t\x01\x80\xFF,'\""},
  };
  for (const CodecCase& c : cases) {
    EXPECT_EQ(EncodeTextCSVStr(c.FValue, '"'), c.FEncoded);
    EXPECT_EQ(DecodeCSV(c.FEncoded), c.FValue) << c.FEncoded;
  }
}

TEST(TextCodec, DFMEncodesQuotedRunsAndCharacterCodesAndDecodesBack) {
  // Printable runs go in quotes, while the control codes 0, 9, 10, 13 and 31 become # and their
  // decimal number, so CR LF alone needs no quotes. The bytes 7F and E9 stay inside the quotes. An
  // empty value still gets a pair of quotes, since a field without text stands for null.
  const CodecCase cases[] = {
      {"", "''"},
      {"Hello", "'Hello'"},
      {"Line1\r\nLine2", "'Line1'#13#10'Line2'"},
      {"\r\n", "#13#10"},
      {"It's", "'It''s'"},
      {"'", "''''"},
      {"''", "''''''"},
      {"\0\t"s, "#0#9"},
      {"a\x1F", "'a'#31"},
      {"\xE9t\xE9 \x7F", "'\xE9t\xE9 \x7F'"},
      {"#1 \"x\"", "'#1 \"x\"'"},
  };
  for (const CodecCase& c : cases) {
    EXPECT_EQ(EncodeTextDFMStr(c.FValue, '\''), c.FEncoded);
    EXPECT_EQ(DecodeDFM(c.FEncoded), c.FValue) << c.FEncoded;
  }
}

TEST(TextCodec, DecodersReadHandWrittenFieldText) {
  const CodecCase csv[] = {
      {"\r\n", "%c%n"},
      {"a  b", R"("a"  "b")"},  // blanks around quoted parts are kept
      {"\"", R"(""")"},         // odd run of quotes: a pair gives one, the last is dropped
      {"abc", R"(abc%)"},       // a final % is dropped
      {"%x 50% off", R"("%x 50% off")"},  // % before another character: both kept
      {"50%\"", R"("50%")"},              // ... including a quote, which the pair consumes
  };
  for (const CodecCase& c : csv) EXPECT_EQ(DecodeCSV(c.FEncoded), c.FValue) << c.FEncoded;

  const CodecCase dfm[] = {
      {"It's\r\nok", "'It''s'#13#10'ok'"},
      {"AB", "#65#66"},
      {",", "#300"},  // low 8 bits of the code
      {"A", "#0065"},
      {"a + b", "'a' + 'b'"},  // outside quotes, blanks and + are data
      {"#x", "'#x'"},          // inside quotes # is an ordinary character
  };
  for (const CodecCase& c : dfm) EXPECT_EQ(DecodeDFM(c.FEncoded), c.FValue) << c.FEncoded;

  // A # needs at least one digit, and its number has to fit a signed 32-bit integer; 2147483648 is
  // one too many. The largest that fits is 7FFFFFFF in hex, so its low byte FF is the result
  // further down.
  for (const char* bad : {"#A", "'x'#", "#2147483648", "#99999999999999999999"})
    EXPECT_THROW(DecodeDFM(bad), vcl::EConvertError) << bad;
  EXPECT_EQ(DecodeDFM("#2147483647"), "\xFF");
}

TEST(TextCodec, RandomByteStringsSurviveBothSyntaxes) {
  // The fixed seed repeats the same values on each run of a build, so a failure can be reproduced.
  std::mt19937 random(20240611);
  // Mostly the bytes the syntaxes treat specially, so that their runs and mixes occur often.
  const std::string special = "\"'%#\r\n\t\0 09cn,"s;
  std::uniform_int_distribution<int> length(0, 40), byte(0, 255), coin(0, 1);
  for (int round = 0; round < 3000; ++round) {
    std::string value(static_cast<size_t>(length(random)), '\0');
    for (char& c : value)
      c = coin(random) ? special[static_cast<size_t>(byte(random)) % special.size()]
                       : static_cast<char>(byte(random));
    for (char quote : {'"', '\''}) {
      EXPECT_EQ(DecodeCSV(EncodeTextCSVStr(value, quote), quote), value);
      EXPECT_EQ(DecodeDFM(EncodeTextDFMStr(value, quote), quote), value);
    }
  }
}

// ---- Readers ----

const std::string kHeader = R"("DDKey","CodePage","SeqNo","DisplayValue",)"
                            "\r\n";

TEST(TextReader, ReadsHeaderRecordsNullsAndEmptyValues) {
  const std::string text = kHeader + R"("Yes","1031",,"Ja",)"
                                     "\r\n"
                                     R"("No","1031","","Nein",)"
                                     "\r\n";
  // Nothing between two separators is null, while a pair of quotes is an empty value; the two
  // SeqNo columns differ in just that.
  const TTable expected{
      DefaultFields(), {{"Yes", "1031", std::nullopt, "Ja"}, {"No", "1031", "", "Nein"}}, 2};
  EXPECT_EQ(ReadWith("LumoTextCSV", text), expected);
  EXPECT_EQ(ReadWith("LumoTextDFM", text), expected);
}

TEST(TextReader, EmptyAndHeaderOnlyTextHaveNoRecords) {
  for (const char* id : {"LumoTextCSV", "LumoTextDFM", "LumoBinary"}) {
    EXPECT_EQ(ReadWith(id, ""), (TTable{{}, {}, 0})) << id;
  }
  vcl::TStringStream stream(kHeader);
  TTextCSVStreamDDReader reader(&stream);
  EXPECT_EQ(reader._GetFieldCount(), 4);
  EXPECT_EQ(reader._GetRecordCount(), 0);
  // With no record to stand on, the reader is at the end from the start, and rewinding neither
  // leaves that state nor moves the record number from 0.
  EXPECT_TRUE(reader._Eof());
  reader._First();
  EXPECT_TRUE(reader._Eof());
  EXPECT_EQ(reader._GetRecordNo(), 0);
}

TEST(TextReader, MalformedTextYieldsOddValuesNeverACrash) {
  struct Case {
    const char* FName;
    std::string FText;
    TTable FExpected;
  };
  // The last number is the record count, which need not be the number of rows read: the first text
  // yields two rows and a count of 1, and text without a CR LF pair can yield -1. A caller has to
  // walk by _Eof. In the short record, the second field runs to the next comma and becomes CR LF
  // 3; the next two characters, a quote and the 4, pass for the line end, and the quote after them
  // opens a value that runs to the end of the text.
  const Case cases[] = {
      {"last record without line end",
       "\"A\",\"B\",\r\n\"1\",\"2\",\r\n\"3\",\"4\",",
       {{"A", "B"}, {{"1", "2"}, {"3", "4"}}, 1}},
      {"blank line after the last record",
       "\"A\",\"B\",\r\n\"1\",\"2\",\r\n\r\n",
       {{"A", "B"}, {{"1", "2"}, {"\r\n", std::nullopt}}, 2}},
      {"record with a field short takes it from the next line",
       "\"A\",\"B\",\r\n\"1\",\r\n\"3\",\"4\",\r\n",
       {{"A", "B"}, {{"1", "\r\n3"}, {",\r\n", std::nullopt}}, 2}},
      {"unbalanced quote runs to the end",
       "\"A\",\"B\",\r\n\"1,\"2\",\r\n",
       {{"A", "B"}, {{"1,2,\r\n", std::nullopt}}, 0}},
      {"lines ended by LF alone are one header",
       "\"A\",\"B\",\n\"1\",\"2\",\n",
       {{"A", "B", "\n1", "2", "\n"}, {}, -1}},
      {"header without its last separator",
       "\"A\",\"B\"\r\n\"1\",\"2\",\r\n",
       {{"A", "B\r\n1", "2"}, {}, 1}},
      {"lone quote", "\"", {{""}, {}, -1}},
      {"lone CR", "\r", {{}, {}, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadWith("LumoTextCSV", c.FText), c.FExpected) << c.FName;
}

TEST(TextReader, FindsColumnsByNameWithoutRegardToCase) {
  vcl::TStringStream stream(kHeader + R"("Yes","1031",,"Ja",)"
                                      "\r\n");
  TTextCSVStreamDDReader reader(&stream);
  for (int pass = 0; pass < 2; ++pass) {  // the second pass answers from the name cache
    EXPECT_EQ(reader._GetFieldValue("displayvalue"), "Ja");
    EXPECT_EQ(reader._GetFieldValue("DDKEY"), "Yes");
    EXPECT_TRUE(reader._FieldIsNull("seqno"));
    // An unknown name gives an empty value and is not null, so a caller cannot tell it from a
    // column that is present but empty.
    EXPECT_EQ(reader._GetFieldValue("Missing"), "");
    EXPECT_FALSE(reader._FieldIsNull("Missing"));
  }
}

TEST(TextReader, FormFileSyntaxWithOwnSeparatorAndQuote) {
  // Both characters can be chosen per reader. The second record opens with a separator, so its Key
  // is null, while '' makes Value empty.
  vcl::TStringStream stream("'Key';'Value';\r\n'It''s'#13#10'ok';#65#66;\r\n;'';\r\n");
  TTextDFMStreamDDReader reader(&stream, ';', '\'');
  EXPECT_EQ(ReadAll(&reader),
            (TTable{{"Key", "Value"}, {{"It's\r\nok", "AB"}, {std::nullopt, ""}}, 2}));
}

TEST(TextReader, CharacterCodeWithoutDigitsRaisesTheConversionError) {
  vcl::TStringStream inHeader("'A',#B,\r\n");
  EXPECT_THROW(TTextDFMStreamDDReader(&inHeader, ',', '\''), vcl::EConvertError);

  vcl::TStringStream inSecondRecord("'A',\r\n'1',\r\n#x,\r\n");
  // Construction reads the header and the first record only. The bad code in the second record
  // therefore comes to light at _Next, while record 1 is still readable.
  TTextDFMStreamDDReader reader(&inSecondRecord, ',', '\'');
  EXPECT_EQ(reader._GetFieldValue(0), "1");
  EXPECT_THROW(reader._Next(), vcl::EConvertError);
}

TEST(TextReader, ProtocolWalkVisitsEveryRecordOnceAndFirstRewinds) {
  std::string text = "\"N\",\r\n";
  for (int i = 1; i <= 5; ++i) text += "\"" + std::to_string(i) + "\",\r\n";
  vcl::TStringStream stream(text);
  TTextCSVStreamDDReader reader(&stream);
  for (int pass = 0; pass < 2; ++pass) {
    reader._First();
    int nexts = 0;
    while (!reader._Eof()) {
      EXPECT_EQ(reader._GetFieldValue(0), std::to_string(reader._GetRecordNo()));
      reader._Next();
      ++nexts;
    }
    // The fifth _Next finds no further record and sets Eof; it does not clear the values.
    EXPECT_EQ(nexts, 5);
    EXPECT_EQ(reader._GetFieldValue(0), "5");  // the last record stays readable
  }
}

// ---- Writers ----

TTable SampleTable() {
  // Covers a null, an empty value, quotes, the characters both syntaxes escape, high bytes, data
  // that looks like a character code (#9) and a record of nulls alone.
  return {DefaultFields(),
          {{"Yes", "1031", std::nullopt, "Ja"},
           {"a\"b", "", "%\0\r\n"s, "\x80\xFF'#9"},
           {std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
          3};
}

std::string WriteText(IDataRead* ASource, TEncodeStrFun AEncode, char ASeparator = ',',
                      char AQuote = '"', const TProgressProc& AProgress = nullptr) {
  vcl::TMemoryStream stream;
  _SaveDataToTextStream(ASource, &stream, AEncode, ASeparator, AQuote, AProgress);
  return std::string(stream.Memory(), static_cast<size_t>(stream.Size()));
}

TEST(TextWriter, WritesTheLayoutByteForByte) {
  vcl::IntfPtr<TMemorySource> source(new TMemorySource(SampleTable()));
  // Each value is followed by a separator, the last one too, and a null writes nothing before it,
  // so four nulls give four commas.
  EXPECT_EQ(WriteText(source.Get(), &EncodeTextCSVStr), kHeader + R"("Yes","1031",,"Ja",)"
                                                                  "\r\n"
                                                                  R"("a""b","","%%%0%c%n",)"
                                                                  "\"\x80\xFF'#9\",\r\n"
                                                                  ",,,,\r\n");
  EXPECT_EQ(WriteText(source.Get(), &EncodeTextDFMStr, ';', '\''),
            "'DDKey';'CodePage';'SeqNo';'DisplayValue';\r\n"
            "'Yes';'1031';;'Ja';\r\n"
            "'a\"b';'';'%'#0#13#10;'\x80\xFF''#9';\r\n"
            ";;;;\r\n");
  EXPECT_EQ(source->FDisableCalls, 2);
  EXPECT_EQ(source->FEnableCalls, 2);
}

TEST(TextWriter, WhatIsWrittenReadsBackUnchanged) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> byte(0, 255), length(0, 300);
  TTable table = SampleTable();
  for (int i = 0; i < 50; ++i) {
    Row row;
    for (int f = 0; f < 4; ++f) {
      std::string v(static_cast<size_t>(length(random)), '\0');
      for (char& c : v) c = static_cast<char>(byte(random));
      row.push_back(v);
    }
    table.FRows.push_back(row);
  }
  table.FRecordCount = static_cast<int>(table.FRows.size());
  vcl::IntfPtr<TMemorySource> source(new TMemorySource(table));
  EXPECT_EQ(ReadWith("LumoTextCSV", WriteText(source.Get(), &EncodeTextCSVStr)), table);
  EXPECT_EQ(ReadWith("LumoTextDFM", WriteText(source.Get(), &EncodeTextDFMStr)), table);
}

TEST(TextWriter, SourceWithoutFieldsWritesBareLineEndsThatReadBack) {
  vcl::IntfPtr<TMemorySource> source(new TMemorySource({{}, {{}, {}}, 2}));
  const std::string text = WriteText(source.Get(), &EncodeTextCSVStr);
  // One line end for the header and one for each of the two records.
  EXPECT_EQ(text, "\r\n\r\n\r\n");
  EXPECT_EQ(ReadWith("LumoTextCSV", text), (TTable{{}, {{}, {}}, 2}));
}

TEST(TextWriter, ProgressSeesEveryRecordAndRejectedOnesAreSkipped) {
  TTable table{{"N"}, {}, 4};
  for (int i = 1; i <= 4; ++i) table.FRows.push_back({std::to_string(i)});
  vcl::IntfPtr<TMemorySource> source(new TMemorySource(table));
  std::vector<double> percents;
  std::vector<vcl::String> seen;
  const std::string text =
      WriteText(source.Get(), &EncodeTextCSVStr, ',', '"',
                [&](double APercent, std::span<const vcl::String> ARecord, bool& Accept) {
                  percents.push_back(APercent);
                  seen.push_back(ARecord[0]);
                  // percents already includes this record, so the sizes 1 and 3 accept and 2 and 4
                  // reject. Rejected records still move the fraction on.
                  Accept = percents.size() % 2 == 1;
                });
  EXPECT_EQ(percents, (std::vector<double>{0.25, 0.5, 0.75, 1.0}));
  EXPECT_EQ(seen, (std::vector<vcl::String>{"1", "2", "3", "4"}));
  EXPECT_EQ(text, "\"N\",\r\n\"1\",\r\n\"3\",\r\n");
}

TEST(TextWriter, ProgressFractionStaysFiniteWhatEverTheRecordCount) {
  struct Case {
    int FAnnounced;
    std::vector<double> FPercents;
  };
  // The fraction is records done over records announced, held at 1: with 2 announced, the third
  // record would give 1.5. A count of 0 or -1 gives 1 from the first record. The values are
  // compared exactly, so the writer has to divide in double as 1 / 3.0 does.
  const Case cases[] = {
      {0, {1, 1, 1}}, {-1, {1, 1, 1}}, {2, {0.5, 1, 1}}, {3, {1 / 3.0, 2 / 3.0, 1}}};
  for (const Case& c : cases) {
    vcl::IntfPtr<TMemorySource> source(
        new TMemorySource({{"N"}, {{"a"}, {"b"}, {"c"}}, c.FAnnounced}));
    std::vector<double> percents;
    WriteText(source.Get(), &EncodeTextCSVStr, ',', '"',
              [&](double APercent, std::span<const vcl::String>, bool&) {
                percents.push_back(APercent);
              });
    EXPECT_EQ(percents, c.FPercents) << c.FAnnounced;
  }
}

TEST(TextWriter, CustomEncoderIsCalledForNamesAndNonNullValues) {
  vcl::IntfPtr<TMemorySource> source(new TMemorySource({{"K", "V"}, {{"x", std::nullopt}}, 1}));
  auto upper = [](const vcl::String& AValue, char AQuote) {
    return AQuote + vcl::UpperCase(AValue) + AQuote;
  };
  // The plus sign turns the lambda, which captures nothing, into a plain function pointer. The
  // null V is written without a call to the encoder, or ** would stand between the last two bars.
  EXPECT_EQ(WriteText(source.Get(), +upper, '|', '*'), "*K*|*V*|\r\n*X*||\r\n");
}

TEST(TextWriter, FilesAreCreatedOrEmptiedAndReadBack) {
  TTempDir dir;
  const std::string file = dir.File("dict.ltc");
  {
    vcl::TFileStream old(file, vcl::fmCreate);
    // Longer than the new text, so a file that was not emptied would keep a tail of x and read
    // back wrongly. The block closes the file before the writer opens it.
    old.WriteString(std::string(5000, 'x'));
  }
  vcl::IntfPtr<TMemorySource> source(new TMemorySource(SampleTable()));
  _SaveDataToTextFile(source.Get(), file, &EncodeTextCSVStr, ',', '"', nullptr);
  EXPECT_EQ(ReadWith("LumoTextCSV", FileBytes(file)), SampleTable());

  const std::string missing = dir.File("no/such/folder/dict.ltc");
  // Only the file itself is created, not the folders above it.
  EXPECT_THROW(_SaveDataToTextFile(source.Get(), missing, &EncodeTextCSVStr, ',', '"'),
               vcl::EFCreateError);
  EXPECT_EQ(source->FDisableCalls, 1);  // the failed call never touched the source
}

}  // namespace
}  // namespace lumo::test
