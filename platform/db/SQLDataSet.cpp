// What the SQL engines share: a connection's list of datasets and a dataset's connection.
#include "platform/db/SQLDataSet.h"

#include <algorithm>

namespace vcl {

// Keeps both ends of the link between a connection and its datasets in step. SetSQLConnection
// enters the dataset in the connection's list and asks for notice of the connection's end, and
// Detach undoes both. The connection walks that list to close or refresh its datasets, and its
// destructor clears their pointers.
VCL_DEFINE_ABSTRACT(TSQLConnection)
VCL_DEFINE_ABSTRACT(TSQLDataSet)

// ---- TSQLConnection ----

TSQLConnection::~TSQLConnection() {
  // A dataset destroyed after its connection then finds a null pointer, and Detach returns without
  // touching the freed list.
  for (TSQLDataSet* ds : FDataSets) ds->FConnection = nullptr;
  FDataSets.clear();
}

void TSQLConnection::CloseDataSets() {
  // The loop runs over a copy, so a dataset that leaves the list while being closed does not upset
  // the iteration.
  const std::vector<TSQLDataSet*> datasets = FDataSets;
  for (TSQLDataSet* ds : datasets) ds->Close();
}

void TSQLConnection::RefreshDataSets() {
  const std::vector<TSQLDataSet*> datasets = FDataSets;
  for (TSQLDataSet* ds : datasets) {
    if (!ds->Active()) continue;
    ds->Cancel();
    ds->Refresh();
  }
}

// ---- TSQLDataSet ----

TSQLDataSet::~TSQLDataSet() { Detach(); }

void TSQLDataSet::CheckInactive() const {
  if (Active()) DatabaseError("Cannot perform this operation on an open dataset", this);
}

void TSQLDataSet::Detach() noexcept {
  if (!FConnection) return;
  std::erase(FConnection->FDataSets, this);
  FConnection->RemoveFreeNotification(this);
  FConnection = nullptr;
}

void TSQLDataSet::SetSQLConnection(TSQLConnection* AValue) {
  // Assigning the same connection again returns before CheckInactive, so it does not raise on an
  // open dataset.
  if (FConnection == AValue) return;
  CheckInactive();
  Detach();
  FConnection = AValue;
  if (FConnection) {
    FConnection->FDataSets.push_back(this);
    FConnection->FreeNotification(this);
  }
}

void TSQLDataSet::Notification(TComponent* AComponent, TOperation AOperation) {
  inherited::Notification(AComponent, AOperation);
  // The connection closed this dataset before it went.
  if (AOperation == opRemove && AComponent == FConnection) FConnection = nullptr;
}

void TSQLDataSet::SetTableName(const String& AValue) {
  CheckInactive();
  FTableName = AValue;
}

void TSQLDataSet::SetSQL(const String& AValue) {
  CheckInactive();
  FSQL = AValue;
}

TSQLConnection* TSQLDataSet::OpenConnection() const {
  if (!FConnection) DatabaseError("No connection assigned", this);
  FConnection->Open();
  return FConnection;
}

}  // namespace vcl
