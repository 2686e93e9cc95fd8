// Memory, file and string streams: growth, seeking, exact transfers and their errors.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/classes/Streams.h"
#include "support/FileSizeLimit.h"
#include "support/TestSupport.h"

using namespace vcl;

namespace {

/// A sink that accepts at most AAccept bytes in total, like a disk that fills up.
class TShortStream : public TStream {
 public:
  explicit TShortStream(int64_t AAccept) : FLeft(AAccept) {}
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void*, int64_t ACount) override {
    // With 5 bytes left and 10 offered, 5 are taken and later writes get 0. The shortfall is only
    // returned; raising EWriteError is up to the calling stream method.
    const int64_t n = std::min(ACount, FLeft);
    FLeft -= n;
    FWritten += n;
    return n;
  }
  // Ignores both arguments and reports the bytes accepted so far, which serves as position and as
  // size.
  int64_t Seek(int64_t, TSeekOrigin) override { return FWritten; }
  int64_t FWritten = 0;

 private:
  int64_t FLeft;
};

class StreamFiles : public ::testing::Test {
 protected:
  String Path(const char* AName) const { return FTemp.File(AName); }
  lumo::test::TTempDir FTemp;
  // Initialised from FTemp, so it must stay declared after it.
  const std::filesystem::path FDir = FTemp.Path();
};

using lumo::test::MessageOf;

}  // namespace

TEST(TMemoryStream, GrowsSeeksAndResizes) {
  TMemoryStream m;
  EXPECT_EQ(m.Size(), 0);
  String big(100000, 'x');
  // Ten appends of 100000 bytes make the block grow repeatedly while its contents and position
  // carry on.
  for (int i = 0; i < 10; ++i) m.WriteString(big);
  EXPECT_EQ(m.Size(), 1000000);
  EXPECT_EQ(m.Position(), 1000000);
  EXPECT_EQ(m.Seek(-10, soEnd), 999990);
  EXPECT_EQ(m.Seek(5, soCurrent), 999995);
  EXPECT_EQ(m.Seek(-1, soBeginning), -1);  // refused, position kept
  EXPECT_EQ(m.Position(), 999995);
  // A position past the end is allowed; writing there fills the gap with zeros.
  m.SetSize(4);
  // Shrinking pulls the position back from 999995 to the new end.
  EXPECT_EQ(m.Position(), 4);
  m.SetPosition(8);
  char buf[4];
  // Position 8 lies beyond the size of 4, so a plain Read reports 0 bytes instead of raising.
  EXPECT_EQ(m.Read(buf, 4), 0);
  m.WriteString("ab");
  EXPECT_EQ(m.Size(), 10);
  // The explicit length is needed because bytes 4 to 7 are NUL, which would end an ordinary
  // literal early.
  EXPECT_EQ(String(m.Memory(), 10), String("xxxx\0\0\0\0ab", 10));
  m.SetPosition(2);
  EXPECT_EQ(m.Read(buf, 4), 4);
  EXPECT_EQ(String(buf, 4), String("xx\0\0", 4));
  // The previous read ended at position 6 of 10. Four bytes remain, so an exact read of five must
  // fail.
  EXPECT_EQ(MessageOf<EReadError>([&] { m.ReadBuffer(buf, 5); }), "Stream read error");
  m.Clear();
  EXPECT_EQ(m.Size(), 0);
  EXPECT_EQ(m.Position(), 0);
}

TEST(TMemoryStream, LoadSaveAndCopyFrom) {
  TStringStream source("0123456789");
  source.SetPosition(7);
  TMemoryStream m;
  m.LoadFromStream(&source);  // from the start, whatever the source position
  EXPECT_EQ(m.Size(), 10);
  EXPECT_EQ(m.Position(), 0);
  TStringStream dest("??");
  // Saving starts at the position of the destination: the first "?" survives, the second is
  // overwritten and the rest extends the string.
  dest.SetPosition(1);
  m.SaveToStream(&dest);
  EXPECT_EQ(dest.DataString(), "?0123456789");
  TMemoryStream copy;
  source.SetPosition(3);
  EXPECT_EQ(copy.CopyFrom(&source, 4), 4);
  EXPECT_EQ(String(copy.Memory(), 4), "3456");
  // Rewinds the source although it stood at 7, and appends to the 4 bytes already copied, giving
  // 14.
  EXPECT_EQ(copy.CopyFrom(&source, 0), 10);  // 0 copies all from the start
  EXPECT_EQ(copy.Size(), 14);
  EXPECT_THROW(copy.CopyFrom(&source, 1), EReadError);  // source exhausted
}

TEST(TStringStream, OverwritesAndExtends) {
  TStringStream s("hello world");
  s.SetPosition(6);
  // From offset 6 the 13 new characters cover the 5 of "world" and extend the string to 19.
  s.WriteString("there, friend");
  EXPECT_EQ(s.DataString(), "hello there, friend");
  s.SetSize(5);
  EXPECT_EQ(s.DataString(), "hello");
  EXPECT_EQ(s.Position(), 5);
  EXPECT_EQ(s.Size(), 5);
}

TEST(TStream, ShortWriteRaisesWriteError) {
  TShortStream sink(5);
  EXPECT_EQ(MessageOf<EWriteError>([&] { sink.WriteString("0123456789"); }), "Stream write error");
  // The bytes accepted before the error stay written; nothing is rolled back.
  EXPECT_EQ(sink.FWritten, 5);
  TShortStream exact(3);
  exact.WriteString("abc");
  EXPECT_EQ(exact.FWritten, 3);
  TMemoryStream m;
  m.WriteString("payload");
  TShortStream small(2);
  EXPECT_THROW(m.SaveToStream(&small), EWriteError);
}

TEST_F(StreamFiles, CreateWriteReopenAndRead) {
  const String name = Path("data.bin");
  {
    // Each block closes its stream before the next one opens the same file.
    TFileStream f(name, fmCreate);
    f.WriteString("abcdef");
    EXPECT_EQ(f.Size(), 6);
    f.SetSize(4);
    EXPECT_EQ(f.Position(), 4);
    EXPECT_EQ(f.FileName(), name);
  }
  {
    TFileStream f(name, fmOpenRead | fmShareDenyWrite);
    // Zero-filled, so the four bytes read form a terminated string for the comparison below.
    char buf[8] = {};
    EXPECT_EQ(f.Size(), 4);
    f.ReadBuffer(buf, 4);
    EXPECT_STREQ(buf, "abcd");
    EXPECT_THROW(f.ReadBuffer(buf, 1), EReadError);
    EXPECT_THROW(f.WriteString("x"), EWriteError);  // opened read-only
  }
  {
    TFileStream f(name, fmOpenReadWrite);
    // A reopened file starts at position 0; without the seek, "XY" would overwrite "ab".
    f.Seek(0, soEnd);
    f.WriteString("XY");
  }
  {
    TFileStream f(name, fmCreate);  // truncates
    EXPECT_EQ(f.Size(), 0);
  }
  TMemoryStream m;
  m.WriteString("saved");
  m.SaveToFile(name);
  TMemoryStream back;
  back.LoadFromFile(name);
  EXPECT_EQ(String(back.Memory(), static_cast<size_t>(back.Size())), "saved");
}

TEST_F(StreamFiles, OpenAndCreateErrorsNameTheFileAndReason) {
  const String missing = Path("missing.txt");
  EXPECT_EQ(MessageOf<EFOpenError>([&] { TFileStream f(missing, fmOpenRead); }),
            "Cannot open file \"" + missing + "\". No such file or directory");
  // The system lets a directory be opened for reading, so this refusal needs a check beyond the
  // open call.
  EXPECT_EQ(MessageOf<EFOpenError>([&] { TFileStream f(FDir.string(), fmOpenRead); }),
            "Cannot open file \"" + FDir.string() + "\". Is a directory");
  const String nested = Path("no/dir/file.txt");
  EXPECT_EQ(MessageOf<EFCreateError>([&] { TFileStream f(nested, fmCreate); }),
            "Cannot create file \"" + nested + "\". No such file or directory");
  EXPECT_THROW(TMemoryStream().LoadFromFile(missing), EFOpenError);
  EXPECT_THROW(TFileStream(missing, 3), EFOpenError);
  if (::geteuid() != 0) {  // root ignores permission bits
    ::chmod(FDir.c_str(), 0500);
    EXPECT_THROW(TFileStream(Path("denied"), fmCreate), EFCreateError);
  }
}

TEST_F(StreamFiles, SafeFileStreamReplacesTheTargetOnlyOnCommit) {
  const String name = Path("target.txt");
  {
    TFileStream f(name, fmCreate);
    f.WriteString("old content");
  }
  ::chmod(name.c_str(), 0640);
  String temp;
  {
    TSafeFileStream f(name);  // dropped without Commit: a writer that failed midway
    // Kept outside the block because the name is needed after the stream is gone.
    temp = f.TempFileName();
    f.WriteString("half");
    EXPECT_TRUE(std::filesystem::exists(temp));
  }
  EXPECT_FALSE(std::filesystem::exists(temp));
  TMemoryStream back;
  back.LoadFromFile(name);
  EXPECT_EQ(String(back.Memory(), static_cast<size_t>(back.Size())), "old content");
  {
    TSafeFileStream f(name);
    f.WriteString("new");
    f.Commit();
  }
  back.LoadFromFile(name);
  EXPECT_EQ(String(back.Memory(), static_cast<size_t>(back.Size())), "new");
  struct stat st;
  ASSERT_EQ(::stat(name.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);  // the target keeps its permission bits
  // The target is the only entry left in the directory, so neither the dropped nor the committed
  // stream left its temporary file behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(FDir), {}), 1);
  const String nested = Path("no/dir/file.txt");
  EXPECT_EQ(MessageOf<EFCreateError>([&] { TSafeFileStream f(nested); }),
            "Cannot create file \"" + nested + "\". No such file or directory");
}

TEST_F(StreamFiles, SafeFileStreamLeavesTheModeOfANewFileToTheKernelsUmask) {
  // The copy of a new target is made with the umask applied, so it has its final bits while it
  // is written; the copy of an existing one is private until Commit gives it the target's.
  auto modeOf = [](const String& AName) {
    struct stat st;
    // The fallback has a bit outside 07777, so a failed stat can never equal an expected mode.
    return ::stat(AName.c_str(), &st) == 0 ? st.st_mode & 07777 : 01000000u;
  };
  const String existing = Path("existing.txt");
  { TFileStream f(existing, fmCreate); }
  ::chmod(existing.c_str(), 0604);
  // For a new file the masks give 0644, 0640, 0664 and 0600 in turn.
  for (const mode_t mask : {022, 027, 002, 077}) {
    SCOPED_TRACE(mask);
    // The umask belongs to the whole process, so the old one is put back at the end of the pass.
    // That call returns the mask in force, which also shows that the stream left it unchanged.
    const mode_t before = ::umask(mask);
    // A name of its own for each mask, so the target does not exist yet when the stream opens.
    const String name = Path(("new-" + std::to_string(mask) + ".txt").c_str());
    for (const String& target : {name, existing}) {
      TSafeFileStream f(target);
      EXPECT_EQ(modeOf(f.TempFileName()), target == name ? 0666 & ~mask : 0600);
      f.WriteString("content");
      f.Commit();
    }
    EXPECT_EQ(modeOf(name), 0666 & ~mask);
    EXPECT_EQ(modeOf(existing), 0604u);
    EXPECT_EQ(::umask(before), mask);
  }
}

TEST_F(StreamFiles, ShortFileTransfersNameTheFileAndTheSystemsReason) {
  const String name = Path("short.bin");
  {
    TFileStream f(name, fmCreate);
    f.WriteString("abc");
  }
  TFileStream in(name, fmOpenRead);
  char buf[8];
  // The file holds 3 bytes and 8 are asked for, so the end of the file is the reason given, not a
  // system error.
  EXPECT_EQ(MessageOf<EReadError>([&] { in.ReadBuffer(buf, 8); }),
            "Cannot read \"" + name + "\": unexpected end of file");
  EXPECT_EQ(MessageOf<EWriteError>([&] { in.WriteString("x"); }),
            "Cannot write \"" + name + "\": Bad file descriptor");  // opened read-only

  TFileStream out(Path("big.bin"), fmCreate);
  lumo::test::TFileSizeLimit limit(1000);
  // Larger than the limit of 1000, so the write cannot complete.
  const String block(4096, 'x');
  EXPECT_EQ(MessageOf<EWriteError>([&] { out.WriteString(block); }),
            "Cannot write \"" + Path("big.bin") + "\": File too large");
}

TEST_F(StreamFiles, NamesHoldingANulByteAreRefusedNotCut) {
  // The length of 5 keeps the NUL and the four characters after it. System calls stop at the NUL
  // and would see only "cut".
  const String name = Path("cut") + String("\0.txt", 5);
  const String shown = Path("cut") + "\\0.txt";
  EXPECT_EQ(MessageOf<EFCreateError>([&] { TFileStream f(name, fmCreate); }),
            "Cannot create file \"" + shown + "\". The name holds a NUL byte");
  EXPECT_EQ(MessageOf<EFOpenError>([&] { TFileStream f(name, fmOpenRead); }),
            "Cannot open file \"" + shown + "\". The name holds a NUL byte");
  EXPECT_THROW(TSafeFileStream f(name), EFCreateError);
  // No file appeared under the shortened name, so the refusal came before anything was created.
  EXPECT_FALSE(std::filesystem::exists(Path("cut")));
}

TEST_F(StreamFiles, SafeFileStreamKeepsLinksAndNeverReplacesADevice) {
  const String real = Path("real.txt");
  const String link = Path("link.txt");
  {
    TFileStream f(real, fmCreate);
    f.WriteString("old");
  }
  std::filesystem::create_symlink(real, link);
  {
    TSafeFileStream f(link);
    f.WriteString("new");
    f.Commit();
  }
  // Renaming a temporary file over the link itself would have turned it into a regular file. The
  // new text must instead arrive in the file it points to.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  TMemoryStream back;
  back.LoadFromFile(real);
  EXPECT_EQ(String(back.Memory(), static_cast<size_t>(back.Size())), "new");

  // Committing by replacement would put a regular file where the device node was, so the
  // constructor already refuses.
  EXPECT_EQ(MessageOf<EFCreateError>([&] { TSafeFileStream f("/dev/null"); }),
            "Cannot create file \"/dev/null\". Not a regular file");
  EXPECT_EQ(MessageOf<EFCreateError>([&] { TSafeFileStream f(FDir.string()); }),
            "Cannot create file \"" + FDir.string() + "\". Is a directory");
}

TEST(TMemoryStream, BlocksStartOnACacheLine) {
  // Runs from a single byte to 64 MiB, since an allocator may serve small and large blocks in
  // different ways.
  for (const int64_t size : {int64_t{1}, int64_t{100}, int64_t{64 * 1024}, int64_t{64 << 20}}) {
    SCOPED_TRACE(size);
    TMemoryStream m;
    m.SetSize(size);
    const auto address = reinterpret_cast<uintptr_t>(m.Memory());
    EXPECT_EQ(address % 64, 0u);
    TStringStream source(String(static_cast<size_t>(size), 'a'));
    m.LoadFromStream(&source);
    // Checked again because loading may allocate a new block, which has to keep the 64-byte
    // alignment too.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(m.Memory()) % 64, 0u);
  }
}
