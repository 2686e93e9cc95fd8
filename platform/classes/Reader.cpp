// TReader: reads components and their properties from a binary form, with the loading protocol.
#include <algorithm>
#include <exception>
#include <vector>

#include "platform/classes/ClassRegistry.h"
#include "platform/classes/Collection.h"
#include "platform/classes/Filer.h"
#include "platform/classes/FormBinary.h"
#include "platform/classes/StreamLimits.h"
#include "platform/classes/Streams.h"
#include "platform/classes/UpdateGuard.h"

namespace vcl {

// Turns the bytes of a binary form into a tree of live components. The state copies the rest of
// the stream into memory, and a cursor over that copy feeds the value readers, which the object
// level uses in turn: each component entry is a header, a property list and a list of child
// entries, read by mutual recursion between ReadComponent and ReadData. References to other
// components are queued while reading and resolved once the root is complete, after which Loaded
// is called on what was read. The current component, property path, owner, parent and depth are
// shared state that nested entries change and scope guards put back. An error gets a path prefix
// and may be passed to OnError, which can have the entry skipped; otherwise the whole read is
// rolled back.
VCL_DEFINE_CLASS(TFiler)
VCL_DEFINE_CLASS(TReader)

// ---- the reader's state ----

/// What a read holds besides the protocol: the bytes, the byte driver over them, the
/// components read and made, the references left to fix up and the paths for messages; and the
/// work on objects and properties that uses them, calling back into the reader for its values.
class TReader::TState {
 public:
  // The initialisers run in member declaration order, which matters here: FStart has to be taken
  // before ReadFormRest reads the stream, and FData has to exist before FIn is set over it.
  TState(TReader& AReader, TStream* AStream)
      : FReader(AReader),
        FStart(AStream->Position()),
        FData(detail::ReadFormRest(AStream)),
        FIn(FData) {}

  TComponent* ReadRootComponent(TComponent* ARoot);
  TComponent* ReadComponent(TComponent* AComponent);
  void ReadData(TComponent* AInstance);
  void ReadProperty(TPersistent* AInstance);
  void ReadCollection(TCollection* ACollection);
  void DefineProperty(const String& AName, const TReaderProc& AReadData);
  void DefineBinaryProperty(const String& AName, const TStreamProc& AReadData);
  /// Stops watching the components still tracked (when the reader goes before the read ends).
  void StopWatching();
  /// Leaves the stream positioned after the bytes used so far.
  void SyncStream();

  TReader& FReader;
  /// Stream position the reader started at, the bytes from there and the cursor over them.
  int64_t FStart;
  // Holds the bytes that FIn reads, so it must stay declared before FIn and must not be changed
  // while the reader lives.
  std::string FData;
  detail::TBinaryInput FIn;
  // Owner given to components made by ReadComponent and the place where inherited ones are looked
  // up; ReadData replaces it for the children of each component.
  TComponent* FOwner = nullptr;
  TComponent* FParent = nullptr;
  // One nesting counter shared by ReadData, ReadCollection and SkipComponent, so components inside
  // collections inside components add up in the same count.
  int FDepth = 0;

 private:
  /// A reference to a component, resolved once the whole form is read. The property is found
  /// again from the component by its path, so that nothing dangles if a sub-object went away.
  struct TFixup {
    // Set to null by Forget when the component is freed; ResolveFixups then passes over the entry.
    TComponent* FComponent;
    // Path from FComponent to the property, such as "Items[1].Link", in the form WalkPath takes.
    String FPath;
    String FName;
  };

  /// Watches the components of a read: one freed while the read goes on (by a setter, by a
  /// Loaded, by the rollback) leaves the reader's lists.
  class TWatch : public TComponent {
   public:
    explicit TWatch(TState* AState) : TComponent(nullptr), FState(AState) {}
    void Notification(TComponent* AComponent, TOperation AOperation) override {
      TComponent::Notification(AComponent, AOperation);
      // Forget ignores a component that is in neither list, so it does not matter which removal is
      // reported here.
      if (AOperation == opRemove) FState->Forget(AComponent);
    }

   private:
    TState* FState;
  };

  void ReadPropValue(TPersistent* AInstance, const TPropInfo* AProp);
  void ReadOrdinal(TPersistent* AInstance, const TPropInfo* AProp);
  void ReadObjectValue(TPersistent* AInstance, const TPropInfo* AProp);
  void ReadMethodValue(TPersistent* AInstance, const TPropInfo* AProp);
  // Follows APath from AInstance and returns the object that holds the last property, whose name
  // goes to ALast. It raises an error rather than returning null.
  TPersistent* WalkPath(TPersistent* AInstance, const String& APath, String& ALast);
  void SkipComponent(bool ASkipHeader);
  void ResolveFixups();
  void CallLoaded();
  void Rollback();
  void Track(TComponent* AComponent, bool ACreated);
  void Forget(TComponent* AComponent);
  TComponent* FindReference(TComponent* AContext, const String& AName) const;
  const std::any* FindMethod(TComponent* AContext, const String& AName) const;
  /// Prefixes AError's message with "Error reading <path>: " (once, at the innermost entry),
  /// then offers it to OnError; returns true when OnError handled it.
  bool HandleError(Exception& AError, const String& APath);
  String ComponentPath(TComponent* AComponent) const;
  String CurrentPath(const String& AProp) const;

  /// Component whose entry is being read and the property path below it, for messages.
  TComponent* FCurrent = nullptr;
  // Property path below FCurrent. While a collection item is read it ends in a dot, as in
  // "Items[0].", so that ReadProperty can simply append the next name.
  String FPropPath;
  /// DefineProperty lookup in progress: the name wanted and whether a definition took it.
  const String* FDefineName = nullptr;
  bool FDefineHandled = false;
  // True once the exception in flight carries its path prefix, so that outer entries it passes
  // through do not add theirs.
  bool FErrorDecorated = false;
  /// Components read (and those made by this reader), in reading order; an entry becomes null
  /// when its component is freed. The maps give each live component's slot, so tracking and
  /// forgetting cost the same however many components the file holds.
  std::vector<TComponent*> FLoaded;
  std::vector<TComponent*> FCreated;
  // Maps a component to its index in FLoaded. An index stays right because entries are nulled and
  // never erased one by one; change list and map together.
  detail::TPointerMap<TComponent*, size_t> FLoadedAt;
  detail::TPointerMap<TComponent*, size_t> FCreatedAt;
  std::vector<TFixup> FFixups;
  std::unique_ptr<TWatch> FWatch;
};

namespace {

/// Restores a variable when leaving a scope, on every path.
template <class T>
class TRestore {
 public:
  // AValue is a copy made before AVar is moved from, so passing the variable itself, as
  // ReadComponent does with FCurrent, is valid and just saves it for later.
  TRestore(T& AVar, T AValue) : FVar(AVar), FOld(std::move(AVar)) { FVar = std::move(AValue); }
  ~TRestore() { FVar = std::move(FOld); }
  TRestore(const TRestore&) = delete;
  TRestore& operator=(const TRestore&) = delete;

 private:
  T& FVar;
  T FOld;
};

// Used for error messages only. The tag comes from the data and may match none of the cases, which
// is why there is a result after the switch.
const char* ValueKind(TValueType AType) {
  switch (AType) {
    case vaNull:
      return "end of list";
    case vaList:
      return "list";
    case vaInt8:
    case vaInt16:
    case vaInt32:
    case vaInt64:
    case vaQWord:
      return "integer";
    case vaExtended:
    case vaSingle:
    case vaCurrency:
    case vaDate:
    case vaDouble:
      return "float";
    case vaString:
    case vaLString:
    case vaWString:
    case vaUTF8String:
      return "string";
    case vaIdent:
      return "identifier";
    case vaFalse:
    case vaTrue:
      return "boolean";
    case vaBinary:
      return "binary data";
    case vaSet:
      return "set";
    case vaNil:
      return "nil";
    case vaCollection:
      return "collection";
  }
  return "unknown value";
}

// The tag has already been consumed when this is raised. Recovery does not depend on that, since
// ReadProperty goes back to the start of the value before skipping it.
[[noreturn]] void WrongValue(const char* AExpected, TValueType AFound) {
  throw EReadError(
      Format("Invalid property value: %s expected but %s found", {AExpected, ValueKind(AFound)}));
}

// Includes vaQWord, whose values may not fit a signed integer; ReadInteger therefore excludes that
// tag itself.
bool IsIntegerTag(TValueType AType) {
  return AType == vaInt8 || AType == vaInt16 || AType == vaInt32 || AType == vaInt64 ||
         AType == vaQWord;
}

// Raises EReadError and not detail::EFormatError, so HandleError may offer the error to OnError
// and reading can go on.
[[noreturn]] void PropertyError(const String& AMessage) { throw EReadError(AMessage); }

String JoinPath(const String& AHead, const String& ATail) {
  if (AHead.empty()) return ATail;
  if (ATail.empty()) return AHead;
  return AHead + "." + ATail;
}

}  // namespace

// ---- construction ----

TReader::TReader(TStream* AStream)
    : TFiler(AStream), FState(std::make_unique<TState>(*this, AStream)) {
  // Building the state has read the stream ahead; put it back so that it shows nothing as consumed
  // until SyncStream moves it on.
  FStream->SetPosition(FState->FStart);
}

// The stream is moved first, inside a try, because an exception must not leave a destructor. The
// watch is then taken off components that outlive the reader, which happens when ReadComponent was
// used without ReadRootComponent, as only the latter empties the list.
TReader::~TReader() {
  try {
    FState->SyncStream();
  } catch (...) {
    // A stream that cannot seek back keeps its position; nothing else is lost.
  }
  FState->StopWatching();
}

void TReader::TState::SyncStream() {
  // The cursor counts from FStart, not from the start of the stream: a reader opened at 100 that
  // has used 40 bytes leaves the stream at 140.
  FReader.FStream->SetPosition(FStart + static_cast<int64_t>(FIn.Position()));
}

void TReader::TState::StopWatching() {
  if (FWatch)
    for (TComponent* c : FLoaded)
      if (c) FWatch->RemoveFreeNotification(c);
}

TComponent* TReader::Owner() const { return FState->FOwner; }
void TReader::SetOwner(TComponent* AValue) { FState->FOwner = AValue; }
TComponent* TReader::Parent() const { return FState->FParent; }
void TReader::SetParent(TComponent* AValue) { FState->FParent = AValue; }

// Offset within the reader's own bytes, so it is 0 at the start even when the stream began further
// on.
int64_t TReader::Position() const { return static_cast<int64_t>(FState->FIn.Position()); }

// ---- values ----

TValueType TReader::NextValue() { return FState->FIn.PeekValueType(); }
TValueType TReader::ReadValue() { return FState->FIn.ReadValueType(); }

// Consumes the tag even when it is the wrong one.
void TReader::CheckValue(TValueType AType) {
  const TValueType t = ReadValue();
  if (t != AType) WrongValue(ValueKind(AType), t);
}

// Only peeks, so a loop that ends on it must still call ReadListEnd to consume the zero byte.
bool TReader::EndOfList() { return FState->FIn.PeekByte() == 0; }
void TReader::ReadListBegin() { CheckValue(vaList); }
void TReader::ReadListEnd() { CheckValue(vaNull); }

// Accepts each signed integer width and checks the value instead of the tag: 5 stored as vaInt64
// is read, while 3000000000 raises an error. The tag must be consumed first, because ReadIntegerOf
// expects the cursor on the value bytes.
int TReader::ReadInteger() {
  const TValueType t = ReadValue();
  if (!IsIntegerTag(t) || t == vaQWord) WrongValue("integer", t);
  const int64_t v = FState->FIn.ReadIntegerOf(t);
  if (v < INT32_MIN || v > INT32_MAX)
    throw EReadError(Format("Invalid property value: %d is out of range", {v}));
  return static_cast<int>(v);
}

// Unlike ReadInteger this takes vaQWord too; a value above the signed maximum comes back as its
// bit pattern, so the largest one reads as -1.
int64_t TReader::ReadInt64() {
  const TValueType t = ReadValue();
  if (!IsIntegerTag(t)) WrongValue("integer", t);
  return FState->FIn.ReadIntegerOf(t);
}

bool TReader::ReadBoolean() {
  const TValueType t = ReadValue();
  if (t != vaTrue && t != vaFalse) WrongValue("True or False", t);
  return t == vaTrue;
}

double TReader::ReadFloat() {
  const TValueType t = ReadValue();
  switch (t) {
    case vaExtended:
      return detail::ExtendedToDouble(FState->FIn.ReadExtended());
    case vaSingle:
      return FState->FIn.ReadSingle();
    case vaDouble:
    case vaDate:
      return FState->FIn.ReadDouble();
    case vaCurrency:
      // Currency is stored as an integer scaled by 10000, so 15000 stands for 1.5.
      return static_cast<double>(FState->FIn.ReadCurrency()) / 10000.0;
    case vaQWord:
      // The detour through uint64_t keeps large values positive; converted directly, a value with
      // the top bit set would turn negative.
      return static_cast<double>(static_cast<uint64_t>(FState->FIn.ReadIntegerOf(t)));
    default:
      // Whole numbers may be stored with an integer tag even for a float property, so the signed
      // integer tags are accepted here.
      if (IsIntegerTag(t)) return static_cast<double>(FState->FIn.ReadIntegerOf(t));
      WrongValue("float", t);
  }
}

// Brings the four string encodings to the ANSI String type. The two byte-string forms are taken as
// they are, while UTF-8 and wide text are converted.
String TReader::ReadString() {
  const TValueType t = ReadValue();
  switch (t) {
    case vaString:
      return FState->FIn.ReadShortString();
    case vaLString:
      return String(FState->FIn.ReadLongString());
    case vaUTF8String:
      return UTF8ToAnsiString(FState->FIn.ReadLongString());
    case vaWString:
      return WideToAnsiString(FState->FIn.ReadWideString());
    default:
      WrongValue("string", t);
  }
}

std::u16string TReader::ReadWideString() {
  // Peeks rather than reads, because the fallback at the end calls ReadString, which needs to find
  // the tag still in place.
  const TValueType t = NextValue();
  if (t == vaWString) {
    ReadValue();
    return FState->FIn.ReadWideString();
  }
  if (t == vaUTF8String) {
    ReadValue();
    const std::string_view bytes = FState->FIn.ReadLongString();
    // Bytes tagged as UTF-8 that do not form valid UTF-8 are read as ANSI text instead of being
    // refused.
    if (IsValidUTF8(bytes)) return UTF8ToUTF16(bytes);
    return AnsiToWideString(bytes);
  }
  return AnsiToWideString(ReadString());
}

char TReader::ReadChar() {
  const String s = ReadString();
  // The length is counted after conversion to ANSI, so a character of several UTF-8 bytes passes
  // if it becomes a single byte.
  if (s.size() != 1)
    throw EReadError(Format("Invalid property value: one character expected but %d found",
                            {static_cast<int64_t>(s.size())}));
  return s[0];
}

// False, True and nil have tags of their own with no text behind them, so their spelling is
// supplied here.
String TReader::ReadIdent() {
  const TValueType t = ReadValue();
  switch (t) {
    case vaIdent:
      return FState->FIn.ReadShortString();
    case vaFalse:
      return "False";
    case vaTrue:
      return "True";
    case vaNil:
      return "nil";
    default:
      WrongValue("identifier", t);
  }
}

// Reads a short string that has no type tag before it, as used for class names, component names,
// property names and set elements. Calling it where a tagged value stands would take the tag for
// the length.
String TReader::ReadStr() { return FState->FIn.ReadShortString(); }

void TReader::SkipValue() { FState->FIn.SkipValueOf(ReadValue(), FState->FDepth); }

void TReader::ReadSignature() {
  // The length is tested first so that ReadBytes is not asked for more than remains; short input
  // gets the same error as a wrong signature.
  if (FState->FIn.Remaining() < 4 || FState->FIn.ReadBytes(4) != "TPF0")
    FState->FIn.ErrorAt("signature TPF0 expected", 0);
}

// AFlags is replaced, not added to. AChildPos is written whether or not a position was stored, so
// callers must test ffChildPos before using it.
void TReader::ReadPrefix(TFilerFlags& AFlags, int& AChildPos) {
  const detail::TObjectPrefix prefix = FState->FIn.ReadObjectPrefix();
  AFlags = TFilerFlags();
  if (prefix.FFlags & detail::kFlagInherited) AFlags.Include(ffInherited);
  if (prefix.FFlags & detail::kFlagInline) AFlags.Include(ffInline);
  if (prefix.FFlags & detail::kFlagChildPos) AFlags.Include(ffChildPos);
  AChildPos = static_cast<int>(prefix.FChildPos);
}

// ---- objects: the reader's protocol, carried out by its state ----

TComponent* TReader::ReadRootComponent(TComponent* ARoot) {
  return FState->ReadRootComponent(ARoot);
}
TComponent* TReader::ReadComponent(TComponent* AComponent) {
  return FState->ReadComponent(AComponent);
}
void TReader::ReadData(TComponent* AInstance) { FState->ReadData(AInstance); }
void TReader::ReadProperty(TPersistent* AInstance) { FState->ReadProperty(AInstance); }
void TReader::ReadCollection(TCollection* ACollection) { FState->ReadCollection(ACollection); }

void TReader::DefineProperty(const String& AName, const TReaderProc& AReadData,
                             const TWriterProc& /*AWriteData*/, bool /*AHasData*/) {
  FState->DefineProperty(AName, AReadData);
}

void TReader::DefineBinaryProperty(const String& AName, const TStreamProc& AReadData,
                                   const TStreamProc& /*AWriteData*/, bool /*AHasData*/) {
  FState->DefineBinaryProperty(AName, AReadData);
}

// ---- errors ----

String TReader::TState::ComponentPath(TComponent* AComponent) const {
  if (!AComponent) return String();
  // The root ends the path, and so does a component with no owner or one that owns itself. For a
  // Button1 owned by Frame1 in the root Form1 the result is "Form1.Frame1.Button1"; the chain
  // follows owners, not visual parents.
  if (AComponent == FReader.FRoot || !AComponent->Owner() || AComponent->Owner() == AComponent)
    return AComponent->Name().empty() ? AComponent->ClassName() : AComponent->Name();
  // Owners up to the root; a depth bound guards against a corrupt owner chain.
  String path = AComponent->Name();
  int guard = 0;
  for (TComponent* o = AComponent->Owner(); o && guard < limits::kMaxNestingDepth;
       o = o->Owner(), ++guard) {
    path = (o->Name().empty() ? o->ClassName() : o->Name()) + "." + path;
    if (o == FReader.FRoot) break;
  }
  return path;
}

String TReader::TState::CurrentPath(const String& AProp) const {
  return JoinPath(ComponentPath(FCurrent), AProp);
}

// A false result means the caller must rethrow. On true the caller must move the cursor past the
// failed entry itself, as ReadProperty and ReadComponent do.
bool TReader::TState::HandleError(Exception& AError, const String& APath) {
  if (FErrorDecorated) return false;  // an inner entry already named the place
  AError.SetMessage("Error reading " + APath + ": " + AError.Message());
  FErrorDecorated = true;
  // Malformed data cannot be stepped over; everything else may be, if the handler wants.
  if (!FReader.OnError || dynamic_cast<detail::EFormatError*>(&AError)) return false;
  bool handled = false;
  FReader.OnError(&FReader, AError.Message(), handled);
  // The error ends here, so the next one must be free to get its own prefix.
  if (handled) FErrorDecorated = false;
  return handled;
}

// ---- components ----

void TReader::TState::Track(TComponent* AComponent, bool ACreated) {
  if (!FWatch) FWatch = std::make_unique<TWatch>(this);
  // The size before the push is the index of the new entry: the third component gets slot 2. A
  // component tracked twice keeps its first slot and is watched once.
  if (FLoadedAt.insert(AComponent, FLoaded.size())) {
    FLoaded.push_back(AComponent);
    FWatch->FreeNotification(AComponent);
  }
  if (ACreated && FCreatedAt.insert(AComponent, FCreated.size())) FCreated.push_back(AComponent);
  AComponent->SetComponentStateItem(csLoading, true);
}

void TReader::TState::Forget(TComponent* AComponent) {
  // Entries become null rather than being erased, so that loops by index stay valid.
  if (const size_t* at = FLoadedAt.find(AComponent)) {
    // The slot must be used before the erase, since erasing moves entries within the table that
    // the pointer refers to.
    FLoaded[*at] = nullptr;
    FLoadedAt.erase(AComponent);
  }
  if (const size_t* at = FCreatedAt.find(AComponent)) {
    FCreated[*at] = nullptr;
    FCreatedAt.erase(AComponent);
  }
  for (TFixup& f : FFixups)
    if (f.FComponent == AComponent) f.FComponent = nullptr;
  if (FCurrent == AComponent) FCurrent = nullptr;
}

// Reads signature, header, contents and references under one catch that undoes everything, then
// calls Loaded outside it. With a null ARoot the class named in the header is created; otherwise
// that class name is not compared with the root passed in.
TComponent* TReader::TState::ReadRootComponent(TComponent* ARoot) {
  FErrorDecorated = false;
  bool created = false;
  try {
    FReader.ReadSignature();
    TFilerFlags flags;
    int pos;
    FReader.ReadPrefix(flags, pos);
    const String className = FReader.ReadStr();
    const String name = FReader.ReadStr();
    if (!ARoot) {
      try {
        TClass cls = FindClass(className);
        if (!cls->InheritsFrom(TComponent::StaticClass()) || !cls->FCreate)
          throw EReadError(Format("Class %s cannot be created", {className}));
        ARoot = cls->Create(nullptr);
      } catch (Exception& e) {
        // No root exists yet from which a path could be built, so the prefix is made from the
        // header's name or class. This error does not go to OnError, as there would be nothing to
        // read the rest into.
        e.SetMessage("Error reading " + (name.empty() ? className : name) + ": " + e.Message());
        FErrorDecorated = true;
        throw;
      }
      created = true;
    }
    FReader.FRoot = FReader.FLookupRoot = ARoot;
    FOwner = ARoot;
    FParent = ARoot;
    Track(ARoot, created);
    FCurrent = ARoot;
    try {
      if (!name.empty() && ARoot->Name() != name) {
        // A top-level component whose name its owner already holds gets a numbered name.
        String unique = name;
        // If the owner already holds "Form1", the candidates are "Form1_1", "Form1_2" and so on.
        // The search ends at "Form1_1000", which is then used even if it is taken, so the loop
        // cannot run without end.
        for (int i = 1;; ++i) {
          TComponent* other = ARoot->Owner() ? ARoot->Owner()->FindComponent(unique) : nullptr;
          if (!other || other == ARoot || i > 1000) break;
          unique = Format("%s_%d", {name, i});
        }
        ARoot->SetName(unique);
      }
    } catch (Exception& e) {
      if (!HandleError(e, CurrentPath(String()))) throw;
    }
    ARoot->SetComponentStateItem(csReading, true);
    ARoot->ReadState(&FReader);
    ARoot->SetComponentStateItem(csReading, false);
    // Comes after the whole tree has been read, so a reference may point to a component stored
    // later in the form, and before Loaded, which therefore finds references already set.
    ResolveFixups();
  } catch (...) {
    // Catches exceptions of any type, not just Exception, so that no half-read component keeps its
    // loading state or its watch.
    Rollback();
    SyncStream();
    throw;
  }
  // Done before CallLoaded so that the stream stands after the form even if a Loaded raises an
  // exception.
  SyncStream();
  try {
    CallLoaded();
  } catch (...) {
    // The caller never sees a root the reader made; free it with the exception.
    if (created) delete ARoot;
    throw;
  }
  return ARoot;
}

// The component comes from one of three places: the argument, the owner's existing components for
// an inherited entry, or a new instance of the named class. Returns null when the entry failed and
// OnError had it skipped.
TComponent* TReader::TState::ReadComponent(TComponent* AComponent) {
  // Remembers where the header begins, so that a failed entry can be stepped over from its start
  // however far reading got.
  const size_t start = FIn.Position();
  TFilerFlags flags;
  int pos;
  FReader.ReadPrefix(flags, pos);
  const String className = FReader.ReadStr();
  const String name = FReader.ReadStr();
  TComponent* c = AComponent;
  bool created = false;
  TRestore<TComponent*> current(FCurrent, FCurrent);
  // A component's property paths start at the component itself, so the path of the enclosing entry
  // is put aside.
  TRestore<String> path(FPropPath, String());
  try {
    if (!c && flags.Contains(ffInherited)) {
      // An inherited entry changes a component that must already exist in the owner; it is never
      // created from the class name.
      c = FOwner ? FOwner->FindComponent(name) : nullptr;
      if (!c) PropertyError(Format("Ancestor for '%s' not found", {name}));
      // Kept, so that writing the component again gives back an `inherited` entry.
      c->SetAncestor(true);
    } else if (!c) {
      TClass cls = FindClass(className);
      if (!cls->InheritsFrom(TComponent::StaticClass()) || !cls->FCreate)
        PropertyError(Format("Class %s cannot be created", {className}));
      c = cls->Create(FOwner);
      created = true;
    }
    Track(c, created);
    FCurrent = c;
    if (flags.Contains(ffInline)) c->SetInline(true);
    // A component passed in or found by inheritance keeps its name and parent; only a new one is
    // given them here.
    if (created) {
      c->SetName(name);
      if (FParent) c->SetParentComponent(FParent);
    }
    if (flags.Contains(ffChildPos) && FParent) FParent->SetChildOrder(c, pos);
    c->SetComponentStateItem(csReading, true);
    c->ReadState(&FReader);
    // Forget clears FCurrent if the component was freed while it read itself, in which case it
    // must not be touched.
    if (FCurrent) c->SetComponentStateItem(csReading, false);
  } catch (Exception& e) {
    // The component may be gone (a setter freed it); the loaded list tells.
    const bool alive = c && FLoadedAt.contains(c);
    if (alive) c->SetComponentStateItem(csReading, false);
    const String where = alive && !c->Name().empty()
                             ? ComponentPath(c)
                             : JoinPath(ComponentPath(FOwner), name.empty() ? className : name);
    if (!HandleError(e, where)) throw;
    // Skipped at the reader's request: drop what this entry made and step over all of it.
    if (created && alive) delete c;  // its free notification takes it off both lists
    FIn.SetPosition(start);
    SkipComponent(true);
    return nullptr;
  }
  return c;
}

// Reads the two lists that follow a header, properties then children. Properties come first
// because the child owner and parent are asked for only after they are set.
void TReader::TState::ReadData(TComponent* AInstance) {
  detail::TNestingLevel depth(FDepth, FIn);
  while (!FReader.EndOfList()) ReadProperty(AInstance);
  FReader.ReadListEnd();
  TRestore<TComponent*> parent(FParent, AInstance->GetChildParent());
  TComponent* owner = AInstance->GetChildOwner();
  // A component that names no owner for its children leaves them to the root.
  TRestore<TComponent*> ownerGuard(FOwner, owner ? owner : FReader.FRoot);
  while (!FReader.EndOfList()) ReadComponent(nullptr);
  FReader.ReadListEnd();
}

// Follows the same layout as ReadData without looking up classes or creating anything, so entries
// of unknown classes can be passed over. The cursor must be on the header if ASkipHeader is true
// and on the property list if it is false.
void TReader::TState::SkipComponent(bool ASkipHeader) {
  detail::TNestingLevel depth(FDepth, FIn);
  if (ASkipHeader) {
    TFilerFlags flags;
    int pos;
    FReader.ReadPrefix(flags, pos);
    FReader.ReadStr();
    FReader.ReadStr();
  }
  while (!FReader.EndOfList()) {
    FReader.ReadStr();
    FReader.SkipValue();
  }
  FReader.ReadListEnd();
  while (!FReader.EndOfList()) SkipComponent(true);
  FReader.ReadListEnd();
}

// ---- properties ----

TPersistent* TReader::TState::WalkPath(TPersistent* AInstance, const String& APath, String& ALast) {
  TPersistent* obj = AInstance;
  size_t begin = 0;
  for (;;) {
    const size_t dot = APath.find('.', begin);
    String segment = APath.substr(begin, dot == String::npos ? String::npos : dot - begin);
    int index = -1;
    if (const size_t br = segment.find('['); br != String::npos && segment.back() == ']') {
      // For "Items[1]" the bracket is at 5 and the size is 8, so one character from position 6 is
      // taken, giving index 1, and the segment is cut to "Items".
      index = StrToIntDef(segment.substr(br + 1, segment.size() - br - 2), -1);
      segment.resize(br);
    }
    // The last segment without an index is the property itself, so "Font.Name" returns the Font
    // object with ALast set to "Name". It is not looked up here, because it may be one that only
    // DefineProperties knows.
    if (dot == String::npos && index < 0) {
      ALast = segment;
      return obj;
    }
    const TPropInfo* p = GetPropInfo(obj->ClassType(), segment);
    if (!p) PropertyError(Format("Property %s does not exist", {segment}));
    // Only owned sub-objects may be crossed. A path through a component reference is refused, as
    // it would set values in another component.
    if (p->FKind != TTypeKind::tkClass || !p->FGetObj) PropertyError("Invalid property path");
    auto* sub = As<TPersistent>(p->FGetObj(obj));
    if (!sub) PropertyError("Invalid property path");
    if (index >= 0) {
      auto* collection = As<TCollection>(sub);
      if (!collection || index >= collection->Count()) PropertyError("Invalid property path");
      sub = collection->Items(index);
    }
    obj = sub;
    // A path that ends in an index names an item but no property to set on it.
    if (dot == String::npos) PropertyError("Invalid property path");
    begin = dot + 1;
  }
}

void TReader::TState::ReadProperty(TPersistent* AInstance) {
  String path = FPropPath;
  size_t valueStart = FIn.Position();
  try {
    const String name = FReader.ReadStr();
    path = FPropPath + name;
    // Taken after the name, so that recovery skips exactly one value no matter how much of it a
    // setter or callback had consumed.
    valueStart = FIn.Position();
    String last;
    TPersistent* target = WalkPath(AInstance, name, last);
    TRestore<String> valuePath(FPropPath, path);
    // Published properties take precedence; DefineProperties is asked only about names they do not
    // cover.
    if (const TPropInfo* p = GetPropInfo(target->ClassType(), last)) {
      ReadPropValue(target, p);
      return;
    }
    // Saved and restored because a callback may read further properties with lookups of their own.
    // The pointer refers to a local and must not outlast this block.
    TRestore<const String*> defineName(FDefineName, &last);
    TRestore<bool> defineHandled(FDefineHandled, false);
    target->DefineProperties(&FReader);
    if (!FDefineHandled) PropertyError(Format("Property %s does not exist", {last}));
  } catch (Exception& e) {
    if (!HandleError(e, CurrentPath(path))) throw;
    FIn.SetPosition(valueStart);
    FReader.SkipValue();
  }
}

// Scalar and string properties are checked for a setter before their value is read.
void TReader::TState::ReadPropValue(TPersistent* AInstance, const TPropInfo* AProp) {
  switch (AProp->FKind) {
    case TTypeKind::tkInteger:
    case TTypeKind::tkInt64:
    case TTypeKind::tkBoolean:
    case TTypeKind::tkEnumeration:
    case TTypeKind::tkSet:
    case TTypeKind::tkChar:
      if (!AProp->FSetOrd) PropertyError("Property is read-only");
      ReadOrdinal(AInstance, AProp);
      return;
    case TTypeKind::tkFloat:
      if (!AProp->FSetFloat) PropertyError("Property is read-only");
      AProp->FSetFloat(AInstance, FReader.ReadFloat());
      return;
    case TTypeKind::tkString:
      if (!AProp->FSetStr) PropertyError("Property is read-only");
      AProp->FSetStr(AInstance, FReader.ReadString());
      return;
    case TTypeKind::tkClass:
    case TTypeKind::tkComponent:
      ReadObjectValue(AInstance, AProp);
      return;
    case TTypeKind::tkMethod:
      ReadMethodValue(AInstance, AProp);
      return;
  }
}

void TReader::TState::ReadOrdinal(TPersistent* AInstance, const TPropInfo* AProp) {
  int64_t v = 0;
  switch (AProp->FKind) {
    case TTypeKind::tkBoolean:
      v = FReader.ReadBoolean() ? 1 : 0;
      break;
    case TTypeKind::tkEnumeration: {
      const TValueType t = FReader.ReadValue();
      // Enumerations are accepted by name only; a stored number is refused.
      if (t != vaIdent) WrongValue("identifier", t);
      const String ident = FIn.ReadShortString();
      v = AProp->FEnum ? AProp->FEnum->ValueOf(ident) : -1;
      if (v < 0) PropertyError(Format("Invalid property value %s", {ident}));
      break;
    }
    case TTypeKind::tkSet: {
      FReader.CheckValue(vaSet);
      uint64_t bits = 0;
      // Element names have no tags and end with an empty string. Elements with the values 0 and 3
      // give bits 1 and 8, so the setter receives 9.
      for (String ident = FReader.ReadStr(); !ident.empty(); ident = FReader.ReadStr()) {
        const int bit = AProp->FEnum ? AProp->FEnum->ValueOf(ident) : -1;
        // The limit of 64 also keeps the shift below defined, as shifting a 64-bit value by 64 or
        // more is not.
        if (bit < 0 || bit >= 64) PropertyError(Format("Invalid property value %s", {ident}));
        bits |= uint64_t{1} << bit;
      }
      v = static_cast<int64_t>(bits);
      break;
    }
    case TTypeKind::tkChar:
      if (IsIntegerTag(FReader.NextValue()))
        v = FReader.ReadInt64();
      else
        v = static_cast<uint8_t>(FReader.ReadChar());
      if (v < 0 || v > 255)
        PropertyError(Format("Invalid property value: %d is out of range", {v}));
      break;
    default: {
      const TValueType t = FReader.NextValue();
      // Named constants are accepted only if the property has a table for them. Peeking leaves the
      // tag for ReadInt64 in the other branch.
      if (t == vaIdent && AProp->FIdentToInt) {
        FReader.ReadValue();
        const String ident = FIn.ReadShortString();
        if (!AProp->FIdentToInt(ident, v))
          PropertyError(Format("Invalid property value %s", {ident}));
      } else {
        if (!IsIntegerTag(t)) WrongValue("integer", t);
        v = FReader.ReadInt64();
      }
      // Unsigned 32-bit properties are stored by some writers as their signed bit pattern.
      if (AProp->FMinValue == 0 && AProp->FMaxValue == UINT32_MAX && v < 0 && v >= INT32_MIN)
        v += int64_t{1} << 32;
      if (v < AProp->FMinValue || v > AProp->FMaxValue)
        PropertyError(Format("Invalid property value: %d is out of range", {v}));
    }
  }
  // Reached only after the value has passed its checks, so the setter does not see a rejected one.
  AProp->FSetOrd(AInstance, v);
}

// Collections are read into the instance the object already has, while component references are
// only noted down, as their target may not have been read yet.
void TReader::TState::ReadObjectValue(TPersistent* AInstance, const TPropInfo* AProp) {
  const TValueType t = FReader.ReadValue();
  if (AProp->FKind == TTypeKind::tkClass) {
    if (t == vaNil) return;  // an owned sub-object stays as constructed
    if (t != vaCollection) WrongValue("collection", t);
    auto* collection = As<TCollection>(AProp->FGetObj ? AProp->FGetObj(AInstance) : nullptr);
    if (!collection) WrongValue("sub-object", t);
    ReadCollection(collection);
    return;
  }
  if (!AProp->FSetObj) PropertyError("Property is read-only");
  if (t == vaNil) {
    AProp->FSetObj(AInstance, nullptr);
    return;
  }
  if (t != vaIdent) WrongValue("component name", t);
  const String name = FIn.ReadShortString();
  if (!FCurrent) PropertyError("Invalid property path");
  // The path is kept relative to the component whose entry is read, collection indexes and
  // all; it is walked again when the reference is resolved.
  FFixups.push_back(TFixup{FCurrent, FPropPath, name});
}

void TReader::TState::ReadMethodValue(TPersistent* AInstance, const TPropInfo* AProp) {
  if (!AProp->FSetMethod) PropertyError("Property is read-only");
  const TValueType t = FReader.ReadValue();
  if (t == vaNil) {
    AProp->FSetMethod(AInstance, TMethodValue{});
    return;
  }
  if (t != vaIdent) WrongValue("method name", t);
  const String name = FIn.ReadShortString();
  // Handlers are resolved at once, unlike component references, because they come from method
  // tables and not from the form's contents.
  const std::any* handler = FindMethod(FCurrent, name);
  if (!handler && FReader.FRoot && FReader.FRoot->ComponentState().Contains(csDesigning)) {
    // The designer has no handlers: the event keeps its name, so that writing gives it back.
    AProp->FSetMethod(AInstance, TMethodValue{name, {}});
    return;
  }
  if (!handler) PropertyError(Format("Method %s not found", {name}));
  AProp->FSetMethod(AInstance, TMethodValue{name, *handler});
}

// Expects the collection tag to be consumed already, as ReadObjectValue does. Existing items are
// dropped, so the stored list replaces the old one instead of adding to it.
void TReader::TState::ReadCollection(TCollection* ACollection) {
  detail::TNestingLevel depth(FDepth, FIn);
  const String base = FPropPath;
  TUpdateGuard update(ACollection);
  ACollection->Clear();
  for (int index = 0; !FReader.EndOfList(); ++index) {
    // An item may have an integer in front of its property list; it is read past and not used, and
    // items are numbered by their order in the data.
    if (const TValueType t = FReader.NextValue(); t == vaInt8 || t == vaInt16 || t == vaInt32)
      FReader.ReadInteger();
    FReader.ReadListBegin();
    TCollectionItem* item = ACollection->Add();
    // Gives nested errors and references a full path: the second item of "Items" reads its Link
    // property as "Items[1].Link".
    TRestore<String> path(FPropPath, Format("%s[%d].", {base, index}));
    while (!FReader.EndOfList()) ReadProperty(item);
    FReader.ReadListEnd();
  }
  FReader.ReadListEnd();
}

void TReader::TState::DefineProperty(const String& AName, const TReaderProc& AReadData) {
  // An object's DefineProperties offers each of its definitions in turn, and all but the first
  // match return without touching the cursor. Outside a lookup by ReadProperty, FDefineName is
  // null and nothing is read.
  if (!FDefineName || FDefineHandled || !SameText(AName, *FDefineName)) return;
  FDefineHandled = true;
  if (AReadData)
    AReadData(&FReader);
  else
    FReader.SkipValue();
}

void TReader::TState::DefineBinaryProperty(const String& AName, const TStreamProc& AReadData) {
  if (!FDefineName || FDefineHandled || !SameText(AName, *FDefineName)) return;
  FDefineHandled = true;
  const TValueType t = FReader.ReadValue();
  if (t != vaBinary) WrongValue("binary data", t);
  // The callback gets its own copy of the payload, so it can read too little without upsetting the
  // reader's position.
  const std::string_view payload = FIn.ReadBinary();
  TMemoryStream data;
  if (!payload.empty()) data.WriteBuffer(payload.data(), static_cast<int64_t>(payload.size()));
  // Writing left the position at the end; the callback must start at the first byte.
  data.SetPosition(0);
  if (AReadData) AReadData(&data);
}

// ---- after the read ----

TComponent* TReader::TState::FindReference(TComponent* AContext, const String& AName) const {
  const size_t dot = AName.find('.');
  const String head = AName.substr(0, dot);
  TComponent* const root = FReader.FRoot;
  TComponent* found = nullptr;
  // Siblings and the owners' components within the form first, then the component's own,
  // the root by its name, other roots (through the root's owners and the global finders).
  for (TComponent* o = AContext == root ? root : AContext->Owner(); o && !found;
       o = o == root ? nullptr : o->Owner())
    found = o->FindComponent(head);
  if (!found) found = AContext->FindComponent(head);
  if (!found && root && SameText(root->Name(), head)) found = root;
  for (TComponent* o = root ? root->Owner() : nullptr; o && !found; o = o->Owner())
    found = o->FindComponent(head);
  if (!found) found = FindGlobalComponent(head);
  // For "Form2.Button1" the head is "Form2" and dot is 5, so the loop looks for "Button1" inside
  // it and then stops, as there is no further dot. A name without a dot skips the loop.
  for (size_t begin = dot; found && begin != String::npos;) {
    const size_t next = AName.find('.', begin + 1);
    found = found->FindComponent(
        AName.substr(begin + 1, next == String::npos ? String::npos : next - begin - 1));
    begin = next;
  }
  return found;
}

const std::any* TReader::TState::FindMethod(TComponent* AContext, const String& AName) const {
  int guard = 0;
  // Starts at the component itself and goes up its owners, so the nearest method table with the
  // name wins. The step limit ends the walk if owners form a cycle.
  for (TComponent* o = AContext ? AContext : FReader.FRoot; o && guard < limits::kMaxNestingDepth;
       o = o->Owner(), ++guard)
    if (const TMethodTable* table = o->MethodTable())
      if (const std::any* h = table->Find(AName)) return h;
  return nullptr;
}

void TReader::TState::ResolveFixups() {
  for (size_t i = 0; i < FFixups.size(); ++i) {
    TFixup f = FFixups[i];
    if (!f.FComponent) continue;  // freed while the form was read
    TRestore<TComponent*> current(FCurrent, f.FComponent);
    try {
      String last;
      TPersistent* target = WalkPath(f.FComponent, f.FPath, last);
      const TPropInfo* p = GetPropInfo(target->ClassType(), last);
      // A property that can no longer be set is passed over silently, whereas a missing target is
      // reported as an error.
      if (!p || !p->FSetObj) continue;
      TComponent* ref = FindReference(f.FComponent, f.FName);
      if (!ref) PropertyError(Format("Unresolved reference to %s", {f.FName}));
      if (p->FClass && !ref->InheritsFrom(p->FClass))
        PropertyError(Format("Invalid property value: %s is a %s, not a %s",
                             {f.FName, ref->ClassName(), p->FClass->ClassName()}));
      p->FSetObj(target, ref);
    } catch (Exception& e) {
      // Each reference fails on its own account, so it gets its own prefix. If OnError handles it,
      // the property is left as it was and the next reference is tried.
      FErrorDecorated = false;
      if (!HandleError(e, CurrentPath(f.FPath))) throw;
    }
  }
  FFixups.clear();
}

void TReader::TState::CallLoaded() {
  std::exception_ptr first;
  // By index: a Loaded may free components, whose entries then turn null.
  for (size_t i = 0; i < FLoaded.size(); ++i) {
    TComponent* c = FLoaded[i];
    if (!c) continue;
    try {
      c->Loaded();
    } catch (...) {
      // Every remaining component still gets its Loaded call and the lists are cleaned up before
      // the first exception goes on; later ones are dropped.
      if (!first) first = std::current_exception();
    }
  }
  for (TComponent* c : FLoaded)
    if (c) {
      c->SetComponentStateItem(csReading, false);
      // FWatch cannot be null here, since Track creates it before adding the first entry.
      FWatch->RemoveFreeNotification(c);
    }
  FLoaded.clear();
  FCreated.clear();
  FLoadedAt.clear();
  FCreatedAt.clear();
  if (first) std::rethrow_exception(first);
}

void TReader::TState::Rollback() {
  FFixups.clear();
  // Newest first: a component made later never owns one made earlier, and a component freed
  // along with its owner drops out of the list through the watch.
  while (!FCreated.empty()) {
    TComponent* c = FCreated.back();
    // Taken off the list and its map before the delete, so that Forget, called during destruction,
    // has only the loaded list left to update.
    FCreated.pop_back();
    if (c) FCreatedAt.erase(c);
    delete c;
  }
  // What remains are components that existed before the read. They are not deleted, and property
  // values already set on them stay; only their state flags and the watch are removed.
  for (TComponent* c : FLoaded)
    if (c) {
      c->SetComponentStateItem(csLoading, false);
      c->SetComponentStateItem(csReading, false);
      FWatch->RemoveFreeNotification(c);
    }
  FLoaded.clear();
  FLoadedAt.clear();
}

}  // namespace vcl
