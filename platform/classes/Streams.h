// Streams: TStream, TMemoryStream, TFileStream, TStringStream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "platform/classes/Object.h"

namespace vcl {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };
using enum TSeekOrigin;

// File open modes and sharing modes, combinable with `|`, as the platform's numbers.
constexpr uint16_t fmCreate = 0xFF00;
constexpr uint16_t fmOpenRead = 0x0000;
constexpr uint16_t fmOpenWrite = 0x0001;
constexpr uint16_t fmOpenReadWrite = 0x0002;
constexpr uint16_t fmShareCompat = 0x0000;
constexpr uint16_t fmShareExclusive = 0x0010;
constexpr uint16_t fmShareDenyWrite = 0x0020;
constexpr uint16_t fmShareDenyRead = 0x0030;
constexpr uint16_t fmShareDenyNone = 0x0040;

/// Byte stream with a position. ReadBuffer/WriteBuffer raise EReadError / EWriteError when
/// fewer bytes move than asked, with the stream's ReadErrorMessage / WriteErrorMessage
/// ("Stream read error" / "Stream write error"; a file stream names its file and the reason).
class TStream : public TObject {
  VCL_CLASS(TStream, TObject)

 public:
  /// Reads up to ACount bytes; returns how many were read.
  virtual int64_t Read(void* ABuffer, int64_t ACount) = 0;
  /// Writes up to ACount bytes; returns how many were written.
  virtual int64_t Write(const void* ABuffer, int64_t ACount) = 0;
  /// Moves the position; returns the new position, or -1 (position unchanged) when it would
  /// fall before the start. Positions past the end are allowed; a write there fills the gap
  /// with zero bytes.
  virtual int64_t Seek(int64_t AOffset, TSeekOrigin AOrigin) = 0;
  /// Reads exactly ACount bytes (repeating short reads) or raises EReadError.
  void ReadBuffer(void* ABuffer, int64_t ACount);
  /// Writes exactly ACount bytes (repeating short writes) or raises EWriteError.
  void WriteBuffer(const void* ABuffer, int64_t ACount);
  int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(int64_t AValue) { Seek(AValue, soBeginning); }
  /// Size found by seeking to the end and back.
  virtual int64_t Size();
  /// Truncates or extends; does nothing on a stream that cannot change its size. A position
  /// past the new end moves to the end.
  virtual void SetSize(int64_t AValue);
  /// Copies ACount bytes from ASource (0: all of it from its start); returns the count.
  /// Raises EReadError when ASource has fewer bytes (or ACount is negative).
  int64_t CopyFrom(TStream* ASource, int64_t ACount);
  void WriteString(std::string_view AValue) {
    WriteBuffer(AValue.data(), static_cast<int64_t>(AValue.size()));
  }

 protected:
  /// Message of the error ReadBuffer raises after a short read.
  virtual String ReadErrorMessage() const;
  /// Message of the error WriteBuffer raises after a short write.
  virtual String WriteErrorMessage() const;
};

namespace detail {

/// Alignment of every TByteBlock: a cache line (malloc gives 16 bytes). A large copy into a
/// block that starts 16 bytes into a page reads markedly slower; page alignment gains nothing
/// over a cache line and slows blocks reused from the heap.
constexpr std::size_t kByteBlockAlign = 64;

/// Frees a block of TByteBlock, made by the array new with kByteBlockAlign.
struct TBlockFree {
  void operator()(char* AData) const noexcept {
    ::operator delete[](AData, std::align_val_t{kByteBlockAlign});
  }
};

/// Growable byte block of a memory stream. Unlike a vector it can grow without writing the new
/// bytes, for callers that overwrite them at once (a stream loaded from another), which saves
/// a pass over the memory and the page faults of that pass.
class TByteBlock {
 public:
  TByteBlock() = default;
  TByteBlock(const TByteBlock&) = delete;
  TByteBlock& operator=(const TByteBlock&) = delete;

  static constexpr std::size_t kAlign = kByteBlockAlign;

  char* data() noexcept { return FData.get(); }
  const char* data() const noexcept { return FData.get(); }
  std::size_t size() const noexcept { return FSize; }
  /// Changes the size; bytes added are zero.
  void resize(std::size_t ASize);
  /// Changes the size; bytes added are left unset, for the caller to write.
  void ResizeForOverwrite(std::size_t ASize);
  /// Size 0 and no memory held.
  void Release() noexcept;
  void Swap(TByteBlock& AOther) noexcept {
    FData.swap(AOther.FData);
    std::swap(FSize, AOther.FSize);
    std::swap(FCapacity, AOther.FCapacity);
  }

 private:
  /// Makes room for ASize bytes, growing the capacity geometrically.
  void Reserve(std::size_t ASize);

  std::unique_ptr<char[], TBlockFree> FData;
  std::size_t FSize = 0;
  std::size_t FCapacity = 0;
};

}  // namespace detail

/// Stream over a growable memory block owned by the stream.
class TMemoryStream : public TStream {
  VCL_CLASS(TMemoryStream, TStream)

 public:
  int64_t Read(void* ABuffer, int64_t ACount) override;
  int64_t Write(const void* ABuffer, int64_t ACount) override;
  int64_t Seek(int64_t AOffset, TSeekOrigin AOrigin) override;
  int64_t Size() override { return static_cast<int64_t>(FData.size()); }
  void SetSize(int64_t AValue) override;
  const char* Memory() const { return FData.data(); }
  char* Memory() { return FData.data(); }
  void Clear();
  /// Exchanges content and position with AOther; allocates nothing, so it cannot fail.
  void Swap(TMemoryStream& AOther) noexcept {
    FData.Swap(AOther.FData);
    std::swap(FPosition, AOther.FPosition);
  }
  /// Replaces the content by ASource from its start to its end; position 0.
  void LoadFromStream(TStream* ASource);
  void LoadFromFile(const String& AFileName);
  void SaveToStream(TStream* ADest);
  /// Writes the content through a TSafeFileStream: a failed save leaves the old file as it was.
  void SaveToFile(const String& AFileName);

 private:
  detail::TByteBlock FData;
  int64_t FPosition = 0;
};

/// Stream over a file. Mode fmCreate creates or truncates (read-write); fmOpenRead/Write/
/// ReadWrite open an existing file, not a directory. Sharing modes have no POSIX counterpart
/// and are ignored (fmOpenRead | fmShareDenyWrite is a plain read-only open).
/// Failure raises EFOpenError "Cannot open file \"%s\". %s" or EFCreateError
/// "Cannot create file \"%s\". %s", naming the file and the system's reason; a name holding a
/// NUL byte is refused (the system would read it cut at the NUL). A short ReadBuffer or
/// WriteBuffer raises "Cannot read \"%s\": %s" / "Cannot write \"%s\": %s" with the
/// system's reason ("unexpected end of file" for a read past the end).
class TFileStream : public TStream {
  VCL_CLASS(TFileStream, TStream)

 public:
  TFileStream(const String& AFileName, uint16_t AMode);
  ~TFileStream() override;
  int64_t Read(void* ABuffer, int64_t ACount) override;
  int64_t Write(const void* ABuffer, int64_t ACount) override;
  int64_t Seek(int64_t AOffset, TSeekOrigin AOrigin) override;
  void SetSize(int64_t AValue) override;
  const String& FileName() const { return FFileName; }
  int Handle() const { return FHandle; }
  /// Raises AError-typed "<AWhat> file \"<name>\". The name holds a NUL byte" when AFileName
  /// holds one (the name shown with the NUL as "\0").
  static void CheckFileName(const String& AFileName, bool ACreate);

 protected:
  String ReadErrorMessage() const override;
  String WriteErrorMessage() const override;

  struct TAdoptHandle {
    int Handle;
  };
  /// Takes over an open descriptor; AFileName is the name errors quote.
  TFileStream(const String& AFileName, TAdoptHandle AHandle)
      : FFileName(AFileName), FHandle(AHandle.Handle) {}

  String FFileName;
  int FHandle = -1;
  /// errno of the last failed read or write; 0 when it moved no byte without an error.
  int FLastError = 0;
};

/// File stream that replaces its target only when the whole content was written: it writes to
/// a new temporary file `<target>.tmp-XXXXXX` (a random name) in the target's folder, and
/// Commit() flushes it to disk, gives it the target's permission bits, closes it, renames it
/// over the target and flushes the folder, so that the rename survives a crash. The temporary
/// file of a new target is created with 0666 less the umask, as fmCreate does (the umask is
/// never read or changed); that of an existing one is private (0600) until Commit. Destroying
/// the stream without a successful Commit() removes the temporary file and leaves the target
/// as it was, so a writer that raises midway (a full disk, a failing source, a cancel) never
/// damages the previous file.
/// Errors: EFCreateError "Cannot create file \"%s\". %s" when the temporary file cannot be
/// made, or when the target exists and is not a regular file (a device or FIFO is never
/// replaced by a file); EWriteError "Cannot write \"%s\": %s" when flushing, closing or
/// renaming fails, or flushing the folder after the rename. FileName() is the target's name as
/// given; a target that is a symbolic link keeps the link, and the file it points to is
/// replaced.
class TSafeFileStream : public TFileStream {
  VCL_CLASS(TSafeFileStream, TFileStream)

 public:
  explicit TSafeFileStream(const String& AFileName);
  ~TSafeFileStream() override;
  /// Puts the written content in place of the target. The stream is closed afterwards.
  void Commit();
  const String& TempFileName() const { return FTempName; }

 private:
  struct TTempFile {
    int Handle;
    String Name;
    String Target;  // the file renamed over: the target, its link resolved
    bool KeepMode;  // the target existed: Commit gives the copy its bits
    uint32_t Mode;  // the target's bits when the stream was made
  };
  static TTempFile CreateTempBeside(const String& AFileName);
  TSafeFileStream(const String& AFileName, TTempFile ATemp);

  String FTempName;
  String FTargetName;
  bool FKeepMode;
  uint32_t FMode;
};

/// Memory stream initialised from, and readable as, a string. Writes overwrite at the position
/// and extend the string as a memory stream does.
class TStringStream : public TStream {
  VCL_CLASS(TStringStream, TStream)

 public:
  explicit TStringStream(String AData = String()) : FData(std::move(AData)) {}
  int64_t Read(void* ABuffer, int64_t ACount) override;
  int64_t Write(const void* ABuffer, int64_t ACount) override;
  int64_t Seek(int64_t AOffset, TSeekOrigin AOrigin) override;
  int64_t Size() override { return static_cast<int64_t>(FData.size()); }
  void SetSize(int64_t AValue) override;
  const String& DataString() const { return FData; }

 private:
  String FData;
  int64_t FPosition = 0;
};

}  // namespace vcl
