// Many running applications on one PostgreSQL dictionary: client processes build it and look
// up while another process imports changed records in one transaction and announces them.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "DatabaseKit.h"

using namespace lumo;
using namespace lumo::test;
using vcl::String;

namespace {

constexpr int kClients = 16;
constexpr int kLookups = 100000;
constexpr int kRecords = 10000;

String KeyOf(int AIndex) { return "Key " + vcl::IntToStr(AIndex); }

/// A client: builds the dictionary, says so on AReady, looks up kLookups times and on until
/// it has seen the new texts; every answer is the old or the new text of its key, and once a
/// new text was seen no old one may follow (the import is seen whole or not at all). Returns
/// the process's exit status.
int RunClient(const std::string& AConnInfo, const std::string& AChannel, int AReady) {
  vcl::TComponent owner(nullptr);
  auto* connection = new vcl::TPQConnection(&owner);
  connection->SetConnectionString(AConnInfo);
  auto* table = new vcl::TPQDataSet(&owner);
  table->SetConnection(connection);
  table->SetTableName("load");
  table->Open();
  auto* dd = new TLumoMultiDBDD(&owner);
  dd->SetDataSet(table);
  dd->SetRefreshChannel(AChannel);
  if (dd->GetDisplayValue(KeyOf(0), "1031", "") != "old 0") return 10;
  const char ready = 1;
  if (::write(AReady, &ready, 1) != 1) return 11;
  bool seenNew = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  for (int n = 0; n < kLookups || !seenNew; ++n) {
    const int i = n % kRecords;
    const String value = dd->GetDisplayValue(KeyOf(i), "1031", "");
    if (value == "new " + vcl::IntToStr(i))
      seenNew = true;
    else if (value != "old " + vcl::IntToStr(i) || seenNew)
      return 12;  // a foreign or half-imported answer
    if (n >= kLookups) {
      if (std::chrono::steady_clock::now() > deadline) return 13;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  for (int i = 0; i < kRecords; ++i)
    if (dd->GetDisplayValue(KeyOf(i), "1031", "") != "new " + vcl::IntToStr(i)) return 14;
  return dd->RefreshError().empty() ? 0 : 15;
}

/// The importer: waits until every client has built, then replaces the records by changed
/// ones in one transaction that announces the change.
int RunImporter(const std::string& AConnInfo, const std::string& AChannel, int AReady) {
  for (int i = 0; i < kClients; ++i) {
    char c;
    if (::read(AReady, &c, 1) != 1) return 20;
  }
  vcl::TMemDataSet source(nullptr);
  for (const char* name : {"DDKey", "CodePage", "SeqNo", "DisplayValue"})
    source.FieldDefs()->Add(name, vcl::ftMemo);
  source.Open();
  for (int i = 0; i < kRecords; ++i) {
    source.Append();
    source.Fields()->Fields(0)->SetAsString(KeyOf(i));
    source.Fields()->Fields(1)->SetAsString("1031");
    source.Fields()->Fields(2)->SetAsString("");
    source.Fields()->Fields(3)->SetAsString("new " + vcl::IntToStr(i));
    source.Post();
  }
  vcl::TComponent owner(nullptr);
  auto* connection = new vcl::TPQConnection(&owner);
  connection->SetConnectionString(AConnInfo);
  auto* table = new vcl::TPQDataSet(&owner);
  table->SetConnection(connection);
  table->SetTableName("load");
  table->Open();
  connection->StartTransaction();
  connection->ExecSQL("DELETE FROM load");
  TDBDDReader reader(&source);
  SaveDataToDataSet(table, &reader, nullptr);  // inside the open transaction
  connection->Notify(AChannel);
  connection->Commit();
  return 0;
}

/// Runs AChild in a new process; its result is the exit status (an exception: 99).
template <class F>
pid_t Spawn(F AChild) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  int status = 99;
  try {
    status = AChild();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "child %d: %s\n", static_cast<int>(::getpid()), e.what());
  }
  ::_exit(status);  // the parent's objects are the parent's
}

TEST(LoadTest, SixteenClientsEndWithExactlyTheTextsOfOneImportedTransaction) {
  std::string reason;
  const std::string conninfo = lumo_test::PGServerConnInfo(reason);
  if (conninfo.empty()) GTEST_SKIP() << reason;
  lumo_test::TPGEngine engine(conninfo);
  DictionaryTable(engine, "load");
  engine.Connection()->ExecSQL(
      "INSERT INTO load SELECT 'Key ' || g, '1031', '', 'old ' || g FROM generate_series(0, " +
      vcl::IntToStr(kRecords - 1) + ") g");
  const std::string channel = engine.Channel("load");

  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  std::vector<pid_t> clients;
  for (int i = 0; i < kClients; ++i)
    clients.push_back(Spawn([&] { return RunClient(engine.ConnInfo(), channel, ready[1]); }));
  const pid_t importer = Spawn([&] { return RunImporter(engine.ConnInfo(), channel, ready[0]); });
  ::close(ready[0]);
  ::close(ready[1]);

  auto exitStatus = [](pid_t APid) {
    int status = 0;
    if (::waitpid(APid, &status, 0) != APid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  };
  EXPECT_EQ(exitStatus(importer), 0);
  for (size_t i = 0; i < clients.size(); ++i) {
    SCOPED_TRACE("client " + std::to_string(i));
    EXPECT_EQ(exitStatus(clients[i]), 0);
  }
  EXPECT_EQ(lumo_test::Rows(engine.Stored("load")).size(), static_cast<size_t>(kRecords));
}

}  // namespace
