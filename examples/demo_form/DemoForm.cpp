// Demo: a form read from its form file translates itself through the replacer placed on it,
// and the program prints every component's texts before and after, side by side.
//
//   demo_form --lang 1031     German, from the CSV dictionary demo_de.ltc
//   demo_form --lang 1036     French, from the form-file-syntax dictionary demo_fr.ltf
//   demo_form --lang 1031 --db   the same language from a SQLite table (demo.db, created afresh
//                                from both dictionary files)
//   demo_form --switch        one live form switched English -> German -> French -> English
//
// MainForm.dfm holds the form: a menu, a tool bar, pages with labels, buttons, a list view and
// a tree view, a status bar, the dictionary component "Dictionary" and the replacer "Replacer".
// The replacer translates the form as soon as the form file is read (in its Loaded); just
// before that it calls the form's ReplacerBeforeReplace, which picks the dictionary file and
// the language code from the command line.
//
// The kit's strings are Windows-1252, as are the dictionaries beside the program (the form file
// writes its one non-ASCII text as a character code); every line is converted to UTF-8 where it
// is printed.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "examples/demo_form/DemoDatabase.h"
#include "lumocore.h"
#include "platform/classes/FormFiles.h"
#include "platform/classes/TypInfo.h"
#include "platform/controls/Forms.h"
#include "platform/controls/ListView.h"
#include "platform/controls/StatusBar.h"
#include "platform/controls/TreeView.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/rtl/Encoding.h"

using vcl::String;

namespace {

/// A language the demo ships a dictionary for.
struct TLanguage {
  const char* FCodePage;
  const char* FName;
  const char* FFileName;  // beside the executable
  const char* FReaderID;  // the file's format
};

constexpr TLanguage kLanguages[] = {
    {"1031", "German", "demo_de.ltc", "LumoTextCSV"},
    {"1036", "French", "demo_fr.ltf", "LumoTextDFM"},
};

/// The user-visible texts of one component, each with what it is ("Caption", "Items[0]", ...).
using TTexts = std::vector<std::pair<String, String>>;

TTexts TextsOf(vcl::TComponent* AComponent) {
  TTexts texts;
  // Captions and hints of controls, tab sheets, tool buttons and menu items are published
  // properties, so one generic read covers them all.
  for (const char* name : {"Caption", "Hint"}) {
    const vcl::TPropInfo* prop = vcl::GetPropInfo(AComponent->ClassType(), name);
    if (prop && prop->FKind == vcl::TTypeKind::tkString) {
      String value = prop->FGetStr(AComponent);
      if (!value.empty()) texts.emplace_back(name, value);
    }
  }
  auto indexed = [&](const char* AWhat, int AIndex, const String& AText) {
    texts.emplace_back(String(AWhat) + "[" + std::to_string(AIndex) + "]", AText);
  };
  if (auto* view = As<vcl::TCustomListView>(AComponent)) {
    for (int i = 0; i < view->Columns()->Count(); ++i)
      indexed("Columns", i, view->Columns()->Items(i)->Caption());
    for (int i = 0; i < view->Items()->Count(); ++i) {
      vcl::TListItem* item = view->Items()->Item(i);
      String row = item->Caption();
      for (int j = 0; j < item->SubItems()->Count(); ++j) row += " | " + item->SubItems()->Get(j);
      indexed("Items", i, row);
    }
  } else if (auto* tree = As<vcl::TCustomTreeView>(AComponent)) {
    for (int i = 0; i < tree->Items()->Count(); ++i) {
      vcl::TTreeNode* node = tree->Items()->Item(i);
      indexed("Nodes", i, String(static_cast<size_t>(node->Level()) * 2, ' ') + node->Text());
    }
  } else if (auto* bar = As<vcl::TCustomStatusBar>(AComponent)) {
    for (int i = 0; i < bar->Panels()->Count(); ++i)
      indexed("Panels", i, bar->Panels()->Items(i)->Text());
  }
  return texts;
}

/// The application's main form. Its form file names this class and the event handler below.
class TMainForm : public vcl::TForm {
  VCL_CLASS(TMainForm, vcl::TForm)

 public:
  explicit TMainForm(const TLanguage& ALanguage) : vcl::TForm(nullptr), FLanguage(ALanguage) {
    FMethods.Add("ReplacerBeforeReplace", this, &TMainForm::ReplacerBeforeReplace);
  }
  const vcl::TMethodTable* MethodTable() const override { return &FMethods; }

  /// Every component with texts (the form first), and its texts just before the translation.
  std::vector<std::pair<vcl::TComponent*, TTexts>> FBefore;
  /// When set, the dictionary is read from this dataset instead of the language's file.
  vcl::TDataSet* FDictionaryData = nullptr;
  /// Set before the form file is read: the form is switched between languages at run time.
  bool FSwitching = false;

 private:
  /// The replacer's OnBeforeReplace: choose the dictionary file and the language, and keep the
  /// texts as designed for the report.
  void ReplacerBeforeReplace(vcl::TObject* Sender) {
    if (FSwitching) return SwitchingBeforeReplace(static_cast<lumo::TLumoMultiReplacer*>(Sender));
    auto* dictionary = static_cast<lumo::TLumoMultiFileDD*>(FindComponent("Dictionary"));
    dictionary->SetFileName(FLanguage.FFileName);
    dictionary->SetDDReaderID(FLanguage.FReaderID);
    static_cast<lumo::TLumoMultiReplacer*>(Sender)->OwnerOption()->SetCodePage(FLanguage.FCodePage);
    if (FDictionaryData)
      UseDataSetDictionary(this,
                           static_cast<lumo::TLumoMultiReplacer*>(Sender)->OwnerOption()->DDName(),
                           FDictionaryData);

    FBefore.emplace_back(this, TextsOf(this));
    for (int i = 0; i < ComponentCount(); ++i)
      if (TTexts texts = TextsOf(Components(i)); !texts.empty())
        FBefore.emplace_back(Components(i), std::move(texts));
  }

  /// Switching: the first translation (as the file is read) keeps the form in English and
  /// remembers the originals; every later one points the dictionary at the file of the
  /// language the replacer was switched to.
  void SwitchingBeforeReplace(lumo::TLumoMultiReplacer* AReplacer);

  const TLanguage& FLanguage;
  vcl::TMethodTable FMethods;
  bool FSwitched = false;
};
VCL_DEFINE_CLASS(TMainForm)

void TMainForm::SwitchingBeforeReplace(lumo::TLumoMultiReplacer* AReplacer) {
  if (!FSwitched) {
    AReplacer->SetKeepOriginals(true);
    AReplacer->OwnerOption()->SetCodePage("");
    FSwitched = true;
  }
  auto* dictionary = static_cast<lumo::TLumoMultiFileDD*>(FindComponent("Dictionary"));
  for (const TLanguage& l : kLanguages)
    if (AReplacer->OwnerOption()->CodePage() == l.FCodePage &&
        dictionary->FileName() != l.FFileName) {
      dictionary->SetFileName(l.FFileName);
      dictionary->SetDDReaderID(l.FReaderID);
      dictionary->ClearHashTable();  // read the other file at the next lookup
    }
}

/// AText padded with spaces to AWidth characters (one byte is one character in Windows-1252).
String Pad(const String& AText, size_t AWidth) {
  return AText.size() >= AWidth ? AText + " " : AText + String(AWidth - AText.size(), ' ');
}

/// Prints a line of the kit's Windows-1252 text on the UTF-8 terminal.
void PrintLine(const String& ALine) { std::printf("%s\n", vcl::AnsiToUTF8(ALine).c_str()); }

void PrintReport(const TMainForm& AForm, const TLanguage& ALanguage) {
  PrintLine(String("MainForm.dfm in ") + ALanguage.FName + " (code page " + ALanguage.FCodePage +
            ", dictionary " + ALanguage.FFileName + ")\n");
  PrintLine(Pad("Class", 18) + Pad("Name", 14) + Pad("Text", 11) + Pad("Before", 34) + "After");
  for (const auto& [component, before] : AForm.FBefore) {
    TTexts after = TextsOf(component);
    for (size_t i = 0; i < before.size(); ++i) {
      const bool first = i == 0;
      PrintLine(Pad(first ? component->ClassName() : "", 18) +
                Pad(first ? component->Name() : "", 14) + Pad(before[i].first, 11) +
                Pad(before[i].second, 34) + (i < after.size() ? after[i].second : String()));
    }
  }
  std::printf(
      "\nlblVersion is in the replacer's UnReplaceComs and keeps its text; texts the dictionary "
      "has\n"
      "no entry for (OK, Report.txt, the separator \"-\") come back unchanged.\n\n");
}

// ---- The options form and the confirmation ----
// A second form translated by a screen watcher, and a translated confirmation message.
//
// OptionsForm.dfm holds no component of the kit. The program keeps one dictionary for the
// options texts (demo_options.ltc, both languages) and one screen watcher whose settings name
// the form class TOptionsForm; the watcher translates the form when Show makes it active.

/// The options dialog. Its form file names this class.
class TOptionsForm : public vcl::TForm {
  VCL_CLASS(TOptionsForm, vcl::TForm)

 public:
  using vcl::TForm::TForm;
};
VCL_DEFINE_COMPONENT(TOptionsForm)

/// The texts of AForm and of every component on it that has texts.
std::vector<std::pair<vcl::TComponent*, TTexts>> FormTexts(vcl::TForm& AForm) {
  std::vector<std::pair<vcl::TComponent*, TTexts>> texts{{&AForm, TextsOf(&AForm)}};
  for (int i = 0; i < AForm.ComponentCount(); ++i)
    if (TTexts t = TextsOf(AForm.Components(i)); !t.empty())
      texts.emplace_back(AForm.Components(i), t);
  return texts;
}

void ShowOptionsForm(const TLanguage& ALanguage, vcl::TComponent* AOwner) {
  auto* dictionary = new lumo::TLumoMultiFileDD(AOwner);
  dictionary->SetDDName("DemoOptions");
  dictionary->SetDDReaderID("LumoTextCSV");
  dictionary->SetFileName("demo_options.ltc");

  auto* eye = new lumo::TLumoMultiScreenEye(AOwner);
  eye->SetReplaceNotRegister(false);  // forms without settings stay as they are
  lumo::TMultiReplaceDatum* datum = eye->ReplaceData()->Add();
  datum->SetFormClassName("TOptionsForm");
  lumo::TMultiReplaceForm* entry = datum->ReplaceForms()->Add();
  entry->SetFormName("Self");  // any form of the class
  entry->ReplaceOption()->SetDDName("DemoOptions");
  entry->ReplaceOption()->SetCodePage(ALanguage.FCodePage);
  entry->UnReplaceComs()->Add("lblBuild");
  eye->OnAfterReplace = [](vcl::TObject*, vcl::TCustomForm* AForm) {
    std::printf("The screen watcher translated %s as it became active.\n", AForm->Name().c_str());
  };
  eye->HookScreenEvent();

  TOptionsForm options(nullptr);
  vcl::ReadComponentResFile(vcl::ExtractFilePath(vcl::Application->ExeName()) + "OptionsForm.dfm",
                            &options);
  const auto before = FormTexts(options);
  options.Show();  // the screen's active form changes: the watcher translates
  const auto after = FormTexts(options);
  PrintLine("\n" + Pad("Class", 18) + Pad("Name", 14) + Pad("Text", 11) + Pad("Before", 40) +
            "After");
  for (size_t c = 0; c < before.size(); ++c)
    for (size_t i = 0; i < before[c].second.size(); ++i)
      PrintLine(Pad(i == 0 ? before[c].first->ClassName() : "", 18) +
                Pad(i == 0 ? before[c].first->Name() : "", 14) +
                Pad(before[c].second[i].first, 11) + Pad(before[c].second[i].second, 40) +
                (i < after[c].second.size() ? after[c].second[i].second : String()));
  std::printf(
      "\nlblBuild is in the watcher's UnReplaceComs for TOptionsForm and keeps its text.\n\n");

  // A translated and formatted confirmation, shown by the platform's terminal dialogs: without
  // a terminal on standard input they take the default button and say so.
  std::printf(
      "MultiMessageDlg2(\"Keep the %%d new preferences?\", mtConfirmation, [mbYes, mbNo], 0, "
      "\"%s\", [2], \"\", \"DemoOptions\"):\n",
      ALanguage.FCodePage);
  const int answer =
      lumo::MultiMessageDlg2("Keep the %d new preferences?", vcl::mtConfirmation, vcl::mbYesNo, 0,
                             ALanguage.FCodePage, {2}, "", "DemoOptions");
  std::printf("returned %s\n\n", answer == vcl::mrYes  ? "mrYes"
                                 : answer == vcl::mrNo ? "mrNo"
                                                       : "?");
  eye->UnHookScreenEvent();
}

// ---- One live form switched between languages ----

// The main form's replacer and a screen watcher for the options form both keep the original
// texts, and LumoSwitchLanguage switches them together. Each state is a column of the table;
// the texts without a translation are listed as the dictionaries report them.

constexpr TLanguage kEnglish{"", "English", "", ""};

int SwitchDemo() {
  TMainForm form(kEnglish);
  form.FSwitching = true;
  const String dir = vcl::ExtractFilePath(vcl::Application->ExeName());
  vcl::ReadComponentResFile(dir + "MainForm.dfm", &form);  // English, originals remembered

  auto* options_dd = new lumo::TLumoMultiFileDD(&form);
  options_dd->SetDDName("DemoOptions");
  options_dd->SetDDReaderID("LumoTextCSV");
  options_dd->SetFileName("demo_options.ltc");
  auto* eye = new lumo::TLumoMultiScreenEye(&form);
  eye->SetKeepOriginals(true);
  lumo::TMultiReplaceDatum* datum = eye->ReplaceData()->Add();
  datum->SetFormClassName("TOptionsForm");
  lumo::TMultiReplaceForm* entry = datum->ReplaceForms()->Add();
  entry->SetFormName("Self");
  entry->ReplaceOption()->SetDDName("DemoOptions");
  entry->UnReplaceComs()->Add("lblBuild");
  eye->HookScreenEvent();
  TOptionsForm options(nullptr);
  vcl::ReadComponentResFile(dir + "OptionsForm.dfm", &options);
  options.Show();  // the watcher translates it (English: the originals are remembered)

  // Who reports what: the untranslated texts of each state, as "text (Component.Property)".
  std::vector<String> missing;
  auto report = [&](vcl::TObject*, const String& AKey, const String&, const String&,
                    vcl::TComponent* AComponent, const String& AProp) {
    missing.push_back("\"" + AKey + "\" (" + (AComponent ? AComponent->Name() : String("?")) +
                      (AProp.empty() ? "" : "." + AProp) + ")");
  };
  auto* dictionary = static_cast<lumo::TCustomMultiDD*>(form.FindComponent("Dictionary"));
  dictionary->OnMissingTranslation = report;
  options_dd->OnMissingTranslation = report;

  // The texts of every component of both forms, once per state.
  std::vector<vcl::TComponent*> components{&form};
  for (int i = 0; i < form.ComponentCount(); ++i) components.push_back(form.Components(i));
  components.push_back(&options);
  for (int i = 0; i < options.ComponentCount(); ++i) components.push_back(options.Components(i));
  auto snapshot = [&] {
    std::vector<TTexts> state;
    for (vcl::TComponent* c : components) state.push_back(TextsOf(c));
    return state;
  };
  std::vector<std::vector<TTexts>> states{snapshot()};
  std::vector<String> notes{"English (as designed)"};
  for (const TLanguage* l : {&kLanguages[0], &kLanguages[1], &kEnglish}) {
    missing.clear();
    const lumo::TLumoCoverage c = lumo::LumoSwitchLanguage(l->FCodePage);
    states.push_back(snapshot());
    String note = String("LumoSwitchLanguage(\"") + l->FCodePage + "\") -> " + l->FName + ": " +
                  std::to_string(c.LookedUp) + " texts looked up, " + std::to_string(c.Found) +
                  " found, " + std::to_string(c.Missing) + " missing";
    for (const String& m : missing) note += "\n    untranslated: " + m;
    notes.push_back(note);
  }

  std::printf("One live form switched English -> German -> French -> English (KeepOriginals)\n\n");
  PrintLine(Pad("Name", 14) + Pad("Text", 11) + Pad("English", 28) + Pad("German", 28) +
            Pad("French", 28) + "English again");
  bool same = true;
  for (size_t c = 0; c < components.size(); ++c)
    for (size_t i = 0; i < states[0][c].size(); ++i) {
      auto text = [&](size_t s) {
        return i < states[s][c].size() ? states[s][c][i].second : String();
      };
      same = same && text(3) == text(0);
      PrintLine(Pad(i == 0 ? components[c]->Name() : "", 14) + Pad(states[0][c][i].first, 11) +
                Pad(text(0), 28) + Pad(text(1), 28) + Pad(text(2), 28) + text(3));
    }
  std::printf("\n");
  for (const String& n : notes) PrintLine(n);
  std::printf("\nBack in English, every text reads as designed: %s\n", same ? "yes" : "NO");
  eye->UnHookScreenEvent();
  return same ? 0 : 1;
}

int Usage() {
  std::fprintf(stderr, "usage: demo_form --lang CODE   (CODE:");
  for (const TLanguage& l : kLanguages) std::fprintf(stderr, " %s %s", l.FCodePage, l.FName);
  std::fprintf(stderr, ")  [--db: from a SQLite table]\n       demo_form --switch\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const TLanguage* language = nullptr;
  if (argc == 2 && String(argv[1]) == "--switch") {
    try {
      return SwitchDemo();
    } catch (const vcl::Exception& e) {
      std::fprintf(stderr, "demo_form: %s\n", vcl::AnsiToUTF8(e.Message()).c_str());
      return 1;
    }
  }
  bool fromDatabase = false;
  for (int i = 1; i < argc; ++i) {
    String arg = argv[i];
    String code;
    if (arg == "--db") {
      fromDatabase = true;
      continue;
    }
    if (arg == "--lang" && i + 1 < argc)
      code = argv[++i];
    else if (arg.starts_with("--lang="))
      code = arg.substr(7);
    else
      return Usage();
    for (const TLanguage& l : kLanguages)
      if (code == l.FCodePage) language = &l;
    if (!language) return Usage();
  }
  if (!language) return Usage();

  try {
    vcl::TComponent database(nullptr);  // outlives the form and its dictionary over it
    TMainForm form(*language);
    const String dir = vcl::ExtractFilePath(vcl::Application->ExeName());
    TLanguage shown = *language;
    if (fromDatabase) {
      form.FDictionaryData = CreateDemoDatabase(&database, dir);
      shown.FFileName = "demo.db, SQLite table Translations";
    }
    vcl::ReadComponentResFile(dir + "MainForm.dfm", &form);  // translates, in Loaded
    PrintReport(form, shown);
    ShowOptionsForm(*language, &form);
  } catch (const vcl::Exception& e) {
    std::fprintf(stderr, "demo_form: %s\n", vcl::AnsiToUTF8(e.Message()).c_str());
    return 1;
  }
  return 0;
}
