// The platform's file savers replace a file only with a completely written one: a write that
// fails midway (here a file-size limit, as a full disk) leaves the old file byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "StreamingTestClasses.h"
#include "platform/classes/FormFiles.h"
#include "platform/classes/Lists.h"
#include "platform/classes/Streams.h"
#include "support/FileSizeLimit.h"
#include "support/TestSupport.h"

using namespace vcl;

namespace {

// Gives each way of saving the same shape, file name and content, so one test body can drive them
// all. The content becomes a string, a list entry or a caption, so files differ between savers.
struct TSaver {
  const char* FName;
  std::function<void(const String& AFileName, const String& AContent)> FSave;
};

const TSaver kSavers[] = {
    {"TMemoryStream::SaveToFile",
     [](const String& AFileName, const String& AContent) {
       TMemoryStream m;
       m.WriteString(AContent);
       m.SaveToFile(AFileName);
     }},
    {"TStrings::SaveToFile",
     [](const String& AFileName, const String& AContent) {
       TStringList list;
       list.Add(AContent);
       list.SaveToFile(AFileName);
     }},
    {"WriteComponentResFile",
     [](const String& AFileName, const String& AContent) {
       streamtest::TTestForm form(nullptr);
       form.SetName("Form1");
       form.SetCaption(AContent);
       WriteComponentResFile(AFileName, &form);
     }},
    {"WriteComponentTextFile",
     [](const String& AFileName, const String& AContent) {
       streamtest::TTestForm form(nullptr);
       form.SetName("Form1");
       form.SetCaption(AContent);
       WriteComponentTextFile(AFileName, &form);
     }},
};

// Builds the string from pointer and size because the binary form file contains zero bytes.
String Bytes(const String& AFileName) {
  TMemoryStream m;
  m.LoadFromFile(AFileName);
  return String(m.Memory(), static_cast<size_t>(m.Size()));
}

TEST(SafeSave, AFailedSaveKeepsTheOldFileAndLeavesNoTemporaryFile) {
  const lumo::test::TTempDir temp;
  const auto& dir = temp.Path();
  const String target = (dir / "saved.file").string();
  for (const TSaver& saver : kSavers) {
    SCOPED_TRACE(saver.FName);
    saver.FSave(target, "the good version");
    ::chmod(target.c_str(), 0640);
    const String old = Bytes(target);
    try {
      // The content is four times the limit, so the write starts and then breaks off. The limit
      // must stay inside the try block: leaving it, also by the exception, ends the limit before
      // the file is read and saved again.
      lumo::test::TFileSizeLimit limit(64 * 1024);
      saver.FSave(target, String(256 * 1024, 'x'));
      ADD_FAILURE() << "a save past the size limit reported success";
    } catch (const EWriteError& e) {
      EXPECT_EQ(e.Message(), "Cannot write \"" + target + "\": File too large");
    }
    EXPECT_EQ(Bytes(target), old);
    // A leftover temporary file would appear as a second entry here.
    EXPECT_EQ(lumo::test::FolderEntries(dir), std::vector<std::string>{"saved.file"});

    saver.FSave(target, "the next version");  // without the limit the file is replaced
    EXPECT_NE(Bytes(target), old);
    // Replacing a file could give it fresh default permissions, so the 0640 set above must be
    // carried over. The mask strips the file type bits from st_mode.
    struct stat st;
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
  }
}

}  // namespace
