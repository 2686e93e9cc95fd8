// Tests of the writers' failure paths, for the text and the binary writer alike: short
// writes, exceptions from the callback and the source's reference count.
#include "ReaderTestSupport.h"

namespace lumo::test {
namespace {

// The lambdas below capture nothing and so convert to plain function pointers, which lets each
// test run the same body over both writers.
struct WriterKind {
  const char* FName;
  void (*FWrite)(vcl::IntfPtr<IDataRead>, vcl::TStream*, const TProgressProc&);
};

const WriterKind kWriters[] = {
    {"text",
     [](vcl::IntfPtr<IDataRead> ASource, vcl::TStream* AStream, const TProgressProc& AProgress) {
       _SaveDataToTextStream(std::move(ASource), AStream, &EncodeTextCSVStr, ',', '"', AProgress);
     }},
    {"binary",
     [](vcl::IntfPtr<IDataRead> ASource, vcl::TStream* AStream, const TProgressProc& AProgress) {
       _SaveDataToBinaryStream(std::move(ASource), AStream, AProgress);
     }},
};

// Each record holds 100 letters and its number, so 2000 records exceed 200,000 characters and
// overrun even the largest limit used below.
TTable Numbers(int ACount) {
  TTable t{{"N"}, {}, ACount};
  for (int i = 1; i <= ACount; ++i) t.FRows.push_back({std::string(100, 'a') + std::to_string(i)});
  return t;
}

TEST(WriterFaults, ShortWriteRaisesTheStreamWriteError) {
  for (const WriterKind& w : kWriters) {
    for (int64_t limit : {0, 3, 1000, 100000}) {
      // The test holds its own reference, so the source outlives the writer and its counters can
      // still be read after the exception.
      vcl::IntfPtr<TMemorySource> source(new TMemorySource(Numbers(2000)));
      TShortStream stream(limit);
      try {
        w.FWrite(source.Get(), &stream, nullptr);
        ADD_FAILURE() << w.FName << " reported success for a short write";
      } catch (const vcl::EWriteError& e) {
        EXPECT_EQ(e.Message(), "Stream write error") << w.FName;
      }
      // The bytes that fit must have been written, and controls must be enabled exactly once
      // although the writer left by an exception.
      EXPECT_EQ(stream.Size(), limit) << w.FName;
      EXPECT_EQ(source->FEnableCalls, 1) << w.FName;
    }
  }
}

TEST(WriterFaults, CallbackExceptionPropagatesAfterEnableControlsKeepingWhatWasWritten) {
  for (const WriterKind& w : kWriters) {
    vcl::IntfPtr<TMemorySource> source(new TMemorySource(Numbers(3)));
    vcl::TMemoryStream stream;
    int calls = 0;
    auto progress = [&](double, std::span<const vcl::String>, bool&) {
      if (++calls == 3) throw vcl::EAbort("stop");
    };
    EXPECT_THROW(w.FWrite(source.Get(), &stream, progress), vcl::EAbort);
    EXPECT_EQ(source->FEnableCalls, 1);

    // What reached the stream is what a run that skipped the third record writes.
    vcl::IntfPtr<TMemorySource> same(new TMemorySource(Numbers(3)));
    vcl::TMemoryStream expected;
    int seen = 0;
    // Accept is true for calls 1 and 2 and false for call 3, so this run writes two of the three
    // records, as many as the throwing run had finished.
    w.FWrite(same.Get(), &expected,
             [&](double, std::span<const vcl::String>, bool& Accept) { Accept = ++seen < 3; });
    EXPECT_EQ(std::string(stream.Memory(), static_cast<size_t>(stream.Size())),
              std::string(expected.Memory(), static_cast<size_t>(expected.Size())))
        << w.FName;
  }
}

TEST(WriterFaults, WritersCountTheSourceForTheCall) {
  for (const WriterKind& w : kWriters) {
    bool destroyed = false;
    vcl::TMemoryStream stream;
    // The bare pointer is counted only by the writer's parameter, so the end of the call drops the
    // last reference and destroys the source.
    w.FWrite(new TMemorySource(Numbers(1), &destroyed), &stream, nullptr);
    EXPECT_TRUE(destroyed) << w.FName << ": an uncounted source goes with the call";

    destroyed = false;
    vcl::IntfPtr<IDataRead> kept(new TMemorySource(Numbers(1), &destroyed));
    // Here kept still holds a reference after the call, so the same writer must leave the source
    // alive.
    w.FWrite(kept, &stream, nullptr);
    EXPECT_FALSE(destroyed) << w.FName;
  }
}

TEST(WriterFaults, StreamsAreWrittenAtTheirPositionAndNotTruncated) {
  for (const WriterKind& w : kWriters) {
    vcl::TMemoryStream stream;
    stream.WriteString("0123456789ABCDEF");
    stream.SetPosition(2);
    // A source without fields or records keeps the output short. Starting at position 2, it may
    // cover bytes 2 to 9 at most: the size stays 16 and the text from offset 10 must survive.
    vcl::IntfPtr<TMemorySource> source(new TMemorySource({{}, {}, 0}));
    w.FWrite(source.Get(), &stream, nullptr);
    const std::string got(stream.Memory(), static_cast<size_t>(stream.Size()));
    EXPECT_EQ(got.size(), 16u) << w.FName;
    EXPECT_EQ(got.substr(0, 2), "01") << w.FName;
    EXPECT_EQ(got.substr(10), "ABCDEF") << w.FName;
  }
}

}  // namespace
}  // namespace lumo::test
