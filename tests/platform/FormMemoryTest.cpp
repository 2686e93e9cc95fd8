// Memory the form converters and readers take, measured by the allocations made, and what they
// raise when an allocation fails.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

#include "StreamingTestClasses.h"
#include "platform/classes/FormFiles.h"
#include "support/TestSupport.h"

namespace {

std::atomic<bool> gCounting{false};
std::atomic<int64_t> gLive{0};
std::atomic<int64_t> gPeak{0};
/// While counting and above 0: the most the memory held may grow to; beyond, allocations fail.
std::atomic<int64_t> gBudget{0};

void* Allocate(size_t ASize) {
  if (gCounting && gBudget > 0 && gLive + static_cast<int64_t>(ASize) > gBudget)
    throw std::bad_alloc();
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

/// The message of the vcl::EOutOfMemory that AWork raises when the memory it holds may grow by
/// at most ABudget bytes; what happened instead otherwise.
template <class TWork>
std::string OutOfMemoryWithin(int64_t ABudget, TWork&& AWork) {
  gLive = 0;
  gBudget = ABudget;
  gCounting = true;
  const auto stop = [] {
    gCounting = false;
    gBudget = 0;
  };
  try {
    AWork();
  } catch (const vcl::EOutOfMemory& e) {
    stop();
    return e.Message();
  } catch (const vcl::Exception& e) {
    stop();
    return "other exception: " + e.Message();
  } catch (const std::bad_alloc&) {
    stop();
    return "std::bad_alloc escaped";
  }
  stop();
  return "(no exception)";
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

TEST(FormMemory, RunningOutOfMemoryRaisesEOutOfMemoryNamingThePlace) {
  streamtest::RegisterTestClasses();
  // A form whose caption is 1 MiB long, as text, binary and resource, after 5 bytes of other
  // data in the streams; each case has room for the copies it makes before the step that runs
  // out. Offsets are the stream's: the caption ends at 1048609 of the binary form, which the
  // resource header of 19 bytes precedes.
  constexpr int64_t kBig = 1 << 20;
  const std::string prefix = "01234";
  const std::string text =
      "object Form1: TTestForm\n  Caption = '" + std::string(kBig, 'a') + "'\nend\n";
  const std::string binary = vcl::ObjectTextToBinary(text);
  vcl::TStringStream textIn(text);
  vcl::TMemoryStream resource;
  vcl::ObjectTextToResource(&textIn, &resource);
  const std::string res(resource.Memory(), static_cast<size_t>(resource.Size()));
  lumo::test::TTempDir folder;
  const std::string file = folder.File("form.res");
  {
    vcl::TFileStream out(file, vcl::fmCreate);
    out.WriteString(res);
  }
  using TConvert = void (*)(vcl::TStream*, vcl::TStream*);
  using TRead = vcl::TComponent* (*)(vcl::TStream*, vcl::TComponent*);
  auto convert = [](TConvert AConvert) {
    return [AConvert](vcl::TStream* AInput) {
      vcl::TMemoryStream out;
      AConvert(AInput, &out);
    };
  };
  auto read = [](TRead ARead) {
    return [ARead](vcl::TStream* AInput) {
      streamtest::TTestForm form(nullptr);
      ARead(AInput, &form);
    };
  };
  const std::string none;
  struct Case {
    const char* FName;
    const std::string& FInput;  // in a stream given to FWork
    int64_t FBudget;
    std::function<void(vcl::TStream*)> FWork;
    std::string FMessage;
  } cases[] = {
      {"text to binary", none, kBig / 4, [&](vcl::TStream*) { vcl::ObjectTextToBinary(text); },
       "Out of memory converting a text form on line 2"},
      {"text to binary, copying the stream", text, kBig / 4, convert(vcl::ObjectTextToBinary),
       "Out of memory reading 1048619 bytes of form data at offset 5"},
      {"binary to text", none, kBig / 4, [&](vcl::TStream*) { vcl::ObjectBinaryToText(binary); },
       "Out of memory converting a binary form at offset 1048609"},
      {"binary to text, streams", binary, kBig * 5 / 4, convert(vcl::ObjectBinaryToText),
       "Out of memory converting a binary form at offset 1048614"},
      {"resource to text", res, kBig * 5 / 4, convert(vcl::ObjectResourceToText),
       "Out of memory converting a binary form at offset 1048633"},
      {"text to resource", text, kBig * 5 / 4, convert(vcl::ObjectTextToResource),
       "Out of memory converting a text form on line 2"},
      {"read component", binary, kBig * 5 / 4, read(vcl::ReadComponent),
       "Out of memory reading a component at offset 1048614"},
      {"read resource", res, kBig * 9 / 4, read(vcl::ReadComponentRes),
       "Out of memory reading a component at offset 1048633"},
      // Room for converting the text (about 4 MiB), not for reading what it gave as well.
      {"read text form", text, kBig * 5, read(vcl::ReadComponentRes),
       "Out of memory reading a component from the text form at offset 5"},
      {"read resource file", none, kBig * 9 / 4,
       [&](vcl::TStream*) {
         streamtest::TTestForm form(nullptr);
         vcl::ReadComponentResFile(file, &form);
       },
       "Out of memory reading a component at offset 1048628 of \"" + file + "\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.FName);
    vcl::TStringStream input(prefix + c.FInput);
    input.SetPosition(static_cast<int64_t>(prefix.size()));
    EXPECT_EQ(OutOfMemoryWithin(c.FBudget, [&] { c.FWork(&input); }), c.FMessage);
  }
}
