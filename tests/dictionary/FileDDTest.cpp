// File and stream dictionaries: reader choice by ID, path resolution, load failures, stored bytes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "MemorySource.h"
#include "dictionary/LumoMultiFileDD.h"
#include "platform/rtl/Application.h"
#include "reader/LumoMultiDDWriter.h"
#include "support/TestSupport.h"

using namespace lumo;
using lumo::test::TMemorySource;
using lumo::test::TTable;
using vcl::String;
namespace fs = std::filesystem;

namespace {

/// A fresh directory removed with everything in it at the end of the test.
using lumo::test::TTempDir;

// The stream is a temporary, so it is flushed and closed when the statement ends and the caller
// can open the file at once. Binary mode keeps the line ends as given.
void WriteBytes(const fs::path& APath, const String& ABytes) {
  std::ofstream(APath, std::ios::binary) << ABytes;
}

const String kHeader = "\"DDKey\",\"CodePage\",\"SeqNo\",\"DisplayValue\",\r\n";
// ARecords must bring its own line ends and give its values in the column order of the header.
String Csv(const String& ARecords) { return kHeader + ARecords; }

// The second record holds quotes, a line break, a percent sign, a tab and a byte above 127, so a
// format that loses or fails to escape one of them is noticed.
TTable Sample() {
  return TTable{
      lumo::test::DefaultFields(),
      {{"Open", "1252", "", "Ouvrir"}, {"Quote \"x\"\r\n%", "1252", "menu", "Guillemet\t\xE9"}}};
}

/// Writes Sample() in the format of AReaderID with the kit's own writers.
void WriteSample(const String& AReaderID, const fs::path& APath) {
  vcl::IntfPtr<IDataRead> source(new TMemorySource(Sample()));
  if (AReaderID == "LumoBinary")
    _SaveDataToBinaryFile(source, APath.string(), nullptr);
  else
    _SaveDataToTextFile(source, APath.string(),
                        AReaderID == "LumoTextDFM" ? &EncodeTextDFMStr : &EncodeTextCSVStr, ',',
                        '"');
}

using lumo::test::MessageOf;

/// CSV reader that keeps a copy of the bytes it was given.
class TCaptureReader : public TTextCSVStreamDDReader {
 public:
  // The base constructor has taken in the stream before this body runs, so Data() and DataSize()
  // are ready. The bytes are copied because the test looks at them after the lookup is over.
  explicit TCaptureReader(vcl::TStream* AStream) : TTextCSVStreamDDReader(AStream) {
    Captured() = String(Data(), DataSize());
  }
  // Shared by all readers of this class: a new reader overwrites what the one before it stored.
  static String& Captured() {
    static String bytes;
    return bytes;
  }
  // The reference is static because its address is handed out. Registering and unregistering both
  // call this function and so pass the same address.
  static TCustomDDReaderClass ReaderClass() {
    static const TDDReaderClassOf<TCaptureReader> reference;
    return &reference;
  }
};

fs::path ExeDir() { return fs::path(vcl::ExtractFilePath(vcl::Application->ExeName())); }

}  // namespace

TEST(FileDD, NewDictionariesHaveTheirDefaults) {
  TLumoMultiFileDD file(nullptr);
  EXPECT_EQ(file.DDReaderID(), "LumoTextCSV");
  EXPECT_EQ(file.FileName(), "");
  EXPECT_TRUE(file.UseDefaultFields());
  TLumoMultiStreamDD stream(nullptr);
  EXPECT_EQ(stream.DDReaderID(), "LumoTextCSV");
  // The stream exists from the start, so callers can write to it without creating one.
  EXPECT_EQ(stream.Dictionary()->Stream()->Size(), 0);
}

TEST(FileDD, PathResolution) {
  const String exeDir = vcl::ExtractFilePath(vcl::Application->ExeName());
  // The expected paths below are made by plain appending, which needs a directory that is not
  // empty and ends in a slash.
  ASSERT_FALSE(exeDir.empty());
  ASSERT_EQ(exeDir.back(), '/');
  // Names that start with a slash, a drive letter and colon, or two backslashes are taken as
  // absolute and kept. A single leading backslash counts as relative. The directory is put in
  // front without tidying, so "../fr.ltc" keeps its dots.
  struct Case {
    String fileName, path;
  } cases[] = {
      {"lang/fr.ltc", exeDir + "lang/fr.ltc"},
      {"../fr.ltc", exeDir + "../fr.ltc"},
      {"", exeDir},
      {"/opt/app/fr.ltc", "/opt/app/fr.ltc"},
      {"C:\\Lang\\fr.ltc", "C:\\Lang\\fr.ltc"},
      {"D:fr.ltc", "D:fr.ltc"},
      {"\\\\server\\share\\fr.ltc", "\\\\server\\share\\fr.ltc"},
      {"\\single\\fr.ltc", exeDir + "\\single\\fr.ltc"},
  };
  TLumoMultiFileDD dd(nullptr);
  for (const Case& c : cases) {
    dd.SetFileName(c.fileName);
    EXPECT_EQ(dd.ResolvedFileName(), c.path) << c.fileName;
  }
}

TEST(FileDD, LoadsEveryFormatFromRelativeAndAbsolutePaths) {
  // Made beside the executable, so that the directory's own name followed by the file name is a
  // valid relative path.
  TTempDir nearExe(ExeDir());
  TTempDir elsewhere(fs::temp_directory_path());
  // Reader IDs are matched without regard to case, and the ID alone decides the format: "fr.lng"
  // is read as CSV although its extension is another.
  const std::pair<const char*, const char*> formats[] = {{"LumoTextCSV", "fr.ltc"},
                                                         {"lumotextcsv", "fr.lng"},
                                                         {"LumoTextDFM", "fr.ltf"},
                                                         {"LUMOBINARY", "fr.lbf"}};
  for (auto [id, name] : formats) {
    // WriteSample compares IDs exactly, so the varied spellings are first brought to the one it
    // knows.
    const String canonical = vcl::AnsiSameText(id, "LumoBinary")    ? "LumoBinary"
                             : vcl::AnsiSameText(id, "LumoTextDFM") ? "LumoTextDFM"
                                                                    : "LumoTextCSV";
    WriteSample(canonical, nearExe.Path() / name);
    WriteSample(canonical, elsewhere.Path() / name);
    // The same content is reached once relative to the executable and once by its full path.
    const String names[] = {nearExe.Path().filename().string() + "/" + name,
                            (elsewhere.Path() / name).string()};
    for (const String& fileName : names) {
      TLumoMultiFileDD dd(nullptr);
      dd.SetDDReaderID(id);
      dd.SetFileName(fileName);
      EXPECT_EQ(dd.GetDisplayValue("Open", "1252", ""), "Ouvrir") << id << " " << fileName;
      EXPECT_EQ(dd.GetDisplayValue("Quote \"x\"\r\n%", "1252", "menu"), "Guillemet\t\xE9") << id;
      // The sample has nothing for code page 1031, and a miss gives back the key.
      EXPECT_EQ(dd.GetDisplayValue("Open", "1031", ""), "Open");
    }
  }
}

TEST(FileDD, MissingFileRaisesAndTheNextLookupRetries) {
  TTempDir dir(fs::temp_directory_path());
  const fs::path path = dir.Path() / "late.ltc";
  TLumoMultiFileDD dd(nullptr);
  dd.SetFileName(path.string());
  int before = 0, after = 0;
  dd.OnBeforeBuildDD = [&](vcl::TObject*) { ++before; };
  dd.OnAfterBuildDD = [&](vcl::TObject*) { ++after; };
  // A failed build leaves nothing behind, so the second lookup starts over: the before event fires
  // again, while the after event waits for a build that succeeds.
  for (int attempt = 1; attempt <= 2; ++attempt) {
    EXPECT_THROW(dd.GetDisplayValue("Open", "1252", ""), vcl::EFOpenError);
    EXPECT_FALSE(dd.Built());
    EXPECT_EQ(before, attempt);
    EXPECT_EQ(after, 0);
  }
  // The file now exists, and the same dictionary object finds it without being reset.
  WriteBytes(path, Csv("\"Open\",\"1252\",,\"Ouvrir\",\r\n"));
  EXPECT_EQ(dd.GetDisplayValue("Open", "1252", ""), "Ouvrir");
  EXPECT_EQ(after, 1);

  // The file is closed after the build and changes take effect only after ClearHashTable.
  fs::remove(path);
  // The old file is gone and the new name points to a file that was never written, yet the built
  // table goes on answering.
  dd.SetFileName((dir.Path() / "other.ltc").string());
  EXPECT_EQ(dd.GetDisplayValue("Open", "1252", ""), "Ouvrir");
  dd.ClearHashTable();
  EXPECT_THROW(dd.GetDisplayValue("Open", "1252", ""), vcl::EFOpenError);

  // An empty name resolves to the executable's directory, which is no file.
  dd.SetFileName("");
  EXPECT_THROW(dd.GetDisplayValue("Open", "1252", ""), vcl::EFOpenError);
}

TEST(FileDD, UnregisteredReaderIDFailsBeforeOpeningAnything) {
  TLumoMultiFileDD file(nullptr);
  file.SetDDReaderID("NoSuchFormat");
  file.SetFileName("/nonexistent/dir/fr.ltc");  // opening it would raise EFOpenError instead
  TLumoMultiStreamDD stream(nullptr);
  stream.SetDDReaderID("NoSuchFormat");
  // Both kinds are driven through their common base class, since the ID is checked the same way
  // for files and streams.
  for (TCustomMultiDD* dd :
       {static_cast<TCustomMultiDD*>(&file), static_cast<TCustomMultiDD*>(&stream)})
    for (int attempt = 0; attempt < 2; ++attempt) {
      // Asked twice because the refused build must not count as done; the second lookup has to
      // give the same message.
      EXPECT_EQ(MessageOf([&] { dd->GetDisplayValue("Open", "1252", ""); }),
                "dictionary reader ID \"NoSuchFormat\" ,not registered!");
      EXPECT_FALSE(dd->Built());
    }
}

TEST(StreamDD, BuildsFromTheStoredBytesWithoutChangingThem) {
  TLumoMultiStreamDD dd(nullptr);
  EXPECT_EQ(dd.GetDisplayValue("Open", "1252", ""), "Open");  // empty CSV: empty table
  EXPECT_TRUE(dd.Built());

  const String bytes = Csv("\"Open\",\"1252\",,\"Ouvrir\",\r\n");
  // Writing to the stream does not touch the table built from it when it was empty.
  dd.Dictionary()->Stream()->WriteString(bytes);
  EXPECT_EQ(dd.GetDisplayValue("Open", "1252", ""), "Open");  // built already
  dd.ClearHashTable();
  EXPECT_EQ(dd.GetDisplayValue("Open", "1252", ""), "Ouvrir");
  EXPECT_EQ(String(dd.Dictionary()->Stream()->Memory(), dd.Dictionary()->Stream()->Size()), bytes);
}

TEST(StreamDD, AssigningDictionariesCopiesAllBytes) {
  TLumoMultiStreamDD a(nullptr), b(nullptr);
  // The length is given because the data starts with a NUL, where a C string would end. The
  // literal is split because a, b and c are hex digits and would be read as part of \xFF.
  const String bytes(
      "\0\x01\xFF"
      "abc",
      6);
  a.Dictionary()->Stream()->WriteString(bytes);
  // Longer than the 6 bytes assigned next, so leftovers would show if the target were overwritten
  // without being cut.
  b.Dictionary()->Stream()->WriteString("old content that is longer");
  b.SetDictionary(a.Dictionary());
  auto content = [](TLumoMultiStreamDD& d) {
    return String(d.Dictionary()->Stream()->Memory(), d.Dictionary()->Stream()->Size());
  };
  EXPECT_EQ(content(b), bytes);
  EXPECT_EQ(content(a), bytes);
  EXPECT_EQ(MessageOf([&] { b.SetDictionary(nullptr); }),
            "Cannot assign a nil to a TMultiDictionary");
  TDDFieldsOption names;
  EXPECT_EQ(MessageOf([&] { names.Assign(a.Dictionary()); }),
            "Cannot assign a TMultiDictionary to a TDDFieldsOption");
}

TEST(StreamDD, ReadAndWriteDictionaryMoveExactlyThePayload) {
  TMultiDictionary d;
  vcl::TStringStream in("skipDATA\r\n");
  // Reading starts at the stream's current position, so the first four bytes, "skip", must not
  // reach the dictionary.
  in.SetPosition(4);
  d.ReadDictionary(&in);
  vcl::TStringStream out;
  d.WriteDictionary(&out);
  EXPECT_EQ(out.DataString(), "DATA\r\n");
  // Reading an empty stream replaces the earlier content with nothing instead of leaving it.
  vcl::TStringStream empty;
  d.ReadDictionary(&empty);
  EXPECT_EQ(d.Stream()->Size(), 0);
}

TEST(FileDD, OnlyRegularFilesAreReadAndNamesAreNeverCut) {
  TTempDir dir(fs::temp_directory_path());
  const fs::path real = dir.Path() / "real.ltc";
  WriteBytes(real, Csv("\"Open\",\"1252\",,\"Ouvrir\",\r\n"));
  const fs::path fifo = dir.Path() / "pipe.ltc";
  // This check stands before the thread is started: an ASSERT returns from the test, and leaving
  // with a thread not yet joined would end the program.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Should a build wait on the FIFO, a writer that comes and goes lets it go on (it then
  // reads an empty source and the test fails instead of hanging).
  std::thread unblock([&] {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    // With O_NONBLOCK, opening a FIFO for writing fails at once when nobody is reading it. The
    // thread therefore ends in either case and the join below cannot hang.
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
  });
  const String notRegular = "\". Not a regular file (a dictionary file is read whole)";
  struct Case {
    String FFileName;
    String FMessage;
  };
  // A pipe, an endless device, a directory and a name with a NUL inside. Cut at the NUL, the last
  // name would be that of real.ltc, which exists and would load, so the whole name has to be
  // checked. The message shows the NUL as \0.
  const Case cases[] = {
      {fifo.string(), "Cannot open file \"" + fifo.string() + notRegular},
      {"/dev/zero", "Cannot open file \"/dev/zero" + notRegular},
      {dir.Path().string(), "Cannot open file \"" + dir.Path().string() + "\". Is a directory"},
      {real.string() + String("\0.old", 5),
       "Cannot open file \"" + real.string() + "\\0.old\". The name holds a NUL byte"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.FMessage);
    TLumoMultiFileDD dd(nullptr);
    dd.SetFileName(c.FFileName);
    EXPECT_EQ(MessageOf([&] { dd.GetDisplayValue("Open", "1252", ""); }), c.FMessage);
    EXPECT_THROW(dd.GetDisplayValue("Open", "1252", ""), vcl::EFOpenError);
  }
  // The thread uses fifo by reference and must have ended before the test goes out of scope.
  unblock.join();

  // A file that reports no size (procfs) is read to its end; the reader gets every byte.
  LumoDDReaderStorage->RegisterDDReader("TestCapture", TCaptureReader::ReaderClass());
  TLumoMultiFileDD proc(nullptr);
  proc.SetDDReaderID("TestCapture");
  proc.SetFileName("/proc/self/status");
  // The result does not matter; the lookup makes the dictionary build, and the build hands the
  // bytes to the capturing reader.
  proc.GetDisplayValue("Open", "1252", "");
  // The reader registry is shared, so the test's own format is taken out again.
  LumoDDReaderStorage->UnRegisterDDReader(TCaptureReader::ReaderClass());
  // The first line and the Pid line further down are both looked for. Trusting the reported size
  // of zero would have left the capture empty.
  EXPECT_TRUE(TCaptureReader::Captured().starts_with("Name:\t")) << TCaptureReader::Captured();
  EXPECT_NE(TCaptureReader::Captured().find("\nPid:\t" + std::to_string(::getpid()) + "\n"),
            String::npos);
}
