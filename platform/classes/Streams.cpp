// Streams: TStream, TMemoryStream, TFileStream, TStringStream.
#include "platform/classes/Streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <random>

namespace vcl {

// Moves bytes between callers and either a block in memory, a string or a POSIX file descriptor.
// Each stream supplies Read, Write and Seek, which may move fewer bytes than asked; ReadBuffer,
// WriteBuffer and CopyFrom are built on these and turn a shortfall into an exception. The memory
// and string streams share templates that work on a container and a position, while the file
// streams share a descriptor and the errno their error messages draw on. Saving a memory stream to
// a file runs in a fixed order: create a temporary file, write everything, then Commit, which
// renames it over the target.
VCL_DEFINE_CLASS(TStream)
VCL_DEFINE_CLASS(TMemoryStream)
VCL_DEFINE_CLASS(TFileStream)
VCL_DEFINE_CLASS(TStringStream)
VCL_DEFINE_CLASS(TSafeFileStream)

namespace {

constexpr const char* SReadError = "Stream read error";
constexpr const char* SWriteError = "Stream write error";
constexpr int64_t kMaxInt64 = std::numeric_limits<int64_t>::max();

/// Target of a seek, or -1 when it would fall before the start or overflow.
int64_t SeekTarget(int64_t APosition, int64_t ASize, int64_t AOffset, TSeekOrigin AOrigin) {
  const int64_t base = AOrigin == soBeginning ? 0 : AOrigin == soCurrent ? APosition : ASize;
  int64_t target = 0;
  // The checked addition catches offsets that would wrap, which is undefined for signed integers.
  // With size 10, soEnd and -3 give 7, while soEnd and -11 give -1 and are refused.
  if (__builtin_add_overflow(base, AOffset, &target) || target < 0) return -1;
  return target;
}

/// Read, write and resize of a stream over a contiguous byte container (vector or string).
template <class Bytes>
int64_t ReadBytes(const Bytes& AData, int64_t& APosition, void* ABuffer, int64_t ACount) {
  const int64_t size = static_cast<int64_t>(AData.size());
  // A position may lie past the end, so this test has to come before the subtraction below, which
  // would otherwise go negative and turn into a huge size_t in memcpy.
  if (ACount <= 0 || APosition >= size) return 0;
  const int64_t n = std::min(ACount, size - APosition);
  std::memcpy(ABuffer, AData.data() + APosition, static_cast<size_t>(n));
  APosition += n;
  return n;
}

template <class Bytes>
int64_t WriteBytes(Bytes& AData, int64_t& APosition, const void* ABuffer, int64_t ACount) {
  // The limit is tested by subtraction because APosition + ACount itself could overflow; the
  // position is never negative, so the subtraction cannot. A write of 0 bytes returns here, so it
  // does not extend the data even when the position is past the end.
  if (ACount <= 0 || ACount > kMaxInt64 - APosition) return 0;
  const int64_t end = APosition + ACount;
  // resize grows the capacity geometrically and zero-fills a gap left by a seek past the end.
  if (end > static_cast<int64_t>(AData.size())) AData.resize(static_cast<size_t>(end));
  // With size 4, position 6 and 3 bytes to write, the data has by now grown to 9: bytes 4 and 5
  // are zero, and the copy fills 6 to 8.
  std::memcpy(AData.data() + APosition, ABuffer, static_cast<size_t>(ACount));
  APosition = end;
  return ACount;
}

template <class Bytes>
void ResizeBytes(Bytes& AData, int64_t& APosition, int64_t ASize) {
  if (ASize < 0) throw EStreamError(Format("Invalid stream size %d", {ASize}));
  AData.resize(static_cast<size_t>(ASize));
  // Only shrinking moves the position; growing leaves it where it was.
  if (APosition > ASize) APosition = ASize;
}

}  // namespace

// ---- TStream ----

void TStream::ReadBuffer(void* ABuffer, int64_t ACount) {
  if (ACount < 0) throw EReadError(SReadError);
  auto* p = static_cast<char*>(ABuffer);
  int64_t done = 0;
  // A count of 0 never reaches Read, so the buffer is not touched. When a later pass fails, the
  // bytes read so far have already been consumed and the position stays behind them.
  while (done < ACount) {
    const int64_t n = Read(p + done, ACount - done);
    if (n <= 0) throw EReadError(ReadErrorMessage());
    done += n;
  }
}

void TStream::WriteBuffer(const void* ABuffer, int64_t ACount) {
  if (ACount < 0) throw EWriteError(SWriteError);
  const auto* p = static_cast<const char*>(ABuffer);
  int64_t done = 0;
  while (done < ACount) {
    const int64_t n = Write(p + done, ACount - done);
    if (n <= 0) throw EWriteError(WriteErrorMessage());
    done += n;
  }
}

String TStream::ReadErrorMessage() const { return SReadError; }

String TStream::WriteErrorMessage() const { return SWriteError; }

// Relies on Seek alone and puts the position back afterwards. TFileStream uses this version, so
// asking a file for its size moves its offset for a moment; the memory and string streams override
// it with their container's size.
int64_t TStream::Size() {
  const int64_t position = Seek(0, soCurrent);
  const int64_t end = Seek(0, soEnd);
  Seek(position, soBeginning);
  return end;
}

void TStream::SetSize(int64_t) {}

int64_t TStream::CopyFrom(TStream* ASource, int64_t ACount) {
  if (ACount < 0) throw EReadError(SReadError);
  // Only a count of 0 rewinds the source; any other count copies from the source's current
  // position. An empty source leaves ACount at 0, so the loop does not run and 0 is returned.
  if (ACount == 0) {
    ASource->SetPosition(0);
    ACount = ASource->Size();
  }
  constexpr int64_t kChunk = 64 * 1024;
  std::vector<char> buffer(static_cast<size_t>(std::min(ACount, kChunk)));
  // Copying 150,000 bytes takes chunks of 65,536, 65,536 and 18,928. If the source runs short,
  // ReadBuffer raises after the earlier chunks were already written here.
  for (int64_t left = ACount; left > 0;) {
    const int64_t n = std::min(left, kChunk);
    ASource->ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    left -= n;
  }
  return ACount;
}

// ---- TByteBlock ----

namespace detail {

void TByteBlock::Reserve(std::size_t ASize) {
  if (ASize <= FCapacity) return;
  // Growth is by half at least, so many small writes do not copy the block each time: at capacity
  // 100, a request for 101 gives 150 and a request for 400 gives 400. The first allocation is
  // exactly the size asked for.
  std::size_t capacity = std::max(ASize, FCapacity + FCapacity / 2);
  std::unique_ptr<char[], TBlockFree> data(
      static_cast<char*>(::operator new[](capacity, std::align_val_t{kAlign})));
  // The old bytes must be copied before the assignment below, which frees the old block. If the
  // allocation above throws, the block is still unchanged.
  if (FSize) std::memcpy(data.get(), FData.get(), FSize);
  FData = std::move(data);
  FCapacity = capacity;
}

void TByteBlock::resize(std::size_t ASize) {
  const std::size_t old = FSize;
  ResizeForOverwrite(ASize);
  // Shrinking keeps the capacity and the old bytes in it, so growing again has to clear them:
  // going from 10 to 4 to 8 zeroes bytes 4 to 7.
  if (ASize > old) std::memset(FData.get() + old, 0, ASize - old);
}

void TByteBlock::ResizeForOverwrite(std::size_t ASize) {
  Reserve(ASize);
  FSize = ASize;
}

void TByteBlock::Release() noexcept {
  FData.reset();
  FSize = 0;
  FCapacity = 0;
}

}  // namespace detail

// ---- TMemoryStream ----

int64_t TMemoryStream::Read(void* ABuffer, int64_t ACount) {
  return ReadBytes(FData, FPosition, ABuffer, ACount);
}

int64_t TMemoryStream::Write(const void* ABuffer, int64_t ACount) {
  return WriteBytes(FData, FPosition, ABuffer, ACount);
}

int64_t TMemoryStream::Seek(int64_t AOffset, TSeekOrigin AOrigin) {
  const int64_t target = SeekTarget(FPosition, Size(), AOffset, AOrigin);
  if (target >= 0) FPosition = target;
  return target;
}

void TMemoryStream::SetSize(int64_t AValue) { ResizeBytes(FData, FPosition, AValue); }

void TMemoryStream::Clear() {
  // Gives the memory back, whereas SetSize(0) keeps the capacity for later writes.
  FData.Release();
  FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream* ASource) {
  ASource->SetPosition(0);
  const int64_t size = ASource->Size();
  // Read straight into a block that nobody zero-fills first; the content is replaced only
  // once the read has succeeded.
  detail::TByteBlock data;
  // A negative size is taken as 0, because the cast would turn -1 into an enormous request.
  data.ResizeForOverwrite(static_cast<size_t>(std::max<int64_t>(size, 0)));
  ASource->ReadBuffer(data.data(), static_cast<int64_t>(data.size()));
  FData.Swap(data);
  FPosition = 0;
}

void TMemoryStream::LoadFromFile(const String& AFileName) {
  TFileStream file(AFileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&file);
}

// Writes from the first byte whatever the current position is, and leaves that position alone.
void TMemoryStream::SaveToStream(TStream* ADest) { ADest->WriteBuffer(FData.data(), Size()); }

void TMemoryStream::SaveToFile(const String& AFileName) {
  TSafeFileStream file(AFileName);
  SaveToStream(&file);
  file.Commit();
}

// ---- TFileStream ----

void TFileStream::CheckFileName(const String& AFileName, bool ACreate) {
  if (AFileName.find('\0') == String::npos) return;
  String shown;
  for (const char c : CutQuotedValue(AFileName)) {
    if (c)
      shown.push_back(c);
    else
      shown.append("\\0");
  }
  const char* reason = "The name holds a NUL byte";
  if (ACreate) throw EFCreateError(Format("Cannot create file \"%s\". %s", {shown, reason}));
  throw EFOpenError(Format("Cannot open file \"%s\". %s", {shown, reason}));
}

TFileStream::TFileStream(const String& AFileName, uint16_t AMode) : FFileName(AFileName) {
  CheckFileName(AFileName, (AMode & fmCreate) == fmCreate);
  // All eight high bits must be set, so sharing bits in the low byte do not matter: 0xFF10 still
  // means create.
  if ((AMode & fmCreate) == fmCreate) {
    FHandle = ::open(AFileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (FHandle < 0)
      throw EFCreateError(
          Format("Cannot create file \"%s\". %s", {AFileName, std::strerror(errno)}));
    return;
  }
  int flags = O_CLOEXEC;
  // The mask drops the sharing bits, so 0x0020 selects fmOpenRead. The one value left over, 3, is
  // refused as an invalid argument.
  switch (AMode & 3) {
    case fmOpenRead:
      flags |= O_RDONLY;
      break;
    case fmOpenWrite:
      flags |= O_WRONLY;
      break;
    case fmOpenReadWrite:
      flags |= O_RDWR;
      break;
    default:
      throw EFOpenError(Format("Cannot open file \"%s\". %s", {AFileName, std::strerror(EINVAL)}));
  }
  FHandle = ::open(AFileName.c_str(), flags);
  // errno is saved at once, since later system calls may overwrite it.
  int error = FHandle < 0 ? errno : 0;
  struct stat st;
  // A directory opens read-only on POSIX but is no file to stream.
  if (!error && ::fstat(FHandle, &st) == 0 && S_ISDIR(st.st_mode)) error = EISDIR;
  if (error) {
    // The destructor does not run for an object whose constructor throws, so a directory's
    // descriptor has to be closed here.
    if (FHandle >= 0) ::close(FHandle);
    FHandle = -1;
    throw EFOpenError(Format("Cannot open file \"%s\". %s", {AFileName, std::strerror(error)}));
  }
}

TFileStream::~TFileStream() {
  if (FHandle >= 0) ::close(FHandle);
}

int64_t TFileStream::Read(void* ABuffer, int64_t ACount) {
  FLastError = 0;
  auto* p = static_cast<char*>(ABuffer);
  int64_t done = 0;
  while (done < ACount) {
    // One read call moves at most about 2 GiB on Linux; keep each request well below that.
    const size_t want = static_cast<size_t>(std::min<int64_t>(ACount - done, 1 << 30));
    const ssize_t n = ::read(FHandle, p + done, want);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // End of file leaves 0 here, which ReadErrorMessage reports as "unexpected end of file".
      // After a partial read the count so far is returned, and ReadBuffer calls again for the
      // rest; that call resets the field and records the error it meets itself.
      FLastError = n < 0 ? errno : 0;
      break;
    }
    done += n;
  }
  return done;
}

int64_t TFileStream::Write(const void* ABuffer, int64_t ACount) {
  FLastError = 0;
  const auto* p = static_cast<const char*>(ABuffer);
  int64_t done = 0;
  while (done < ACount) {
    const size_t want = static_cast<size_t>(std::min<int64_t>(ACount - done, 1 << 30));
    const ssize_t n = ::write(FHandle, p + done, want);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      FLastError = n < 0 ? errno : 0;
      break;
    }
    done += n;
  }
  return done;
}

int64_t TFileStream::Seek(int64_t AOffset, TSeekOrigin AOrigin) {
  const int whence = AOrigin == soBeginning ? SEEK_SET : AOrigin == soCurrent ? SEEK_CUR : SEEK_END;
  return ::lseek(FHandle, AOffset, whence);
}

void TFileStream::SetSize(int64_t AValue) {
  if (AValue < 0 || ::ftruncate(FHandle, AValue) != 0)
    throw EStreamError(Format("Cannot set the size of file \"%s\". %s",
                              {FFileName, std::strerror(AValue < 0 ? EINVAL : errno)}));
  // ftruncate does not move the file offset, so a position past the new end is pulled back here.
  if (Position() > AValue) Seek(0, soEnd);
}

String TFileStream::ReadErrorMessage() const {
  return Format("Cannot read \"%s\": %s",
                {FFileName, FLastError ? std::strerror(FLastError) : "unexpected end of file"});
}

String TFileStream::WriteErrorMessage() const {
  // A write that moved nothing without setting an errno is reported as an I/O error, so the
  // message does not end in the text for "no error".
  return Format("Cannot write \"%s\": %s",
                {FFileName, std::strerror(FLastError ? FLastError : EIO)});
}

// ---- TSafeFileStream ----

namespace {

/// The folder holding AFileName: what comes before its last slash ("." for a bare name).
std::string FolderOf(const std::string& AFileName) {
  const size_t slash = AFileName.rfind('/');
  if (slash == std::string::npos) return ".";
  // "/etc/x" gives "/etc", "/x" gives "/"; without the special case the latter would give an empty
  // name.
  return slash == 0 ? "/" : AFileName.substr(0, slash);
}

}  // namespace

/// Opens a new temporary file beside AFileName (beside the file it links to, for a link).
TSafeFileStream::TTempFile TSafeFileStream::CreateTempBeside(const String& AFileName) {
  CheckFileName(AFileName, true);
  // The lambda only throws; its declared return type lets callers write `return fail(...)` in a
  // function that must return a TTempFile.
  auto fail = [&](int AError) -> TTempFile {
    throw EFCreateError(
        Format("Cannot create file \"%s\". %s", {AFileName, std::strerror(AError)}));
  };
  if (AFileName.empty()) return fail(EINVAL);
  String target = AFileName;
  struct stat st;
  // lstat examines the link itself, where stat would follow it and never report S_ISLNK.
  if (::lstat(AFileName.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    // Replace what the link points to, not the link. A dangling link is replaced itself.
    if (char* resolved = ::realpath(AFileName.c_str(), nullptr)) {
      target = resolved;
      std::free(resolved);
    }
  }
  const bool existing = ::stat(target.c_str(), &st) == 0;
  if (existing && !S_ISREG(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) return fail(EISDIR);
    throw EFCreateError(Format("Cannot create file \"%s\". %s", {AFileName, "Not a regular file"}));
  }
  // A new target gets 0666 less the umask (and the folder's default ACL) from the kernel
  // itself, as fmCreate does; the copy of an existing one stays private until Commit gives it
  // the target's bits. The name is random, and taken only if nobody has it (O_EXCL).
  const mode_t mode = existing ? 0600 : 0666;
  // The mask strips the file type and keeps the permission, setuid, setgid and sticky bits:
  // 0100644 becomes 0644.
  const uint32_t targetMode = existing ? static_cast<uint32_t>(st.st_mode & 07777) : 0u;
  thread_local std::mt19937_64 random{std::random_device{}()};
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Built on the target's full path so that both share a folder, since rename cannot move a file
    // to another file system.
    std::string name = target + ".tmp-";
    uint64_t bits = random();
    for (int i = 0; i < 6; ++i, bits >>= 6) name.push_back(kLetters[bits % 62]);
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) return {fd, std::move(name), target, existing, targetMode};
    // Only a name already taken is worth another try; any other error would recur, so it is
    // reported at once. After 100 taken names the function gives up with EEXIST.
    if (errno != EEXIST) return fail(errno);
  }
  return fail(EEXIST);
}

TSafeFileStream::TSafeFileStream(const String& AFileName)
    : TSafeFileStream(AFileName, CreateTempBeside(AFileName)) {}

TSafeFileStream::TSafeFileStream(const String& AFileName, TTempFile ATemp)
    : TFileStream(AFileName, TAdoptHandle{ATemp.Handle}),
      FTempName(std::move(ATemp.Name)),
      FTargetName(std::move(ATemp.Target)),
      FKeepMode(ATemp.KeepMode),
      FMode(ATemp.Mode) {}

TSafeFileStream::~TSafeFileStream() {
  // A descriptor still open means Commit never ran to the point of closing it, so the temporary
  // file is discarded.
  if (FHandle >= 0) {
    ::close(FHandle);
    // The base destructor runs next and would otherwise close the same number a second time.
    FHandle = -1;
    ::unlink(FTempName.c_str());
  }
}

void TSafeFileStream::Commit() {
  // A second Commit ends up here, whether the first one succeeded or failed, because the first has
  // already given up the descriptor.
  if (FHandle < 0)
    throw EWriteError(Format("Cannot write \"%s\": %s", {FFileName, std::strerror(EBADF)}));
  int error = 0;
  // The target's bits as they are now, or as they were when the stream was made; a new
  // target keeps what the kernel gave the copy.
  struct stat st;
  if (::stat(FTargetName.c_str(), &st) == 0) {
    if (::fchmod(FHandle, st.st_mode & 07777) != 0) error = errno;
  } else if (FKeepMode && ::fchmod(FHandle, static_cast<mode_t>(FMode)) != 0) {
    error = errno;
  }
  // The data must reach the disk before the rename; otherwise a crash could leave the target's
  // name on a file with missing content. From here on each step runs only if none has failed,
  // except the close, and the first error is the one reported.
  if (!error && ::fsync(FHandle) != 0) error = errno;
  const int fd = FHandle;
  // Cleared before the close so that the destructor neither closes the descriptor again nor
  // unlinks the temporary name, whatever the close returns.
  FHandle = -1;
  if (::close(fd) != 0 && !error) error = errno;
  if (!error && ::rename(FTempName.c_str(), FTargetName.c_str()) != 0) error = errno;
  if (error) {
    ::unlink(FTempName.c_str());
    throw EWriteError(Format("Cannot write \"%s\": %s", {FFileName, std::strerror(error)}));
  }
  // The rename is durable only once the folder is: a crash right after a save must not bring
  // back the old file.
  if (const int folder = ::open(FolderOf(FTargetName).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      folder >= 0) {
    const int synced = ::fsync(folder);
    const int syncError = errno;
    ::close(folder);
    // EINVAL and ENOTSUP come from file systems that cannot flush a folder and are tolerated. An
    // exception raised here differs from the earlier ones: the target has already been replaced.
    if (synced != 0 && syncError != EINVAL && syncError != ENOTSUP)
      throw EWriteError(Format("Cannot write \"%s\": %s", {FFileName, std::strerror(syncError)}));
  }
}

// ---- TStringStream ----

int64_t TStringStream::Read(void* ABuffer, int64_t ACount) {
  return ReadBytes(FData, FPosition, ABuffer, ACount);
}

int64_t TStringStream::Write(const void* ABuffer, int64_t ACount) {
  // The position starts at 0 even when the stream was given a string, so writing "XY" to a new
  // stream over "abcdef" gives "XYcdef".
  return WriteBytes(FData, FPosition, ABuffer, ACount);
}

int64_t TStringStream::Seek(int64_t AOffset, TSeekOrigin AOrigin) {
  const int64_t target = SeekTarget(FPosition, Size(), AOffset, AOrigin);
  // A refused seek still returns -1 to the caller but leaves the position as it was, which keeps
  // it from ever being negative, as WriteBytes requires.
  if (target >= 0) FPosition = target;
  return target;
}

void TStringStream::SetSize(int64_t AValue) { ResizeBytes(FData, FPosition, AValue); }

}  // namespace vcl
