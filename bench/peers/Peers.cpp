// The list of measured peers and the read-into-memory baseline that the load targets refer to.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>

#include "bench/peers/Peer.h"

namespace peers {
namespace {

/// Reads a whole file into a fresh buffer: the floor under any loader that parses the file
/// from memory. The buffer is not zero-filled first, so this is the bare cost of the read.
class ReadPeer final : public Peer {
 public:
  ReadPeer(std::string AId, std::string AFile) : FId(std::move(AId)), FFile(std::move(AFile)) {}

  std::string Id() const override { return FId; }
  std::string System() const override { return "read"; }
  std::string File() const override { return FFile; }
  bool CanLookup() const override { return false; }

  void Load(const std::string&) override {
    const int fd = open(FFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + FFile);
    struct stat st {};
    fstat(fd, &st);
    FSize = static_cast<size_t>(st.st_size);
    FData.reset(new char[FSize]);
    size_t done = 0;
    while (done < FSize) {
      const ssize_t n = read(fd, FData.get() + done, FSize - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    close(fd);
    if (done != FSize) throw std::runtime_error("short read of " + FFile);
  }

  uint64_t LookupAll(const std::vector<std::string>&) override { return 0; }
  std::string Translate(const std::string& AKey) override { return AKey; }
  void Unload() override { FData.reset(); }

 private:
  std::string FId, FFile;
  std::unique_ptr<char[]> FData;
  size_t FSize = 0;
};

}  // namespace

std::unique_ptr<Peer> MakeReadPeer(const std::string& AId, const std::string& AFile) {
  return std::make_unique<ReadPeer>(AId, AFile);
}

std::vector<std::string> AllPeerIds() {
  std::vector<std::string> ids = {"gettext", "qt"};
  for (const char* format : {"lbf", "ltc", "ltf"}) {
    ids.push_back(std::string("kit-") + format + "-dict");
    ids.push_back(std::string("kit-") + format + "-registry");
  }
  for (const char* format : {"lbf", "ltc", "ltf"}) ids.push_back(std::string("read-") + format);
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
  if (AId.starts_with("read-")) return MakeReadPeer(AId, fileOf(AId.substr(5)));
  if (AId.starts_with("kit-") && AId.size() > 8)
    return MakeKitPeer(AFiles, AId.substr(4, 3), AId.ends_with("-registry"));
  throw std::runtime_error("unknown peer " + AId);
}

}  // namespace peers
