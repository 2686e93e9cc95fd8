// The file writers replace a dictionary only with a completely written one: a full disk (a
// file-size limit), a source that raises midway and a progress callback that cancels all leave
// the previous file byte for byte, propagate their error and leave no temporary file behind.
#include <sys/stat.h>

#include "ReaderTestSupport.h"
#include "support/FileSizeLimit.h"

namespace lumo::test {
namespace {

/// Source that raises on moving past record FFailAt.
class TFailingSource : public TMemorySource {
 public:
  TFailingSource(TTable ATable, int AFailAt) : TMemorySource(std::move(ATable)), FFailAt(AFailAt) {}
  void _Next() override {
    if (_GetRecordNo() == FFailAt) throw vcl::EReadError("source failed at record 7");
    TMemorySource::_Next();
  }

 private:
  int FFailAt;
};

struct FileWriter {
  const char* FName;
  void (*FWrite)(vcl::IntfPtr<IDataRead>, const vcl::String&, const TProgressProc&);
};

const FileWriter kFileWriters[] = {
    {"text",
     [](vcl::IntfPtr<IDataRead> ASource, const vcl::String& AFile, const TProgressProc& AProgress) {
       _SaveDataToTextFile(std::move(ASource), AFile, &EncodeTextCSVStr, ',', '"', AProgress);
     }},
    {"binary",
     [](vcl::IntfPtr<IDataRead> ASource, const vcl::String& AFile, const TProgressProc& AProgress) {
       _SaveDataToBinaryFile(std::move(ASource), AFile, AProgress);
     }},
};

TTable Records(int ACount) {
  TTable t{DefaultFields(), {}, ACount};
  for (int i = 1; i <= ACount; ++i)
    t.FRows.push_back({"key " + std::to_string(i), "1031", std::nullopt,
                       "value " + std::to_string(i) + std::string(200, '.')});
  return t;
}

TEST(WriterFiles, AFailedSaveKeepsThePreviousFileAndPropagatesTheError) {
  struct Fault {
    const char* FName;
    const char* FMessage;  // %s: the file
    std::function<void(const FileWriter&, const vcl::String&)> FRun;
  };
  const Fault faults[] = {
      {"disk full", "Cannot write \"%s\": File too large",
       [](const FileWriter& w, const vcl::String& AFile) {
         TFileSizeLimit limit(100 * 1024);
         w.FWrite(new TMemorySource(Records(2000)), AFile, nullptr);
       }},
      {"source raises at record 7", "source failed at record 7",
       [](const FileWriter& w, const vcl::String& AFile) {
         w.FWrite(new TFailingSource(Records(2000), 7), AFile, nullptr);
       }},
      {"cancel from the progress callback", "cancelled",
       [](const FileWriter& w, const vcl::String& AFile) {
         w.FWrite(new TMemorySource(Records(2000)), AFile,
                  [](double APercent, std::span<const vcl::String>, bool&) {
                    if (APercent > 0.5) throw vcl::EAbort("cancelled");
                  });
       }},
  };
  TTempDir dir;
  const vcl::String file = dir.File("main.dict");
  for (const FileWriter& w : kFileWriters) {
    for (const Fault& fault : faults) {
      SCOPED_TRACE(std::string(w.FName) + ": " + fault.FName);
      w.FWrite(new TMemorySource(Records(3)), file, nullptr);
      ::chmod(file.c_str(), 0604);
      const std::string old = FileBytes(file);
      try {
        fault.FRun(w, file);
        ADD_FAILURE() << "the failed save reported success";
      } catch (const vcl::Exception& e) {
        EXPECT_EQ(e.Message(), vcl::Format(fault.FMessage, {file}));
      }
      EXPECT_EQ(FileBytes(file), old);
      EXPECT_EQ(FolderEntries(std::filesystem::path(file).parent_path()),
                std::vector<std::string>{"main.dict"});
    }
    // A save that succeeds replaces the file with exactly what the stream writer gives and
    // keeps its permission bits.
    vcl::TMemoryStream expected;
    if (std::string(w.FName) == "text")
      _SaveDataToTextStream(new TMemorySource(Records(50)), &expected, &EncodeTextCSVStr, ',', '"');
    else
      _SaveDataToBinaryStream(new TMemorySource(Records(50)), &expected);
    w.FWrite(new TMemorySource(Records(50)), file, nullptr);
    EXPECT_EQ(FileBytes(file),
              std::string(expected.Memory(), static_cast<size_t>(expected.Size())));
    struct stat st;
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
  }
}

}  // namespace
}  // namespace lumo::test
