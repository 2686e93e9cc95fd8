// What the benchmark programs share: the time per object as a counter, and a folder of the
// program's own for the files it measures.
#pragma once

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace bench {

/// Reports the time of one iteration divided by ACount as the counter AName ("per_component",
/// "per_node", ...).
inline void PerObject(benchmark::State& AState, const char* AName, int ACount) {
  AState.counters[AName] = benchmark::Counter(
      static_cast<double>(ACount),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

/// A folder of the program's own in the temporary folder, removed with its files at exit.
inline const std::filesystem::path& Folder() {
  static const struct TFolder {
    std::filesystem::path FPath;
    TFolder() {
      std::string pattern = (std::filesystem::temp_directory_path() / "lumo-bench-XXXXXX").string();
      if (!::mkdtemp(pattern.data())) std::abort();
      FPath = pattern;
    }
    ~TFolder() {
      std::error_code ignored;
      std::filesystem::remove_all(FPath, ignored);
    }
  } folder;
  return folder.FPath;
}

/// The path of AName in Folder().
inline std::string FileOf(const std::string& AName) { return (Folder() / AName).string(); }

/// The file AName in Folder(), written through AWrite by the first call that asks for it.
inline std::string WrittenOnce(const std::string& AName,
                               const std::function<void(std::ostream&)>& AWrite) {
  const std::string file = FileOf(AName);
  if (!std::filesystem::exists(file)) {
    std::ofstream out(file, std::ios::binary);
    AWrite(out);
  }
  return file;
}

}  // namespace bench
