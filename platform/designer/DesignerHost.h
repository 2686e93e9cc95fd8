// TDesignerHost: a small form designer that loads design-time packages and edits form files
// with their editors.
#pragma once

#include <memory>
#include <vector>

#include "platform/designer/DesignIntf.h"

namespace vcl {

VCL_DECLARE_EXCEPTION(EPackageError, Exception);

/// A design-time package loaded into the host.
class TDesignPackage {
 public:
  TDesignPackage(const TDesignPackage&) = delete;
  TDesignPackage& operator=(const TDesignPackage&) = delete;
  ~TDesignPackage();

  const String& FileName() const { return FFileName; }
  String Description() const { return FInfo->FDescription ? FInfo->FDescription : ""; }
  /// The resource named AName (case-sensitive, as stored), or null.
  const TPackageResource* FindResource(std::string_view AName) const;

 private:
  friend class TDesignerHost;
  TDesignPackage(String AFileName, void* AHandle, const TDesignPackageInfo* AInfo)
      : FFileName(std::move(AFileName)), FHandle(AHandle), FInfo(AInfo) {}

  String FFileName;
  void* FHandle;
  const TDesignPackageInfo* FInfo;
};

/// One form file open in the host: the designer its editors talk to.
class TFormDesigner final : public TInterfacedObject, public IDesigner {
  VCL_CLASS(TFormDesigner, TInterfacedObject)

 public:
  ~TFormDesigner() override;

  /// Counts a change (nothing once the form is closed).
  void Modified() override;
  TComponent* GetRoot() override { return FRoot; }
  const String& FileName() const { return FFileName; }
  /// How often an editor reported a change since the form was read or saved.
  int ModifiedCount() const { return FModifiedCount; }
  bool IsModified() const { return FModifiedCount > 0; }

  /// The root when AName is empty or its name, else the component of that name it owns;
  /// EInvalidOperation naming AName when there is none.
  TComponent* FindComponent(const String& AName) const;
  /// The editors of the properties of AComponents (one object or several), as the inspector
  /// shows them (GetComponentProperties).
  std::vector<IntfPtr<IProperty>> GetProperties(const std::vector<TPersistent*>& AComponents,
                                                TTypeKinds AFilter = tkAny);
  /// The editor of property AName of AComponents (CreatePropertyEditor); EInvalidOperation
  /// naming the property when one object lacks it.
  IntfPtr<IProperty> GetProperty(const std::vector<TPersistent*>& AComponents, const String& AName);
  /// The component editor of AComponent (its context-menu verbs).
  IntfPtr<TComponentEditor> GetComponentEditor(TComponent* AComponent);

  /// Writes the form back to its file in the layout it was read in (text, binary, or binary
  /// with a resource header), through TSafeFileStream; clears the modified count.
  void Save();
  /// The same to another file; the designer edits that file afterwards.
  void SaveAs(const String& AFileName);

 private:
  friend class TDesignerHost;
  TFormDesigner() = default;
  void* GetInterface(const TGUID& AIID) override;

  String FFileName;
  int FFormat = 0;  // TStreamOriginalFormat, and whether a resource header wrapped it
  bool FResource = false;
  TComponent* FRoot = nullptr;
  int FModifiedCount = 0;
};

/// The host: design-time packages, the palette they fill, and the forms open for editing.
/// Packages are loaded so that their code stays mapped for the rest of the process
/// (RTLD_NODELETE): editors and registrations they made may outlive an unload. Unloading
/// still removes their registrations first.
class TDesignerHost {
 public:
  TDesignerHost();
  /// Closes the forms, then unloads the packages.
  ~TDesignerHost();
  TDesignerHost(const TDesignerHost&) = delete;
  TDesignerHost& operator=(const TDesignerHost&) = delete;

  /// Loads the plug-in AFileName, checks its entry point and calls its Register; what it
  /// registers is tagged with the package. EPackageError naming the file when it cannot be
  /// loaded, has no entry point, is of another layout, is already loaded, or its Register
  /// raises (its registrations are then removed).
  TDesignPackage& LoadPackage(const String& AFileName);
  /// Removes the package's registrations and closes it.
  void UnloadPackage(TDesignPackage& APackage);
  const std::vector<std::unique_ptr<TDesignPackage>>& Packages() const { return FPackages; }

  /// The palette: pages in registration order with their components.
  std::vector<TPalettePage> Palette() const;
  /// The palette bitmap of AClass: the resource named after the class in capitals in the
  /// package that put it on the palette; null when there is none.
  const TPackageResource* PaletteBitmap(TClass AClass) const;

  /// Reads the form file AFileName for editing: its components are in csDesigning (nothing
  /// runs as at run time). A root class that no package registered is designed as a TForm
  /// that keeps the file's class name. Read errors propagate; nothing stays open then.
  TFormDesigner* OpenForm(const String& AFileName);
  /// Frees the form now (unsaved changes are dropped). Editors of it that are still held
  /// keep the designer, whose root is then null; they must not be used.
  void CloseForm(TFormDesigner* AForm);
  const std::vector<IntfPtr<TFormDesigner>>& Forms() const { return FForms; }

 private:
  std::vector<std::unique_ptr<TDesignPackage>> FPackages;
  std::vector<IntfPtr<TFormDesigner>> FForms;
};

}  // namespace vcl
