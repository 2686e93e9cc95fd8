// The memory-mapped dictionary: a read-only mapping of a compiled file and lookups into it.
#include "dictionary/LumoMultiMappedDD.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "hashlist/ModuleStart.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/rtl/Application.h"
#include "platform/rtl/SysUtils.h"
#include "reader/LumoCompiledDD.h"

namespace lumo {

namespace detail {

/// A whole file mapped read-only and shared, with its checked compiled image.
class TMappedFile {
 public:
  explicit TMappedFile(const vcl::String& AFileName) {
    const int fd = open(AFileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) Fail(AFileName, errno);
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      const int error = S_ISDIR(st.st_mode) ? EISDIR : errno ? errno : EINVAL;
      close(fd);
      Fail(AFileName, error);
    }
    FSize = static_cast<std::size_t>(st.st_size);
    if (FSize > 0) {
      void* p = mmap(nullptr, FSize, PROT_READ, MAP_SHARED, fd, 0);
      if (p == MAP_FAILED) {
        const int error = errno;
        close(fd);
        Fail(AFileName, error);
      }
      FData = p;
    }
    // The mapping keeps the file's pages; the descriptor is not needed any more.
    close(fd);
    try {
      FImage = compiled::TCompiledImage::Open({static_cast<const std::byte*>(FData), FSize},
                                              "\"" + AFileName + "\"");
    } catch (...) {
      Unmap();
      throw;
    }
  }
  ~TMappedFile() { Unmap(); }
  TMappedFile(const TMappedFile&) = delete;
  TMappedFile& operator=(const TMappedFile&) = delete;

  const compiled::TCompiledImage& Image() const { return FImage; }

 private:
  [[noreturn]] static void Fail(const vcl::String& AFileName, int AError) {
    throw vcl::EFOpenError(vcl::Format("Cannot open file \"%s\". %s",
                                       {AFileName, vcl::String(std::strerror(AError))}));
  }
  void Unmap() noexcept {
    if (FData) munmap(FData, FSize);
    FData = nullptr;
  }

  void* FData = nullptr;
  std::size_t FSize = 0;
  compiled::TCompiledImage FImage;
};

}  // namespace detail

namespace {

/// The part of a composed key after DDKey (TAB, code page, TAB, qualifier), in a buffer on the
/// stack unless it is long: lookups share no buffer, so threads do not disturb one another,
/// and the key itself is never copied.
class TKeyTail {
 public:
  TKeyTail(std::string_view ACodePage, std::string_view ASeqNo) {
    const std::size_t n = ACodePage.size() + ASeqNo.size() + 2;
    char* p = FLocal;
    if (n > sizeof FLocal) {
      FHeap.resize(n);
      p = FHeap.data();
    }
    FTail = std::string_view(p, n);
    // Empty views may carry null pointers, which memcpy must not be given.
    *p++ = '\t';
    if (!ACodePage.empty()) std::memcpy(p, ACodePage.data(), ACodePage.size());
    p += ACodePage.size();
    *p++ = '\t';
    if (!ASeqNo.empty()) std::memcpy(p, ASeqNo.data(), ASeqNo.size());
  }
  std::string_view View() const { return FTail; }

 private:
  char FLocal[64];
  vcl::String FHeap;
  std::string_view FTail;
};

}  // namespace

VCL_DEFINE_COMPONENT(TLumoMultiMappedDD)

TLumoMultiMappedDD::TLumoMultiMappedDD(vcl::TComponent* AOwner) : TCustomMultiDD(AOwner) {}

TLumoMultiMappedDD::~TLumoMultiMappedDD() { delete FMapping.exchange(nullptr); }

vcl::String TLumoMultiMappedDD::ResolvedFileName() const {
  const bool absolute = FFileName.starts_with('/') || FFileName.starts_with("\\\\") ||
                        FFileName.find(':') != vcl::String::npos;
  if (absolute) return FFileName;
  return vcl::ExtractFilePath(vcl::Application->ExeName()) + FFileName;
}

void TLumoMultiMappedDD::ClearHashTable() {
  delete FMapping.exchange(nullptr, std::memory_order_acq_rel);
  TCustomMultiDD::ClearHashTable();
}

void TLumoMultiMappedDD::BuildDictionary() {
  auto mapping = std::make_unique<detail::TMappedFile>(ResolvedFileName());
  const compiled::TCompiledImage& image = mapping->Image();
  if (!UseDefaultFields()) {
    // The index was composed from the default columns; other names must find the same ones.
    const std::vector<vcl::String> names = compiled::ReadTableFieldNames(image.Table(), FFileName);
    static const vcl::String defaults[4] = {"DDKey", "CodePage", "SeqNo", "DisplayValue"};
    const vcl::String chosen[4] = {FieldsOption()->DDKeyField(), FieldsOption()->CodePageField(),
                                   FieldsOption()->SeqNoField(),
                                   FieldsOption()->DisplayValueField()};
    int compiledColumns[4], wanted[4];
    compiled::FindKeyColumns(names, defaults, compiledColumns);
    compiled::FindKeyColumns(names, chosen, wanted);
    if (!std::equal(std::begin(wanted), std::end(wanted), std::begin(compiledColumns)))
      throw vcl::Exception(vcl::Format(
          "data dictionary \"%s\": \"%s\" is indexed by the columns DDKey, CodePage, SeqNo and "
          "DisplayValue, which FieldsOption does not name.",
          {DDName(), FFileName}));
  }
  detail::TMappedFile* expected = nullptr;
  if (FMapping.compare_exchange_strong(expected, mapping.get(), std::memory_order_acq_rel))
    mapping.release();
}

bool TLumoMultiMappedDD::FindDisplayValue(std::string_view ADDKey, std::string_view ACodePage,
                                          std::string_view ASeqNo, std::string_view& AValue) {
  const detail::TMappedFile* mapping = FMapping.load(std::memory_order_acquire);
  if (!mapping) return false;
  // A key of usual length is composed once in this frame and hashed as one run of bytes;
  // longer ones are hashed in parts, never joined on the heap.
  char joined[256];
  const std::size_t n = ADDKey.size() + ACodePage.size() + ASeqNo.size() + 2;
  if (n <= sizeof joined) {
    // Empty views may carry null pointers, which memcpy must not be given.
    char* p = joined;
    if (!ADDKey.empty()) std::memcpy(p, ADDKey.data(), ADDKey.size());
    p += ADDKey.size();
    *p++ = '\t';
    if (!ACodePage.empty()) std::memcpy(p, ACodePage.data(), ACodePage.size());
    p += ACodePage.size();
    *p++ = '\t';
    if (!ASeqNo.empty()) std::memcpy(p, ASeqNo.data(), ASeqNo.size());
    return mapping->Image().Find(std::string_view(joined, n), AValue);
  }
  const TKeyTail tail(ACodePage, ASeqNo);
  return mapping->Image().Find(ADDKey, tail.View(), AValue);
}

vcl::String TLumoMultiMappedDD::GetDisplayValue(const vcl::String& ADDKey,
                                                const vcl::String& ACodePage,
                                                const vcl::String& ASeqNo) {
  if (!FMapping.load(std::memory_order_acquire)) LoadDictionaryData();
  std::string_view value;
  if (FindDisplayValue(ADDKey, ACodePage, ASeqNo, value)) return vcl::String(value);
  return ADDKey;
}

void TLumoMultiMappedDD::PublishProperties(vcl::TPropList& AList) {
  PublishDDName(AList);
  AList.Str("FileName", &TLumoMultiMappedDD::FileName, &TLumoMultiMappedDD::SetFileName);
  PublishFields(AList);
  PublishEvents(AList);
}

namespace LumoMultiMappedDD {

namespace {
detail::TModuleStart GStart;
}

void Initialize() {
  if (!GStart.Enter()) return;
  vcl::RegisterClasses({TLumoMultiMappedDD::StaticClass()});
}

void Finalize() {
  if (!GStart.Leave()) return;
  vcl::UnRegisterClass(TLumoMultiMappedDD::StaticClass());
}

}  // namespace LumoMultiMappedDD

}  // namespace lumo
