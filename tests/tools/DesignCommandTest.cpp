// lumo design: the designer host driven from the command line on a form file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/TestSupport.h"
#include "support/ToolRun.h"

#if defined(LUMO_DESIGN_PLUGIN)

namespace fs = std::filesystem;

namespace {

// Gives each test a folder of its own with a form of two components and a one-record dictionary.
// Every command is a separate process, so a change reaches the next one only through Main.dfm.
class DesignCommand : public ::testing::Test {
 protected:
  DesignCommand() : FDir(FTemp.Path()) {
    // The unnamed stream closes at the end of the statement, so the file is complete before the
    // tool opens it.
    std::ofstream(FDir / "Main.dfm")
        << "object MainForm: TMainForm\n"
           "  object Dictionary1: TLumoMultiStreamDD\n    DDName = 'DictMain'\n  end\n"
           "  object FileDD1: TLumoMultiFileDD\n    DDName = 'DictFile'\n  end\n"
           "end\n";
    std::ofstream(FDir / "de.ltc", std::ios::binary)
        << "\"DDKey\",\"CodePage\",\"SeqNo\",\"DisplayValue\",\r\n\"Open\",\"1031\",,\"Oeffnen\","
           "\r\n";
  }

  /// Runs `lumo design Main.dfm --plugin ... AArgs` in the folder, without a terminal.
  int Design(const std::string& AArgs, std::string& AOut) {
    // The inner 2>&1 sends error messages to out.txt too, so AOut holds both streams and FErr has
    // nothing to check.
    const lumo::test::TRun r =
        lumo::test::RunIn(FDir, "'" LUMO_TOOL "' design Main.dfm --plugin '" LUMO_DESIGN_PLUGIN
                                "' --plugin '" LUMO_DBDESIGN_PLUGIN "' " +
                                    AArgs + " </dev/null 2>&1");
    AOut = r.FOut;
    return r.FStatus;
  }

  // Must stay declared before FDir, which is initialised from its path.
  lumo::test::TTempDir FTemp;
  fs::path FDir;
};

}  // namespace

TEST_F(DesignCommand, LoadsADictionaryIntoTheFormAndShowsItsRecords) {
  std::string out;
  ASSERT_EQ(Design("palette", out), 0) << out;
  EXPECT_NE(out.find("Lumo Multi-Language DB Component"), std::string::npos) << out;
  EXPECT_NE(out.find("TLumoMultiScreenEye    bitmap TLUMOMULTISCREENEYE (1640 bytes)"),
            std::string::npos)
      << out;

  ASSERT_EQ(Design("verb Dictionary1 'Load dictionary from file...' --file de.ltc", out), 0) << out;
  EXPECT_NE(out.find("saved Main.dfm"), std::string::npos) << out;
  // No --file this time: the record has to come from the form saved by the run before.
  ASSERT_EQ(Design("verb Dictionary1 0", out), 0) << out;
  EXPECT_NE(out.find("Open  | 1031     |       | Oeffnen"), std::string::npos) << out;
  // Design replaces the text on each call, so the "saved" of the load cannot linger here.
  EXPECT_EQ(out.find("saved"), std::string::npos) << "showing changes nothing";

  ASSERT_EQ(Design("set FileDD1 DDReaderID LumoBinary", out), 0) << out;
  ASSERT_EQ(Design("props FileDD1", out), 0) << out;
  EXPECT_NE(out.find("DDReaderID           = LumoBinary  (TDDReaderIDProperty"), std::string::npos)
      << out;
  EXPECT_NE(out.find("values: LumoBinary, LumoCompiled, LumoTextCSV, LumoTextDFM"),
            std::string::npos)
      << out;

  // A component that is not found exits with 1, an unknown command with 2.
  EXPECT_EQ(Design("verbs NoSuch", out), 1);
  EXPECT_NE(out.find("no component named \"NoSuch\""), std::string::npos) << out;
  EXPECT_EQ(Design("frobnicate", out), 2) << out;
}

#endif
