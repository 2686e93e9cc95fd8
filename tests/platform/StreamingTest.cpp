// Component streaming: property kinds, defaults, the loading protocol, references, errors, files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "StreamingTestClasses.h"
#include "platform/classes/FormFiles.h"
#include "platform/classes/StreamLimits.h"
#include "support/TestSupport.h"

using namespace vcl;
using namespace streamtest;

namespace {

// Copies by pointer and size, since the stream contains zero bytes that would end a C string
// early.
std::string Binary(TComponent* AComponent) {
  TMemoryStream s;
  WriteComponent(&s, AComponent);
  return std::string(s.Memory(), static_cast<size_t>(s.Size()));
}

// Writes binary first and converts that, so every text expectation below depends on the writer and
// the converter together.
std::string Text(TComponent* AComponent) { return ObjectBinaryToText(Binary(AComponent)); }

// With a root given, the data is read into that component. With nullptr the reader creates the
// root and the caller has to free it.
TComponent* ReadBinary(const std::string& AData, TComponent* ARoot) {
  TStringStream s(AData);
  return ReadComponent(&s, ARoot);
}

// Text takes the detour through the binary form, so a read error seen by a test may come from
// either the converter or the reader.
TComponent* ReadText(const std::string& AText, TComponent* ARoot) {
  return ReadBinary(ObjectTextToBinary(AText), ARoot);
}

// Finds only what the given root owns, so a component inside a frame must be looked up with the
// frame as root. Tests assert the result before using it where the lookup itself is in question.
TThing* Thing(TComponent* ARoot, const char* AName) {
  return As<TThing>(ARoot->FindComponent(AName));
}

// Every test in this fixture is also a leak check: the number of living TThing objects must be the
// same before and after it.
class Streaming : public ::testing::Test {
 protected:
  // Runs before each test, so registering the same classes repeatedly has to be harmless.
  void SetUp() override {
    RegisterTestClasses();
    FLive = TThing::Live;
  }
  // The test body's local forms are already destroyed when this runs, so a difference means a
  // component was left behind or freed once too often.
  void TearDown() override { EXPECT_EQ(TThing::Live, FLive) << "components leaked or freed twice"; }
  int FLive = 0;
};

/// A form with every property kind set away from its default.
std::unique_ptr<TTestForm> FullForm() {
  auto form = std::make_unique<TTestForm>(nullptr);
  form->SetName("Form1");
  form->SetCaption("Caf\xE9");
  // The form passed to the constructor owns the component and frees it, so the plain pointers here
  // need no delete.
  auto* a = new TThing(form.get());
  a->SetName("Thing1");
  auto* b = new TThing(form.get());
  b->SetName("Thing2");
  a->SetTag(-7);
  a->SetTiny(-5);
  // The numbers need different widths: 300000 does not fit 16 bits, the mask fits 32 bits only
  // when unsigned, and 1 << 40 needs 64 bits.
  a->SetCount(300000);
  a->SetMask(0xFFFFFFFFu);
  a->SetBig(int64_t{1} << 40);
  a->SetColor(0xFF);
  // 0.1 has no exact binary form and is later compared with plain equality, so no digits may be
  // lost on the way through text.
  a->SetRatio(0.1);
  a->SetEnabled(false);
  a->SetShape(TShape::stTriangle);
  a->SetStyles({TStyle::fsBold, TStyle::fsUnderline});
  // Combines a quote, a line break, two bytes above 127 and a length of 115 bytes, each of which
  // needs care in the text form.
  a->SetText("It's\r\n\x93quoted\x94 " + std::string(100, 'x'));
  a->SetLetter('\'');
  a->SetSecret("never written");
  a->Font()->SetName("Mono");
  a->Font()->SetSize(12);
  a->Font()->SetStyle({TStyle::fsItalic});
  auto* item = static_cast<TTestItem*>(a->Items()->Add());
  item->SetCaption("First");
  item->SetWidth(-3);
  item->SetTarget(b);
  // This reference points at the root itself, not at one of its children.
  static_cast<TTestItem*>(a->Items()->Add())->SetTarget(form.get());
  a->Lines()->Add("one");
  a->Lines()->Add("");
  a->Lines()->Add("th'ree");
  a->SetBuddy(b);
  // Only the name of a handler reaches the stream. These bodies differ from those of the reading
  // form on purpose: this Twice returns its argument unchanged.
  a->OnChange = NamedHandler<void(TObject*)>("ThingChange", [](TObject*) {});
  a->OnCount = NamedHandler<int(int)>("Twice", [](int v) { return v; });
  // The length is given explicitly because the first byte is zero; without it the string would be
  // empty.
  a->FBlob = std::string("\0\x01\xFFpayload", 10);
  a->FExtra = 42;
  form->SetActive(b);
  return form;
}

}  // namespace

// The form is written once and read twice, from the binary data and from data converted to text
// and back. Both copies must match the original in every property.
TEST_F(Streaming, EveryPropertyKindRoundTripsThroughBinaryAndText) {
  auto form = FullForm();
  const std::string bin = Binary(form.get());
  const std::string text = ObjectBinaryToText(bin);
  for (const std::string& data : {bin, ObjectTextToBinary(text)}) {
    TTestForm copy(nullptr);
    ReadBinary(data, &copy);
    EXPECT_EQ(copy.Name(), "Form1");
    EXPECT_EQ(copy.Caption(), "Caf\xE9");
    TThing* a = Thing(&copy, "Thing1");
    TThing* b = Thing(&copy, "Thing2");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(copy.Active(), b);
    EXPECT_EQ(a->Tag(), -7);
    EXPECT_EQ(a->Tiny(), -5);
    EXPECT_EQ(a->Count(), 300000);
    EXPECT_EQ(a->Mask(), 0xFFFFFFFFu);
    EXPECT_EQ(a->Big(), int64_t{1} << 40);
    EXPECT_EQ(a->Color(), 0xFF);
    EXPECT_EQ(a->Ratio(), 0.1);
    EXPECT_FALSE(a->Enabled());
    EXPECT_EQ(a->Shape(), TShape::stTriangle);
    EXPECT_EQ(a->Styles(), (TStyles{TStyle::fsBold, TStyle::fsUnderline}));
    EXPECT_EQ(a->Text(), form->FindComponent("Thing1")
                             ? static_cast<TThing*>(form->FindComponent("Thing1"))->Text()
                             : "");
    EXPECT_EQ(a->Letter(), '\'');
    EXPECT_EQ(a->Secret(), "");  // stored False: never written
    EXPECT_EQ(a->Font()->Name(), "Mono");
    EXPECT_EQ(a->Font()->Size(), 12);
    EXPECT_EQ(a->Font()->Style(), TStyles{TStyle::fsItalic});
    ASSERT_EQ(a->Items()->Count(), 2);
    auto* item = static_cast<TTestItem*>(a->Items()->Items(0));
    EXPECT_EQ(item->Caption(), "First");
    EXPECT_EQ(item->Width(), -3);
    EXPECT_EQ(item->Target(), b);
    EXPECT_EQ(static_cast<TTestItem*>(a->Items()->Items(1))->Target(), &copy);
    EXPECT_EQ(a->Lines()->Text(), "one\r\n\r\nth'ree\r\n");
    EXPECT_EQ(a->Buddy(), b);
    EXPECT_EQ(a->FBlob, std::string("\0\x01\xFFpayload", 10));
    EXPECT_EQ(a->FExtra, 42);
    // Events come from the reading root's table and keep their names.
    ASSERT_TRUE(a->OnChange && a->OnCount);
    // The original handler does nothing, so a count of 1 on the copy proves that the name was
    // looked up in the form being read. Likewise 21 becomes 42 here, while the original Twice
    // would return 21.
    a->OnChange(a);
    EXPECT_EQ(copy.FChanges, 1);
    EXPECT_EQ(copy.FLastSender, a);
    EXPECT_EQ(a->OnCount(21), 42);
    EXPECT_EQ(HandlerName(a->OnChange), "ThingChange");
    // Writing the copy must give the same bytes again, which also catches differences in
    // properties not compared one by one.
    EXPECT_EQ(Binary(&copy), bin);
  }
  for (const char* line :
       {"    Color = clRed\n", "    Styles = [fsBold, fsUnderline]\n",
        "    Font.Style = [fsItalic]\n",
        "    Lines.Strings = (\n      'one'\n      ''\n      'th''ree')\n", "    Buddy = Thing2\n",
        "    OnChange = ThingChange\n", "    Items = <\n      item\n        Caption = 'First'\n",
        "        Target = Form1\n      end>\n", "    Letter = ''''\n", "    Extra = 42\n",
        "    Blob = {\n      0001FF7061796C6F6164}\n", "  Active = Thing2\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\nin:\n" << text;
}

TEST_F(Streaming, DefaultsAreNotWrittenAndAbsentPropertiesKeepTheirValues) {
  TTestForm form(nullptr);
  form.SetName("Form1");
  (new TThing(&form))->SetName("Thing1");
  // Tiny and Big declare no default, so they are always written; strings are unless empty,
  // collections always are.
  EXPECT_EQ(Text(&form),
            "object Form1: TTestForm\n"
            "  object Thing1: TThing\n"
            "    Tiny = 0\n"
            "    Big = 0\n"
            "    Font.Name = 'Sans'\n"
            "    Items = <>\n"
            "  end\n"
            "end\n");
  // The text mentions only Tiny, so the other properties must show what the constructors set:
  // Count 7, Enabled true and the font Sans in size 8.
  TTestForm copy(nullptr);
  ReadText("object Form1: TTestForm\n  object Thing1: TThing\n    Tiny = 3\n  end\nend\n", &copy);
  TThing* t = Thing(&copy, "Thing1");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->Tiny(), 3);
  EXPECT_EQ(t->Count(), 7);
  EXPECT_TRUE(t->Enabled());
  EXPECT_EQ(t->Font()->Size(), 8);
  EXPECT_EQ(t->Font()->Name(), "Sans");
}

TEST_F(Streaming, LoadedRunsOnceInReadingOrderAfterReferencesAreFixed) {
  std::vector<std::string> log;
  // The log is a static pointer to a local vector. It has to be reset before the vector goes out
  // of scope, or a later component would write to a dead object.
  TThing::Log = &log;
  TTestForm form(nullptr);
  ReadText(
      "object Form1: TTestForm\n"
      "  Active = Thing3\n"
      "  object Thing1: TThing\n"
      "    Count = 1\n"
      "    Buddy = Thing3\n"  // a forward reference
      "  end\n"
      "  object Thing2: TThing\n"
      "    object Thing3: TThing\n"
      "      Buddy = Thing1\n"
      "    end\n"
      "  end\n"
      "end\n",
      &form);
  TThing::Log = nullptr;
  // An entry shows the buddy as it was when Loaded ran. Thing1 already names Thing3, which comes
  // later in the text, so references were resolved first. The order is that of the text, with an
  // outer object before its nested ones.
  EXPECT_EQ(log, (std::vector<std::string>{"Form1", "Thing1->Thing3", "Thing2", "Thing3->Thing1"}));
  EXPECT_EQ(form.Active(), Thing(&form, "Thing3"));
  // Nesting in the text does not decide ownership: Thing3 stands inside Thing2 but belongs to the
  // form.
  EXPECT_EQ(Thing(&form, "Thing3")->Owner(), &form);
  EXPECT_TRUE(Thing(&form, "Thing1")->FLoadingSeen);  // setters run with csLoading and csReading
  for (TComponent* c : {static_cast<TComponent*>(&form), form.FindComponent("Thing1"),
                        form.FindComponent("Thing3")}) {
    EXPECT_FALSE(c->ComponentState().Contains(csLoading));
    EXPECT_FALSE(c->ComponentState().Contains(csReading));
  }
}

// One failing Loaded must not keep the others from running. The error is held back until all are
// done, so the log contains Thing2 although Thing1 failed before it.
TEST_F(Streaming, AFailingLoadedReachesTheLoaderAfterEveryComponentWasLoaded) {
  const std::string text =
      "object Form1: TTestForm\n"
      "  object Thing1: TThing\n  end\n"
      "  object Thing2: TThing\n  end\n"
      "end\n";
  std::vector<std::string> log;
  TThing::Log = &log;
  TThing::FailLoaded = "Thing1";
  TTestForm form(nullptr);
  try {
    ReadText(text, &form);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Loaded failed in Thing1");
  }
  EXPECT_EQ(log, (std::vector<std::string>{"Form1", "Thing1", "Thing2"}));
  EXPECT_EQ(form.ComponentCount(), 2);  // the form was read: its components stay
  // A root the reader made itself goes with the exception.
  TStringStream s(ObjectTextToBinary(text));
  // No pointer comes back when this throws, so the caller could not free the new root; the
  // fixture's count shows whether the reader did.
  EXPECT_THROW(ReadComponent(&s, nullptr), Exception);
  // Both switches are static and would otherwise affect the tests that follow.
  TThing::Log = nullptr;
  TThing::FailLoaded = nullptr;
}

// Names are resolved in both directions: the form reaches into the frame with the dotted path
// Frame1.Inner, and Inner refers to Thing1, which belongs to the form and appears only later.
TEST_F(Streaming, ReferencesResolveAcrossTheFormAndFrames) {
  TTestForm form(nullptr);
  ReadText(
      "object Form1: TTestForm\n"
      "  Active = Frame1.Inner\n"
      "  inline Frame1: TTestFrame\n"
      "    inherited Inner: TThing\n"
      "      Count = 5\n"
      "      Buddy = Thing1\n"
      "    end\n"
      "  end\n"
      "  object Thing1: TThing\n"
      "    Items = <\n"
      "      item\n"
      "        Target = Frame1.Inner\n"
      "      end\n"
      "      item\n"
      "        Target = Form1\n"
      "      end>\n"
      "  end\n"
      "end\n",
      &form);
  auto* frame = form.FindComponent("Frame1");
  ASSERT_TRUE(frame);
  TThing* inner = Thing(frame, "Inner");
  ASSERT_TRUE(inner);
  EXPECT_EQ(frame->ComponentCount(), 1);  // the inherited entry updated the frame's own child
  EXPECT_TRUE(frame->ComponentState().Contains(csInline));
  EXPECT_EQ(inner->Count(), 5);
  EXPECT_EQ(inner->Buddy(), Thing(&form, "Thing1"));
  EXPECT_EQ(form.Active(), inner);
  auto* items = Thing(&form, "Thing1")->Items();
  EXPECT_EQ(static_cast<TTestItem*>(items->Items(0))->Target(), inner);
  EXPECT_EQ(static_cast<TTestItem*>(items->Items(1))->Target(), &form);
  // Written again, the frame is an inline entry and its child an inherited one.
  const std::string text = Text(&form);
  EXPECT_NE(text.find("  inline Frame1: TTestFrame\n    inherited Inner: TThing\n"),
            std::string::npos)
      << text;
  TTestForm copy(nullptr);
  // Text that has been read and written again must be identical, so the inline and inherited
  // markers survive a full cycle.
  ReadText(text, &copy);
  EXPECT_EQ(Text(&copy), text);
}

TEST_F(Streaming, BinaryPropertiesAreFramedAsTaggedCountedBytes) {
  TTestForm form(nullptr);
  auto* t = new TThing(&form);
  t->SetName("T");
  // The blob begins with a zero byte, so its length must be passed explicitly.
  t->FBlob = std::string("\0AB", 3);
  const std::string bin = Binary(&form);
  // The name comes first with its length 4, then the tag 0A, then the count 3 as four bytes with
  // the lowest first, then the data. The literal is split because a hex escape takes in all hex
  // digits after it, and the B of Blob and the A of the data would be among them.
  const std::string framed = std::string(
      "\x04"
      "Blob"
      "\x0A\x03\x00\x00\x00\x00"
      "AB",
      12);
  EXPECT_NE(bin.find(framed), std::string::npos);
  TTestForm copy(nullptr);
  ReadBinary(bin, &copy);
  EXPECT_EQ(Thing(&copy, "T")->FBlob, std::string("\0AB", 3));
  t->FBlob.clear();  // no data: the property is not written at all
  EXPECT_EQ(Binary(&form).find("Blob"), std::string::npos);
}

TEST_F(Streaming, StringValuesBecomeAnsiBytesByTheDocumentedRule) {
  // Pairs a string literal as it stands in the text form with the bytes the property must hold
  // after reading. #8364 becomes the single byte 80, while #20320 has no counterpart in the ANSI
  // code page and becomes a question mark. #150 simply stays byte 96.
  struct Case {
    const char* FLiteral;
    std::string FBytes;
  } cases[] = {
      {"'plain'", "plain"},
      {"#20320'x'", "?x"},
      {"'\xE2\x80\x9Cw\xE2\x80\x9D'", "\x93w\x94"},  // raw UTF-8: a UTF-8 value
      {"#246", "\xF6"},
      {"#8364#8217", "\x80\x92"},
      {"'\xE9t\xE9'", "\xE9t\xE9"},  // not UTF-8: bytes as they stand
      {"#150", "\x96"},
  };
  for (const Case& c : cases) {
    TTestForm form(nullptr);
    ReadText(std::string("object Form1: TTestForm\n  Caption = ") + c.FLiteral + "\nend\n", &form);
    EXPECT_EQ(form.Caption(), c.FBytes) << c.FLiteral;
    // Written back (as a wide value when not ASCII), it reads to the same bytes.
    TTestForm copy(nullptr);
    // A second cycle must not change the bytes again, for example by converting an already
    // converted value once more.
    ReadBinary(Binary(&form), &copy);
    EXPECT_EQ(copy.Caption(), c.FBytes) << c.FLiteral;
  }
}

// Messages carry the path to the faulty value: form, component, property, and for collections the
// item index, as in Items[0].Wdth. An object nested in Thing1 is still reported as Form1.Thing9,
// without Thing1 in between.
TEST_F(Streaming, ReadErrorsNameTheComponentAndTheProperty) {
  struct Case {
    // Goes into the body of Thing1, so it may be a property line or a whole nested object.
    const char* FBody;
    const char* FMessage;
  } cases[] = {
      {"Capton = 'x'", "Error reading Form1.Thing1.Capton: Property Capton does not exist"},
      {"Font.Nme = 'x'", "Error reading Form1.Thing1.Font.Nme: Property Nme does not exist"},
      {"Count.X = 1", "Error reading Form1.Thing1.Count.X: Invalid property path"},
      {"Count = 'x'",
       "Error reading Form1.Thing1.Count: Invalid property value: integer expected but string "
       "found"},
      {"Tiny = 300",
       "Error reading Form1.Thing1.Tiny: Invalid property value: 300 is out of range"},
      {"Enabled = 1",
       "Error reading Form1.Thing1.Enabled: Invalid property value: True or False expected but "
       "integer found"},
      {"Shape = stHexagon", "Error reading Form1.Thing1.Shape: Invalid property value stHexagon"},
      {"Styles = [fsBold, fsWide]",
       "Error reading Form1.Thing1.Styles: Invalid property value fsWide"},
      {"Color = clPink", "Error reading Form1.Thing1.Color: Invalid property value clPink"},
      {"Letter = 'ab'",
       "Error reading Form1.Thing1.Letter: Invalid property value: one character expected but 2 "
       "found"},
      {"Font = 3",
       "Error reading Form1.Thing1.Font: Invalid property value: collection expected but integer "
       "found"},
      {"Lines.Strings = ('a' 2)",
       "Error reading Form1.Thing1.Lines.Strings: Invalid property value: string expected but "
       "integer found"},
      {"Blob = 'x'",
       "Error reading Form1.Thing1.Blob: Invalid property value: binary data expected but string "
       "found"},
      {"OnChange = Missing", "Error reading Form1.Thing1.OnChange: Method Missing not found"},
      {"OnChange = Twice",
       "Error reading Form1.Thing1.OnChange: Method Twice does not match the type of event "
       "OnChange"},
      {"Items = <item Wdth = 1 end>",
       "Error reading Form1.Thing1.Items[0].Wdth: Property Wdth does not exist"},
      {"Buddy = Nobody", "Error reading Form1.Thing1.Buddy: Unresolved reference to Nobody"},
      {"Buddy = Form1",
       "Error reading Form1.Thing1.Buddy: Invalid property value: Form1 is a TTestForm, not a "
       "TThing"},
      {"Items = <item Target = Frame9.X end>",
       "Error reading Form1.Thing1.Items[0].Target: Unresolved reference to Frame9.X"},
      {"object Thing9: TNope\n end", "Error reading Form1.Thing9: Class TNope not found"},
      {"object Thing0: TThing\n end",
       "Error reading Form1.Thing0: A component named Thing0 already exists"},
      {"inherited Ghost: TThing\n end",
       "Error reading Form1.Ghost: Ancestor for 'Ghost' not found"},
  };
  for (const Case& c : cases) {
    TTestForm form(nullptr);
    // Exists before the read and is only updated by the inherited entry. It therefore enters the
    // loading state but must not be removed when the read fails.
    auto* keep = new TThing(&form);
    keep->SetName("Keep");
    // Thing0 is complete before Thing1 brings the error, so it shows whether finished components
    // are removed too. It also provides the name that one of the cases uses a second time.
    const std::string text = std::string(
                                 "object Form1: TTestForm\n"
                                 "  inherited Keep: TThing\n"
                                 "    Count = 1\n"
                                 "  end\n"
                                 "  object Thing0: TThing\n"
                                 "  end\n"
                                 "  object Thing1: TThing\n    ") +
                             c.FBody + "\n  end\nend\n";
    try {
      ReadText(text, &form);
      ADD_FAILURE() << "no error for " << c.FBody;
    } catch (const EReadError& e) {
      EXPECT_EQ(e.Message(), c.FMessage);
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.FMessage);
    }
    // What the read created is gone, what existed stays and has left the loading state.
    ASSERT_EQ(form.ComponentCount(), 1) << c.FBody;
    // Checks the pointer, not just the count: the survivor must be the same object and not a new
    // one of that name.
    EXPECT_EQ(form.Components(0), keep);
    EXPECT_FALSE(keep->ComponentState().Contains(csLoading));
    EXPECT_FALSE(form.ComponentState().Contains(csLoading));
  }
}

// Adding the path to a message must not turn the exception into a general read error, since
// callers may catch the specific class.
TEST_F(Streaming, ErrorsKeepTheirClass) {
  TTestForm form(nullptr);
  EXPECT_THROW(ReadText("object Form1: TTestForm\n  object A: TNope\n  end\nend\n", &form),
               EClassNotFound);
  EXPECT_THROW(
      ReadText(
          "object Form1: TTestForm\n  object A: TThing\n  end\n  object A: TThing\n  end\nend\n",
          &form),
      EComponentError);
  // Malformed data is a read error naming the offset.
  std::string bin = Binary(FullForm().get());
  // Half of a valid stream breaks off somewhere inside the components, after the form's own name
  // has been read.
  bin.resize(bin.size() / 2);
  try {
    ReadBinary(bin, &form);
    ADD_FAILURE();
  } catch (const EReadError& e) {
    // With a start position of 0, rfind tests for a prefix: the message must begin with this text,
    // not merely contain it.
    EXPECT_EQ(e.Message().rfind("Error reading Form1.", 0), 0u) << e.Message();
    EXPECT_NE(e.Message().find("Invalid stream format"), std::string::npos) << e.Message();
    EXPECT_NE(e.Message().find("at offset"), std::string::npos) << e.Message();
  }
  // The same form went through all three failed reads, and none of them may leave a component in
  // it.
  EXPECT_EQ(form.ComponentCount(), 0);
}

TEST_F(Streaming, ARootTheReaderCreatesIsFreedWhenTheReadFails) {
  // The temporary form lives until the end of this statement, long enough for Binary to copy
  // everything out of it.
  const std::string good = Binary(FullForm().get());
  TStringStream ok(good);
  // The reader created this root, so the test owns it and must free it.
  std::unique_ptr<TComponent> root(ReadComponent(&ok, nullptr));
  ASSERT_TRUE(Is<TTestForm>(root.get()));
  EXPECT_EQ(Binary(root.get()), good);
  // Reading has to stop exactly at the end of the data, neither before it nor beyond.
  EXPECT_EQ(ok.Position(), ok.Size());
  // One cut falls early in the data, the other removes only the last byte. Even that must fail,
  // because the end of the root is then missing.
  for (size_t cut : {good.size() / 3, good.size() - 1}) {
    TStringStream bad(good.substr(0, cut));
    EXPECT_THROW(ReadComponent(&bad, nullptr), EReadError);
  }
  TStringStream unknown(ObjectTextToBinary("object X: TNoSuchForm\nend\n"));
  try {
    ReadComponent(&unknown, nullptr);
    ADD_FAILURE();
  } catch (const EClassNotFound& e) {
    EXPECT_EQ(e.Message(), "Error reading X: Class TNoSuchForm not found");
  }
}

// When the handler reports an error as handled, the reader skips the faulty value and must stay in
// step with the data. Valid values placed after the faulty ones, Tiny = 4 and Count = 2, show that
// it does.
TEST_F(Streaming, AnErrorHandlerMaySkipWhatItCannotUse) {
  TTestForm form(nullptr);
  TStringStream s(
      ObjectTextToBinary("object Form1: TTestForm\n"
                         "  object Thing1: TThing\n"
                         "    Capton = 'x'\n"
                         "    Count = 'wrong'\n"
                         "    Tiny = 4\n"
                         "    object Lost: TNope\n"
                         "      Any = 1\n"
                         "      object Deeper: TThing\n"
                         "      end\n"
                         "    end\n"
                         "  end\n"
                         "  object Thing2: TThing\n"
                         "    Buddy = Nobody\n"
                         "    Count = 2\n"
                         "  end\n"
                         "end\n"));
  // The reader is created directly here because the handler has to be attached before reading
  // starts.
  TReader reader(&s);
  std::vector<std::string> messages;
  reader.OnError = [&](TReader*, const String& AMessage, bool& AHandled) {
    messages.push_back(AMessage);
    AHandled = true;
  };
  reader.ReadRootComponent(&form);
  // The unknown class is reported once and skipped as a whole, so neither its property nor the
  // nested Deeper leads to a message or a component. Count with its wrong type stays at 7.
  EXPECT_EQ(messages, (std::vector<std::string>{
                          "Error reading Form1.Thing1.Capton: Property Capton does not exist",
                          "Error reading Form1.Thing1.Count: Invalid property value: integer "
                          "expected but string found",
                          "Error reading Form1.Lost: Class TNope not found",
                          "Error reading Form1.Thing2.Buddy: Unresolved reference to Nobody",
                      }));
  EXPECT_EQ(Thing(&form, "Thing1")->Tiny(), 4);
  EXPECT_EQ(Thing(&form, "Thing1")->Count(), 7);
  EXPECT_EQ(Thing(&form, "Thing2")->Count(), 2);
  EXPECT_EQ(form.ComponentCount(), 2);
}

TEST_F(Streaming, FormFilesOnDisk) {
  const lumo::test::TTempDir temp;
  const auto& dir = temp.Path();
  auto form = FullForm();
  const String res = (dir / "form.res").string();
  WriteComponentResFile(res, form.get());
  // Opened in binary mode so that the bytes arrive unchanged for the comparison.
  std::ifstream in(res, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string bin = Binary(form.get());
  // The resource header takes 3 + 9 + 1 + 2 = 15 bytes: the type, the class name in capitals with
  // its closing zero, and the flags. Four size bytes follow, so the form data begins at 19.
  const std::string header = std::string("\xFF\x0A\x00TTESTFORM\x00\x30\x10", 15);
  ASSERT_EQ(bytes.size(), header.size() + 4 + bin.size());
  EXPECT_EQ(bytes.substr(0, header.size()), header);
  uint32_t size = 0;
  // Goes from the highest byte down because the size is stored with its lowest byte first: 2C 01
  // 00 00 gives 0x12C, which is 300.
  for (int i = 3; i >= 0; --i)
    size = size << 8 | static_cast<uint8_t>(bytes[15 + static_cast<size_t>(i)]);
  EXPECT_EQ(size, bin.size());
  EXPECT_EQ(bytes.substr(19), bin);

  // Each layout reads back: the resource, a text form file, a plain binary form.
  const String txt = (dir / "form.dfm").string();
  WriteComponentTextFile(txt, form.get());
  const String plain = (dir / "form.bin").string();
  {
    // The block closes the file before the loop below opens it for reading.
    TFileStream out(plain, fmCreate);
    WriteComponent(&out, form.get());
  }
  for (const String& file : {res, txt, plain}) {
    TTestForm copy(nullptr);
    ReadComponentResFile(file, &copy);
    EXPECT_EQ(Binary(&copy), bin) << file;
    TFileStream probe(file, fmOpenRead);
    // A resource file counts as binary although it starts with a header. Testing the format must
    // leave the position at 0, so that the same stream can be read afterwards.
    EXPECT_EQ(TestStreamFormat(&probe), file == txt ? sofText : sofBinary);
    EXPECT_EQ(probe.Position(), 0);
  }
  TMemoryStream resText;
  TFileStream resIn(res, fmOpenRead);
  ObjectResourceToText(&resIn, &resText);
  EXPECT_EQ(std::string(resText.Memory(), static_cast<size_t>(resText.Size())),
            ObjectBinaryToText(bin));
  // Writing left the position at the end, so without this the next conversion would find nothing
  // to read.
  resText.SetPosition(0);
  TMemoryStream resAgain;
  ObjectTextToResource(&resText, &resAgain);
  // Resource to text and back must restore the file byte for byte, header and size included.
  EXPECT_EQ(std::string(resAgain.Memory(), static_cast<size_t>(resAgain.Size())), bytes);
  TTestForm missing(nullptr);
  EXPECT_THROW(ReadComponentResFile((dir / "missing.dfm").string(), &missing), EFOpenError);
}

TEST_F(Streaming, OneNestingLimitForTheReaderAndBothConverters) {
  // A root and nested objects, each one level: the limit's depth passes everywhere, one more
  // level is refused everywhere with the same message.
  auto text = [](int ALevels) {
    // Opening lines are added at the end of head and closing ones at the front of tail, so the
    // innermost object closes first. The root is level 1 and the loop adds the rest: three levels
    // give Form1, T1 and T2.
    std::string head = "object Form1: TTestForm\n", tail = "end\n";
    for (int i = 1; i < ALevels; ++i) {
      const std::string indent(static_cast<size_t>(i) * 2, ' ');
      head += indent + "object T" + std::to_string(i) + ": TThing\n";
      tail = indent + "end\n" + tail;
    }
    return head + tail;
  };
  auto binary = [](int ALevels) {
    // Builds by hand what the text above should convert to. Strings carry their length in front: 9
    // for TTestForm, 5 for Form1. That literal is split because the F would otherwise be read as
    // part of the hex escape.
    std::string head =
        "TPF0\x09TTestForm\x05"
        "Form1";
    // Each object needs two zero bytes: this one ends its properties, and the one in tail ends its
    // list of children.
    head.push_back('\0');
    std::string tail(1, '\0');
    for (int i = 1; i < ALevels; ++i) {
      const std::string name = "T" + std::to_string(i);
      head += "\x06TThing" + std::string(1, static_cast<char>(name.size())) + name +
              std::string(1, '\0');
      tail += std::string(1, '\0');
    }
    return head + tail;
  };
  const std::string deepest = text(limits::kMaxNestingDepth);
  // Compares with == inside ASSERT_TRUE, so a mismatch does not print both deeply nested forms in
  // full.
  ASSERT_TRUE(ObjectTextToBinary(deepest) == binary(limits::kMaxNestingDepth));
  EXPECT_TRUE(ObjectBinaryToText(binary(limits::kMaxNestingDepth)) == deepest);
  {
    TTestForm form(nullptr);
    ReadBinary(binary(limits::kMaxNestingDepth), &form);
    // All nested objects belong to the form whatever their depth, and the root does not count
    // itself, hence one less than the limit.
    EXPECT_EQ(form.ComponentCount(), limits::kMaxNestingDepth - 1);
  }
  const std::string message =
      "nested deeper than " + std::to_string(limits::kMaxNestingDepth) + " levels";
  // Accepts any Exception as long as its message contains the common wording, since the reader and
  // the converters may put different text around it.
  auto refuses = [&](const std::function<void()>& AWork) {
    try {
      AWork();
      ADD_FAILURE() << "one level too deep was accepted";
    } catch (const Exception& e) {
      EXPECT_NE(e.Message().find(message), std::string::npos) << e.Message();
    }
  };
  const int tooDeep = limits::kMaxNestingDepth + 1;
  refuses([&] { ObjectTextToBinary(text(tooDeep)); });
  refuses([&] { ObjectBinaryToText(binary(tooDeep)); });
  // The form is created inside the call, so a refused read also has to clean up the levels it had
  // already built, or the fixture would count them as leaked.
  refuses([&] {
    TTestForm form(nullptr);
    ReadBinary(binary(tooDeep), &form);
  });
}
