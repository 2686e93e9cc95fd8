// lumo design: a form file edited from the terminal through the designer host and the
// design-time packages' editors, as a designer's inspector and context menu would.
#include <cstdio>
#include <deque>

#include "platform/designer/DesignerHost.h"
#include "platform/dialogs/Dialogs.h"
#include "tools/lumo/Commands.h"
#include "tools/lumo/Errors.h"

namespace lumo::tool {

namespace {

/// File dialogs answered from --file in order, then on the terminal; message dialogs on the
/// terminal.
class TCommandLineDialogs final : public vcl::TDialogBackend {
 public:
  // FPrevious receives what SetDialogBackend returns for the backend this object displaces. FFiles
  // is declared before it, so the answers are already in place when the object becomes the active
  // backend.
  explicit TCommandLineDialogs(const std::vector<std::string>& AFiles)
      : FFiles(AFiles.begin(), AFiles.end()), FPrevious(vcl::SetDialogBackend(this)) {}
  // Puts the earlier backend back, so this object has to outlive whatever may still open a dialog.
  ~TCommandLineDialogs() override { vcl::SetDialogBackend(FPrevious); }
  int ShowDialog(const vcl::TDialogRequest& ARequest) override {
    return vcl::TerminalDialogBackend().ShowDialog(ARequest);
  }
  // Each call uses up one answer and returns true, as if the user had picked that file. With two
  // names queued, the third file dialog goes to the terminal. The printed line shows which dialog
  // received which name.
  bool ExecuteFileDialog(const vcl::TFileDialogRequest& ARequest, vcl::String& AFileName) override {
    if (FFiles.empty()) return vcl::TerminalDialogBackend().ExecuteFileDialog(ARequest, AFileName);
    AFileName = FFiles.front();
    FFiles.pop_front();
    std::printf("[%s] %s\n", ARequest.FTitle.c_str(), AFileName.c_str());
    return true;
  }

 private:
  std::deque<std::string> FFiles;
  vcl::TDialogBackend* FPrevious;
};

// Renders the set as text: members 0 and 2 give "[paValueList,paDialog]", an empty set gives "[]".
// The enumerator's number indexes the table, so the names must stay in the order of
// vcl::TPropertyAttribute.
std::string Attributes(vcl::TPropertyAttributes A) {
  static const char* names[] = {"paValueList",     "paSubProperties",
                                "paDialog",        "paMultiSelect",
                                "paAutoUpdate",    "paSortList",
                                "paReadOnly",      "paRevertable",
                                "paFullWidthName", "paVolatileSubProperties",
                                "paNotNestable",   "paDisplayReadOnly",
                                "paValueEditable"};
  std::string out;
  for (unsigned i = 0; i < sizeof names / sizeof *names; ++i)
    if (A.Contains(static_cast<vcl::TPropertyAttribute>(i)))
      out += (out.empty() ? "" : ",") + std::string(names[i]);
  return "[" + out + "]";
}

/// COMPONENT or COMPONENT.SubObject.SubObject...
vcl::TPersistent* FindObject(vcl::TFormDesigner* AForm, const std::string& APath) {
  // For "Replacer1.OwnerOption" the dot is at 9, so the component is "Replacer1" and the loop
  // reads "OwnerOption" from position 10. Without a dot the position is npos: substr takes the
  // whole path and the loop does not run.
  const size_t dot = APath.find('.');
  vcl::TPersistent* object = AForm->FindComponent(APath.substr(0, dot));
  for (size_t start = dot; start != std::string::npos;) {
    const size_t next = APath.find('.', start + 1);
    const std::string name =
        APath.substr(start + 1, next == std::string::npos ? next : next - start - 1);
    const vcl::TPropInfo* p = vcl::GetPropInfo(object->ClassType(), name);
    // A step can pass only through a property of class kind that has an object getter; a string or
    // a number ends the path with a usage error.
    if (!p || p->FKind != vcl::TTypeKind::tkClass || !p->FGetObj)
      throw TUsageError(APath + ": " + name + " is not a sub-object of " + object->ClassName());
    object = As<vcl::TPersistent>(p->FGetObj(object));
    // A null sub-object has to stop here, because the next round and the callers use the pointer.
    if (!object) throw TUsageError(APath + ": " + name + " is empty");
    start = next;
  }
  return object;
}

// ACount includes the action word, so "set" with its three arguments needs 4. The match is exact:
// surplus arguments are refused as well as missing ones.
void Need(const std::vector<std::string>& ACommand, size_t ACount, const char* AUsage) {
  if (ACommand.size() != ACount)
    throw TUsageError(std::string("usage: lumo design FORM ") + AUsage);
}

void PrintProperty(vcl::IProperty* P) {
  // The cast crosses from the interface to the TObject side of the same editor, which supplies the
  // class name printed beside the value.
  std::printf("%-20s = %s  (%s %s)\n", P->GetName().c_str(), P->GetValue().c_str(),
              dynamic_cast<vcl::TObject*>(P)->ClassName().c_str(),
              Attributes(P->GetAttributes()).c_str());
  // Values are asked for only when the editor declares a value list; other properties end after
  // one line.
  if (!P->GetAttributes().Contains(vcl::paValueList)) return;
  std::string values;
  P->GetValues([&](const vcl::String& v) { values += (values.empty() ? "" : ", ") + v; });
  std::printf("%-20s   values: %s\n", "", values.empty() ? "(none)" : values.c_str());
}

// Accepts a caption, compared exactly, or a decimal index such as "1" ("01" does not match). The
// first verb that fits either way wins, so a caption that is itself a number can hide a later
// index.
int VerbIndex(vcl::TComponentEditor* AEditor, const std::string& AVerb) {
  for (int i = 0; i < AEditor->GetVerbCount(); ++i)
    if (AEditor->GetVerb(i) == AVerb || std::to_string(i) == AVerb) return i;
  throw TUsageError("no verb \"" + AVerb + "\" (see lumo design FORM verbs COMPONENT)");
}

}  // namespace

int RunDesign(const TDesignOptions& AOptions) {
  // Declared before the host, so it is destroyed after it and still answers dialogs while the host
  // shuts down.
  TCommandLineDialogs dialogs(AOptions.FFiles);
  vcl::TDesignerHost host;
  // Packages come before the form, so that what they register is in place when the form is opened.
  for (const std::string& plugin : AOptions.FPlugins) host.LoadPackage(plugin);
  vcl::TFormDesigner* form = host.OpenForm(AOptions.FForm);
  const std::vector<std::string>& cmd = AOptions.FCommand;
  const std::string action = cmd.empty() ? "components" : cmd[0];
  if (action == "components") {
    // An empty command also means "components", hence an expected count of 0 in that case.
    Need(cmd, cmd.empty() ? 0 : 1, "components");
    vcl::TComponent* root = form->GetRoot();
    std::printf("%s: %s\n", root->Name().c_str(), root->ClassName().c_str());
    for (int i = 0; i < root->ComponentCount(); ++i)
      std::printf("  %s: %s\n", root->Components(i)->Name().c_str(),
                  root->Components(i)->ClassName().c_str());
  } else if (action == "palette") {
    Need(cmd, 1, "palette");
    for (const auto& package : host.Packages())
      std::printf("package %s: %s\n", package->FileName().c_str(), package->Description().c_str());
    for (const vcl::TPalettePage& page : host.Palette()) {
      std::printf("%s\n", page.FName.c_str());
      for (vcl::TClass c : page.FClasses) {
        const vcl::TPackageResource* bmp = host.PaletteBitmap(c);
        // The temporary string behind c_str() lives until the whole printf call ends, so the
        // pointer stays valid for it.
        std::printf(
            "  %-22s bitmap %s\n", c->ClassName().c_str(),
            bmp ? (std::string(bmp->FName) + " (" + std::to_string(bmp->FSize) + " bytes)").c_str()
                : "(none)");
      }
    }
  } else if (action == "props") {
    Need(cmd, 2, "props COMPONENT");
    for (const auto& p : form->GetProperties({FindObject(form, cmd[1])})) PrintProperty(p.Get());
  } else if (action == "verbs") {
    Need(cmd, 2, "verbs COMPONENT");
    // The argument is looked up whole as a component name; it is not split at dots as props, set
    // and edit do through FindObject.
    vcl::IntfPtr<vcl::TComponentEditor> editor =
        form->GetComponentEditor(form->FindComponent(cmd[1]));
    for (int i = 0; i < editor->GetVerbCount(); ++i)
      std::printf("%d  %s\n", i, editor->GetVerb(i).c_str());
    if (editor->GetVerbCount() == 0) std::printf("(no verbs)\n");
  } else if (action == "verb") {
    Need(cmd, 3, "verb COMPONENT INDEX|CAPTION");
    vcl::IntfPtr<vcl::TComponentEditor> editor =
        form->GetComponentEditor(form->FindComponent(cmd[1]));
    editor->ExecuteVerb(VerbIndex(editor.Get(), cmd[2]));
  } else if (action == "set") {
    Need(cmd, 4, "set COMPONENT PROPERTY VALUE");
    vcl::IntfPtr<vcl::IProperty> p = form->GetProperty({FindObject(form, cmd[1])}, cmd[2]);
    p->SetValue(cmd[3]);
    // The property is read back after the assignment, so the output shows the value the editor
    // reports, not the text that was typed.
    PrintProperty(p.Get());
  } else if (action == "edit") {
    Need(cmd, 3, "edit COMPONENT PROPERTY");
    vcl::IntfPtr<vcl::IProperty> p = form->GetProperty({FindObject(form, cmd[1])}, cmd[2]);
    // File dialogs the editor opens through the dialog backend take their answers from the queue
    // in dialogs.
    p->Edit();
    PrintProperty(p.Get());
  } else {
    throw TUsageError("unknown design action \"" + action +
                      "\" (components, palette, props, verbs, verb, set, edit)");
  }
  // Every action that completes arrives here, the listing ones too. An unmodified form is not
  // written, even when FOut names a file.
  if (!form->IsModified()) return 0;
  if (AOptions.FDryRun) {
    std::printf("%s changed; not saved (--dry-run)\n", AOptions.FForm.c_str());
    return 0;
  }
  // Without FOut the form file itself is overwritten.
  const std::string out = AOptions.FOut.empty() ? AOptions.FForm : AOptions.FOut;
  form->SaveAs(out);
  std::printf("saved %s\n", out.c_str());
  return 0;
}

}  // namespace lumo::tool
