// The design-time plug-ins loaded by the designer host: palette, bitmaps, property editors,
// the dictionary editor's verbs, on form files in a temporary folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "dictionary/LumoMultiFileDD.h"
#include "lumodb.h"
#include "platform/classes/FormFiles.h"
#include "platform/classes/StreamLimits.h"
#include "platform/designer/DesignerHost.h"
#include "platform/dialogs/ScriptedDialogs.h"
#include "replace/LumoMultiReplace.h"
#include "support/TestSupport.h"

using namespace vcl;
using lumo::TLumoMultiFileDD;
using lumo::TLumoMultiStreamDD;
using lumo::test::FileBytes;

namespace {

// Both file dialogs that choose a dictionary are compared with this text character for character.
// It holds five description|mask pairs. The first pair covers the four dictionary extensions
// together, and the load test expects it to be preselected through filter index 1.
const char* const kFilter =
    "All (*.ltc;*.lng;*.ltf;*.lbf)|*.ltc;*.lng;*.ltf;*.lbf|LumoTextCSV (*.ltc;*.lng)|*.ltc;*.lng|"
    "LumoTextDFM (*.ltf)|*.ltf|LumoBinary (*.lbf)|*.lbf|ANY (*.*)|*.*";

// The size is exactly 100 bytes: 44 for the header line, 26 for "Open" and 30 for "Close", each
// with its CR LF. Each line ends in a comma, yet the table test expects four columns and not five.
// "Open" has nothing between two commas for SeqNo while "Close" has "0", so the tests can tell a
// missing value from a zero.
const String kCsv =
    "\"DDKey\",\"CodePage\",\"SeqNo\",\"DisplayValue\",\r\n"
    "\"Open\",\"1036\",,\"Ouvrir\",\r\n"
    "\"Close\",\"1036\",\"0\",\"Fermer\",\r\n";

// Gives the form file's notation for binary data, two upper-case digits per byte: CR is 13, so 13
// >> 4 = 0 and 13 & 15 = 13 give "0D".
String Hex(const String& ABytes) {
  // The loop reads unsigned char because a plain char may be negative from 0x80 on, and would then
  // index in front of this table.
  static const char* digits = "0123456789ABCDEF";
  String out;
  for (unsigned char c : ABytes) out += {digits[c >> 4], digits[c & 15]};
  return out;
}

/// A form with a stream dictionary holding kCsv, two file dictionaries, a replacer and a
/// message box; its class is the application's own (the host does not know it).
String MainForm(const String& AName = "MainForm", const String& ADictName = "DictMain",
                const String& AFileDDs = "Dict") {
  // ADictName is written three times, as the stream dictionary's own name and as the name the
  // replacer and the message box refer to, so the three agree whatever the caller passes. AFileDDs
  // is a prefix: "Dict" yields DictOne and DictTwo, "Other" yields OtherOne and OtherTwo.
  return "object " + AName +
         ": TMainForm\n"
         "  Caption = 'Main'\n"
         "  object Dictionary1: TLumoMultiStreamDD\n"
         "    DDName = '" +
         ADictName +
         "'\n"
         "    DDReaderID = 'LumoTextCSV'\n"
         "    Dictionary.Data = {" +
         Hex(kCsv) +
         "}\n"
         "    OnBeforeBuildDD = DictionaryBeforeBuild\n"
         "  end\n"
         "  object FileDD1: TLumoMultiFileDD\n"
         "    DDName = '" +
         AFileDDs +
         "One'\n"
         "    DDReaderID = 'LumoTextCSV'\n"
         "    FileName = 'one.ltc'\n"
         "  end\n"
         "  object FileDD2: TLumoMultiFileDD\n"
         "    DDName = '" +
         AFileDDs +
         "Two'\n"
         "    DDReaderID = 'LumoBinary'\n"
         "    FileName = 'two.lbf'\n"
         "  end\n"
         "  object Replacer1: TLumoMultiReplacer\n"
         "    OwnerOption.DDName = '" +
         ADictName +
         "'\n"
         "    OwnerOption.CodePage = '1036'\n"
         "  end\n"
         "  object MsgBox1: TLumoMsgBox\n"
         "    DDName = '" +
         ADictName +
         "'\n"
         "  end\n"
         "end\n";
}

// The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
// before the caller goes on to open it. Existing content is replaced.
void Put(const std::filesystem::path& APath, const String& ABytes) {
  std::ofstream(APath, std::ios::binary) << ABytes;
}

// The cast is unchecked, so pass a TLumoMultiStreamDD and nothing else. The string is built from
// pointer and size, which keeps zero bytes inside the data, and it is a copy that later loads or
// clears do not alter.
String Data(TComponent* AStreamDD) {
  TMemoryStream* s = static_cast<TLumoMultiStreamDD*>(AStreamDD)->Dictionary()->Stream();
  return String(s->Memory(), static_cast<size_t>(s->Size()));
}

// Keeps the order in which the editor hands the values out, so a comparison with the result checks
// the sorting too.
std::vector<String> Values(IProperty* AProp) {
  std::vector<String> values;
  AProp->GetValues([&](const String& s) { values.push_back(s); });
  return values;
}

// Crosses from the interface to the TObject part of the same object, whose class name tells which
// registered editor was chosen.
String EditorClass(IProperty* AProp) { return dynamic_cast<TObject*>(AProp)->ClassName(); }

// Gives each test a new temporary folder, a new host with both plug-ins loaded, and scripted
// answers in place of real dialogs. Forms are opened through Open or the host, and the destructor
// closes those still open.
class DesignPackages : public ::testing::Test {
 protected:
  // The core package goes first: palette classes are listed in the order of registration, and the
  // first test expects the dataset dictionary of the second package at the end.
  DesignPackages() : Dir(FTemp.Path()) {
    Core = &Host.LoadPackage(LUMO_DESIGN_PLUGIN);
    DB = &Host.LoadPackage(LUMO_DBDESIGN_PLUGIN);
  }
  // The body runs before any member is destroyed, so forms close while the host, the scripted
  // dialogs and the folder still exist. CloseForm takes the form off the list, which is what ends
  // the loop. It also runs when an ASSERT has left a test early.
  ~DesignPackages() override {
    while (!Host.Forms().empty()) Host.CloseForm(Host.Forms().back().Get());
  }

  /// Writes AText as a form file and opens it.
  TFormDesigner* Open(const String& AText, const String& AFile = "Main.dfm") {
    // A file of the same name is overwritten, so two forms open at once need different file names,
    // as Main.dfm and Other.dfm have.
    Put(Dir / AFile, AText);
    // The host keeps the form. The pointer is for use until CloseForm and must not be deleted by
    // the test.
    return Host.OpenForm((Dir / AFile).string());
  }

  // Stays ahead of Dir, whose initializer reads the path: members are initialised in declaration
  // order. It is also destroyed last, after the host.
  lumo::test::TTempDir FTemp;
  std::filesystem::path Dir;
  TDesignerHost Host;
  // Set again by the test that unloads and reloads the package, since LoadPackage returns another
  // reference then.
  TDesignPackage* Core = nullptr;
  TDesignPackage* DB = nullptr;
  // Records the dialogs and supplies their results. AnswerFile has to be called before the verb or
  // Edit that asks for a file; std::nullopt stands for Cancel.
  TScriptedDialogs Dialogs;
};

}  // namespace

// Follows one host through a second load of the same file, three loads that fail at different
// stages, and an unload and reload with a form open. After each step the registrations must be
// those of the packages still loaded.
TEST_F(DesignPackages, RegisterFillsOnePageInOrderAndUnloadingRemovesWhatAPackageRegistered) {
  EXPECT_EQ(Core->Description(), "Lumo Multi-Language Component");
  EXPECT_EQ(DB->Description(), "Lumo Multi-Language DB Component");
  // Reads the palette anew at each call, so the same lambda serves before and after the unload.
  auto names = [&] {
    std::vector<String> out;
    for (const TPalettePage& page : Host.Palette())
      for (TClass c : page.FClasses) out.push_back(page.FName + "/" + c->ClassName());
    return out;
  };
  // Both packages add to one page: five classes from the core package, then one from the database
  // package.
  EXPECT_EQ(names(), (std::vector<String>{
                         "Lumo MultiLang/TLumoMultiFileDD", "Lumo MultiLang/TLumoMultiStreamDD",
                         "Lumo MultiLang/TLumoMultiReplacer", "Lumo MultiLang/TLumoMsgBox",
                         "Lumo MultiLang/TLumoMultiScreenEye", "Lumo MultiLang/TLumoMultiDBDD"}));

  // A try block instead of EXPECT_THROW, because the message is checked as well. Without an
  // exception ADD_FAILURE records the failure and the test goes on.
  try {
    Host.LoadPackage(LUMO_DESIGN_PLUGIN);
    ADD_FAILURE() << "loaded twice";
  } catch (const EPackageError& e) {
    EXPECT_NE(String(e.Message()).find("already loaded"), String::npos) << e.Message();
  }
  Put(Dir / "not-a-plugin.so", "text");
  const String notAPlugin = (Dir / "not-a-plugin.so").string();
  // The three files fail one stage later each: the first is no library at all, the second is a
  // library without a package in it, and the third is a package whose Register throws after it has
  // already registered a component.
  struct TCase {
    String FFile, FMessagePart;
  } cases[] = {
      {notAPlugin, notAPlugin},
      {LUMO_CORE_LIBRARY, "is not a design-time package"},
      {LUMO_FAILING_PLUGIN, "the package is broken"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FFile);
    try {
      Host.LoadPackage(c.FFile);
      ADD_FAILURE() << "loaded";
    } catch (const EPackageError& e) {
      EXPECT_NE(String(e.Message()).find(c.FMessagePart), String::npos) << e.Message();
    }
  }
  // The two are Core and DB; neither the repeated load nor a failed one leaves an entry behind.
  EXPECT_EQ(Host.Packages().size(), 2u);
  EXPECT_EQ(Host.Palette().size(), 1u) << "what a failing Register did is removed";

  // The stream dictionary's editor and the file-name editor leave with their package; the
  // components stay creatable (they belong to the run-time library).
  TFormDesigner* form = Open(MainForm());
  // The form stays open across the unload, so the following checks show what an already loaded
  // component falls back to.
  Host.UnloadPackage(*Core);
  EXPECT_EQ(names(), (std::vector<String>{"Lumo MultiLang/TLumoMultiDBDD"}));
  // Zero verbs is what a component without a registered editor of its own gets.
  EXPECT_EQ(form->GetComponentEditor(form->FindComponent("Dictionary1"))->GetVerbCount(), 0);
  // The temporary pointer returned by GetProperty lives to the end of the full expression, long
  // enough for EditorClass to read the name.
  EXPECT_EQ(EditorClass(form->GetProperty({form->FindComponent("FileDD1")}, "FileName").Get()),
            "TStringProperty");
  Core = &Host.LoadPackage(LUMO_DESIGN_PLUGIN);
  // The form was not reopened. Editors are looked up at the time of the request, so the reloaded
  // package serves it at once.
  EXPECT_EQ(form->GetComponentEditor(form->FindComponent("Dictionary1"))->GetVerbCount(), 4);
}

// Parses each palette bitmap by hand as a device-independent bitmap without a file header: 40
// header bytes, 256 colours of 4 bytes, then one byte per pixel.
TEST_F(DesignPackages, EveryPaletteClassHasItsOwnBitmapOf24By24PixelsIn256Colours) {
  // Builds the number from little-endian bytes, whatever the machine's own order: 28 00 00 00 in
  // hex gives 40. The casts come before the shifts because a byte of 128 or more, shifted by 24 as
  // a signed int, would reach the sign bit.
  auto u32 = [](const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  };
  auto u16 = [](const unsigned char* p) { return unsigned(p[0]) | unsigned(p[1]) << 8; };
  std::set<String> images;
  int count = 0;
  for (const TPalettePage& page : Host.Palette())
    for (TClass cls : page.FClasses) {
      SCOPED_TRACE(cls->ClassName());
      const TPackageResource* bmp = Host.PaletteBitmap(cls);
      ASSERT_NE(bmp, nullptr);
      EXPECT_EQ(String(bmp->FName), UpperCase(cls->ClassName()));
      // Fatal on a mismatch, since the reads below rely on this length. 1640 is 40 + 256 * 4 + 24
      // * 24; rows of 24 bytes are already a multiple of four and need no padding.
      ASSERT_EQ(bmp->FSize, 1640u);
      const unsigned char* d = bmp->FData;
      EXPECT_EQ(u32(d), 40u);        // header size
      EXPECT_EQ(u32(d + 4), 24u);    // width
      EXPECT_EQ(u32(d + 8), 24u);    // height, bottom-up
      EXPECT_EQ(u16(d + 12), 1u);    // planes
      EXPECT_EQ(u16(d + 14), 8u);    // bits per pixel
      EXPECT_EQ(u32(d + 16), 0u);    // uncompressed
      EXPECT_EQ(u32(d + 32), 256u);  // colours
      EXPECT_EQ(40u + 256u * 4u + 24u * 24u, bmp->FSize);
      // Pixels start behind header and colour table, at 40 + 1024 = 1064, and fill the remaining
      // 576 bytes.
      const String pixels(reinterpret_cast<const char*>(d) + 1064, 576);
      EXPECT_GT(std::set<char>(pixels.begin(), pixels.end()).size(), 3u)
          << "an icon, not a blank tile";
      // Compares pixel indices without the colour table, so two icons that differ in their colours
      // alone would count as one.
      images.insert(pixels);
      ++count;
    }
  EXPECT_EQ(count, 6);
  EXPECT_EQ(images.size(), 6u) << "the icons are distinct";
}

// Checks for each property which editor class is chosen, what it lets the inspector do and what
// text it shows, all in one table.
TEST_F(DesignPackages, PropertyEditorsAndTheirAttributes) {
  TFormDesigner* form = Open(MainForm());
  // The cast gives access to OwnerOption, a sub-object that is no component and so cannot be found
  // by FindComponent.
  auto* replacer = static_cast<lumo::TLumoMultiReplacer*>(form->FindComponent("Replacer1"));
  const TPropertyAttributes list{paValueList, paMultiSelect, paSortList, paRevertable};
  // FObject is a TPersistent so that the sub-object fits beside the components. With kCsv at 100
  // bytes the first row expects "(TMultiDictionary) Size: 100".
  struct TCase {
    TPersistent* FObject;
    const char* FProperty;
    const char* FEditor;
    TPropertyAttributes FAttributes;
    String FValue;
  } cases[] = {
      {form->FindComponent("Dictionary1"),
       "Dictionary",
       "TDictionaryProperty",
       {paDialog, paReadOnly},
       "(TMultiDictionary) Size: " + IntToStr(static_cast<int64_t>(kCsv.size()))},
      {form->FindComponent("Dictionary1"), "DDReaderID", "TDDReaderIDProperty", list,
       "LumoTextCSV"},
      {form->FindComponent("FileDD2"), "DDReaderID", "TDDReaderIDProperty", list, "LumoBinary"},
      {form->FindComponent("FileDD1"),
       "FileName",
       "TDDFileNameProperty",
       {paDialog, paRevertable},
       "one.ltc"},
      {form->FindComponent("MsgBox1"), "DDName", "TDDNameProperty", list, "DictMain"},
      {replacer->OwnerOption(), "DDName", "TDDNameProperty", list, "DictMain"},
      // A dictionary's own name stays free text.
      {form->FindComponent("Dictionary1"),
       "DDName",
       "TStringProperty",
       {paMultiSelect, paRevertable},
       "DictMain"},
      {form->FindComponent("FileDD1"),
       "FieldsOption",
       "TClassProperty",
       {paMultiSelect, paSubProperties, paReadOnly},
       "(TDDFieldsOption)"},
      // Handlers are the application's code: the designer keeps and shows their names.
      {form->FindComponent("Dictionary1"),
       "OnBeforeBuildDD",
       "TMethodProperty",
       {paMultiSelect, paReadOnly},
       "DictionaryBeforeBuild"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FProperty);
    IntfPtr<IProperty> p = form->GetProperty({c.FObject}, c.FProperty);
    EXPECT_EQ(EditorClass(p.Get()), c.FEditor);
    EXPECT_EQ(p->GetAttributes(), c.FAttributes);
    EXPECT_EQ(p->GetValue(), c.FValue);
  }

  // The inspector shows the same editors; Edit of the Dictionary property is verb 0's action.
  std::vector<String> shown;
  for (const IntfPtr<IProperty>& p :
       form->GetProperties({form->FindComponent("Dictionary1")}, tkProperties))
    shown.push_back(p->GetName() + "=" + EditorClass(p.Get()));
  EXPECT_NE(std::find(shown.begin(), shown.end(), "Dictionary=TDictionaryProperty"), shown.end());
  EXPECT_NE(std::find(shown.begin(), shown.end(), "DDReaderID=TDDReaderIDProperty"), shown.end());

  // An empty dictionary shows the size 0.
  form->GetComponentEditor(form->FindComponent("Dictionary1"))->ExecuteVerb(3);
  // Asks for a new editor after the Clear verb, so the size comes from the component's present
  // data.
  EXPECT_EQ(form->GetProperty({form->FindComponent("Dictionary1")}, "Dictionary")->GetValue(),
            "(TMultiDictionary) Size: 0");
}

// The lists are computed when asked for: one editor, obtained before any dictionary exists, must
// follow forms as they open and close.
TEST_F(DesignPackages, ValueListsOfferTheReaderIDsAndTheDictionariesOfOpenForms) {
  TFormDesigner* bare =
      Open("object Bare: TBareForm\n  object MsgBox1: TLumoMsgBox\n  end\nend\n", "Bare.dfm");
  IntfPtr<IProperty> names = bare->GetProperty({bare->FindComponent("MsgBox1")}, "DDName");
  EXPECT_TRUE(Values(names.Get()).empty()) << "no dictionary on any open form";

  TFormDesigner* main = Open(MainForm());
  EXPECT_EQ(Values(names.Get()), (std::vector<String>{"DictMain", "DictOne", "DictTwo"}));
  TFormDesigner* other = Open(MainForm("OtherForm", "DictOther", "Other"), "Other.dfm");
  // Names from all open forms are merged and sorted, not grouped by form: DictOther lands between
  // DictOne and DictTwo.
  EXPECT_EQ(Values(names.Get()), (std::vector<String>{"DictMain", "DictOne", "DictOther", "DictTwo",
                                                      "OtherOne", "OtherTwo"}));
  Host.CloseForm(other);
  EXPECT_EQ(Values(names.Get()), (std::vector<String>{"DictMain", "DictOne", "DictTwo"}));

  IntfPtr<IProperty> ids = main->GetProperty({main->FindComponent("FileDD1")}, "DDReaderID");
  EXPECT_EQ(Values(ids.Get()),
            (std::vector<String>{"LumoBinary", "LumoCompiled", "LumoTextCSV", "LumoTextDFM"}));
  ids->Edit();  // a double click takes the next value of the list
  // FileDD1 started at LumoTextCSV, and the next entry of the sorted list is LumoTextDFM.
  EXPECT_EQ(static_cast<TLumoMultiFileDD*>(main->FindComponent("FileDD1"))->DDReaderID(),
            "LumoTextDFM");
  EXPECT_EQ(main->ModifiedCount(), 1);
  names->SetValue("DictMain");
  // A change is counted on the form that owns the edited component, even if the chosen name
  // belongs to a dictionary on another form.
  EXPECT_EQ(bare->ModifiedCount(), 1);
}

// Runs the verbs in sequence on one dictionary, so each expected ModifiedCount builds on the steps
// before: 1 after the load, still 1 after the cancels and the save, 2 after the clear.
TEST_F(DesignPackages, DictionaryEditorVerbs) {
  TFormDesigner* form = Open(MainForm());
  TComponent* dd = form->FindComponent("Dictionary1");
  IntfPtr<TComponentEditor> editor = form->GetComponentEditor(dd);
  EXPECT_EQ(dynamic_cast<TObject*>(editor.Get())->ClassName(), "TDictionaryEditor");
  ASSERT_EQ(editor->GetVerbCount(), 4);
  EXPECT_EQ(editor->GetVerb(0), "Edit dictionary...");
  EXPECT_EQ(editor->GetVerb(1), "Load dictionary from file...");
  EXPECT_EQ(editor->GetVerb(2), "Save dictionary to file ...");
  EXPECT_EQ(editor->GetVerb(3), "Clear dictionary");
  // One past the last verb and one before the first both give an empty text, not an exception.
  EXPECT_EQ(editor->GetVerb(4), "");
  EXPECT_EQ(editor->GetVerb(-1), "");

  // Load: any bytes, whatever the reader ID expects, replace the data byte for byte.
  String binary = "\x01\x02";
  // The result is 258 bytes with each byte value present, including zero, CR and LF, so text
  // handling anywhere on the way would show. The counter is an int because a char could not reach
  // 256.
  for (int b = 0; b < 256; ++b) binary.push_back(static_cast<char>(b));
  Put(Dir / "any.lbf", binary);
  Dialogs.AnswerFile((Dir / "any.lbf").string());
  editor->ExecuteVerb(1);
  // Fatal on a mismatch, because the next lines index the first entry.
  ASSERT_EQ(Dialogs.FilesOffered().size(), 1u);
  EXPECT_FALSE(Dialogs.FilesOffered()[0].FSave);
  EXPECT_EQ(Dialogs.FilesOffered()[0].FFilter, kFilter);
  EXPECT_EQ(Dialogs.FilesOffered()[0].FFilterIndex, 1);
  EXPECT_EQ(Data(dd), binary);
  EXPECT_EQ(form->ModifiedCount(), 1);

  // Cancelling either file dialog changes nothing.
  Dialogs.AnswerFile(std::nullopt);
  editor->ExecuteVerb(1);
  Dialogs.AnswerFile(std::nullopt);
  editor->ExecuteVerb(2);
  EXPECT_EQ(Data(dd), binary);
  EXPECT_EQ(form->ModifiedCount(), 1);

  // Save writes the data, creating or replacing the file, and does not mark the form.
  Put(Dir / "out.ltc", "old content that is longer than nothing");
  Dialogs.AnswerFile((Dir / "out.ltc").string());
  editor->ExecuteVerb(2);
  EXPECT_TRUE(Dialogs.FilesOffered().back().FSave);
  EXPECT_EQ(Dialogs.FilesOffered().back().FFilter, "");
  EXPECT_EQ(Dialogs.FilesOffered().back().FDefaultExt, "");
  EXPECT_EQ(FileBytes(Dir / "out.ltc"), binary);
  EXPECT_EQ(form->ModifiedCount(), 1);

  // Clear asks nothing; an empty dictionary saves as an empty file and loads back empty.
  const size_t asked = Dialogs.Shown().size() + Dialogs.FilesOffered().size();
  editor->ExecuteVerb(3);
  EXPECT_EQ(Dialogs.Shown().size() + Dialogs.FilesOffered().size(), asked);
  EXPECT_EQ(Data(dd), "");
  EXPECT_EQ(form->ModifiedCount(), 2);
  Dialogs.AnswerFile((Dir / "empty.ltc").string());
  editor->ExecuteVerb(2);
  EXPECT_EQ(FileBytes(Dir / "empty.ltc"), "");
  Dialogs.AnswerFile((Dir / "empty.ltc").string());
  editor->ExecuteVerb(1);
  EXPECT_EQ(Data(dd), "");

  // The loaded bytes travel with the saved form file.
  Dialogs.AnswerFile((Dir / "any.lbf").string());
  editor->ExecuteVerb(1);
  form->Save();
  EXPECT_FALSE(form->IsModified());
  // Closing first makes the reopened form read from disk. From here on form and dd no longer refer
  // to an open form; the checks use again.
  Host.CloseForm(form);
  TFormDesigner* again = Host.OpenForm((Dir / "Main.dfm").string());
  EXPECT_EQ(Data(again->FindComponent("Dictionary1")), binary);
  // The host does not know TMainForm, yet the class name must survive the round trip, and so must
  // the handler name checked below.
  EXPECT_EQ(again->GetRoot()->ClassName(), "TMainForm");
  EXPECT_TRUE(FileBytes(Dir / "Main.dfm").starts_with("object MainForm: TMainForm"))
      << "kept as text";
  EXPECT_NE(FileBytes(Dir / "Main.dfm").find("OnBeforeBuildDD = DictionaryBeforeBuild"),
            String::npos);
}

// Covers a file that is absent, one that is too big and one that opens but is no file. Each must
// raise an exception before the old data is touched.
TEST_F(DesignPackages, LoadingAFileThatCannotBeReadWhollyChangesNothing) {
  TFormDesigner* form = Open(MainForm());
  TComponent* dd = form->FindComponent("Dictionary1");
  IntfPtr<TComponentEditor> editor = form->GetComponentEditor(dd);
  // Larger than a form file stores in a binary property; sparse, so it costs no disk.
  {
    std::ofstream(Dir / "huge.ltc");
    // One byte above the limit, the smallest size to be refused. The widening to 64 bits comes
    // before the addition, so the sum cannot wrap in a narrower type.
    std::filesystem::resize_file(Dir / "huge.ltc", uint64_t{limits::kMaxBinaryLength} + 1);
  }
  // On Linux a directory can be opened for reading and fails at the first read, so this reaches a
  // later step than the missing file does.
  std::filesystem::create_directories(Dir / "folder.ltc");
  struct TCase {
    const char* FFile;
    const char* FMessagePart;
  } cases[] = {{"missing.ltc", "missing.ltc"},
               {"huge.ltc", "more than a form file stores"},
               {"folder.ltc", "folder.ltc"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FFile);
    Dialogs.AnswerFile((Dir / c.FFile).string());
    try {
      editor->ExecuteVerb(1);
      ADD_FAILURE() << "loaded";
    } catch (const Exception& e) {
      EXPECT_NE(String(e.Message()).find(c.FMessagePart), String::npos) << e.Message();
    }
    // Checked after each case, so data lost in one cannot be hidden by the next.
    EXPECT_EQ(Data(dd), kCsv);
    EXPECT_EQ(form->ModifiedCount(), 0);
  }
}

// The table comes from parsing the stored bytes with the dictionary's reader, so it depends on
// DDReaderID as well as on the data.
TEST_F(DesignPackages, EditShowsTheStoredRecordsAsATable) {
  TFormDesigner* form = Open(MainForm());
  TComponent* dd = form->FindComponent("Dictionary1");
  form->GetComponentEditor(dd)->ExecuteVerb(0);
  ASSERT_EQ(Dialogs.Shown().size(), 1u);
  // A copy, because the second dialog below replaces what Last returns.
  const TDialogTable table = Dialogs.Last().FTable;
  EXPECT_EQ(table.FColumns, (std::vector<String>{"DDKey", "CodePage", "SeqNo", "DisplayValue"}));
  // Records keep their order in the data. The missing SeqNo stays empty and does not turn into
  // "0".
  EXPECT_EQ(table.FRows, (std::vector<std::vector<String>>{{"Open", "1036", "", "Ouvrir"},
                                                           {"Close", "1036", "0", "Fermer"}}));
  EXPECT_NE(Dialogs.Last().FText.find("2 records"), String::npos) << Dialogs.Last().FText;

  // The inspector's dialog button does the same; the data and the form are untouched.
  form->GetProperty({dd}, "Dictionary")->Edit();
  EXPECT_EQ(Dialogs.Shown().size(), 2u);
  EXPECT_EQ(Dialogs.Last().FTable.FRows, table.FRows);
  EXPECT_EQ(Data(dd), kCsv);
  EXPECT_EQ(form->ModifiedCount(), 0);

  // Bytes the reader cannot read are reported by the reader, as a build would report them.
  static_cast<TLumoMultiStreamDD*>(dd)->SetDDReaderID("NoSuchFormat");
  try {
    form->GetComponentEditor(dd)->ExecuteVerb(0);
    ADD_FAILURE() << "shown";
  } catch (const Exception& e) {
    EXPECT_EQ(String(e.Message()), "dictionary reader ID \"NoSuchFormat\" ,not registered!");
  }
}

// Enumeration leaves the property out for two dictionaries, but asking for it by name still yields
// an editor over both. This pins what Edit then does.
TEST_F(DesignPackages, FileNameEditorChangesOnlyTheFirstSelectedDictionary) {
  TFormDesigner* form = Open(MainForm());
  auto* one = static_cast<TLumoMultiFileDD*>(form->FindComponent("FileDD1"));
  auto* two = static_cast<TLumoMultiFileDD*>(form->FindComponent("FileDD2"));
  // Not multi-select: the inspector leaves it out for two dictionaries.
  for (const IntfPtr<IProperty>& p : form->GetProperties({one, two}))
    EXPECT_NE(p->GetName(), "FileName");

  IntfPtr<IProperty> fileName = form->GetProperty({one, two}, "FileName");
  Dialogs.AnswerFile(std::nullopt);
  fileName->Edit();
  EXPECT_EQ(one->FileName(), "one.ltc");
  EXPECT_EQ(form->ModifiedCount(), 0);
  ASSERT_EQ(Dialogs.FilesOffered().size(), 1u);
  EXPECT_EQ(Dialogs.FilesOffered()[0].FFileName, "one.ltc");
  EXPECT_EQ(Dialogs.FilesOffered()[0].FFilter, kFilter);

  // Neither the folder nor the file exists: the editor stores the chosen path as text and does not
  // open it.
  const String chosen = (Dir / "lang" / "fr.ltc").string();
  Dialogs.AnswerFile(chosen);
  fileName->Edit();
  EXPECT_EQ(one->FileName(), chosen);
  EXPECT_EQ(two->FileName(), "two.lbf");
  EXPECT_EQ(form->ModifiedCount(), 1);
}

// Starts from a binary form file and must end with one, with the dataset link made in between
// stored by name.
TEST_F(DesignPackages, BinaryFormFilesStayBinaryAndTheDatasetDictionaryIsOffered) {
  const String text =
      "object DataForm: TDataForm\n"
      "  object Table1: TMemDataSet\n  end\n"
      "  object DBDD1: TLumoMultiDBDD\n    DDName = 'DictTable'\n  end\nend\n";
  TFormDesigner* form = Open(ObjectTextToBinary(text), "Data.dfm");
  TComponent* dbdd = form->FindComponent("DBDD1");
  IntfPtr<IProperty> dataSet = form->GetProperty({dbdd}, "DataSet");
  EXPECT_EQ(EditorClass(dataSet.Get()), "TComponentProperty");
  // Of the components on the form, the dictionary itself is not offered, since it is no dataset.
  EXPECT_EQ(Values(dataSet.Get()), (std::vector<String>{"Table1"}));
  dataSet->SetValue("Table1");
  // Compares pointers: the name given to SetValue was resolved to the component on this form.
  EXPECT_EQ(static_cast<lumo::TLumoMultiDBDD*>(dbdd)->DataSet(), form->FindComponent("Table1"));
  EXPECT_EQ(EditorClass(form->GetProperty({dbdd}, "DDName").Get()), "TStringProperty");
  EXPECT_EQ(form->GetComponentEditor(dbdd)->GetVerbCount(), 0);
  form->Save();
  const String saved = FileBytes(Dir / "Data.dfm");
  // TPF0 is the signature that opens a binary form stream; the text form would start with
  // "object".
  EXPECT_TRUE(saved.starts_with("TPF0")) << "kept binary";
  EXPECT_NE(ObjectBinaryToText(saved).find("DataSet = Table1"), String::npos);
}
