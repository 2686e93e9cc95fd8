// The kit as a peer: TLumoMultiFileDD over each dictionary format, looked up directly or by name.
#include <strings.h>

#include <stdexcept>
#include <string_view>

#include "bench/peers/Catalogue.h"
#include "bench/peers/Peer.h"
#include "dictionary/LumoMultiDD.h"
#include "dictionary/LumoMultiFileDD.h"
#include "dictionary/LumoMultiMappedDD.h"
#include "reader/LumoCompiledDD.h"
#include "reader/LumoMultiDDReader.h"
#include "reader/LumoMultiDDWriter.h"

namespace peers {
namespace {

/// The catalogue as a record source with the dictionaries' default columns; the sequence
/// qualifier is null in every record.
class CatalogueSource final : public lumo::TCustomDDReader {
 public:
  // Keeps a reference, not a copy, so the catalogue must outlive the source.
  explicit CatalogueSource(const Catalogue& ACat) : FCat(ACat) {}

  void _First() override { FRecord = 0; }
  void _Next() override {
    // Stops at Size(), so further calls past the end leave _Eof() true and FRecord in place.
    if (FRecord < FCat.Size()) ++FRecord;
  }
  bool _Eof() override { return FRecord >= FCat.Size(); }
  int _GetFieldCount() override { return 4; }
  int _GetRecordCount() override { return static_cast<int>(FCat.Size()); }
  // Record numbers count from 1: with FRecord at 0 it returns 1, and at the end, or for an empty
  // catalogue, 0.
  int _GetRecordNo() override { return _Eof() ? 0 : static_cast<int>(FRecord) + 1; }
  const vcl::String& _GetFieldName(int AIndex) override { return FNames[Slot(AIndex)]; }
  // Returns references into the catalogue or to members, so nothing is copied per field. The key
  // and value columns index with FRecord, so the cursor must stand on a record, not at the end.
  // SeqNo, column 2, takes the default branch; an index outside 0 to 3 has already thrown in Slot.
  const vcl::String& _GetFieldValue(int AIndex) override {
    switch (Slot(AIndex)) {
      case 0:
        return FCat.Keys[FRecord];
      case 1:
        return FCodePage;
      case 3:
        return FCat.Values[FRecord];
      default:
        return FEmpty;
    }
  }
  // An unknown name gives an empty value, and a null field below, whereas an index out of range
  // throws.
  const vcl::String& _GetFieldValue(const vcl::String& AFieldName) override {
    const int i = IndexOf(AFieldName);
    return i < 0 ? FEmpty : _GetFieldValue(i);
  }
  bool _FieldIsNull(int AIndex) override { return Slot(AIndex) == 2; }
  bool _FieldIsNull(const vcl::String& AFieldName) override {
    const int i = IndexOf(AFieldName);
    return i < 0 || _FieldIsNull(i);
  }
  bool _FieldIsBlob(int) override { return false; }
  bool _FieldIsBlob(const vcl::String&) override { return false; }
  void _DisableControls() override {}
  void _EnableControls() override {}

 private:
  // The sign is tested before the cast, since a negative int would turn into a huge size_t.
  static size_t Slot(int AIndex) {
    if (AIndex < 0 || AIndex > 3) throw std::out_of_range("field index");
    return static_cast<size_t>(AIndex);
  }
  // Ignores case, so "ddkey" finds column 0. Returns -1 for an unknown name, which callers must
  // test before using it as an index.
  int IndexOf(const vcl::String& AName) const {
    for (int i = 0; i < 4; ++i)
      if (strcasecmp(FNames[static_cast<size_t>(i)].c_str(), AName.c_str()) == 0) return i;
    return -1;
  }

  const Catalogue& FCat;
  size_t FRecord = 0;
  // The order is the column numbering: the switch in _GetFieldValue and the null test for column 2
  // depend on it.
  const vcl::String FNames[4] = {"DDKey", "CodePage", "SeqNo", "DisplayValue"};
  const vcl::String FCodePage = kKitCodePage;
  const vcl::String FEmpty;
};

// One dictionary format combined with one way of asking, both fixed at construction. Load opens
// the file into FDD in either case; FRegistry only decides whether lookups go to FDD itself or
// through LumoDDStorage under FName.
class KitPeer final : public Peer {
 public:
  KitPeer(const CatalogueFiles& AFiles, std::string AFormat, bool ARegistry)
      : FFormat(std::move(AFormat)), FRegistry(ARegistry) {
    // Tests the member because AFormat has been moved from. FReaderId stays empty for "lcd", as
    // Load opens that format with the mapped dictionary, which is given no reader. The comma
    // operator keeps both assignments within one unbraced branch.
    if (FFormat == "lcd")
      FFile = AFiles.Lcd;
    else if (FFormat == "lbf")
      FFile = AFiles.Lbf, FReaderId = "LumoBinary";
    else if (FFormat == "ltc")
      FFile = AFiles.Ltc, FReaderId = "LumoTextCSV";
    else if (FFormat == "ltf")
      FFile = AFiles.Ltf, FReaderId = "LumoTextDFM";
    else
      throw std::runtime_error("unknown kit format " + FFormat);
  }

  // Format and access path together make the id, for example "kit-lbf-dict" or "kit-lcd-registry".
  std::string Id() const override { return "kit-" + FFormat + (FRegistry ? "-registry" : "-dict"); }
  std::string System() const override { return "kit"; }
  std::string File() const override { return FFile; }

  void Load(const std::string& AProbe) override {
    if (FFormat == "lcd") {
      auto mapped = std::make_unique<lumo::TLumoMultiMappedDD>(nullptr);
      mapped->SetFileName(FFile);
      FDD = std::move(mapped);
    } else {
      auto built = std::make_unique<lumo::TLumoMultiFileDD>(nullptr);
      built->SetDDReaderID(FReaderId);
      built->SetFileName(FFile);
      FDD = std::move(built);
    }
    // The name must be set before the probe below, because a registry lookup passes only FName and
    // never FDD.
    FDD->SetDDName(FName);
    // An answer equal to the key counts as a miss, so the probe must be a key whose translation
    // differs from it. The probe also places the first answered lookup inside the load time.
    if (Lookup(AProbe) == AProbe) throw std::runtime_error(Id() + " did not translate a known key");
  }

  // The two branches add different things: an answer "Hi" adds its length 2 through the registry,
  // but 72, the code of 'H', directly. The sum therefore only keeps the lookups in use and can't
  // be compared between the variants.
  uint64_t LookupAll(const std::vector<std::string>& AKeys) override {
    uint64_t sum = 0;
    if (FRegistry) {
      for (const std::string& k : AKeys)
        sum += lumo::LumoDDStorage->GetDisplayValue(FName, k, FCodePage, FSeqNo).size();
    } else {
      // The direct peer takes the answer as a view into the dictionary and reads its first
      // byte, as the gettext peer does with the pointer it is handed; the registry peer keeps
      // the copying call, as Qt returns a new string. (The dictionary was opened by Load.)
      lumo::TCustomMultiDD* dd = FDD.get();
      for (const std::string& k : AKeys) {
        std::string_view v;
        // A miss falls back to the key itself. The empty test on the next line is needed because
        // an empty view has no first byte to read.
        if (!dd->FindDisplayValue(k, FCodePage, FSeqNo, v)) v = k;
        sum += v.empty() ? 0 : static_cast<unsigned char>(v[0]);
      }
    }
    return sum;
  }

  /// Through the same call as LookupAll, so that the verification checks what is timed.
  std::string Translate(const std::string& AKey) override {
    if (FRegistry) return Lookup(AKey);
    std::string_view v;
    // The view is copied into a string for the caller, and a miss returns the key, which is what
    // the check of absent keys in Verify expects.
    return FDD->FindDisplayValue(AKey, FCodePage, FSeqNo, v) ? std::string(v) : AKey;
  }
  // Leaves FDD null, so a direct lookup needs another Load first.
  void Unload() override { FDD.reset(); }

 private:
  std::string Lookup(const std::string& AKey) {
    return FRegistry ? lumo::LumoDDStorage->GetDisplayValue(FName, AKey, FCodePage, FSeqNo)
                     : FDD->GetDisplayValue(AKey, FCodePage, FSeqNo);
  }

  std::string FFormat, FFile, FReaderId;
  bool FRegistry;
  const vcl::String FName = "PeersDictionary";
  // The same constant that CatalogueSource writes into the CodePage column, so queries carry the
  // code page the records were stored with.
  const vcl::String FCodePage = kKitCodePage;
  const vcl::String FSeqNo;
  std::unique_ptr<lumo::TCustomMultiDD> FDD;
};

}  // namespace

std::unique_ptr<Peer> MakeKitPeer(const CatalogueFiles& AFiles, const std::string& AFormat,
                                  bool ARegistry) {
  return std::make_unique<KitPeer>(AFiles, AFormat, ARegistry);
}

void WriteKitFiles(const Catalogue& ACat, const CatalogueFiles& AFiles) {
  // Held for all three writers: an uncounted source would be destroyed by the first call.
  const vcl::IntfPtr<lumo::IDataRead> source(new CatalogueSource(ACat));
  // The writers share one source and thus one cursor; _First sets it back to record 0 for a new
  // pass.
  lumo::_SaveDataToBinaryFile(source, AFiles.Lbf);
  lumo::_SaveDataToTextFile(source, AFiles.Ltc, lumo::EncodeTextCSVStr, ',', '"');
  lumo::_SaveDataToTextFile(source, AFiles.Ltf, lumo::EncodeTextDFMStr, ',', '"');
  lumo::_SaveDataToCompiledFile(source, AFiles.Lcd);
}

void WriteCompiledFile(const Catalogue& ACat, const CatalogueFiles& AFiles) {
  // The temporary pointer lives until the end of the full expression, so it holds the source for
  // the whole call.
  lumo::_SaveDataToCompiledFile(vcl::IntfPtr<lumo::IDataRead>(new CatalogueSource(ACat)),
                                AFiles.Lcd);
}

}  // namespace peers
