// Dictionaries in form files: published properties, the stored "Data" bytes in text and binary
// forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dictionary/LumoMultiFileDD.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/classes/FormFiles.h"
#include "platform/classes/TypInfo.h"
#include "support/TestSupport.h"

using namespace lumo;
using vcl::String;

namespace {

/// A form: the root that owns the dictionaries.
class TDictForm : public vcl::TComponent {
  VCL_CLASS(TDictForm, vcl::TComponent)

 public:
  using vcl::TComponent::TComponent;
};
VCL_DEFINE_COMPONENT(TDictForm)

std::vector<String> PublishedNames(vcl::TClass AClass) {
  std::vector<String> names;
  for (const vcl::TPropInfo* p : vcl::GetPropList(AClass)) names.push_back(p->FName);
  return names;
}

// The explicit size keeps zero bytes in the copy; treating the memory as a C string would cut the
// payload at its first zero.
String Content(TLumoMultiStreamDD* ADD) {
  vcl::TMemoryStream* s = ADD->Dictionary()->Stream();
  return String(s->Memory(), static_cast<size_t>(s->Size()));
}

/// Binary form of ARoot.
String WriteBinary(vcl::TComponent* ARoot) {
  vcl::TMemoryStream out;
  vcl::WriteComponent(&out, ARoot);
  return String(out.Memory(), static_cast<size_t>(out.Size()));
}

void ReadBinary(const String& ABinary, vcl::TComponent* ARoot) {
  vcl::TStringStream in(ABinary);
  vcl::ReadComponent(&in, ARoot);
}

/// A CSV dictionary followed by every byte value, so that the payload is arbitrary bytes.
String Payload() {
  // The CSV row ends with its own line break, so the arbitrary bytes start a new record and leave
  // the "Open" entry readable.
  String bytes =
      "\"DDKey\",\"CodePage\",\"SeqNo\",\"DisplayValue\",\r\n\"Open\",\"1252\",,\"Ouvrir\",\r\n";
  // The counter is an int because an 8-bit type could never reach 256, and the loop would not end.
  for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  return bytes;
}

using lumo::test::MessageOf;

}  // namespace

TEST(DictionaryStreaming, PublishedPropertiesInDeclaredOrder) {
  const std::vector<String> events = {"OnBeforeBuildDD", "OnAfterBuildDD", "OnBuildingDD",
                                      "OnMissingTranslation"};
  // Only the last n names are compared, so properties listed ahead of them do not matter, but
  // their order within the tail does. The list must hold at least n names, or the iterator would
  // move before its beginning.
  auto tail = [](std::vector<String> all, size_t n) {
    return std::vector<String>(all.end() - static_cast<std::ptrdiff_t>(n), all.end());
  };
  std::vector<String> file = {"DDName", "DDReaderID", "FileName", "UseDefaultFields",
                              "FieldsOption"};
  file.insert(file.end(), events.begin(), events.end());
  EXPECT_EQ(tail(PublishedNames(TLumoMultiFileDD::StaticClass()), file.size()), file);
  std::vector<String> stream = {"DDName", "DDReaderID", "UseDefaultFields", "FieldsOption",
                                "Dictionary"};
  stream.insert(stream.end(), events.begin(), events.end());
  EXPECT_EQ(tail(PublishedNames(TLumoMultiStreamDD::StaticClass()), stream.size()), stream);
  EXPECT_EQ(
      PublishedNames(TDDFieldsOption::StaticClass()),
      (std::vector<String>{"DDKeyField", "CodePageField", "SeqNoField", "DisplayValueField"}));
  // The dictionary object publishes nothing, yet its bytes are stored under "Dictionary.Data", so
  // the streaming test below has to check them separately.
  EXPECT_TRUE(PublishedNames(TMultiDictionary::StaticClass()).empty());
  EXPECT_EQ(vcl::FindClass("TLumoMultiStreamDD"), TLumoMultiStreamDD::StaticClass());
  EXPECT_EQ(vcl::FindClass("TLumoMultiFileDD"), TLumoMultiFileDD::StaticClass());
}

TEST(DictionaryStreaming, StoredDataRoundTripsByteForByteInBinaryAndTextForms) {
  const String payload = Payload();
  for (const String& content : {String(), payload}) {
    // Both states must write the same bytes: a lookup made before saving may not change what is
    // stored.
    for (bool builtBefore : {false, true}) {
      TDictForm form(nullptr);
      form.SetName("Form1");
      // The form owns the dictionary, which is why it is created with plain new; deleting it early
      // below is allowed and takes it off the form.
      auto* dd = new TLumoMultiStreamDD(&form);
      dd->SetName("Texts");
      dd->SetDDName("Main");
      dd->FieldsOption()->SetSeqNoField("Qualifier");
      dd->Dictionary()->Stream()->WriteString(content);
      if (builtBefore) dd->GetDisplayValue("Open", "1252", "");
      const String binary = WriteBinary(&form);

      // The standard framing: the property name, the binary tag 10, a 32-bit LE byte count.
      String framed =
          "\x0F"
          "Dictionary.Data"
          "\x0A";
      // The name's length prefix 0x0F is the 15 characters of "Dictionary.Data". The count covers
      // the content alone, so empty content still writes a count of zero.
      const auto n = static_cast<uint32_t>(content.size());
      // Low byte first: the payload is 70 bytes of CSV plus 256 others, 326 or 0x146, so the count
      // is written as 46 01 00 00.
      for (int shift = 0; shift < 32; shift += 8)
        framed.push_back(static_cast<char>((n >> shift) & 0xFF));
      EXPECT_NE(binary.find(framed + content), String::npos);

      const String text = vcl::ObjectBinaryToText(binary);
      EXPECT_NE(text.find("Dictionary.Data = {"), String::npos) << text;
      EXPECT_EQ(vcl::ObjectTextToBinary(text), binary);

      // Read back into a new form, once from the binary and once from the text form; the first
      // form is gone by then, so the name Main is free.
      delete dd;
      // Each copy is destroyed at the end of its pass, which frees the name Main again before the
      // next source is read.
      for (const String& source : {binary, vcl::ObjectTextToBinary(text)}) {
        TDictForm copy(nullptr);
        ReadBinary(source, &copy);
        // This must stop the test on failure, since the next line reads component 0.
        ASSERT_EQ(copy.ComponentCount(), 1);
        auto* read = vcl::As<TLumoMultiStreamDD>(copy.Components(0));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->DDName(), "Main");
        EXPECT_EQ(read->FieldsOption()->SeqNoField(), "Qualifier");
        EXPECT_EQ(Content(read), content);
        // Loading only stores the bytes; the dictionary is still unbuilt until the lookup below
        // needs it.
        EXPECT_FALSE(read->Built());
        // With empty content there is no entry, so the key itself comes back.
        EXPECT_EQ(read->GetDisplayValue("Open", "1252", ""), content.empty() ? "Open" : "Ouvrir");
        EXPECT_EQ(Content(read), content);
        // The copy was never given a name here, so equal bytes also prove that "Form1" and the
        // properties were restored from the source.
        EXPECT_EQ(WriteBinary(&copy), binary);
      }
    }
  }
}

// Dictionary names are unique across forms, not just within one, so the first form has to stay
// alive while the second one loads.
TEST(DictionaryStreaming, SecondFormWithTheSameDictionaryNameFailsToLoad) {
  TDictForm first(nullptr);
  auto* dd = new TLumoMultiFileDD(&first);
  dd->SetName("Dictionary1");
  dd->SetDDName("Main");
  dd->SetFileName("lang/fr.ltc");
  dd->SetDDReaderID("LumoTextDFM");
  const String binary = WriteBinary(&first);
  EXPECT_NE(vcl::ObjectBinaryToText(binary).find("FileName = 'lang/fr.ltc'"), String::npos);

  TDictForm second(nullptr);
  EXPECT_NE(MessageOf([&] {
              ReadBinary(binary, &second);
            }).find("data dictionary: \"Main\" already exists."),
            String::npos);
  // The failed load must leave the existing registration alone: the name still leads to the first
  // form's dictionary.
  EXPECT_EQ(LumoDDStorage->FindDD("Main"), dd);
}
