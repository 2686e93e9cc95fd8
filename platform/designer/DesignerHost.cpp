// The designer host: loading design-time packages, opening, editing and saving form files.
#include "platform/designer/DesignerHost.h"

#include <dlfcn.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

#include "platform/classes/ClassRegistry.h"
#include "platform/classes/FormFiles.h"
#include "platform/classes/Streams.h"
#include "platform/controls/Forms.h"

namespace vcl {

// Loads design-time packages and keeps forms open for editing, from reading a file to writing it
// back. A package's registrations are tagged with the address of its package object, and that
// address later serves palette lookups and removal on unload. Opening a form detects the file's
// layout, creates a root from the registered class or a substitute form, and remembers the layout
// for saving. The designer owns the root, but editors may keep the designer alive after closing,
// so a null root marks a closed form. Forms are closed before packages are unloaded.
VCL_DEFINE_CLASS(TFormDesigner)

// ---- Packages ----

TDesignPackage::~TDesignPackage() {
  if (FHandle) ::dlclose(FHandle);
}

// Scans in table order, so the first of two equal names wins. Entries with a null name are
// skipped, because they cannot be compared as text.
const TPackageResource* TDesignPackage::FindResource(std::string_view AName) const {
  for (std::size_t i = 0; i < FInfo->FResourceCount; ++i)
    if (FInfo->FResources[i].FName && AName == FInfo->FResources[i].FName)
      return &FInfo->FResources[i];
  return nullptr;
}

namespace {

// dlerror returns the latest message and clears it, so call this once, right after the call that
// failed.
String DlError() {
  const char* e = ::dlerror();
  return e ? e : "unknown error";
}

}  // namespace

TDesignerHost::TDesignerHost() = default;

// Each call removes the last element of its list, which ends the loops. Forms go first because
// their components may come from classes that the packages registered.
TDesignerHost::~TDesignerHost() {
  while (!FForms.empty()) CloseForm(FForms.back().Get());
  while (!FPackages.empty()) UnloadPackage(*FPackages.back());
}

TDesignPackage& TDesignerHost::LoadPackage(const String& AFileName) {
  TFileStream::CheckFileName(AFileName, false);
  // RTLD_NODELETE: editors, registrations and objects made by the package's code may outlive
  // its unloading; its code and data stay mapped until the process ends.
  void* handle = ::dlopen(AFileName.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!handle)
    throw EPackageError(Format("Cannot load package \"%s\": %s", {AFileName, DlError()}));
  // dlopen returns the same handle for a library that is already open, even under another path,
  // and counts one more reference. Comparing handles finds duplicates that comparing names would
  // miss; the dlclose gives the extra reference back.
  for (const auto& p : FPackages)
    if (p->FHandle == handle) {
      ::dlclose(handle);
      throw EPackageError(
          Format("Package \"%s\" is already loaded (as \"%s\")", {AFileName, p->FFileName}));
    }
  using TEntry = const TDesignPackageInfo* (*)();
  auto entry = reinterpret_cast<TEntry>(::dlsym(handle, "VclDesignPackage"));
  const TDesignPackageInfo* info = entry ? entry() : nullptr;
  // The layout is checked before other fields are used, since their meaning depends on it.
  if (!info || info->FLayout != kDesignPackageLayout) {
    ::dlclose(handle);
    throw EPackageError(Format(entry ? "\"%s\" is a design-time package of another layout"
                                     : "\"%s\" is not a design-time package (no VclDesignPackage)",
                               {AFileName}));
  }
  // From here the package object owns the handle, so a later throw closes it through the
  // destructor. Its heap address is the owner tag and stays the same when FPackages grows.
  std::unique_ptr<TDesignPackage> package(new TDesignPackage(AFileName, handle, info));
  try {
    TRegistrationOwnerScope scope(package.get());
    if (info->FRegister) info->FRegister();
  } catch (const std::exception& e) {
    // A Register that fails halfway may leave some registrations behind. They are removed while
    // the package object still exists, because its address identifies them.
    UnregisterOwnedRegistrations(package.get());
    throw EPackageError(Format("Cannot register package \"%s\": %s", {AFileName, e.what()}));
  }
  FPackages.push_back(std::move(package));
  return *FPackages.back();
}

void TDesignerHost::UnloadPackage(TDesignPackage& APackage) {
  auto it = std::find_if(FPackages.begin(), FPackages.end(),
                         [&](const auto& p) { return p.get() == &APackage; });
  if (it == FPackages.end()) throw EPackageError("Package is not loaded by this host");
  // Must come before the erase, which destroys the package; APackage is a dangling reference
  // afterwards.
  UnregisterOwnedRegistrations(&APackage);
  FPackages.erase(it);
}

std::vector<TPalettePage> TDesignerHost::Palette() const { return GetPalettePages(); }

const TPackageResource* TDesignerHost::PaletteBitmap(TClass AClass) const {
  // The owner is compared by address and not dereferenced, so a class registered by none of this
  // host's packages yields null. A class TGauge is looked up as "TGAUGE".
  const void* owner = PaletteClassOwner(AClass);
  for (const auto& p : FPackages)
    if (p.get() == owner) return p->FindResource(UpperCase(AClass->ClassName()));
  return nullptr;
}

// ---- Forms ----

namespace {

/// Class records for root classes that nothing registered (TForm1 of an application):
/// one per name for the whole process, so that class references stay valid and unique.
TClass DesignClass(const String& AName) {
  static std::mutex lock;
  static std::map<String, std::unique_ptr<TClassRecord>> classes;
  std::lock_guard guard(lock);
  // Map nodes do not move, so the record can use the key's characters as its class name. A second
  // form with the same class name gets the existing record.
  auto [it, added] = classes.try_emplace(AName);
  if (added)
    it->second = std::make_unique<TClassRecord>(
        TClassRecord{it->first.c_str(), TForm::StaticClass(), nullptr, nullptr});
  return it->second.get();
}

/// A form designed in place of a class the host cannot create: a TForm that reports, and so
/// writes back, the class name of its form file.
class TDesignForm final : public TForm {
 public:
  TDesignForm(TClass AClass) : TForm(nullptr), FClass(AClass) {}
  TClass ClassType() const override { return FClass; }

 private:
  TClass FClass;
};

/// The class name of the root object of a binary form (plain or after a resource header).
String RootClassName(const String& ABinary) {
  const size_t start = ABinary.find("TPF0");
  if (start == String::npos || start > 512) throw EReadError("Invalid stream format");
  size_t pos = start + 4;
  auto byte = [&]() -> unsigned char {
    if (pos >= ABinary.size())
      throw EReadError("Invalid stream format: the root object is cut short");
    return static_cast<unsigned char>(ABinary[pos++]);
  };
  unsigned char b = byte();
  // After TPF0, the bytes F2 02 05 06 and "TForm1" read as flags with bit 0x02 set, tag 2, one
  // value byte skipped, length 6 and the name. Without flags the first byte is the length. A skip
  // past the end is caught by the next byte() call.
  if ((b & 0xF0) == 0xF0) {  // filer flags; a child position follows as a tagged integer
    if (b & 0x02) {
      const unsigned char tag = byte();
      pos += tag == 2 ? 1 : tag == 3 ? 2 : tag == 4 ? 4 : 0;
    }
    b = byte();
  }
  String name;
  for (unsigned i = 0; i < b; ++i) name.push_back(static_cast<char>(byte()));
  if (name.empty()) throw EReadError("Invalid stream format: the root object has no class name");
  return name;
}

}  // namespace

TFormDesigner::~TFormDesigner() { delete FRoot; }

void TFormDesigner::Modified() {
  if (FRoot) ++FModifiedCount;
}

void* TFormDesigner::GetInterface(const TGUID& AIID) {
  // The cast moves the pointer to the IDesigner base before it becomes void*; a plain this would
  // give the address of the whole object instead.
  if (AIID == IDesigner::IID()) return static_cast<IDesigner*>(this);
  return inherited::GetInterface(AIID);
}

TComponent* TFormDesigner::FindComponent(const String& AName) const {
  if (!FRoot) throw EInvalidOperation("The form is closed");
  // The root is tested first because the search below covers the components it owns, not the root
  // itself.
  if (AName.empty() || SameText(AName, FRoot->Name())) return FRoot;
  if (TComponent* c = FRoot->FindComponent(AName)) return c;
  throw EInvalidOperation(Format("%s has no component named \"%s\"", {FRoot->Name(), AName}));
}

namespace {

IntfPtr<IDesignerSelections> Selection(const std::vector<TPersistent*>& AItems) {
  IntfPtr<IDesignerSelections> list = CreateSelectionList();
  for (TPersistent* item : AItems) list->Add(item);
  return list;
}

}  // namespace

std::vector<IntfPtr<IProperty>> TFormDesigner::GetProperties(
    const std::vector<TPersistent*>& AComponents, TTypeKinds AFilter) {
  std::vector<IntfPtr<IProperty>> editors;
  IntfPtr<IDesignerSelections> selection = Selection(AComponents);
  GetComponentProperties(selection.Get(), AFilter, this,
                         [&](IProperty* p) { editors.emplace_back(p); });
  return editors;
}

IntfPtr<IProperty> TFormDesigner::GetProperty(const std::vector<TPersistent*>& AComponents,
                                              const String& AName) {
  IntfPtr<IDesignerSelections> selection = Selection(AComponents);
  IntfPtr<IProperty> editor = CreatePropertyEditor(selection.Get(), AName, this);
  if (!editor)
    throw EInvalidOperation(Format("No property \"%s\" common to the selection", {AName}));
  return editor;
}

IntfPtr<TComponentEditor> TFormDesigner::GetComponentEditor(TComponent* AComponent) {
  return vcl::GetComponentEditor(AComponent, this);
}

void TFormDesigner::Save() {
  if (!FRoot) throw EInvalidOperation("The form is closed");
  // The layout found by OpenForm decides, not the file extension, so a text form saved under
  // another name stays text.
  if (FFormat == static_cast<int>(sofText) || FFormat == static_cast<int>(sofUTF8Text)) {
    WriteComponentTextFile(FFileName, FRoot);
  } else if (FResource) {
    WriteComponentResFile(FFileName, FRoot);
  } else {
    TSafeFileStream file(FFileName);
    WriteComponent(&file, FRoot);
    file.Commit();
  }
  // Reached only when writing succeeded; after an exception the changes still count as unsaved.
  FModifiedCount = 0;
}

void TFormDesigner::SaveAs(const String& AFileName) {
  const String old = FFileName;
  // Save writes to FFileName, so the name is switched first and put back if writing fails.
  FFileName = AFileName;
  try {
    Save();
  } catch (...) {
    FFileName = old;
    throw;
  }
}

TFormDesigner* TDesignerHost::OpenForm(const String& AFileName) {
  TMemoryStream data;
  data.LoadFromFile(AFileName);
  IntfPtr<TFormDesigner> form(new TFormDesigner);
  form->FFileName = AFileName;
  const TStreamOriginalFormat format = TestStreamFormat(&data);
  form->FFormat = static_cast<int>(format);
  String binary;
  // The converted copy serves to find the root's class name; the read below works on the original
  // data.
  if (format == sofText || format == sofUTF8Text)
    binary = ObjectTextToBinary(std::string_view(data.Memory(), static_cast<size_t>(data.Size())));
  else
    binary.assign(data.Memory(), static_cast<size_t>(data.Size()));
  form->FResource = (format == sofBinary) && !binary.starts_with("TPF0");
  const String className = RootClassName(binary);
  TClass cls = GetClass(className);
  TComponent* root = cls && cls->FCreate && cls->InheritsFrom(TComponent::StaticClass())
                         ? cls->Create(nullptr)
                         : new TDesignForm(DesignClass(className));
  // Set before the read, so the root is already in design state while its contents are loaded.
  root->SetDesigning(true);
  form->FRoot = root;  // freed with the designer, also when the read fails
  data.SetPosition(0);
  ReadComponentRes(&data, root);
  // Added last, so a failed read leaves the list of open forms unchanged.
  FForms.push_back(form);
  return form.Get();
}

void TDesignerHost::CloseForm(TFormDesigner* AForm) {
  // Freed now, even while editors still hold the designer: closing ends the form's
  // components (and the dictionaries they registered).
  for (const auto& f : FForms)
    if (f.Get() == AForm) {
      // FRoot becomes null before the destructor starts, so a Modified call during destruction
      // counts nothing. AForm is matched against the list before it is dereferenced.
      delete std::exchange(AForm->FRoot, nullptr);
      break;
    }
  std::erase_if(FForms, [&](const IntfPtr<TFormDesigner>& f) { return f.Get() == AForm; });
}

}  // namespace vcl
