// lumo preview end to end: pictures of form files read back with cairo, and the texts that do
// not fit where their control shows them.
#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "support/TestSupport.h"
#include "support/ToolRun.h"

namespace fs = std::filesystem;

namespace {

using lumo::test::TRun;

/// A PNG read back: its size and the colour of a pixel (0xRRGGBB).
class TPicture {
 public:
  explicit TPicture(const fs::path& APath)
      : F(cairo_image_surface_create_from_png(APath.c_str())) {}
  ~TPicture() { cairo_surface_destroy(F); }
  TPicture(const TPicture&) = delete;
  TPicture& operator=(const TPicture&) = delete;
  bool Ok() const { return cairo_surface_status(F) == CAIRO_STATUS_SUCCESS; }
  int Width() const { return cairo_image_surface_get_width(F); }
  int Height() const { return cairo_image_surface_get_height(F); }
  uint32_t Pixel(int AX, int AY) const {
    cairo_surface_flush(F);
    const unsigned char* row =
        cairo_image_surface_get_data(F) + AY * cairo_image_surface_get_stride(F);
    return reinterpret_cast<const uint32_t*>(row)[AX] & 0xFFFFFF;
  }

 private:
  cairo_surface_t* F;
};

constexpr uint32_t kRed = 0xFF0000;

class LumoPreview : public ::testing::Test {
 protected:
  /// Runs lumo with AArgs (shell words) in the temporary folder.
  TRun Lumo(const std::string& AArgs) {
    return lumo::test::RunIn(FDir, "'" LUMO_TOOL "' " + AArgs);
  }
  void Write(const std::string& AName, std::string_view ABytes) {
    std::ofstream(FDir / AName, std::ios::binary)
        .write(ABytes.data(), static_cast<std::streamsize>(ABytes.size()));
  }
  fs::path File(const std::string& AName) const { return FDir / AName; }

  lumo::test::TTempDir FTemp;
  const fs::path FDir = FTemp.Path();
};

// Every one-line kind holds "Save" (long in German) in a room that holds it in English; a
// word-wrapped label and a wide button hold it with room to spare.
const char* const kForm = R"(object Form1: TForm1
  Left = 0
  Top = 0
  Width = 400
  Height = 300
  ClientWidth = 300
  ClientHeight = 200
  object Short: TButton
    Left = 10
    Top = 10
    Width = 60
    Height = 25
    Caption = '&Save'
  end
  object Wide: TButton
    Left = 100
    Top = 10
    Width = 130
    Height = 25
    Caption = 'Save'
  end
  object Umlaut: TButton
    Left = 10
    Top = 155
    Width = 50
    Height = 20
    Caption = 'Over'
  end
  object Label1: TLabel
    Left = 10
    Top = 45
    Width = 30
    Height = 13
    Caption = 'Save'
  end
  object Wrapped: TLabel
    Left = 100
    Top = 45
    Width = 30
    Height = 60
    Caption = 'Save'
    WordWrap = True
  end
  object Check1: TCheckBox
    Left = 10
    Top = 65
    Width = 50
    Height = 17
    Caption = 'Save'
  end
  object Pages: TPageControl
    Left = 130
    Top = 45
    Width = 100
    Height = 60
    ActivePage = Sheet1
    object Sheet1: TTabSheet
      Caption = 'Tab'
    end
    object Sheet2: TTabSheet
      Caption = 'Save'
    end
  end
  object List: TListView
    Left = 10
    Top = 110
    Width = 200
    Height = 40
    Columns = <
      item
        Caption = 'Save'
        Width = 40
      end>
    ViewStyle = vsReport
  end
  object Bar: TStatusBar
    Left = 0
    Top = 0
    Width = 300
    Height = 19
    Panels = <
      item
        Text = 'Save'
        Width = 40
      end
      item
        Text = 'Ready'
        Width = 50
      end>
  end
  object Side: TPanel
    Left = 0
    Top = 0
    Width = 60
    Height = 22
    Align = alRight
    Caption = 'Save'
    object Inner: TFancyGauge
      Left = 5
      Top = 30
      Width = 40
      Height = 18
    end
  end
end
)";

const char* const kDict =
    "\"DDKey\",\"CodePage\",\"SeqNo\",\"DisplayValue\",\r\n"
    "\"&Save\",\"1031\",\"\",\"&Speichern unter\",\r\n"
    "\"Save\",\"1031\",\"\",\"Speichern unter\",\r\n"
    "\"Ready\",\"1031\",\"\",\"Bereit\",\r\n"
    "\"Over\",\"1031\",\"\",\"\xDC\x62\x65r l\xE4nger\",\r\n";  // Über länger

TEST_F(LumoPreview, PictureIsTheClientAreaTimesTheScale) {
  Write("f.dfm", kForm);
  Write("d.ltc", kDict);
  struct Case {
    const char* FArgs;
    int FWidth, FHeight;
  };
  const Case cases[] = {{"", 300, 200}, {"--scale 2", 600, 400}, {"--scale 0.5", 150, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.FArgs);
    const TRun r = Lumo(std::string("preview f.dfm -o f.png ") + c.FArgs);
    ASSERT_EQ(r.FStatus, 0) << r.FErr << r.FOut;
    const TPicture p(File("f.png"));
    ASSERT_TRUE(p.Ok());
    EXPECT_EQ(p.Width(), c.FWidth);
    EXPECT_EQ(p.Height(), c.FHeight);
  }
  ASSERT_EQ(Lumo("preview f.dfm d.ltc --codepage 1031 -o s.png --side-by-side").FStatus, 1);
  const TPicture both(File("s.png"));
  EXPECT_GT(both.Width(), 600);
  EXPECT_EQ(both.Height(), 200);
}

TEST_F(LumoPreview, TranslatedTextsThatDoNotFitAreListedAndOutlinedInRed) {
  Write("f.dfm", kForm);
  Write("d.ltc", kDict);
  const TRun original = Lumo("preview f.dfm -o o.png");
  EXPECT_EQ(original.FStatus, 0) << original.FOut;
  EXPECT_EQ(original.FOut, "");

  const TRun r = Lumo("preview f.dfm d.ltc --codepage 1031 -o t.png");
  EXPECT_EQ(r.FStatus, 1) << r.FErr;
  for (const char* listed :
       {"Short.Caption: needs ", "Label1.Caption: needs ", "Check1.Caption: needs ",
        "Sheet2.Caption: needs ", "List.Columns[0].Caption: needs ", "Bar.Panels[0].Text: needs ",
        "Side.Caption: needs "}) {
    SCOPED_TRACE(listed);
    EXPECT_NE(r.FOut.find(listed), std::string::npos) << r.FOut;
  }
  for (const char* fits : {"Wide.", "Wrapped.", "Sheet1.", "Panels[1]"}) {
    SCOPED_TRACE(fits);
    EXPECT_EQ(r.FOut.find(fits), std::string::npos) << r.FOut;
  }
  // Needed and available widths: the short button offers its width less the padding; its
  // accelerator "&" takes no room.
  auto needed = [&](const std::string& AWhat) {
    const size_t at = r.FOut.find(AWhat + ": needs ");
    return at == std::string::npos ? -1 : std::atoi(r.FOut.c_str() + at + AWhat.size() + 8);
  };
  EXPECT_NE(r.FOut.find("Short.Caption: needs " + std::to_string(needed("Label1.Caption")) +
                        " px, has 52 px\n"),
            std::string::npos)
      << r.FOut;
  // Windows-1252 texts reach the fonts as the characters they are.
  EXPECT_GT(needed("Umlaut.Caption"), 0) << r.FOut;
  EXPECT_EQ(r.FErr.find("UTF-8"), std::string::npos) << r.FErr;

  const TPicture before(File("o.png")), after(File("t.png"));
  ASSERT_TRUE(before.Ok() && after.Ok());
  // The short button's frame, its top edge in the middle and its left edge.
  EXPECT_EQ(after.Pixel(40, 10), kRed);
  EXPECT_EQ(after.Pixel(10, 20), kRed);
  EXPECT_NE(before.Pixel(40, 10), kRed);
  // The wide button is not outlined.
  EXPECT_NE(after.Pixel(200, 10), kRed);
  // The right-aligned panel is outlined where alignment put it (above the status bar, which
  // its class aligns to the bottom), not where it was stored.
  EXPECT_EQ(after.Pixel(240, 100), kRed);
  EXPECT_EQ(after.Pixel(270, 180), kRed);
  EXPECT_NE(after.Pixel(270, 181), kRed);
  EXPECT_NE(after.Pixel(0, 5), kRed);

  // Pseudo-translation lengthens every text by about a third: the narrow label overflows, the
  // wide button still fits.
  const TRun pseudo = Lumo("preview f.dfm --pseudo -o p.png");
  EXPECT_EQ(pseudo.FStatus, 1) << pseudo.FErr;
  EXPECT_NE(pseudo.FOut.find("Label1.Caption: needs "), std::string::npos) << pseudo.FOut;
  EXPECT_EQ(pseudo.FOut.find("Wide."), std::string::npos) << pseudo.FOut;
}

TEST_F(LumoPreview, MisuseAndMissingPartsAreNamed) {
  Write("f.dfm", kForm);
  Write("d.ltc", kDict);
  struct Case {
    const char* FArgs;
    int FStatus;
    const char* FError;
  };
  const Case cases[] = {
      {"preview f.dfm d.ltc -o p.png", 2, "--codepage"},
      {"preview f.dfm d.ltc --pseudo --codepage 1031 -o p.png", 2, "--pseudo"},
      {"preview f.dfm --codepage 1031 -o p.png", 2, "without a dictionary"},
      {"preview f.dfm -o p.png --scale 0", 2, "--scale"},
      {"preview f.dfm -o p.png --scale 10000", 2, "--scale"},
      {"preview missing.dfm -o p.png", 1, "missing.dfm"},
      {"preview d.ltc -o p.png", 1, "d.ltc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.FArgs);
    const TRun r = Lumo(c.FArgs);
    EXPECT_EQ(r.FStatus, c.FStatus);
    EXPECT_NE(r.FErr.find(c.FError), std::string::npos) << r.FErr;
    EXPECT_FALSE(fs::exists(File("p.png")));
  }
}

TEST_F(LumoPreview, EveryFormOfTheCorpusIsDrawn) {
  const fs::path corpus = fs::path(LUMO_SHARED_TESTDATA) / "forms";
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no form corpus at " << corpus;
  for (const auto& e : fs::directory_iterator(corpus)) {
    const std::string ext = e.path().extension().string();
    if (ext != ".dfm" && ext != ".lfm") continue;
    SCOPED_TRACE(e.path().filename().string());
    fs::remove(File("c.png"));
    const TRun r = Lumo("preview '" + e.path().string() + "' -o c.png --side-by-side");
    // 1 only for texts that do not fit, each one listed.
    ASSERT_TRUE(r.FStatus == 0 ||
                (r.FStatus == 1 && r.FErr.find("not fit") != std::string::npos && !r.FOut.empty()))
        << r.FStatus << " " << r.FErr;
    const TPicture p(File("c.png"));
    EXPECT_TRUE(p.Ok());
  }
}

}  // namespace
