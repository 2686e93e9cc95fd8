// The live refresh of a dataset dictionary over PostgreSQL: another connection's change and
// announcement reach the lookups; a failed refresh keeps the old table and reports once; a lost
// listener connects again, and so does a dataset whose session the server ended.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "DatabaseKit.h"

using namespace lumo;
using namespace lumo::test;
using vcl::String;

namespace {

class RefreshTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    const std::string conninfo = lumo_test::PGServerConnInfo(reason);
    if (conninfo.empty()) GTEST_SKIP() << reason;
    FEngine = std::make_unique<lumo_test::TPGEngine>(conninfo);
    FTable = DictionaryTable(*FEngine, "dd");
    AddRows(FTable, {{"Open", "1031", "", "Öffnen"}, {"Save", "1031", "", "Speichern"}});
    FDD = new TLumoMultiDBDD(&FOwner);
    FDD->SetDataSet(FTable);
    FDD->SetRefreshChannel(FEngine->Channel("lumo dd"));
    FDD->OnBeforeBuildDD = [this](vcl::TObject*) { ++FBuilds; };
    FDD->OnRefreshError = [this](vcl::TObject*, const String& AMessage) {
      FErrors.push_back(AMessage);
    };
    FOther = FEngine->NewConnection();
  }
  /// Runs an other connection's statement and announces it in the same transaction.
  void ChangeAndNotify(const String& ASQL) {
    FOther->StartTransaction();
    FOther->ExecSQL(ASQL);
    FOther->Notify(FEngine->Channel("lumo dd"));
    FOther->Commit();
  }
  /// Looks AKey up until it reads AExpected (the announcement travels on its own connection).
  bool LookupBecomes(const String& AKey, const String& AExpected) {
    for (int i = 0; i < 1000; ++i) {
      if (FDD->GetDisplayValue(AKey, "1031", "") == AExpected) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  std::unique_ptr<lumo_test::TPGEngine> FEngine;
  vcl::TComponent FOwner{nullptr};
  vcl::TDataSet* FTable = nullptr;
  TLumoMultiDBDD* FDD = nullptr;
  vcl::TPQConnection* FOther = nullptr;
  int FBuilds = 0;
  std::vector<String> FErrors;
};

TEST_F(RefreshTest, AnotherConnectionsUpdateAndNotifyReachTheNextLookups) {
  EXPECT_EQ(FDD->GetDisplayValue("Open", "1031", ""), "Öffnen");
  // Changed without an announcement: the table stays as it was built.
  FOther->ExecSQL("UPDATE dd SET \"DisplayValue\" = 'Oeffnen' WHERE \"DDKey\" = 'Open'");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(FDD->GetDisplayValue("Open", "1031", ""), "Öffnen");
  EXPECT_EQ(FBuilds, 1);

  // The build's events may look up in the dictionary being rebuilt.
  String seenByEvent;
  FDD->OnAfterBuildDD = [&](vcl::TObject*) {
    seenByEvent = FDD->GetDisplayValue("Open", "1031", "");
  };
  ChangeAndNotify("UPDATE dd SET \"DisplayValue\" = 'Aufmachen' WHERE \"DDKey\" = 'Open'");
  EXPECT_TRUE(LookupBecomes("Open", "Aufmachen"));
  EXPECT_EQ(seenByEvent, "Aufmachen");
  EXPECT_EQ(FDD->GetDisplayValue("Save", "1031", ""), "Speichern");
  EXPECT_EQ(FBuilds, 2);
  EXPECT_TRUE(FErrors.empty());
}

TEST_F(RefreshTest, AFailedRefreshKeepsTheOldTableAndReportsOnce) {
  EXPECT_EQ(FDD->GetDisplayValue("Open", "1031", ""), "Öffnen");
  // The same composed key twice: the new records cannot make a table.
  ChangeAndNotify(
      "INSERT INTO dd VALUES ('Open', '1031', '', 'doppelt'), ('New', '1031', '', 'Neu')");
  for (int i = 0; i < 1000 && FErrors.empty(); ++i) {
    EXPECT_EQ(FDD->GetDisplayValue("Open", "1031", ""), "Öffnen");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  for (int i = 0; i < 100; ++i) EXPECT_EQ(FDD->GetDisplayValue("New", "1031", ""), "New");
  ASSERT_EQ(FErrors.size(), 1u);
  EXPECT_NE(FErrors[0].find("appears twice"), String::npos) << FErrors[0];
  EXPECT_EQ(FDD->RefreshError(), FErrors[0]);

  ChangeAndNotify("DELETE FROM dd WHERE \"DisplayValue\" = 'doppelt'");
  EXPECT_TRUE(LookupBecomes("New", "Neu"));
  EXPECT_EQ(FErrors.size(), 1u);
}

TEST_F(RefreshTest, AListenerWhoseConnectionIsLostConnectsAgainAndHears) {
  EXPECT_EQ(FDD->GetDisplayValue("Open", "1031", ""), "Öffnen");  // listening from here
  const String listening = "SELECT 1 FROM pg_stat_activity WHERE query = $1";
  const std::vector<String> listen = {"LISTEN " +
                                      FOther->QuoteIdentifier(FEngine->Channel("lumo dd"))};
  ASSERT_EQ(FOther->ExecSQL(
                "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE query = $1", listen),
            1);
  for (int i = 0; i < 1000 && FErrors.empty(); ++i) {
    EXPECT_EQ(FDD->GetDisplayValue("Open", "1031", ""), "Öffnen");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(FErrors.size(), 1u);
  EXPECT_NE(FErrors[0].find("Listening connection lost"), String::npos) << FErrors[0];

  ChangeAndNotify("UPDATE dd SET \"DisplayValue\" = 'Aufmachen' WHERE \"DDKey\" = 'Open'");
  EXPECT_TRUE(LookupBecomes("Open", "Aufmachen"));
  // Connected again, the listener hears the next announcement too.
  for (int i = 0; i < 1000 && FOther->ExecSQL(listening, listen) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(FOther->ExecSQL(listening, listen), 1);
  ChangeAndNotify("UPDATE dd SET \"DisplayValue\" = 'Oeffnen' WHERE \"DDKey\" = 'Open'");
  EXPECT_TRUE(LookupBecomes("Open", "Oeffnen"));
  EXPECT_EQ(FErrors.size(), 1u);
}

TEST_F(RefreshTest, ADatasetWhoseSessionTheServerEndedConnectsAgainToRefresh) {
  EXPECT_EQ(FDD->GetDisplayValue("Open", "1031", ""), "Öffnen");
  vcl::TPQConnection* connection = FEngine->Connection();
  // The server process of the dictionary's connection, ended by another connection (which
  // waits until it is gone).
  vcl::TPQDataSet session(nullptr);
  session.SetConnection(connection);
  session.SetSQL("SELECT pg_backend_pid() AS pid");
  const auto terminate = [&] {
    session.Open();
    const String pid = session.FieldByName("pid")->AsString();
    session.Close();
    ASSERT_EQ(FOther->ExecSQL("SELECT pg_terminate_backend($1::int, 5000)", {pid}), 1);
  };
  terminate();
  ChangeAndNotify("UPDATE dd SET \"DisplayValue\" = 'Aufmachen' WHERE \"DDKey\" = 'Open'");
  EXPECT_TRUE(LookupBecomes("Open", "Aufmachen"));
  EXPECT_TRUE(FErrors.empty()) << FErrors[0];

  // A statement that may have had its effect is not sent again: it fails, and the next one
  // runs on a new session.
  terminate();
  EXPECT_NE(
      MessageOf<vcl::EDatabaseError>([&] {
        connection->ExecSQL("UPDATE dd SET \"DisplayValue\" = 'Offen' WHERE \"DDKey\" = 'Open'");
      }).find("Cannot execute \"UPDATE dd"),
      String::npos);
  EXPECT_FALSE(connection->InTransaction());
  EXPECT_EQ(
      connection->ExecSQL("UPDATE dd SET \"DisplayValue\" = 'Offen' WHERE \"DDKey\" = 'Open'"), 1);

  // Inside a transaction the session's loss is the transaction's: it is not hidden.
  connection->StartTransaction();
  terminate();
  EXPECT_THROW(
      connection->ExecSQL("UPDATE dd SET \"DisplayValue\" = 'Auf' WHERE \"DDKey\" = 'Open'"),
      vcl::EDatabaseError);
  EXPECT_THROW(connection->ExecSQL("SELECT 1"), vcl::EDatabaseError);
}

TEST_F(RefreshTest, ADatasetWithoutNotificationsCannotRefresh) {
  vcl::TMemDataSet memory(nullptr);
  memory.FieldDefs()->Add("DDKey", vcl::ftString);
  memory.FieldDefs()->Add("DisplayValue", vcl::ftString);
  memory.Open();
  TLumoMultiDBDD dd(nullptr);
  dd.SetDDName("NoRefresh");
  dd.SetDataSet(&memory);
  dd.SetRefreshChannel("c");
  EXPECT_NE(
      MessageOf<vcl::Exception>([&] { dd.GetDisplayValue("x", "", ""); }).find("\"NoRefresh\""),
      String::npos);
}

}  // namespace
