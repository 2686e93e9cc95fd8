// File and stream dictionaries: records read through a file-format reader chosen by reader ID.
#pragma once

#include <memory>

#include "dictionary/LumoMultiDD.h"
#include "platform/classes/Streams.h"

namespace lumo {

class TDDReaderClass;

/// A dictionary whose records are read by the reader class registered under DDReaderID in
/// LumoDDReaderStorage ("LumoTextCSV" after construction).
class TCustomMultiReaderDD : public TCustomMultiDD {
  VCL_CLASS(TCustomMultiReaderDD, TCustomMultiDD)

 public:
  explicit TCustomMultiReaderDD(vcl::TComponent* AOwner);

  const vcl::String& DDReaderID() const { return FDDReaderID; }
  /// Stores the ID; takes effect at the next build.
  void SetDDReaderID(const vcl::String& AValue) { FDDReaderID = AValue; }

 protected:
  /// Builds the table from a reader of the DDReaderID class over AStream (copied by the
  /// reader). Raises vcl::Exception "dictionary reader ID \"%s\" ,not registered!" for an
  /// unknown ID; ReaderClass() checks that before anything is opened. Errors of creating the
  /// reader (its header, the field limit, UTF-8 text, the first record) get the context of
  /// BuildHashTable's errors, as record 1; running out of memory raises vcl::EOutOfMemory.
  void BuildFromStream(vcl::TStream* AStream);
  /// The reader class of DDReaderID; raises the not-registered error when there is none.
  const TDDReaderClass* ReaderClass() const;
  static void PublishDDReaderID(vcl::TPropList& AList);

 private:
  vcl::String FDDReaderID;
};

/// Dictionary read from a file on disk, named by FileName. The file is open only while the
/// table is built.
class TLumoMultiFileDD : public TCustomMultiReaderDD {
  VCL_CLASS(TLumoMultiFileDD, TCustomMultiReaderDD)

 public:
  explicit TLumoMultiFileDD(vcl::TComponent* AOwner);

  const vcl::String& FileName() const { return FFileName; }
  /// Stores the name; the table is neither cleared nor rebuilt.
  void SetFileName(const vcl::String& AValue) { FFileName = AValue; }
  /// The path the build opens: FileName itself when it is absolute (begins with "/", with two
  /// backslashes, or contains a colon), otherwise the directory of the running executable
  /// (with its final separator) followed by FileName.
  vcl::String ResolvedFileName() const;

  static void PublishProperties(vcl::TPropList& AList);

 protected:
  /// Opens the resolved path for reading (deny-write), builds, closes. The platform's
  /// file-open error propagates. Only regular files are read: a FIFO, device, socket or
  /// directory raises EFOpenError naming the file (a dictionary is read whole, and such a
  /// source would block the build or never end), as does a name holding a NUL byte. A file
  /// that reports size 0 (procfs, sysfs) is read to its end, up to
  /// vcl::limits::kMaxUnsizedDictionaryFile bytes (beyond: EReadError). Running out of memory
  /// raises vcl::EOutOfMemory naming the file.
  void BuildDictionary() override;

 private:
  vcl::String FFileName;
};

/// The bytes of one complete dictionary file, stored in the form file as the binary property
/// "Data" (always written, also when empty).
class TMultiDictionary : public vcl::TPersistent {
  VCL_CLASS(TMultiDictionary, vcl::TPersistent)

 public:
  TMultiDictionary();
  ~TMultiDictionary() override;

  /// The stored bytes; the designer and applications fill it directly.
  vcl::TMemoryStream* Stream() const { return FStream.get(); }

  /// Makes the content exactly the bytes of AStream from its position to its end.
  virtual void ReadDictionary(vcl::TStream* AStream);
  /// Writes the whole content, first byte to last, to AStream.
  virtual void WriteDictionary(vcl::TStream* AStream);

 protected:
  /// Copies the whole content into another TMultiDictionary (replacing its content); any
  /// other destination raises the assignment error.
  void AssignTo(vcl::TPersistent* ADest) override;
  void DefineProperties(vcl::TFiler* AFiler) override;

 private:
  std::unique_ptr<vcl::TMemoryStream> FStream;
};

/// Dictionary carried inside the form file: its Dictionary holds the bytes of a dictionary
/// file in the format of DDReaderID.
class TLumoMultiStreamDD : public TCustomMultiReaderDD {
  VCL_CLASS(TLumoMultiStreamDD, TCustomMultiReaderDD)

 public:
  explicit TLumoMultiStreamDD(vcl::TComponent* AOwner);
  ~TLumoMultiStreamDD() override;

  TMultiDictionary* Dictionary() const { return FDictionary.get(); }
  /// Copies AValue's bytes (Assign); the table is neither cleared nor rebuilt. Null raises the
  /// assignment error.
  void SetDictionary(TMultiDictionary* AValue);

  static void PublishProperties(vcl::TPropList& AList);

 protected:
  /// Builds from the stored bytes; they are not changed by the build.
  void BuildDictionary() override;

 private:
  std::unique_ptr<TMultiDictionary> FDictionary;
};

}  // namespace lumo
