// The memory-mapped dictionary: lookups through every route, open failures, replacement of
// the file while mapped, column names, threads and form files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "MemorySource.h"
#include "dictionary/LumoMultiFileDD.h"
#include "dictionary/LumoMultiMappedDD.h"
#include "hashlist/HashList.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/classes/FormFiles.h"
#include "platform/controls/Forms.h"
#include "platform/controls/StdCtrls.h"
#include "platform/rtl/Application.h"
#include "reader/LumoCompiledDD.h"
#include "support/TestSupport.h"

using namespace lumo;
using lumo::test::TMemorySource;
using lumo::test::TTable;
using vcl::String;
namespace fs = std::filesystem;

namespace {

using lumo::test::TTempDir;

// AOpen replaces the text of "Open" for code page 1252, so that a file compiled later can be told
// from the first. "Open" also stands under 1251 to show that the code page takes part in the
// lookup.
TTable Sample(const String& AOpen = "Ouvrir") {
  return TTable{lumo::test::DefaultFields(),
                {{"Open", "1252", "", AOpen},
                 {"File", "1252", "", "Fichier"},
                 {"Quote \"x\"\r\n%", "1252", "menu", "Guillemet\t\xE9"},
                 {"Open", "1251", "", "Otkryt"}}};
}

// The temporary pointer holds the source until the save returns. Errors such as a duplicate key
// are passed on to the caller.
void Compile(const TTable& ATable, const fs::path& APath) {
  _SaveDataToCompiledFile(vcl::IntfPtr<IDataRead>(new TMemorySource(ATable)), APath.string());
}

using lumo::test::MessageOf;

// A root component for the form text in ComesFromFormFiles, which names this class.
class TDictForm : public vcl::TComponent {
  VCL_CLASS(TDictForm, vcl::TComponent)

 public:
  using vcl::TComponent::TComponent;
};
VCL_DEFINE_COMPONENT(TDictForm)

}  // namespace

TEST(MappedDD, AnswersAsTheBuiltTableThroughEveryRoute) {
  TTempDir nearExe(fs::path(vcl::ExtractFilePath(vcl::Application->ExeName())));
  Compile(Sample(), nearExe.Path() / "fr.lcd");
  _SaveDataToBinaryFile(vcl::IntfPtr<IDataRead>(new TMemorySource(Sample())),
                        (nearExe.Path() / "fr.lbf").string());
  // A table built from the same records serves as the measure: the mapped dictionary has to agree
  // with it on hits and misses alike.
  TLumoMultiFileDD built(nullptr);
  built.SetDDReaderID("LumoBinary");
  built.SetFileName((nearExe.Path() / "fr.lbf").string());

  TLumoMultiMappedDD mapped(nullptr);
  mapped.SetDDName("Mapped");
  mapped.SetFileName(nearExe.Path().filename().string() + "/fr.lcd");  // beside the executable
  EXPECT_EQ(mapped.ResolvedFileName(), (nearExe.Path() / "fr.lcd").string());
  int before = 0, after = 0;
  mapped.OnBeforeBuildDD = [&](vcl::TObject*) { ++before; };
  mapped.OnAfterBuildDD = [&](vcl::TObject*) { ++after; };
  TCustomMultiDD& dd = mapped;
  std::string_view view;
  EXPECT_FALSE(dd.FindDisplayValue("Open", "1252", "", view));  // never opens the file
  EXPECT_FALSE(mapped.Opened());

  struct Case {
    String FKey, FCodePage, FSeqNo;
  };
  // Besides plain hits there are an unknown code page, another letter case, a SeqNo the record
  // lacks, keys of two words and the empty key.
  const Case cases[] = {{"Open", "1252", ""},
                        {"Open", "1251", ""},
                        {"Open", "1250", ""},
                        {"open", "1252", ""},
                        {"Quote \"x\"\r\n%", "1252", "menu"},
                        {"File", "1252", "menu"},
                        {"Open File", "1252", ""},
                        {"Open File", "1251", ""},
                        {"", "1252", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.FKey + "/" + c.FCodePage + "/" + c.FSeqNo);
    const String expected = built.GetDisplayValue(c.FKey, c.FCodePage, c.FSeqNo);
    EXPECT_EQ(dd.GetDisplayValue(c.FKey, c.FCodePage, c.FSeqNo), expected);
    // The registered name is "Mapped"; the registry finds it in another case.
    EXPECT_EQ(LumoDDStorage->GetDisplayValue("mapped", c.FKey, c.FCodePage, c.FSeqNo), expected);
    EXPECT_EQ(dd.GetDisplayValueWordByWord(c.FKey, c.FCodePage, c.FSeqNo),
              built.GetDisplayValueWordByWord(c.FKey, c.FCodePage, c.FSeqNo));
    const bool found = dd.FindDisplayValue(c.FKey, c.FCodePage, c.FSeqNo, view);
    // A miss gives back the key, so a result that differs from the key means a hit. This works as
    // long as no record of the sample translates a key to itself.
    EXPECT_EQ(found, expected != c.FKey);
    if (found) {
      EXPECT_EQ(view, expected);
    }
  }
  // All the lookups of the loop, by whichever route, share one opening.
  EXPECT_EQ(before, 1);
  EXPECT_EQ(after, 1);

  // Cleared, it opens again on the next lookup.
  mapped.ClearHashTable();
  EXPECT_FALSE(mapped.Opened());
  EXPECT_EQ(mapped.GetDisplayValue("File", "1252", ""), "Fichier");
  // The second opening raises the event again.
  EXPECT_EQ(before, 2);
}

TEST(MappedDD, OpenFailuresRaiseAndTheNextLookupRetries) {
  TTempDir dir(fs::temp_directory_path());
  const fs::path path = dir.Path() / "late.lcd";
  TLumoMultiMappedDD dd(nullptr);
  dd.SetFileName(path.string());
  int after = 0;
  dd.OnAfterBuildDD = [&](vcl::TObject*) { ++after; };

  EXPECT_THROW(dd.GetDisplayValue("Open", "1252", ""), vcl::EFOpenError);
  // A directory now stands where the file should be; it must be refused like a missing file.
  fs::create_directory(path);
  EXPECT_THROW(dd.GetDisplayValue("Open", "1252", ""), vcl::EFOpenError);
  fs::remove(path);
  // The temporary stream closes the file here, leaving 7 bytes, fewer than the header needs.
  std::ofstream(path, std::ios::binary) << "LumoCDD";
  EXPECT_EQ(MessageOf([&] { dd.GetDisplayValue("Open", "1252", ""); }),
            "Invalid compiled dictionary \"" + path.string() +
                "\": 7 bytes are too few for the 64-byte header");
  // A file cut short anywhere is refused at open.
  Compile(Sample(), path);
  const auto size = fs::file_size(path);
  // One byte less at the very end must be noticed when the file is opened, not by some later
  // lookup that reaches the missing part.
  fs::resize_file(path, size - 1);
  EXPECT_THROW(dd.GetDisplayValue("Open", "1252", ""), vcl::EReadError);
  EXPECT_FALSE(dd.Opened());
  // Four openings have failed by now, and none of them raised the after event.
  EXPECT_EQ(after, 0);

  // The same dictionary object recovers once the file is whole again.
  Compile(Sample(), path);
  EXPECT_EQ(dd.GetDisplayValue("Open", "1252", ""), "Ouvrir");
  EXPECT_EQ(after, 1);
}

TEST(MappedDD, KeepsReadingItsMappingWhileTheFileIsReplaced) {
  TTempDir dir(fs::temp_directory_path());
  const fs::path path = dir.Path() / "fr.lcd";
  Compile(Sample(), path);
  TLumoMultiMappedDD dd(nullptr);
  dd.SetFileName(path.string());
  EXPECT_EQ(dd.GetDisplayValue("Open", "1252", ""), "Ouvrir");
  // A string_view owns no text. That it still reads "Ouvrir" after the replacement below shows
  // that the old content has stayed in place.
  std::string_view view;
  ASSERT_TRUE(dd.FindDisplayValue("Open", "1252", "", view));

  // A save that fails leaves the file as it was; one that succeeds renames a new file in.
  TTable duplicate = Sample("Ouvrez");
  // The sample already has "File" for 1252 with an empty SeqNo, so this row composes the same key
  // and the save must fail. The message shows the tabs between the key's parts as \t.
  duplicate.FRows.push_back({"File", "1252", "", "again"});
  EXPECT_EQ(MessageOf([&] { Compile(duplicate, path); }),
            "Duplicate hash list entry: File\\t1252\\t");
  Compile(Sample("Ouvrez"), path);
  EXPECT_EQ(view, "Ouvrir");
  // Replacing the file alone changes nothing for an open dictionary; it answers with the old text
  // until it is cleared.
  EXPECT_EQ(dd.GetDisplayValue("Open", "1252", ""), "Ouvrir");
  // view is not read after this call, since clearing gives up the content it points into.
  dd.ClearHashTable();
  EXPECT_EQ(dd.GetDisplayValue("Open", "1252", ""), "Ouvrez");
  EXPECT_EQ(fs::directory_iterator(dir.Path())->path(), path);  // no temporary file left
}

TEST(MappedDD, FieldsOptionMustFindTheIndexedColumns) {
  TTempDir dir(fs::temp_directory_path());
  const fs::path path = dir.Path() / "fr.lcd";
  Compile(Sample(), path);
  struct Case {
    String FKey, FCodePage, FSeqNo, FValue;
    bool FOpens;
  };
  // Column names are compared without regard to case, so the first row opens. The second leaves
  // out SeqNo, which the file is indexed by, and the third swaps key and value; both are refused
  // when the file is opened.
  const Case cases[] = {{"ddkey", "CODEPAGE", "SeqNo", "DisplayValue", true},
                        {"DDKey", "CodePage", "", "DisplayValue", false},
                        {"DisplayValue", "CodePage", "SeqNo", "DDKey", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.FKey + "/" + c.FSeqNo);
    TLumoMultiMappedDD dd(nullptr);
    dd.SetDDName("Fields");
    dd.SetFileName(path.string());
    // The names set below count only while the default ones are switched off.
    dd.SetUseDefaultFields(false);
    dd.FieldsOption()->SetDDKeyField(c.FKey);
    dd.FieldsOption()->SetCodePageField(c.FCodePage);
    dd.FieldsOption()->SetSeqNoField(c.FSeqNo);
    dd.FieldsOption()->SetDisplayValueField(c.FValue);
    if (c.FOpens)
      EXPECT_EQ(dd.GetDisplayValue("Open", "1252", ""), "Ouvrir");
    else
      EXPECT_EQ(MessageOf([&] { dd.GetDisplayValue("Open", "1252", ""); }),
                "data dictionary \"Fields\": \"" + path.string() +
                    "\" is indexed by the columns DDKey, CodePage, SeqNo and DisplayValue, which "
                    "FieldsOption does not name.");
  }
}

TEST(MappedDD, ManyThreadsLookUpAtOnce) {
  TTempDir dir(fs::temp_directory_path());
  TTable table{lumo::test::DefaultFields(), {}};
  for (int i = 0; i < 20000; ++i)
    table.FRows.push_back({"Key " + std::to_string(i), "1252", "", "Value " + std::to_string(i)});
  Compile(table, dir.Path() / "many.lcd");
  TLumoMultiMappedDD dd(nullptr);
  dd.SetFileName((dir.Path() / "many.lcd").string());
  // This lookup opens the file before any thread starts, so the threads meet a dictionary that is
  // already open and do nothing but look up.
  ASSERT_EQ(dd.GetDisplayValue("Key 1", "1252", ""), "Value 1");
  // The threads count failures in a shared atomic, and the test checks the total once they have
  // been joined.
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      // Steps of 3 from starts 0 to 3 cover all 20000 keys. Threads 0 and 3 both walk the
      // multiples of 3, so those keys are also read by two threads at about the same time.
      for (int i = t; i < 20000; i += 3) {
        const String key = "Key " + std::to_string(i);
        if (dd.GetDisplayValue(key, "1252", "") != "Value " + std::to_string(i)) ++wrong;
        // No record has the SeqNo "x", so this takes the path of a miss and must give back the
        // key.
        if (dd.GetDisplayValue(key, "1252", "x") != key) ++wrong;
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(MappedDD, TranslatesAFormThroughTheWalk) {
  TTempDir dir(fs::temp_directory_path());
  Compile(Sample(), dir.Path() / "fr.lcd");
  TLumoMultiMappedDD dd(nullptr);
  dd.SetDDName("WalkMapped");
  dd.SetFileName((dir.Path() / "fr.lcd").string());
  vcl::TForm form(nullptr);
  // The form owns the button and destroys it, so the test does not delete it.
  auto* button = new vcl::TButton(&form);
  button->SetParent(&form);
  button->SetCaption("Open");
  button->SetHint("File");
  // The dictionary is picked by its registered name, again in another case. Caption and hint are
  // both looked up under code page 1252.
  LumoDDStorage->ReplaceComLanguage("walkmapped", &form, "1252", "", nullptr, true, true, true,
                                    false);
  EXPECT_EQ(button->Caption(), "Ouvrir");
  EXPECT_EQ(button->Hint(), "Fichier");
}

TEST(MappedDD, ComesFromFormFiles) {
  TTempDir dir(fs::temp_directory_path());
  Compile(Sample(), dir.Path() / "fr.lcd");
  EXPECT_EQ(vcl::FindClass("TLumoMultiMappedDD"), TLumoMultiMappedDD::StaticClass());
  // Written exactly as the writer formats it, indentation included, because the last check
  // compares the saved form with this text.
  const String text =
      "object Form1: TDictForm\n"
      "  object Texts: TLumoMultiMappedDD\n"
      "    DDName = 'FormMapped'\n"
      "    FileName = '" +
      (dir.Path() / "fr.lcd").string() +
      "'\n"
      "  end\n"
      "end\n";
  TDictForm form(nullptr);
  // ReadComponent works on the binary form, so the text is converted first.
  vcl::TStringStream in(vcl::ObjectTextToBinary(text));
  vcl::ReadComponent(&in, &form);
  ASSERT_EQ(form.ComponentCount(), 1);
  // Found by the name given in the text, which shows that reading the property also renamed the
  // dictionary in the registry.
  EXPECT_EQ(LumoDDStorage->GetDisplayValue("FormMapped", "File", "1252", ""), "Fichier");
  // The form is written after the lookup has opened the file, so an open dictionary must store
  // nothing beyond the two properties it was read with. The lambda copies the bytes before its
  // stream is destroyed.
  EXPECT_EQ(vcl::ObjectBinaryToText([&] {
              vcl::TMemoryStream out;
              vcl::WriteComponent(&out, &form);
              return String(out.Memory(), static_cast<size_t>(out.Size()));
            }()),
            text);
}
