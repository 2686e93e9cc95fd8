// Lookups from many threads at once, starting on a dictionary that is not built yet: one build,
// and every answer the one a single thread would get.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "dictionary/LumoMultiDD.h"
#include "dictionary/MemorySource.h"

using namespace lumo;
using lumo::test::DefaultFields;
using lumo::test::TMemoryDD;
using lumo::test::TTable;
using vcl::String;

namespace {

constexpr int kRecordCount = 5000;

/// A key of letters only, so that the word-by-word lookup sees it as one word.
String KeyOf(int AIndex) {
  String key = "Key";
  for (int n = AIndex;; n /= 26) {
    key.push_back(static_cast<char>('a' + n % 26));
    if (n < 26) break;
  }
  return key;
}

String ValueOf(int AIndex) { return "Value " + std::to_string(AIndex); }

TTable Records() {
  TTable table{DefaultFields(), {}};
  for (int i = 0; i < kRecordCount; ++i) table.FRows.push_back({KeyOf(i), "1252", "", ValueOf(i)});
  return table;
}

}  // namespace

TEST(Threads, FirstLookupsFromManyThreadsBuildOnceAndAnswerExactly) {
  constexpr int kThreadCount = 8;
  constexpr int kLookupsPerThread = 200000;
  TMemoryDD dd(nullptr, Records());
  dd.SetDDName("Shared");
  std::atomic<int> builds{0};
  dd.OnBeforeBuildDD = [&](vcl::TObject*) { builds.fetch_add(1, std::memory_order_relaxed); };

  std::latch start(kThreadCount);
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreadCount; ++t)
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      uint32_t x = 2654435761u * static_cast<uint32_t>(t + 1);
      for (int i = 0; i < kLookupsPerThread; ++i) {
        x = x * 1103515245u + 12345u;
        const int index = static_cast<int>((x >> 8) % kRecordCount);
        const bool hit = (x >> 4) & 1;
        const String key = hit ? KeyOf(index) : KeyOf(index) + "Z";
        const String expected = hit ? ValueOf(index) : key;
        String answer;
        std::string_view view;
        // The first lookup of each thread is a building one; then the four kinds in turn.
        switch (i == 0 ? 0 : i % 4) {
          case 0:
            answer = dd.GetDisplayValue(key, "1252", "");
            break;
          case 1:
            answer = LumoDDStorage->GetDisplayValue("shared", key, "1252", "");
            break;
          case 2:
            answer = LumoDDStorage->GetDisplayValueWordByWord("SHARED", key, "1252", "");
            break;
          default:
            answer = dd.FindDisplayValue(key, "1252", "", view) ? String(view) : key;
            break;
        }
        if (answer != expected) wrong.fetch_add(1, std::memory_order_relaxed);
      }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(builds.load(), 1);
  EXPECT_EQ(dd.FBuilds, 1);
  EXPECT_TRUE(dd.Built());
}

TEST(Threads, AFailedFirstBuildIsRetriedAndEveryThreadGetsTheErrorOrTheAnswer) {
  // The first build fails; threads that wait for it retry in turn until one succeeds.
  constexpr int kThreadCount = 8;
  TMemoryDD dd(nullptr, Records());
  std::atomic<int> failuresLeft{3};
  dd.FBeforeBuild = [&] {
    if (failuresLeft.fetch_sub(1) > 0) throw vcl::EFOpenError("source unavailable");
  };
  std::latch start(kThreadCount);
  std::atomic<int> errors{0}, wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreadCount; ++t)
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int i = 0; i < 1000; ++i) {
        const int index = (t * 1000 + i) % kRecordCount;
        try {
          if (dd.GetDisplayValue(KeyOf(index), "1252", "") != ValueOf(index)) ++wrong;
        } catch (const vcl::EFOpenError&) {
          ++errors;
        }
      }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(errors.load(), 3);
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(dd.FBuilds, 4);
}
