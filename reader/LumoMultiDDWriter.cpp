// Text and binary dictionary writers and the two text encoders.
#include "reader/LumoMultiDDWriter.h"

#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "hashlist/ModuleStart.h"
#include "reader/TextScan.h"

namespace lumo {

namespace {

// ---- Encoders, appending to a buffer ----

void AppendTextCSVStr(vcl::String& AOut, std::string_view AValue, char AQuote) {
  AOut.push_back(AQuote);
  const size_t n = AValue.size();
  size_t i = 0;
  while (i < n) {
    const size_t end = i + detail::FindCSVSpecial(AValue.data() + i, n - i, AQuote);
    AOut.append(AValue.data() + i, end - i);
    if (end >= n) break;
    const char c = AValue[end];
    // The quote test comes first: with `%` as the quote it is doubled, not escaped.
    if (c == AQuote) {
      AOut.push_back(AQuote);
      AOut.push_back(AQuote);
    } else {
      AOut.push_back('%');
      AOut.push_back(c == '\0' ? '0' : c == '\n' ? 'n' : c == '\r' ? 'c' : '%');
    }
    i = end + 1;
  }
  AOut.push_back(AQuote);
}

bool IsControl(char AChar) { return static_cast<unsigned char>(AChar) < 0x20; }

void AppendTextDFMStr(vcl::String& AOut, std::string_view AValue, char AQuote) {
  if (AValue.empty()) {
    AOut.push_back(AQuote);
    AOut.push_back(AQuote);
    return;
  }
  const size_t n = AValue.size();
  bool inside = false;
  size_t i = 0;
  while (i < n) {
    const char c = AValue[i];
    if (c == AQuote) {
      if (!inside) {
        AOut.push_back(AQuote);
        inside = true;
      }
      AOut.push_back(AQuote);
      AOut.push_back(AQuote);
      ++i;
    } else if (IsControl(c)) {
      if (inside) {
        AOut.push_back(AQuote);
        inside = false;
      }
      for (; i < n && IsControl(AValue[i]); ++i) {
        const unsigned code = static_cast<unsigned char>(AValue[i]);
        AOut.push_back('#');
        if (code >= 10) AOut.push_back(static_cast<char>('0' + code / 10));
        AOut.push_back(static_cast<char>('0' + code % 10));
      }
    } else {
      if (!inside) {
        AOut.push_back(AQuote);
        inside = true;
      }
      const size_t end = i + detail::FindDFMSpecial(AValue.data() + i, n - i, AQuote);
      AOut.append(AValue.data() + i, end - i);
      i = end;
    }
  }
  if (inside) AOut.push_back(AQuote);
}

// ---- Output gathering ----

/// Gathers the writer's pieces and passes them to the stream in blocks: a file stream does
/// one system call per write, and a dictionary has several pieces per record.
class TOutBuffer {
 public:
  explicit TOutBuffer(vcl::TStream* AStream) : FStream(AStream) { FBuf.reserve(kBlock + 4096); }
  vcl::String& Buf() { return FBuf; }
  void Put(char AChar) { FBuf.push_back(AChar); }
  void Put(std::string_view AText) { FBuf.append(AText); }
  void PutInt32(int32_t AValue) {
    const auto bits = static_cast<uint32_t>(AValue);
    const char bytes[4] = {static_cast<char>(bits & 0xFF), static_cast<char>((bits >> 8) & 0xFF),
                           static_cast<char>((bits >> 16) & 0xFF),
                           static_cast<char>((bits >> 24) & 0xFF)};
    FBuf.append(bytes, 4);
  }
  void FlushIfFull() {
    if (FBuf.size() >= kBlock) Flush();
  }
  /// Passes everything gathered to the stream. The buffer is emptied even when the stream
  /// raises, so a second Flush never repeats bytes.
  void Flush() {
    if (FBuf.empty()) return;
    struct Empty {
      vcl::String& FBuf;
      ~Empty() { FBuf.clear(); }
    } empty{FBuf};
    FStream->WriteBuffer(FBuf.data(), static_cast<int64_t>(FBuf.size()));
  }

 private:
  static constexpr size_t kBlock = 64 * 1024;
  vcl::TStream* FStream;
  vcl::String FBuf;
};

/// APercent of the progress callback: always a finite fraction in 0 .. 1.
double Percent(IDataRead* ASource) {
  const int count = ASource->_GetRecordCount();
  const int no = ASource->_GetRecordNo();
  if (count <= 0 || no >= count) return 1.0;
  if (no <= 0) return 0.0;
  return static_cast<double>(no) / static_cast<double>(count);
}

/// Runs AWrite over ASource under the consumer protocol: _DisableControls, and on every exit
/// the gathered output passed on and _EnableControls. After an exception the gathered bytes
/// still reach the stream (as unbuffered writes would have), unless the stream itself fails
/// again, in which case the first exception is the one that propagates.
template <class F>
void WriteGuarded(IDataRead* ASource, TOutBuffer& AOut, F&& AWrite) {
  TDataReadControls controls(ASource);
  try {
    AWrite();
    AOut.Flush();
  } catch (...) {
    try {
      AOut.Flush();
    } catch (...) {
    }
    throw;
  }
}

/// Walks the records: collects each one's values into ARecord (storage reused from record to
/// record), asks AProgress, and hands accepted records to AEmit.
template <class F>
void ForEachAcceptedRecord(IDataRead* ASource, const TProgressProc& AProgress, TOutBuffer& AOut,
                           F&& AEmit) {
  const int fields = ASource->_GetFieldCount();
  std::vector<vcl::String> record(fields > 0 ? static_cast<size_t>(fields) : 0);
  ASource->_First();
  while (!ASource->_Eof()) {
    for (size_t i = 0; i < record.size(); ++i)
      record[i] = ASource->_GetFieldValue(static_cast<int>(i));
    bool accept = true;
    if (AProgress) AProgress(Percent(ASource), std::span<const vcl::String>(record), accept);
    if (accept) AEmit(record);
    AOut.FlushIfFull();
    ASource->_Next();
  }
}

int32_t Length32(size_t ALength) {
  if (ALength > static_cast<size_t>(INT32_MAX))
    throw vcl::EWriteError(
        vcl::Format("A value of %d bytes is too long for a binary dictionary (at most %d bytes)",
                    {static_cast<long long>(ALength), INT32_MAX}));
  return static_cast<int32_t>(ALength);
}

}  // namespace

vcl::String EncodeTextCSVStr(const vcl::String& AValue, char AQuote) {
  vcl::String out;
  out.reserve(2 * AValue.size() + 2);
  AppendTextCSVStr(out, AValue, AQuote);
  return out;
}

vcl::String EncodeTextDFMStr(const vcl::String& AValue, char AQuote) {
  vcl::String out;
  out.reserve(3 * AValue.size() + 2);
  AppendTextDFMStr(out, AValue, AQuote);
  return out;
}

void _SaveDataToTextStream(vcl::IntfPtr<IDataRead> ASource, vcl::TStream* AStream,
                           TEncodeStrFun AEncodeStr, char ASeparator, char AQuote,
                           const TProgressProc& AProgress) {
  IDataRead* source = ASource.Get();
  if (!AEncodeStr) AEncodeStr = &EncodeTextCSVStr;
  TOutBuffer out(AStream);
  // The two built-in encoders append straight into the output; any other one is called as
  // the function it is.
  auto encode = [&](const vcl::String& AValue) {
    if (AEncodeStr == &EncodeTextCSVStr)
      AppendTextCSVStr(out.Buf(), AValue, AQuote);
    else if (AEncodeStr == &EncodeTextDFMStr)
      AppendTextDFMStr(out.Buf(), AValue, AQuote);
    else
      out.Put(AEncodeStr(AValue, AQuote));
  };
  WriteGuarded(source, out, [&] {
    const int fields = source->_GetFieldCount();
    for (int i = 0; i < fields; ++i) {
      encode(source->_GetFieldName(i));
      out.Put(ASeparator);
    }
    out.Put("\r\n");
    ForEachAcceptedRecord(source, AProgress, out, [&](const std::vector<vcl::String>& ARecord) {
      for (size_t i = 0; i < ARecord.size(); ++i) {
        if (!source->_FieldIsNull(static_cast<int>(i))) encode(ARecord[i]);
        out.Put(ASeparator);
      }
      out.Put("\r\n");
    });
  });
}

void _SaveDataToTextFile(vcl::IntfPtr<IDataRead> ASource, const vcl::String& AFileName,
                         TEncodeStrFun AEncodeStr, char ASeparator, char AQuote,
                         const TProgressProc& AProgress) {
  // Written beside the target and renamed into place once complete: a failure leaves the old
  // file as it was and removes the temporary one.
  vcl::TSafeFileStream file(AFileName);
  _SaveDataToTextStream(std::move(ASource), &file, AEncodeStr, ASeparator, AQuote, AProgress);
  file.Commit();
}

void _SaveDataToBinaryStream(vcl::IntfPtr<IDataRead> ASource, vcl::TStream* AStream,
                             const TProgressProc& AProgress) {
  IDataRead* source = ASource.Get();
  TOutBuffer out(AStream);
  WriteGuarded(source, out, [&] {
    const int fields = source->_GetFieldCount() > 0 ? source->_GetFieldCount() : 0;
    out.PutInt32(fields);
    for (int i = 0; i < fields; ++i) {
      const vcl::String& name = source->_GetFieldName(i);
      out.PutInt32(Length32(name.size()));
      out.Put(name);
    }
    out.PutInt32(source->_GetRecordCount());
    ForEachAcceptedRecord(source, AProgress, out, [&](const std::vector<vcl::String>& ARecord) {
      for (size_t i = 0; i < ARecord.size(); ++i) {
        if (source->_FieldIsNull(static_cast<int>(i))) {
          out.PutInt32(-1);
        } else {
          out.PutInt32(Length32(ARecord[i].size()));
          out.Put(ARecord[i]);
        }
      }
    });
  });
}

void _SaveDataToBinaryFile(vcl::IntfPtr<IDataRead> ASource, const vcl::String& AFileName,
                           const TProgressProc& AProgress) {
  vcl::TSafeFileStream file(AFileName);
  _SaveDataToBinaryStream(std::move(ASource), &file, AProgress);
  file.Commit();
}

namespace LumoMultiDDWriter {

namespace {
detail::TModuleStart GStart;
}

void Initialize() { GStart.Enter(); }

void Finalize() { GStart.Leave(); }

}  // namespace LumoMultiDDWriter

}  // namespace lumo
