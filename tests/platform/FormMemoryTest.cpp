// Memory the text form converter takes for hostile literals, measured by the allocations made.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/classes/FormFiles.h"

namespace {

std::atomic<bool> gCounting{false};
std::atomic<int64_t> gLive{0};
std::atomic<int64_t> gPeak{0};

void* Allocate(size_t ASize) {
  void* p = std::malloc(ASize ? ASize : 1);
  if (!p) throw std::bad_alloc();
  if (gCounting) {
    const int64_t live = gLive += static_cast<int64_t>(malloc_usable_size(p));
    int64_t peak = gPeak;
    while (live > peak && !gPeak.compare_exchange_weak(peak, live)) {
    }
  }
  return p;
}

void Release(void* AMemory) {
  if (!AMemory) return;
  if (gCounting) gLive -= static_cast<int64_t>(malloc_usable_size(AMemory));
  std::free(AMemory);
}

/// Highest growth of the memory held while AWork runs, in bytes.
template <class TWork>
int64_t PeakOf(TWork&& AWork) {
  gLive = 0;
  gPeak = 0;
  gCounting = true;
  AWork();
  gCounting = false;
  return gPeak;
}

}  // namespace

void* operator new(size_t ASize) { return Allocate(ASize); }
void* operator new[](size_t ASize) { return Allocate(ASize); }
void operator delete(void* AMemory) noexcept { Release(AMemory); }
void operator delete[](void* AMemory) noexcept { Release(AMemory); }
void operator delete(void* AMemory, size_t) noexcept { Release(AMemory); }
void operator delete[](void* AMemory, size_t) noexcept { Release(AMemory); }
// The standard library's temporary buffers (stable_sort) take the nothrow forms; they must
// come from the same allocator as the deletes above.
void* operator new(size_t ASize, const std::nothrow_t&) noexcept {
  try {
    return Allocate(ASize);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t ASize, const std::nothrow_t& ATag) noexcept {
  return operator new(ASize, ATag);
}
void operator delete(void* AMemory, const std::nothrow_t&) noexcept { Release(AMemory); }
void operator delete[](void* AMemory, const std::nothrow_t&) noexcept { Release(AMemory); }

TEST(FormMemory, LiteralsOfManyPiecesStayWithinASmallMultipleOfTheInput) {
  struct Case {
    const char* FName;
    std::string FPiece;
  } cases[] = {
      {"codes", "#1"},
      {"wide codes", "#300"},
      {"runs and codes", "'a'#1"},
      {"joined pieces", "'a'+"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.FName);
    std::string text = "object A: TA\n  X = ";
    for (int i = 0; i < 500000; ++i) text += c.FPiece;
    text += "'z'\nend\n";
    const int64_t peak = PeakOf([&] { vcl::ObjectTextToBinary(text); });
    EXPECT_LT(peak, static_cast<int64_t>(text.size()) * 4);
  }
}
