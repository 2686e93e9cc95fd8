// The dataset dictionary TLumoMultiDBDD and the translation of stored dataset contents.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include "database/LumoMultiDBDDReader.h"
#include "dictionary/LumoMultiDD.h"

namespace lumo {

/// A dictionary built from a dataset (its DataSet, not owned) through a TDBDDReader, on the
/// first lookup: the dataset must be open then; the build walks it from First to Eof with its
/// controls disabled and leaves it at its end. Destroying the dataset sets DataSet to null; a
/// table already built keeps answering. Building without a DataSet raises vcl::Exception
/// "data dictionary: \"<DDName>\" has no DataSet assigned."; a dataset with a pending edit or
/// insert raises EDatabaseError; neither touches anything.
///
/// Live refresh (opt-in): with RefreshChannel set, the first build starts listening on that
/// channel through the dataset's connection (TCustomConnection::Listen; the dataset is read
/// again then, so nothing committed before is missed). Whoever changes the table announces it
/// with the connection's Notify on the channel (the lumo tool does after an import). The
/// listener reads announcements on a connection and thread of its own, so a lookup never waits
/// for the network: it only looks at a flag. The first lookup after an announcement was read
/// re-reads the dataset (DataSet->Refresh) and rebuilds the table (ClearHashTable, then
/// LoadDictionaryData); lookups on other threads meanwhile answer from the old table and wait
/// only for the swap. A refresh that fails (the server cannot be reached, the new records hold
/// a composed key twice or lack a column) keeps answering from the old table and reports the
/// error once: OnRefreshError is called with the message, which RefreshError keeps. A listener
/// whose connection is lost connects again by itself (waiting longer after each failed try);
/// the loss is reported once, and the first lookups after the loss and after the reconnection
/// read the table again, since announcements made meanwhile went unheard. Lookups of
/// such a dictionary go through GetDisplayValue (and IDataLocate); a view from FindDisplayValue
/// stays valid only until the next refresh.
class TLumoMultiDBDD : public TCustomMultiDD {
  VCL_CLASS(TLumoMultiDBDD, TCustomMultiDD)

 public:
  using TRefreshErrorEvent = std::function<void(vcl::TObject* Sender, const vcl::String& AMessage)>;

  using TCustomMultiDD::TCustomMultiDD;
  ~TLumoMultiDBDD() override;

  /// The channel whose announcements make the table rebuild; empty (the default): no refresh.
  /// Changing it stops listening; the next build listens on the new channel.
  const vcl::String& RefreshChannel() const { return FRefreshChannel; }
  void SetRefreshChannel(const vcl::String& AValue);
  /// The message of the last failed refresh, "" when none failed.
  vcl::String RefreshError() const;
  /// Told once of each failed refresh, on the thread of the lookup that tried it.
  TRefreshErrorEvent OnRefreshError;

  /// The lookup of every dictionary, preceded by the refresh when an announcement was read.
  vcl::String GetDisplayValue(const vcl::String& ADDKey, const vcl::String& ACodePage,
                              const vcl::String& ASeqNo) override;

  vcl::TDataSet* DataSet() const { return FDataSet; }
  /// Stores the reference and asks for the dataset's free notification; the table is neither
  /// cleared nor rebuilt.
  void SetDataSet(vcl::TDataSet* AValue);

  static void PublishProperties(vcl::TPropList& AList);

 protected:
  void Notification(vcl::TComponent* AComponent, vcl::TOperation AOperation) override;
  void BuildDictionary() override;

 private:
  /// Re-reads the dataset and rebuilds; on failure keeps the old table and reports.
  void Refresh();
  /// Raises what a build of the dataset's current records would raise for their columns and
  /// composed keys, without touching the table.
  void CheckRecords();
  void ReportRefreshError(const vcl::String& AMessage);
  void StopListening();

  vcl::TDataSet* FDataSet = nullptr;
  vcl::String FRefreshChannel;
  std::unique_ptr<vcl::TChangeListener> FListener;
  /// FListener as the lookups read it (any thread).
  std::atomic<vcl::TChangeListener*> FListening{nullptr};
  /// Shared by lookups, exclusive while the table is swapped.
  std::shared_mutex FTableLock;
  /// Held by the lookup that refreshes.
  mutable std::mutex FRefreshLock;
  vcl::String FRefreshError;
};

/// Translates stored data: in every record of ADataSet, each field of AFieldNames (names
/// separated by ";", neither trimmed nor checked, so "a;;b" names an empty field) is replaced
/// by its translation from the dictionary ADDName under ACodePage and the sequence qualifier
/// "0"; a value without an entry is written back unchanged, a null value is left alone. Every
/// record is edited and posted; the dataset is left at its end.
///
/// Nothing is touched when ADDName is not registered or AFieldNames is empty. Before any
/// record is touched: a null ADataSet raises vcl::Exception, a closed dataset or one with a
/// pending edit or insert raises EDatabaseError, every name is resolved (an unknown or empty
/// one raises "Field '%s' not found"), and the dictionary is built. The records are visited by
/// bookmark, collected first, so a dataset whose Post moves a record still sees each record
/// once. A failure cancels the pending edit; when the dataset's connection supports
/// transactions and none is open, the whole translation runs in one the call opens and rolls
/// back on failure, so the table is left as it was.
void ReplaceDataSetContent(vcl::TDataSet* ADataSet, const vcl::String& AFieldNames,
                           const vcl::String& ADDName, const vcl::String& ACodePage);

/// Start-up registers TLumoMultiDBDD for form reading; shut-down unregisters it.
namespace LumoMultiDBDD {
void Initialize();
void Finalize();
}  // namespace LumoMultiDBDD

}  // namespace lumo
