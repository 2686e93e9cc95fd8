// Components with one published property of every kind, for the component streaming tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/classes/ClassRegistry.h"
#include "platform/classes/Collection.h"
#include "platform/classes/Filer.h"
#include "platform/classes/Lists.h"
#include "platform/classes/Streams.h"

namespace streamtest {

using namespace vcl;

// Supplies the streaming tests with a small graph of objects whose published state spans scalars,
// sets, owned sub-objects, a collection, component references and events. PublishProperties ties a
// property name to its accessors and, for some, a default, so streamed values pass through the
// ordinary setters. Loaded then runs on the components and leaves a trace in the shared static
// Log. The statics of TThing outlive each test, so their values carry over unless a test resets
// them.
enum class TShape { stCircle, stSquare, stTriangle };
// The strings stand in the same order as the enumerators, so a new enumerator needs its name at
// the same place in this list.
VCL_ENUM_INFO(TShape, "stCircle", "stSquare", "stTriangle")
enum class TStyle { fsBold, fsItalic, fsUnderline };
VCL_ENUM_INFO(TStyle, "fsBold", "fsItalic", "fsUnderline")
using TStyles = TSet<TStyle>;

/// Colour identifiers of the integer property Color.
inline bool ColorToInt(std::string_view AIdent, int64_t& AValue) {
  // The comma expression assigns first and then returns true. Letter case is ignored, so "CLRED"
  // also gives 0xFF; for an unknown name AValue keeps what it held.
  if (SameText(AIdent, "clRed")) return AValue = 0xFF, true;
  if (SameText(AIdent, "clBlue")) return AValue = 0xFF0000, true;
  return false;
}
inline bool IntToColor(int64_t AValue, String& AIdent) {
  // Must mirror ColorToInt, or a colour written by name could not be read back. A value such as
  // 0xFF00 has no name here: the result is false and AIdent is untouched.
  if (AValue == 0xFF) return AIdent = "clRed", true;
  if (AValue == 0xFF0000) return AIdent = "clBlue", true;
  return false;
}

/// Owned sub-object, written with dotted names (Font.Name).
class TTestFont : public TPersistent {
  VCL_CLASS(TTestFont, TPersistent)

 public:
  String Name() const { return FName; }
  void SetName(const String& AValue) { FName = AValue; }
  int Size() const { return FSize; }
  void SetSize(int AValue) { FSize = AValue; }
  TStyles Style() const { return FStyle; }
  void SetStyle(TStyles AValue) { FStyle = AValue; }
  void Assign(TPersistent* ASource) override {
    // Fields are copied directly, without the setters. A source of another class is left to the
    // inherited Assign.
    if (auto* f = As<TTestFont>(ASource)) {
      FName = f->FName, FSize = f->FSize, FStyle = f->FStyle;
      return;
    }
    TPersistent::Assign(ASource);
  }

 private:
  static void PublishProperties(TPropList& AList) {
    AList.Str("Name", &TTestFont::Name, &TTestFont::SetName);
    // The default has to equal the initial FSize. Component streaming leaves out a value equal to
    // its default, so a fresh font must already hold 8 for the round trip to keep it.
    AList.Int("Size", &TTestFont::Size, &TTestFont::SetSize, 8);
    AList.Set("Style", EnumInfo_TStyle(), &TTestFont::Style, &TTestFont::SetStyle, TStyles{});
  }
  String FName = "Sans";
  int FSize = 8;
  TStyles FStyle;
};

/// Collection item with a string, a 16-bit integer and a component reference.
class TTestItem : public TCollectionItem {
  VCL_CLASS(TTestItem, TCollectionItem)

 public:
  using TCollectionItem::TCollectionItem;
  String Caption() const { return FCaption; }
  void SetCaption(const String& AValue) { FCaption = AValue; }
  int16_t Width() const { return FWidth; }
  void SetWidth(int16_t AValue) { FWidth = AValue; }
  TComponent* Target() const { return FTarget; }
  void SetTarget(TComponent* AValue) { FTarget = AValue; }
  void Assign(TPersistent* ASource) override {
    if (auto* i = As<TTestItem>(ASource)) {
      // Copies the reference, not the component: afterwards both items point to the same target.
      FCaption = i->FCaption, FWidth = i->FWidth, FTarget = i->FTarget;
      return;
    }
    TCollectionItem::Assign(ASource);
  }
  static void PublishProperties(TPropList& AList) {
    AList.Str("Caption", &TTestItem::Caption, &TTestItem::SetCaption);
    AList.Int("Width", &TTestItem::Width, &TTestItem::SetWidth, 0);
    AList.Component("Target", &TTestItem::Target, &TTestItem::SetTarget);
  }

 private:
  String FCaption;
  int16_t FWidth = 0;
  // Borrowed: the item does not delete the component it points to.
  TComponent* FTarget = nullptr;
};

/// A component with a published property of every kind, a binary and a hand-defined property.
/// Counts live instances and logs Loaded calls, to check the loading protocol.
class TThing : public TComponent {
  VCL_CLASS(TThing, TComponent)

 public:
  // The sub-objects are built together with the component, so SetFont, SetItems and SetLines have
  // an object to copy into from the first streamed property on.
  explicit TThing(TComponent* AOwner)
      : TComponent(AOwner),
        FFont(std::make_unique<TTestFont>()),
        FItems(std::make_unique<TOwnedCollection>(this, TTestItem::StaticClass())),
        FLines(std::make_unique<TStringList>()) {
    // Counted last, once the members exist. If one of their constructors throws, the destructor
    // does not run and the count still balances.
    ++Live;
  }
  ~TThing() override { --Live; }

  static inline int Live = 0;
  // Borrowed list that receives one entry per Loaded call; null turns logging off. It must not
  // outlive the vector it points to.
  static inline std::vector<std::string>* Log = nullptr;
  /// Name of the component whose Loaded raises (null: none).
  static inline const char* FailLoaded = nullptr;

  int8_t Tiny() const { return FTiny; }
  void SetTiny(int8_t AValue) { FTiny = AValue; }
  int Count() const { return FCount; }
  void SetCount(int AValue) {
    FCount = AValue;
    // Overwritten by each call, so it tells whether both flags were set during the latest
    // SetCount. A stream that omits Count never calls the setter and leaves the flag as it was.
    FLoadingSeen = ComponentState().Contains(csLoading) && ComponentState().Contains(csReading);
  }
  uint32_t Mask() const { return FMask; }
  void SetMask(uint32_t AValue) { FMask = AValue; }
  int64_t Big() const { return FBig; }
  void SetBig(int64_t AValue) { FBig = AValue; }
  int Color() const { return FColor; }
  void SetColor(int AValue) { FColor = AValue; }
  double Ratio() const { return FRatio; }
  void SetRatio(double AValue) { FRatio = AValue; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool AValue) { FEnabled = AValue; }
  TShape Shape() const { return FShape; }
  void SetShape(TShape AValue) { FShape = AValue; }
  TStyles Styles() const { return FStyles; }
  void SetStyles(TStyles AValue) { FStyles = AValue; }
  String Text() const { return FText; }
  void SetText(const String& AValue) { FText = AValue; }
  char Letter() const { return FLetter; }
  void SetLetter(char AValue) { FLetter = AValue; }
  String Secret() const { return FSecret; }
  void SetSecret(const String& AValue) { FSecret = AValue; }
  TTestFont* Font() const { return FFont.get(); }
  // Copies the contents and keeps the owned object, so pointers obtained from Font() stay valid
  // and AValue remains the caller's. SetItems and SetLines follow the same rule.
  void SetFont(TTestFont* AValue) { FFont->Assign(AValue); }
  TOwnedCollection* Items() const { return FItems.get(); }
  void SetItems(TOwnedCollection* AValue) { FItems->Assign(AValue); }
  TStringList* Lines() const { return FLines.get(); }
  void SetLines(TStringList* AValue) { FLines->Assign(AValue); }
  TThing* Buddy() const { return FBuddy; }
  void SetBuddy(TThing* AValue) {
    // The old buddy is released before the new one is registered. Setting the same buddy again
    // thus removes and re-adds one registration, and null only clears.
    if (FBuddy) FBuddy->RemoveFreeNotification(this);
    FBuddy = AValue;
    if (FBuddy) FBuddy->FreeNotification(this);
  }
  TNotifyEvent OnChange;
  std::function<int(int)> OnCount;

  std::string FBlob;
  int FExtra = 0;
  bool FLoadingSeen = false;

  void Notification(TComponent* AComponent, TOperation AOperation) override {
    TComponent::Notification(AComponent, AOperation);
    // Clears the field directly instead of through SetBuddy, which would call back into the
    // component that is being removed. Without this, Loaded could follow a dangling pointer.
    if (AOperation == opRemove && AComponent == FBuddy) FBuddy = nullptr;
  }
  void Loaded() override {
    TComponent::Loaded();
    // Logs "A->B" when A has buddy B, otherwise just "A". The entry comes before the possible
    // exception, so a component that fails is still in the log.
    if (Log) Log->push_back(Name() + (FBuddy ? "->" + FBuddy->Name() : String()));
    if (FailLoaded && Name() == FailLoaded) throw Exception("Loaded failed in " + Name());
  }

 protected:
  void DefineProperties(TFiler* AFiler) override {
    TComponent::DefineProperties(AFiler);
    AFiler->DefineBinaryProperty(
        "Blob",
        [this](TStream* AStream) {
          // Takes what remains after the current position: with Size 10 and Position 4, six bytes.
          // Earlier contents are replaced, and an empty remainder gives an empty blob.
          FBlob.assign(static_cast<size_t>(AStream->Size() - AStream->Position()), '\0');
          if (!FBlob.empty()) AStream->ReadBuffer(FBlob.data(), static_cast<int64_t>(FBlob.size()));
        },
        [this](TStream* AStream) {
          AStream->WriteBuffer(FBlob.data(), static_cast<int64_t>(FBlob.size()));
        },
        !FBlob.empty());
    // Zero is not written, so after reading a stream without Extra the field keeps its previous
    // value.
    AFiler->DefineProperty(
        "Extra", [this](TReader* AReader) { FExtra = AReader->ReadInteger(); },
        [this](TWriter* AWriter) { AWriter->WriteInteger(FExtra); }, FExtra != 0);
  }

 private:
  // Keeps Secret out of written streams, while its setter stays published for streams that do
  // contain it.
  bool IsSecretStored() const { return false; }
  static void PublishProperties(TPropList& AList) {
    AList.Int("Tiny", &TThing::Tiny, &TThing::SetTiny);
    // With a default of 7, a Count of 7 is omitted but 0 is written. FCount has to start at 7 to
    // match.
    AList.Int("Count", &TThing::Count, &TThing::SetCount, 7);
    AList.Int("Mask", &TThing::Mask, &TThing::SetMask, 0);
    AList.Int64("Big", &TThing::Big, &TThing::SetBig);
    // 0xFF is written as clRed, while a value without an identifier, such as 5, stays a number.
    AList.Int("Color", &TThing::Color, &TThing::SetColor, 0).Idents(&ColorToInt, &IntToColor);
    AList.Float("Ratio", &TThing::Ratio, &TThing::SetRatio, 0.0);
    AList.Bool("Enabled", &TThing::Enabled, &TThing::SetEnabled, true);
    AList.Enum("Shape", EnumInfo_TShape(), &TThing::Shape, &TThing::SetShape, TShape::stCircle);
    AList.Set("Styles", EnumInfo_TStyle(), &TThing::Styles, &TThing::SetStyles, TStyles{});
    AList.Str("Text", &TThing::Text, &TThing::SetText);
    AList.Char("Letter", &TThing::Letter, &TThing::SetLetter, '\0');
    AList.Str("Secret", &TThing::Secret, &TThing::SetSecret).StoredBy(&TThing::IsSecretStored);
    AList.Object("Font", &TThing::Font, &TThing::SetFont);
    AList.Object("Items", &TThing::Items, &TThing::SetItems);
    AList.Object("Lines", &TThing::Lines, &TThing::SetLines);
    AList.Component("Buddy", &TThing::Buddy, &TThing::SetBuddy);
    AList.Event("OnChange", &TThing::OnChange);
    AList.Event("OnCount", &TThing::OnCount);
  }

  int8_t FTiny = 0;
  int FCount = 7;
  uint32_t FMask = 0;
  int64_t FBig = 0;
  int FColor = 0;
  double FRatio = 0;
  bool FEnabled = true;
  TShape FShape = TShape::stCircle;
  TStyles FStyles;
  String FText;
  char FLetter = 0;
  String FSecret;
  std::unique_ptr<TTestFont> FFont;
  std::unique_ptr<TOwnedCollection> FItems;
  std::unique_ptr<TStringList> FLines;
  TThing* FBuddy = nullptr;
};

/// A root: offers handlers by name and refers to one of its components.
class TTestForm : public TComponent {
  VCL_CLASS(TTestForm, TComponent)

 public:
  explicit TTestForm(TComponent* AOwner) : TComponent(AOwner) {
    FMethods.Add("ThingChange", this, &TTestForm::ThingChange);
    // The signature int(int) is the one OnCount has, so this handler fits that event; ThingChange
    // fits OnChange.
    FMethods.Add<int(int)>("Twice", [](int AValue) { return AValue * 2; });
  }
  // Points into the form itself, so the table is valid only while the form lives.
  const TMethodTable* MethodTable() const override { return &FMethods; }
  void ThingChange(TObject* ASender) {
    ++FChanges;
    FLastSender = ASender;
  }
  String Caption() const { return FCaption; }
  void SetCaption(const String& AValue) { FCaption = AValue; }
  TComponent* Active() const { return FActive; }
  void SetActive(TComponent* AValue) { FActive = AValue; }
  void Loaded() override {
    TComponent::Loaded();
    // Shares the list of TThing, so one log shows the order of Loaded calls across the form and
    // its things.
    if (TThing::Log) TThing::Log->push_back(Name());
  }

  int FChanges = 0;
  TObject* FLastSender = nullptr;

 private:
  static void PublishProperties(TPropList& AList) {
    AList.Str("Caption", &TTestForm::Caption, &TTestForm::SetCaption);
    AList.Component("Active", &TTestForm::Active, &TTestForm::SetActive);
  }
  TMethodTable FMethods;
  String FCaption;
  TComponent* FActive = nullptr;
};

/// A frame: creates its own child Inner, owns the children read into it.
class TTestFrame : public TComponent {
  VCL_CLASS(TTestFrame, TComponent)

 public:
  explicit TTestFrame(TComponent* AOwner) : TComponent(AOwner) {
    // Owned by the frame through the constructor argument, hence no delete here. It exists before
    // any stream is read into the frame.
    auto* inner = new TThing(this);
    inner->SetName("Inner");
  }
  TComponent* GetChildOwner() override { return this; }
};

// Call before reading a stream that names these classes. TTestFont and TTestItem need no entry:
// the constructor of TThing creates the font, and the collection is given its item class directly.
inline void RegisterTestClasses() {
  RegisterClasses({TTestForm::StaticClass(), TThing::StaticClass(), TTestFrame::StaticClass()});
}

}  // namespace streamtest
