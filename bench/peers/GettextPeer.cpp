// GNU gettext as a peer: glibc's bindtextdomain/dgettext over a catalogue compiled by msgfmt.
#include <libintl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "bench/peers/Peer.h"

namespace peers {

void SetUpLocale() {
  // C.UTF-8 is a real locale to glibc (only the literal "C"/"POSIX" disable LANGUAGE), so
  // LANGUAGE selects the catalogue's language without any generated locale on the machine.
  if (!std::setlocale(LC_ALL, "C.UTF-8")) throw std::runtime_error("locale C.UTF-8 is missing");
  setenv("LANGUAGE", kLanguage, 1);
  unsetenv("LC_ALL");
}

namespace {

class GettextPeer final : public Peer {
 public:
  explicit GettextPeer(const CatalogueFiles& AFiles) : FFiles(AFiles) {}

  std::string Id() const override { return "gettext"; }
  std::string System() const override { return "gettext"; }
  std::string File() const override { return FFiles.Mo; }

  void Prepare() override {
    // glibc never unloads a domain it has opened, so every load binds a new domain name, each
    // a link to the same compiled catalogue.
    FDomain = "peers" + std::to_string(getpid()) + "_" + std::to_string(++FLoads);
    const std::string link =
        FFiles.LocaleRoot + "/" + kLanguage + "/LC_MESSAGES/" + FDomain + ".mo";
    std::filesystem::remove(link);
    if (symlink(FFiles.Mo.c_str(), link.c_str()) != 0)
      throw std::runtime_error("cannot link " + link + ": " + std::strerror(errno));
    FLinks.push_back(link);
  }

  void Load(const std::string& AProbe) override {
    bindtextdomain(FDomain.c_str(), FFiles.LocaleRoot.c_str());
    bind_textdomain_codeset(FDomain.c_str(), "UTF-8");
    const char* answer = dgettext(FDomain.c_str(), AProbe.c_str());
    if (answer == AProbe.c_str())
      throw std::runtime_error("gettext did not translate a known key: catalogue not found");
    // glibc remembers every translation it has answered, of every domain, in one search tree
    // that it consults first. An application has one domain; looking up through the first
    // domain in every round keeps that tree the size an application would have, instead of
    // growing it by one copy of the catalogue per round.
    if (FLookupDomain.empty()) FLookupDomain = FDomain;
  }

  uint64_t LookupAll(const std::vector<std::string>& AKeys) override {
    const char* domain = FLookupDomain.c_str();
    uint64_t sum = 0;
    for (const std::string& k : AKeys)
      sum += static_cast<unsigned char>(*dgettext(domain, k.c_str()));
    return sum;
  }

  std::string Translate(const std::string& AKey) override {
    return dgettext(FLookupDomain.c_str(), AKey.c_str());
  }

  void Unload() override {}

  ~GettextPeer() override {
    for (const std::string& l : FLinks) std::filesystem::remove(l);
  }

 private:
  CatalogueFiles FFiles;
  std::string FDomain;
  std::string FLookupDomain;
  int FLoads = 0;
  std::vector<std::string> FLinks;
};

}  // namespace

std::unique_ptr<Peer> MakeGettextPeer(const CatalogueFiles& AFiles) {
  return std::make_unique<GettextPeer>(AFiles);
}

}  // namespace peers
