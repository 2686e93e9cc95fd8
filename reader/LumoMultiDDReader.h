// Record sources: IDataRead, the in-memory stream readers of the dictionary file formats and
// the registry of reader classes by reader ID.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/classes/Interfaces.h"
#include "platform/classes/StreamLimits.h"
#include "platform/classes/Streams.h"

namespace vcl {
class TStringList;
}

namespace lumo {

/// Forward-only record source: a table of named string columns walked one record at a time,
/// every value a byte string with a null flag.
///
/// Names and values are returned by reference. A reference stays valid and unchanged until the
/// reader's next `_First` or `_Next`, or its destruction; a reader that computes values keeps
/// one buffer per column so that references to different columns do not disturb each other.
///
/// Calling protocol of every consumer: optionally map columns (`_GetFieldCount`,
/// `_GetFieldName`) and read `_GetRecordCount`; `_DisableControls`; `_First`, then while not
/// `_Eof` read values and `_Next`; `_EnableControls`, also when the walk raised.
class IDataRead : public virtual vcl::IInterface {
 public:
  /// {BDAA7F4C-EB82-4D0F-848A-D0F52142225D}
  static const vcl::TGUID& IID();

  /// Makes the first record current; with none, `_Eof` becomes true.
  virtual void _First() = 0;
  /// Makes the following record current; with none, `_Eof` becomes true and the values of the
  /// last record stay readable.
  virtual void _Next() = 0;
  /// True when no record is current.
  virtual bool _Eof() = 0;
  virtual int _GetFieldCount() = 0;
  /// Number of records as known before the walk (sizes hash tables, reports progress).
  virtual int _GetRecordCount() = 0;
  /// Ordinal of the current record, 1 for the first; 0 before any was read.
  virtual int _GetRecordNo() = 0;
  /// Name of column AIndex (0-based; not checked).
  virtual const vcl::String& _GetFieldName(int AIndex) = 0;
  /// Value of column AIndex in the current record (not checked).
  virtual const vcl::String& _GetFieldValue(int AIndex) = 0;
  /// Value of the column named AFieldName in the current record.
  virtual const vcl::String& _GetFieldValue(const vcl::String& AFieldName) = 0;
  virtual bool _FieldIsNull(int AIndex) = 0;
  virtual bool _FieldIsNull(const vcl::String& AFieldName) = 0;
  /// Whether the column holds binary large objects (its values then carry raw bytes).
  virtual bool _FieldIsBlob(int AIndex) = 0;
  virtual bool _FieldIsBlob(const vcl::String& AFieldName) = 0;
  /// Called before a full walk: a source tied to controls stops updating them.
  virtual void _DisableControls() = 0;
  /// Undoes `_DisableControls`; called also when the walk ended by an exception.
  virtual void _EnableControls() = 0;

 protected:
  ~IDataRead() = default;
};

/// The consumer protocol's bracket, for a walk in one scope: `_DisableControls` when it is
/// made, `_EnableControls` on every way out. While an exception is already leaving the scope,
/// one raised by `_EnableControls` is dropped (two at once would end the program): the first
/// is the one the caller needs to see.
class TDataReadControls {
 public:
  explicit TDataReadControls(IDataRead* AReader) : FReader(AReader) { FReader->_DisableControls(); }
  TDataReadControls(const TDataReadControls&) = delete;
  TDataReadControls& operator=(const TDataReadControls&) = delete;
  ~TDataReadControls() noexcept(false) {
    if (std::uncaught_exceptions() > FUncaught) {
      try {
        FReader->_EnableControls();
      } catch (...) {
      }
    } else {
      FReader->_EnableControls();
    }
  }

 private:
  IDataRead* FReader;
  int FUncaught = std::uncaught_exceptions();
};

/// Reference-counted base of every record source; answers QueryInterface for IDataRead. The
/// count is 0 after construction: a source is either held through `vcl::IntfPtr<IDataRead>`
/// (counted, destroyed with the last reference) or kept by its creator, lent to callees as a
/// plain `IDataRead*` and deleted by the creator (never while counted references exist).
class TCustomDDReader : public vcl::TInterfacedObject, public IDataRead {
  VCL_CLASS(TCustomDDReader, vcl::TInterfacedObject)

 public:
  TCustomDDReader() = default;

 protected:
  void* GetInterface(const vcl::TGUID& AIID) override;
};

/// In-memory table over a private copy of a stream: the base of the file-format readers.
///
/// Hostile input is bounded: a header may declare at most vcl::limits::kMaxDictionaryFields
/// fields (more raise EReadError naming the limit before the lists grow past it), so the
/// field lists take at most a few hundred KiB whatever the header holds; running out of memory
/// while copying or decoding raises vcl::EOutOfMemory naming the stream position, never
/// std::bad_alloc; messages quote at most vcl::kMaxQuotedValue bytes of an offending value.
///
/// A concrete reader parses the header in its constructor (column names into FFields, the
/// other lists sized to match), sets RecordCount and calls `_First`, so that after
/// construction the first record, if any, is current. It then supplies `_Next` and the
/// name/value/null operations.
class TCustomStreamDDReader : public TCustomDDReader {
  VCL_CLASS(TCustomStreamDDReader, TCustomDDReader)

 public:
  /// Copies the whole content of AStream (from position 0; AStream is left at its end) into
  /// the reader's own memory stream, positioned at 0. Keeps no reference to AStream: it may
  /// be freed as soon as the reader exists. Eof true, RecordCount and RecordNo 0, no fields.
  explicit TCustomStreamDDReader(vcl::TStream* AStream);
  ~TCustomStreamDDReader() override;

  /// Sets RecordNo to 0; descendants add the repositioning.
  void _First() override;
  bool _Eof() override { return FEof; }
  int _GetFieldCount() override { return static_cast<int>(FFields.size()); }
  int _GetRecordCount() override { return FRecordCount; }
  int _GetRecordNo() override { return FRecordNo; }
  /// Always false: stream sources have no blob columns.
  bool _FieldIsBlob(int) override { return false; }
  bool _FieldIsBlob(const vcl::String&) override { return false; }
  void _DisableControls() override {}
  void _EnableControls() override {}

  bool Eof() const { return FEof; }
  void SetEof(bool AValue) { FEof = AValue; }
  int FieldCount() const { return static_cast<int>(FFields.size()); }
  /// Resizes the names, null flags and values to AValue entries (a negative count counts as
  /// 0); kept entries keep their contents, new names and values are empty, new flags false.
  void SetFieldCount(int AValue);
  int RecordCount() const { return FRecordCount; }
  void SetRecordCount(int AValue) { FRecordCount = AValue; }
  int RecordNo() const { return FRecordNo; }
  void SetRecordNo(int AValue) { FRecordNo = AValue; }

  /// Indexed accessors of the current record's lists; AIndex must be in 0 .. FieldCount − 1.
  const vcl::String& GetField(int AIndex) const { return FFields[Slot(AIndex)]; }
  void SetField(int AIndex, const vcl::String& AValue);
  const vcl::String& GetValue(int AIndex) const { return FValues[Slot(AIndex)]; }
  void SetValue(int AIndex, const vcl::String& AValue) { FValues[Slot(AIndex)] = AValue; }
  bool GetNull(int AIndex) const { return FNulls[Slot(AIndex)] != 0; }
  void SetNull(int AIndex, bool AValue) { FNulls[Slot(AIndex)] = AValue; }

 protected:
  /// Index of the first column whose name equals AFieldName under vcl::AnsiCompareText, or −1.
  /// Answers repeated names from a small cache, so a consumer that reads columns by name
  /// pays the comparison scan once per name, not once per record.
  int IndexOfField(const vcl::String& AFieldName);
  /// Empties the three lists (what the concrete readers' destructors do first).
  void ClearLists();
  /// Raises vcl::EOutOfMemory naming AOffset and the record being read (what a reader turns
  /// std::bad_alloc into).
  [[noreturn]] void OutOfMemoryAt(size_t AOffset) const;
  /// Raises EReadError naming AOffset and the limit when ACount fields exceed
  /// vcl::limits::kMaxDictionaryFields.
  void CheckFieldCount(int64_t ACount, size_t AOffset) const;
  /// The copy's bytes and their count, taken once after the copy: FStream's content is not
  /// changed afterwards (the text reader converts a UTF-8 text in place before parsing, and
  /// parses its own FTextStart/FTextSize).
  const char* Data() const { return FData; }
  size_t DataSize() const { return FDataSize; }

  std::vector<vcl::String> FValues;
  /// Null flags as bytes (0 or 1): one plain load per query, unlike a bit vector.
  std::vector<uint8_t> FNulls;
  /// Column names. A descendant that renames columns after a by-name lookup does so through
  /// SetField or SetFieldCount, which also drop the lookup cache.
  std::vector<vcl::String> FFields;
  bool FEof = true;
  int FRecordCount = 0;
  int FRecordNo = 0;
  std::unique_ptr<vcl::TMemoryStream> FStream;

 private:
  static size_t Slot(int AIndex) {
    assert(AIndex >= 0);
    return static_cast<size_t>(AIndex);
  }
  const char* FData = nullptr;
  size_t FDataSize = 0;
  struct NameSlot {
    vcl::String FName;
    int FIndex;
  };
  std::vector<NameSlot> FNameCache;
  size_t FNameCacheNext = 0;
};

/// Class reference of a reader class: the virtual stream constructor and the class it makes.
/// Every reader class has exactly one (its static `ReaderClass()`); references compare by
/// identity. `vcl::TObject` so that the registry's string list can hold it as an entry's object.
class TDDReaderClass : public vcl::TObject {
  VCL_CLASS(TDDReaderClass, vcl::TObject)

 public:
  /// Creates a reader of the exact class from AStream (the stream constructor).
  virtual TCustomStreamDDReader* Create(vcl::TStream* AStream) const = 0;
  /// The metaclass of the reader class this reference makes.
  virtual vcl::TClass ReaderClassType() const = 0;
  vcl::String ReaderClassName() const { return ReaderClassType()->ClassName(); }
};

/// The class-reference type under which reader classes are registered.
using TCustomDDReaderClass = const TDDReaderClass*;

/// TDDReaderClass of reader class T (T must be constructible from a `vcl::TStream*`).
/// A reader class defines its `ReaderClass()` by returning a function-local static one.
template <class T>
class TDDReaderClassOf final : public TDDReaderClass {
 public:
  TCustomStreamDDReader* Create(vcl::TStream* AStream) const override { return new T(AStream); }
  vcl::TClass ReaderClassType() const override { return T::StaticClass(); }
};

/// Registry of reader classes by reader ID. IDs are unique under vcl::AnsiCompareText and
/// kept in ascending order of that comparison; the registry never creates or frees classes.
class TLumoMultiStreamDDReaderStorage : public vcl::TObject {
  VCL_CLASS(TLumoMultiStreamDDReaderStorage, vcl::TObject)

 public:
  TLumoMultiStreamDDReaderStorage();
  ~TLumoMultiStreamDDReaderStorage() override;

  /// Registers AClass under AID, stored as given. An ID equal to a registered one in any
  /// letter case raises vcl::Exception "dictionary reader \"<AID>\" already registered!".
  void RegisterDDReader(const vcl::String& AID, TCustomDDReaderClass AClass);
  /// Removes the first entry, in ID order, whose class is AClass; nothing when absent.
  void UnRegisterDDReader(TCustomDDReaderClass AClass);
  /// The class registered under AID (any letter case), or null. Never raises.
  TCustomDDReaderClass GetDDReader(const vcl::String& AID) const;
  /// The ID at AIndex of the ascending order; out of range raises the string list's error.
  vcl::String GetDDReaderID(int AIndex) const;
  int GetCount() const;

 private:
  /// TStringList::Find (AnsiCompareText): whether AID is present, and its index or the index
  /// where it would be inserted (the first entry that compares greater, or the count).
  bool FindID(std::string_view AID, int& AIndex) const;

  std::unique_ptr<vcl::TStringList> FDDReaderList;
};

/// The process-wide reader registry; exists between the module's start-up and shut-down.
extern TLumoMultiStreamDDReaderStorage* LumoDDReaderStorage;

/// Table parser shared by the two text syntaxes: a header line of field names, then one line
/// per record; every field is followed by the separator and every line ends with CR LF; an
/// empty field is null. Parses in place from the memory copy: the constructor counts the
/// records in one pass and each record is decoded only when the consumer moves onto it.
///
/// Text is taken as Windows-1252 bytes, except a text that starts with the UTF-8 byte-order
/// mark (EF BB BF, as editors save): it is read as UTF-8 and converted to Windows-1252 in the
/// memory copy before parsing (the mark dropped). A character the code page cannot hold, or
/// bytes that are not UTF-8, raise EReadError naming the line and the character
/// ("Line 3, character 7 of a UTF-8 text dictionary: U+4E2D is not in the code page
/// Windows-1252").
///
/// Concrete classes supply DecodeStr and call Open() at the end of their constructors: C++
/// dispatches virtual calls made while a base constructor runs to the base itself, so the
/// parsing that needs DecodeStr cannot run in this class's constructor.
class TCustomTextStreamDDReader : public TCustomStreamDDReader {
  VCL_CLASS(TCustomTextStreamDDReader, TCustomStreamDDReader)

 public:
  ~TCustomTextStreamDDReader() override;

  void _First() override;
  void _Next() override;
  const vcl::String& _GetFieldName(int AIndex) override { return GetField(AIndex); }
  const vcl::String& _GetFieldValue(int AIndex) override { return GetValue(AIndex); }
  /// The first column matching AFieldName (AnsiCompareText); the empty string when none.
  const vcl::String& _GetFieldValue(const vcl::String& AFieldName) override;
  bool _FieldIsNull(int AIndex) override { return GetNull(AIndex); }
  /// The first matching column's null flag; false when no column matches.
  bool _FieldIsNull(const vcl::String& AFieldName) override;

  char Separator() const { return FSeparator; }
  char Quote() const { return FQuote; }

 protected:
  /// Separator `,` and quote `"`, as readers created through the registry use.
  explicit TCustomTextStreamDDReader(vcl::TStream* AStream);
  TCustomTextStreamDDReader(vcl::TStream* AStream, char ASeparator, char AQuote);

  /// Decodes one field's raw text (never empty) into AValue, replacing its content.
  virtual void DecodeStr(std::string_view AText, vcl::String& AValue) const = 0;
  /// Parses the header line into the field names.
  virtual void ReadFields();
  /// Parses one field at the parse position: its decoded value (empty for a null field) and
  /// whether it is null; leaves the position one byte past the field's separator.
  virtual void ReadAFieldValue(vcl::String& AValue, bool& AIsNull);
  /// Parses one record line into the current record, or sets Eof when none remains.
  virtual void ReadARecord();
  /// Line ends outside quotes in the whole text, minus the header's.
  virtual int ReadRecordCount();
  /// The parsing part of construction: header, record count, first record.
  void Open();
  /// Replaces the memory copy of a text that starts with the UTF-8 byte-order mark by its
  /// Windows-1252 conversion (FTextStart/FTextSize then cover the converted text).
  void ConvertFromUTF8();

  /// Bytes left from the parse position APos to the end of the text (0 past the end).
  size_t Remaining(size_t APos) const { return APos < FTextSize ? FTextSize - APos : 0; }

  /// The text is the memory copy: FTextStart[0 .. FTextSize). Positions are indexes into it;
  /// a parse position may step one past the end, so every read tests it against FTextSize.
  const char* FTextStart = nullptr;
  size_t FTextSize = 0;
  size_t FFirstRecordPos = 0;
  size_t FCurPos = 0;
  char FSeparator;
  char FQuote;
};

/// Reader of the CSV syntax (reader ID `LumoTextCSV`, files .ltc and .lng).
class TTextCSVStreamDDReader : public TCustomTextStreamDDReader {
  VCL_CLASS(TTextCSVStreamDDReader, TCustomTextStreamDDReader)

 public:
  explicit TTextCSVStreamDDReader(vcl::TStream* AStream);
  TTextCSVStreamDDReader(vcl::TStream* AStream, char ASeparator, char AQuote);
  static TCustomDDReaderClass ReaderClass();

 protected:
  void DecodeStr(std::string_view AText, vcl::String& AValue) const override;
  /// Decodes a quoted field whose escapes are doubled quotes and `%` pairs while finding its
  /// end, in one pass; any other field goes to the general parser. A descendant that changes
  /// DecodeStr overrides this too.
  void ReadAFieldValue(vcl::String& AValue, bool& AIsNull) override;
};

/// Reader of the form-file string syntax (reader ID `LumoTextDFM`, files .ltf). A `#` outside
/// quotes that is not followed by a decimal code in the 32-bit signed range raises
/// vcl::EConvertError from the constructor or `_Next` that reads it.
class TTextDFMStreamDDReader : public TCustomTextStreamDDReader {
  VCL_CLASS(TTextDFMStreamDDReader, TCustomTextStreamDDReader)

 public:
  explicit TTextDFMStreamDDReader(vcl::TStream* AStream);
  TTextDFMStreamDDReader(vcl::TStream* AStream, char ASeparator, char AQuote);
  static TCustomDDReaderClass ReaderClass();

 protected:
  void DecodeStr(std::string_view AText, vcl::String& AValue) const override;
  /// Hands out a quoted field without doubled quotes directly; any other field goes to the
  /// general parser. A descendant that changes DecodeStr overrides this too.
  void ReadAFieldValue(vcl::String& AValue, bool& AIsNull) override;
};

/// Decodes one field text of the CSV syntax into AValue. Only quote characters, 2m + 2 of
/// them, give m quotes; otherwise a doubled quote gives one quote, a single quote is dropped,
/// `%%` `%0` `%c` `%n` give `%` NUL CR LF, a `%` followed by any other character gives both
/// characters unchanged (hand-written text keeps its percent signs), a final `%` is dropped,
/// and every other byte is copied.
void DecodeTextCSVStr(std::string_view AText, char AQuote, vcl::String& AValue);
/// Decodes one field text of the form-file string syntax into AValue: quoted runs (a doubled
/// quote inside gives one quote) and `#<decimal>` codes outside them (the code's low 8 bits).
/// A `#` without digits, or with a code beyond the 32-bit signed range, raises
/// vcl::EConvertError ("'…' is not a valid integer value", from vcl::StrToInt).
void DecodeTextDFMStr(std::string_view AText, char AQuote, vcl::String& AValue);

/// Reader of the binary format (reader ID `LumoBinary`, files .lbf): little-endian 32-bit
/// field count, length-prefixed field names, the informative record count, then records of
/// length-prefixed values (−1 for null) up to the end of the data.
///
/// Input that ends early or is inconsistent (a count or name length that is negative or runs
/// past the data, a value length below −1 or past the data, bytes after the record count of a
/// table without fields) raises vcl::EReadError naming the byte offset and what was expected.
/// A zero-byte stream is a source with no fields and no records.
class TBinaryStreamDDReader : public TCustomStreamDDReader {
  VCL_CLASS(TBinaryStreamDDReader, TCustomStreamDDReader)

 public:
  explicit TBinaryStreamDDReader(vcl::TStream* AStream);
  ~TBinaryStreamDDReader() override;
  static TCustomDDReaderClass ReaderClass();

  void _First() override;
  void _Next() override;
  const vcl::String& _GetFieldName(int AIndex) override { return GetField(AIndex); }
  const vcl::String& _GetFieldValue(int AIndex) override { return GetValue(AIndex); }
  /// The first column matching AFieldName (AnsiCompareText); the empty string when none.
  const vcl::String& _GetFieldValue(const vcl::String& AFieldName) override;
  bool _FieldIsNull(int AIndex) override { return GetNull(AIndex); }
  /// The first matching column's null flag; true when no column matches.
  bool _FieldIsNull(const vcl::String& AFieldName) override;

 protected:
  /// Reads one record at the read position, or sets Eof when no byte remains.
  virtual void ReadARecord();

  /// Offset of the first record, just after the record-count field.
  size_t FRecordsStart = 0;
  /// Read position in the memory copy.
  size_t FPos = 0;

 private:
  /// Field count, names and record count, from the start of the data.
  void ReadHeader();
  /// Reads a little-endian 32-bit integer at FPos and moves past it; false (nothing moves)
  /// when fewer than 4 bytes remain.
  bool TryReadInt(int32_t& AValue);
  /// Raises EReadError for the data at AOffset, saying what was expected there.
  [[noreturn]] void Fail(size_t AOffset, const vcl::String& AExpected) const;
  /// Fail for value AField of the record being read: AExpected names what was missing (null:
  /// the value's ALength bytes), ARemain the bytes left, ALength the length found.
  [[noreturn]] void FailValue(size_t AOffset, size_t AField, const char* AExpected, size_t ARemain,
                              int32_t ALength = 0) const;
};

namespace LumoMultiDDReader {
/// Module start-up: creates LumoDDReaderStorage and registers LumoTextDFM, LumoTextCSV and
/// LumoBinary, in this order. Runs once however often it is called (start-up counter).
void Initialize();
/// Module shut-down: frees LumoDDReaderStorage and sets it to null (when the last Initialize
/// is undone).
void Finalize();
}  // namespace LumoMultiDDReader

}  // namespace lumo
