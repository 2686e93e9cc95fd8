// The memory-mapped dictionary: answers lookups straight from a compiled dictionary file.
#pragma once

#include <atomic>

#include "dictionary/LumoMultiDD.h"

namespace lumo {

namespace detail {
class TMappedFile;
}

/// Dictionary over a compiled dictionary file (.lcd, written by _SaveDataToCompiledFile),
/// which it maps read-only instead of building a table: opening costs a map and a header
/// check whatever the number of messages, the memory used is the file's pages (shared with
/// every process that maps the same file), and a hit reads one bucket of the file.
///
/// The file is opened on the first lookup (between OnBeforeBuildDD and OnAfterBuildDD) and
/// kept mapped until ClearHashTable or destruction. A file replaced on disk meanwhile (the
/// writer renames a new file into place) does not disturb the mapping; ClearHashTable makes
/// the next lookup open the new one. The index is keyed by the columns DDKey, CodePage and
/// SeqNo; when UseDefaultFields is false, FieldsOption must name columns that resolve to the
/// same ones, or opening raises. OnBuildingDD is not fired: no records are walked.
///
/// Opening checks the header only; a damaged directory word or entry answers "not found".
/// VerifyCompiledFile (lumo check) checks a whole file beforehand.
///
/// Lookups keep no state of their own: once open, any number of threads may look up at once.
class TLumoMultiMappedDD : public TCustomMultiDD {
  VCL_CLASS(TLumoMultiMappedDD, TCustomMultiDD)

 public:
  explicit TLumoMultiMappedDD(vcl::TComponent* AOwner);
  ~TLumoMultiMappedDD() override;

  const vcl::String& FileName() const { return FFileName; }
  /// Stores the name; the open file stays in use until ClearHashTable.
  void SetFileName(const vcl::String& AValue) { FFileName = AValue; }
  /// FileName itself when it is absolute (begins with "/", with two backslashes, or contains
  /// a colon), otherwise the running executable's directory followed by FileName.
  vcl::String ResolvedFileName() const;
  /// True while a file is mapped.
  bool Opened() const { return FMapping.load(std::memory_order_acquire) != nullptr; }

  /// Unmaps the file: views returned by FindDisplayValue end here. The next lookup opens
  /// the file again.
  void ClearHashTable() override;
  /// The translation, copied, or ADDKey. Opens the file first when it is not open; a file
  /// that cannot be opened or is damaged raises here and the next lookup tries again.
  vcl::String GetDisplayValue(const vcl::String& ADDKey, const vcl::String& ACodePage,
                              const vcl::String& ASeqNo) override;
  /// The translation as a view into the mapping (valid until ClearHashTable), or false.
  /// Never opens the file.
  bool FindDisplayValue(std::string_view ADDKey, std::string_view ACodePage,
                        std::string_view ASeqNo, std::string_view& AValue) override;

  static void PublishProperties(vcl::TPropList& AList);

 protected:
  /// Maps the resolved file and checks it. Raises the platform's file-open error for a file
  /// that cannot be opened, vcl::EReadError for one that is not a sound compiled dictionary.
  void BuildDictionary() override;

 private:
  vcl::String FFileName;
  /// Published once complete; concurrent first lookups may each map the file, one wins.
  std::atomic<detail::TMappedFile*> FMapping{nullptr};
};

namespace LumoMultiMappedDD {
/// Registers TLumoMultiMappedDD for form reading (start-up counter as every module).
void Initialize();
void Finalize();
}  // namespace LumoMultiMappedDD

}  // namespace lumo
