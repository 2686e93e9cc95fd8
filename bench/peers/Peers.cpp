// The list of measured peers and the read-into-memory baseline that the load targets refer to.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "bench/peers/Peer.h"

namespace peers {
namespace {

/// Reads a whole file into memory: the floor under any loader that parses the file from
/// memory. The fresh floor reads into a buffer of the file's size newly mapped for every load,
/// so its pages are faulted in during the read, as the kit's own buffer is (this program fixes
/// malloc's mapping threshold, so every large allocation is a fresh mapping); the warm floor
/// reads into a buffer kept resident between loads, which is the copy alone.
class ReadPeer final : public Peer {
 public:
  ReadPeer(std::string AId, std::string AFile, bool AWarm)
      : FId(std::move(AId)), FFile(std::move(AFile)), FWarm(AWarm) {}
  ~ReadPeer() override { Release(); }

  std::string Id() const override { return FId; }
  std::string System() const override { return "read"; }
  std::string File() const override { return FFile; }
  bool CanLookup() const override { return false; }

  void Prepare() override {
    // The warm buffer is mapped and touched once, outside the timed load.
    if (!FWarm || FData) return;
    struct stat st {};
    if (stat(FFile.c_str(), &st) != 0) throw std::runtime_error("cannot stat " + FFile);
    Map(static_cast<size_t>(st.st_size));
    std::memset(FData, 0, FSize);
  }

  void Load(const std::string&) override {
    const int fd = open(FFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + FFile);
    struct stat st {};
    fstat(fd, &st);
    const auto size = static_cast<size_t>(st.st_size);
    if (!FWarm || !FData || FSize != size) {
      Release();
      Map(size);
    }
    size_t done = 0;
    while (done < FSize) {
      const ssize_t n = read(fd, FData + done, FSize - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    close(fd);
    if (done != FSize) throw std::runtime_error("short read of " + FFile);
  }

  uint64_t LookupAll(const std::vector<std::string>&) override { return 0; }
  std::string Translate(const std::string& AKey) override { return AKey; }
  void Unload() override {
    if (!FWarm) Release();
  }

 private:
  void Map(size_t ASize) {
    void* p = mmap(nullptr, ASize ? ASize : 1, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                   -1, 0);
    if (p == MAP_FAILED) throw std::runtime_error("cannot map a buffer for " + FFile);
    FData = static_cast<char*>(p);
    FSize = ASize;
  }
  void Release() {
    if (FData) munmap(FData, FSize ? FSize : 1);
    FData = nullptr;
    FSize = 0;
  }

  std::string FId, FFile;
  bool FWarm;
  char* FData = nullptr;
  size_t FSize = 0;
};

/// The memory floor under any lookup: a chain of cache lines in random order over a buffer of
/// the catalogue's size, each line holding the index of the next, so that every read waits for
/// the one before. A "lookup" is one step of the chain. The buffer is anonymous memory in the
/// kernel's default pages, as the kit's files and tables are.
class FloorPeer final : public Peer {
 public:
  explicit FloorPeer(const CatalogueFiles& AFiles) : FFile(AFiles.Mo) {}
  ~FloorPeer() override { Release(); }

  std::string Id() const override { return "floor"; }
  std::string System() const override { return "floor"; }
  std::string File() const override { return FFile; }

  void Load(const std::string&) override {
    struct stat st {};
    if (stat(FFile.c_str(), &st) != 0) throw std::runtime_error("cannot stat " + FFile);
    Release();
    FLines = std::max<size_t>(2, static_cast<size_t>(st.st_size) / kLine);
    void* p =
        mmap(nullptr, FLines * kLine, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::runtime_error("cannot map the floor's buffer");
    FData = static_cast<char*>(p);
    // Sattolo's shuffle: one cycle through every line.
    std::vector<uint32_t> next(FLines);
    for (size_t i = 0; i < FLines; ++i) next[i] = static_cast<uint32_t>(i);
    uint64_t state = 0x9E3779B97F4A7C15ull;
    for (size_t i = FLines - 1; i > 0; --i) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      const size_t j = static_cast<size_t>((state >> 33) % i);
      std::swap(next[i], next[j]);
    }
    for (size_t i = 0; i < FLines; ++i) std::memcpy(FData + i * kLine, &next[i], 4);
  }

  uint64_t LookupAll(const std::vector<std::string>& AKeys) override {
    uint32_t at = FAt;
    for (size_t i = 0; i < AKeys.size(); ++i) std::memcpy(&at, FData + size_t{at} * kLine, 4);
    FAt = at;
    return at;
  }
  std::string Translate(const std::string& AKey) override { return AKey; }
  bool Verifies() const override { return false; }
  void Unload() override { Release(); }

 private:
  static constexpr size_t kLine = 64;
  void Release() {
    if (FData) munmap(FData, FLines * kLine);
    FData = nullptr;
  }

  std::string FFile;
  char* FData = nullptr;
  size_t FLines = 0;
  uint32_t FAt = 0;
};

}  // namespace

std::unique_ptr<Peer> MakeFloorPeer(const CatalogueFiles& AFiles) {
  return std::make_unique<FloorPeer>(AFiles);
}

std::unique_ptr<Peer> MakeReadPeer(const std::string& AId, const std::string& AFile) {
  return std::make_unique<ReadPeer>(AId, AFile, AId.ends_with("-warm"));
}

std::vector<std::string> AllPeerIds() {
  std::vector<std::string> ids = {"gettext", "qt"};
  for (const char* format : {"lcd", "lbf", "ltc", "ltf"}) {
    ids.push_back(std::string("kit-") + format + "-dict");
    ids.push_back(std::string("kit-") + format + "-registry");
  }
  for (const char* format : {"lbf", "ltc", "ltf"}) ids.push_back(std::string("read-") + format);
  for (const char* format : {"lbf", "ltc", "ltf"})
    ids.push_back(std::string("read-") + format + "-warm");
  ids.push_back("floor");
  return ids;
}

std::unique_ptr<Peer> MakePeer(const std::string& AId, const CatalogueFiles& AFiles) {
  const auto fileOf = [&](const std::string& AFormat) -> const std::string& {
    if (AFormat == "lbf") return AFiles.Lbf;
    if (AFormat == "ltc") return AFiles.Ltc;
    if (AFormat == "ltf") return AFiles.Ltf;
    throw std::runtime_error("unknown format " + AFormat);
  };
  if (AId == "gettext") return MakeGettextPeer(AFiles);
  if (AId == "qt") return MakeQtPeer(AFiles);
  if (AId == "floor") return MakeFloorPeer(AFiles);
  if (AId.starts_with("read-")) return MakeReadPeer(AId, fileOf(AId.substr(5, 3)));
  if (AId.starts_with("kit-") && AId.size() > 8)
    return MakeKitPeer(AFiles, AId.substr(4, 3), AId.ends_with("-registry"));
  throw std::runtime_error("unknown peer " + AId);
}

}  // namespace peers
