// The measured systems behind one interface: load a catalogue, look keys up, unload.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace peers {

/// The files of one catalogue size, all with the same keys and translations.
struct CatalogueFiles {
  std::string Dir;            ///< folder of this size, absolute
  std::string LocaleRoot;     ///< gettext root: LocaleRoot/xx/LC_MESSAGES/<domain>.mo
  std::string Mo;             ///< compiled gettext catalogue
  std::string Qm;             ///< compiled Qt catalogue
  std::string Lbf, Ltc, Ltf;  ///< the kit's binary, CSV and form-file-syntax dictionaries
  std::string Lcd;            ///< the kit's compiled dictionary
  std::string Keys;           ///< key file for the memory-measuring child
};

/// Language of the catalogues (gettext's LANGUAGE, the .ts language) and the Qt context.
inline constexpr const char* kLanguage = "xx";
inline constexpr const char* kQtContext = "Peers";
/// The kit's code page column of every record; the sequence qualifier is empty.
inline constexpr const char* kKitCodePage = "1252";

/// One measured system. The measuring code calls Prepare, Load (timed), LookupAll (timed) any
/// number of times, then Unload; a peer is loaded at most once at a time.
class Peer {
 public:
  Peer() = default;
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;
  virtual ~Peer() = default;

  /// Stable identifier, also used to recreate the peer in a child process ("kit-lbf-dict").
  virtual std::string Id() const = 0;
  /// The system the ratios are taken against: "kit", "gettext", "qt", "read" or "floor".
  virtual std::string System() const = 0;
  /// The file this peer loads; its size is the catalogue's size on disk.
  virtual std::string File() const = 0;
  /// False for the read-into-memory baselines, which only have a load time.
  virtual bool CanLookup() const { return true; }
  /// False for the memory floor, whose lookups answer nothing.
  virtual bool Verifies() const { return CanLookup(); }
  /// Untimed work before a Load (gettext needs a fresh domain name for every load).
  virtual void Prepare() {}
  /// Opens the catalogue and answers the lookup of AProbe, a key that is in the catalogue.
  virtual void Load(const std::string& AProbe) = 0;
  /// Looks every key up in order; returns a checksum of the results so that no work is
  /// optimised away.
  virtual uint64_t LookupAll(const std::vector<std::string>& AKeys) = 0;
  /// The answer for AKey as UTF-8 bytes (the key itself for a miss), to verify the peer.
  virtual std::string Translate(const std::string& AKey) = 0;
  virtual void Unload() = 0;
};

/// Ids of all peers in the order of the table.
std::vector<std::string> AllPeerIds();
/// Creates the peer with the given id over the files; throws for an unknown id.
std::unique_ptr<Peer> MakePeer(const std::string& AId, const CatalogueFiles& AFiles);

/// Makes gettext and Qt translate in this process: a real UTF-8 locale (glibc ignores LANGUAGE
/// under the "C" locale) and LANGUAGE naming the catalogue's language. Call once, early.
void SetUpLocale();

// Factories of the individual systems (one source file each).
std::unique_ptr<Peer> MakeGettextPeer(const CatalogueFiles& AFiles);
std::unique_ptr<Peer> MakeQtPeer(const CatalogueFiles& AFiles);
/// Read-into-memory floor over AFile: "read-FORMAT" into fresh pages, "read-FORMAT-warm" into
/// a buffer kept resident.
std::unique_ptr<Peer> MakeReadPeer(const std::string& AId, const std::string& AFile);
/// Kit peers: AFormat "lbf", "ltc" or "ltf" (a file dictionary building its table) or "lcd"
/// (the mapped dictionary); ARegistry looks up through the registry by name instead of through
/// the dictionary object.
std::unique_ptr<Peer> MakeKitPeer(const CatalogueFiles& AFiles, const std::string& AFormat,
                                  bool ARegistry);
/// The memory floor: one dependent read of a random cache line per "lookup", over a working
/// set of the size of the compiled gettext catalogue (the messages' bytes and little more).
std::unique_ptr<Peer> MakeFloorPeer(const CatalogueFiles& AFiles);
/// Writes the kit's four dictionary files of the catalogue with the kit's own writers.
struct Catalogue;
void WriteKitFiles(const Catalogue& ACat, const CatalogueFiles& AFiles);
/// Writes only the compiled dictionary of the catalogue.
void WriteCompiledFile(const Catalogue& ACat, const CatalogueFiles& AFiles);

}  // namespace peers
