// TFiler, TReader and TWriter: component streaming in the standard binary form-file layout.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/classes/Component.h"
#include "platform/classes/FormValueType.h"
#include "platform/classes/TypInfo.h"

namespace vcl {

class TStream;
class TCollection;
class TReader;
class TWriter;

/// Flags of an object entry: an `inherited` object (updates a component that exists), one with
/// a child position (`[n]`), an `inline` object (a nested root such as a frame).
enum class TFilerFlag { ffInherited, ffChildPos, ffInline };
using enum TFilerFlag;
using TFilerFlags = TSet<TFilerFlag>;

using TReaderProc = std::function<void(TReader* AReader)>;
using TWriterProc = std::function<void(TWriter* AWriter)>;
using TStreamProc = std::function<void(TStream* AStream)>;
/// Told of each error in a property or object entry, with the full message; setting AHandled
/// skips the offending value (or object) and reading goes on.
using TReaderError = std::function<void(TReader* AReader, const String& AMessage, bool& AHandled)>;

/// Common part of TReader and TWriter: the stream, the root, and the definition of properties
/// stored by hand (TPersistent::DefineProperties).
class TFiler : public TObject {
  VCL_CLASS(TFiler, TObject)

 public:
  explicit TFiler(TStream* AStream) : FStream(AStream) {}

  TStream* Stream() const { return FStream; }
  /// The component at the top of what is read or written.
  TComponent* Root() const { return FRoot; }
  void SetRoot(TComponent* AValue) { FRoot = AValue; }
  /// The root that names and handlers are resolved against.
  TComponent* LookupRoot() const { return FLookupRoot; }

  /// Declares a property stored by hand. While reading, AReadData is called when the property
  /// AName comes up and reads its one value (ReadString, ReadListBegin ..., whatever
  /// AWriteData wrote). While writing, AWriteData is called when AHasData is true.
  virtual void DefineProperty(const String& AName, const TReaderProc& AReadData,
                              const TWriterProc& AWriteData, bool AHasData) = 0;
  /// Declares a property whose value is a block of bytes (tag vaBinary, 32-bit little-endian
  /// count, the bytes). AReadData gets a memory stream holding exactly the payload, positioned
  /// on its first byte; AWriteData writes the payload to the stream it is given.
  virtual void DefineBinaryProperty(const String& AName, const TStreamProc& AReadData,
                                    const TStreamProc& AWriteData, bool AHasData) = 0;

 protected:
  TStream* FStream;
  TComponent* FRoot = nullptr;
  TComponent* FLookupRoot = nullptr;
};

/// Reads components from a binary form. The reader takes the stream's bytes from its position
/// to its end at construction and, once destroyed (or after ReadRootComponent), leaves the
/// stream positioned after the bytes it used.
///
/// Loading protocol of ReadRootComponent: every component read gets csLoading and csReading;
/// references to components are fixed up after the whole form is read; then Loaded is called
/// once on every component read, in reading order. When reading fails, every component the
/// read created is freed (the root too, if the reader created it), the others leave the
/// loading state, and the exception passes on with a message naming the component and the
/// property ("Error reading Form1.Button1.Capton: Property Capton does not exist").
///
/// String values become the kit's byte strings wherever a property or ReadString receives them:
/// byte values (vaString, vaLString) are taken byte for byte; wide values (vaWString) and UTF-8
/// values (vaUTF8String) are converted to Windows-1252 as WideToAnsiString and UTF8ToAnsiString
/// (Encoding.h) say, a character the code page lacks becoming '?'. (Raw UTF-8 text of a text
/// form file is a UTF-8 value, `#246` a wide one; see ObjectTextToBinary.) TWriter writes strings
/// with non-ASCII bytes as wide values of their Windows-1252 characters, which read back to the
/// same bytes.
class TReader : public TFiler {
  VCL_CLASS(TReader, TFiler)

 public:
  explicit TReader(TStream* AStream);
  ~TReader() override;

  // ---- objects ----
  /// Reads a whole form (signature included) into ARoot, or into a new instance of the class
  /// the form names when ARoot is null (the class must be registered). Returns the root.
  TComponent* ReadRootComponent(TComponent* ARoot);
  /// Reads one object entry as a child of the current parent, owned by the current owner; an
  /// `inherited` entry updates the owner's component of that name.
  TComponent* ReadComponent(TComponent* AComponent);
  /// Properties of AInstance, then its children (what TComponent::ReadState does).
  void ReadData(TComponent* AInstance);
  /// One property (name and value) of AInstance; dotted names reach owned sub-objects.
  void ReadProperty(TPersistent* AInstance);
  /// Items of a collection (after the vaCollection tag): replaces the collection's items.
  void ReadCollection(TCollection* ACollection);
  /// The "TPF0" signature; EReadError "Invalid stream format" when it is not there.
  void ReadSignature();
  void ReadPrefix(TFilerFlags& AFlags, int& AChildPos);

  // ---- values ----
  TValueType NextValue();
  TValueType ReadValue();
  void CheckValue(TValueType AType);
  bool EndOfList();
  void ReadListBegin();
  void ReadListEnd();
  int ReadInteger();
  int64_t ReadInt64();
  bool ReadBoolean();
  double ReadFloat();
  char ReadChar();
  /// Any string value, converted as WideToAnsiString / UTF8ToAnsiString say.
  String ReadString();
  /// Any string value as UTF-16 (byte values taken as Windows-1252).
  std::u16string ReadWideString();
  String ReadIdent();
  /// A string with a one-byte length (names), without a tag.
  String ReadStr();
  void SkipValue();
  /// Offset of the next byte, from where the reader started.
  int64_t Position() const;

  /// The component that owns the children read next (the root, or a frame's own root).
  TComponent* Owner() const;
  void SetOwner(TComponent* AValue);
  /// The component the children read next are placed on.
  TComponent* Parent() const;
  void SetParent(TComponent* AValue);

  void DefineProperty(const String& AName, const TReaderProc& AReadData,
                      const TWriterProc& AWriteData, bool AHasData) override;
  void DefineBinaryProperty(const String& AName, const TStreamProc& AReadData,
                            const TStreamProc& AWriteData, bool AHasData) override;

  TReaderError OnError;

 private:
  /// Everything else a read holds (Reader.cpp): the bytes and the byte driver over them, the
  /// components read and made, the references left to fix up, the paths for messages.
  class TState;
  std::unique_ptr<TState> FState;
};

/// Writes components in the binary form layout. Output is buffered and reaches the stream in
/// FlushBuffer (WriteRootComponent flushes; the destructor flushes what is left, ignoring
/// errors, so call FlushBuffer to see them).
///
/// A property is written when its stored rule allows and it differs from its declared default;
/// strings are written unless empty, references and events unless empty; sub-objects as dotted
/// names (`Font.Name`), collections as item lists, then what DefineProperties declares.
class TWriter : public TFiler {
  VCL_CLASS(TWriter, TFiler)

 public:
  explicit TWriter(TStream* AStream);
  ~TWriter() override;

  /// Signature and the root's entry with everything it holds; flushes.
  void WriteRootComponent(TComponent* ARoot);
  /// One object entry: prefix (`inline` for csInline, `inherited` for csAncestor), class,
  /// name, properties, children.
  void WriteComponent(TComponent* AComponent);
  void WriteData(TComponent* AInstance);
  void WriteProperties(TPersistent* AInstance);
  void WriteCollection(TCollection* ACollection);
  void WriteSignature();
  void WritePrefix(TFilerFlags AFlags, int AChildPos);

  void WriteListBegin();
  void WriteListEnd();
  void WriteInteger(int64_t AValue);
  void WriteBoolean(bool AValue);
  void WriteFloat(double AValue);
  void WriteChar(char AValue);
  void WriteString(const String& AValue);
  void WriteWideString(std::u16string_view AValue);
  void WriteUTF8String(std::string_view AValue);
  void WriteIdent(const String& AValue);
  /// A string with a one-byte length (names), without a tag.
  void WriteStr(const String& AValue);
  void WriteBinary(std::string_view ABytes);
  void FlushBuffer();

  void DefineProperty(const String& AName, const TReaderProc& AReadData,
                      const TWriterProc& AWriteData, bool AHasData) override;
  void DefineBinaryProperty(const String& AName, const TStreamProc& AReadData,
                            const TStreamProc& AWriteData, bool AHasData) override;

 private:
  /// Everything else a write holds (Writer.cpp): the output buffer (the byte driver of
  /// FormBinary.h), the component being written and the dotted path of its sub-object.
  class TState;
  std::unique_ptr<TState> FState;
};

}  // namespace vcl
