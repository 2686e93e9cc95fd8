// Qt 5 as a peer: QTranslator over a catalogue compiled by lrelease.
#include <QString>
#include <QTranslator>
#include <stdexcept>

#include "bench/peers/Peer.h"

namespace peers {
namespace {

/// Calls QTranslator::translate directly, the peer of a dictionary lookup: no application
/// object, no translator list, and a miss answers a null string (no fallback copy of the key).
class QtPeer final : public Peer {
 public:
  explicit QtPeer(const CatalogueFiles& AFiles) : FFiles(AFiles) {}

  std::string Id() const override { return "qt"; }
  std::string System() const override { return "qt"; }
  std::string File() const override { return FFiles.Qm; }

  void Load(const std::string& AProbe) override {
    FTranslator = std::make_unique<QTranslator>();
    if (!FTranslator->load(QString::fromStdString(FFiles.Qm)))
      throw std::runtime_error("QTranslator cannot load " + FFiles.Qm);
    if (FTranslator->translate(kQtContext, AProbe.c_str()).isNull())
      throw std::runtime_error("Qt did not translate a known key");
  }

  uint64_t LookupAll(const std::vector<std::string>& AKeys) override {
    uint64_t sum = 0;
    for (const std::string& k : AKeys)
      sum += static_cast<uint64_t>(FTranslator->translate(kQtContext, k.c_str()).size());
    return sum;
  }

  std::string Translate(const std::string& AKey) override {
    const QString t = FTranslator->translate(kQtContext, AKey.c_str());
    return t.isNull() ? AKey : t.toStdString();
  }

  void Unload() override { FTranslator.reset(); }

 private:
  CatalogueFiles FFiles;
  std::unique_ptr<QTranslator> FTranslator;
};

}  // namespace

std::unique_ptr<Peer> MakeQtPeer(const CatalogueFiles& AFiles) {
  return std::make_unique<QtPeer>(AFiles);
}

}  // namespace peers
