// TMultiReplaceOption: defaults, copying the whole option, and refusing what is not an option.
#include <gtest/gtest.h>

#include "replace/LumoMultiReplace.h"

using namespace lumo;

TEST(ReplaceOption, DefaultsAndAWholeCopy) {
  TMultiReplaceOption source;
  EXPECT_EQ(source.DDName(), "");
  EXPECT_TRUE(source.ReplaceSelf() && source.ReplaceOwned() && source.ReplaceSon());
  EXPECT_FALSE(source.ReplaceFont());
  // A new option already owns a font object, so Font() can be dereferenced before any font is set.
  EXPECT_TRUE(source.Font()->SameAs(vcl::TFont()));

  source.SetDDName("Main");
  source.SetCodePage("1031");
  source.SetSeqNo("menu");
  source.Font()->SetName("Courier New");
  // All four flags are turned to the opposite of their defaults, so one that Assign left out would
  // show in the copy.
  source.SetReplaceSelf(false);
  source.SetReplaceOwned(false);
  source.SetReplaceSon(false);
  source.SetReplaceFont(true);

  TMultiReplaceOption copy;
  copy.Assign(&source);
  EXPECT_EQ(copy.DDName(), "Main");
  EXPECT_EQ(copy.CodePage(), "1031");
  EXPECT_EQ(copy.SeqNo(), "menu");
  // The pointers must differ while the contents match: sharing one font would let a change to
  // either option reach the other.
  EXPECT_NE(copy.Font(), source.Font());
  EXPECT_TRUE(copy.Font()->SameAs(*source.Font()));
  EXPECT_FALSE(copy.ReplaceSelf() || copy.ReplaceOwned() || copy.ReplaceSon());
  EXPECT_TRUE(copy.ReplaceFont());
}

TEST(ReplaceOption, RefusesWhatIsNotAnOptionAndStaysUnchanged) {
  TMultiReplaceOption option;
  option.SetDDName("Main");
  vcl::TFont font;
  EXPECT_THROW(option.Assign(&font), vcl::EConvertError);
  EXPECT_THROW(option.Assign(nullptr), vcl::EConvertError);
  // The name set before both refused calls survives them.
  EXPECT_EQ(option.DDName(), "Main");
  // The font setter copies a font and refuses anything else.
  font.SetSize(14);
  option.SetFont(&font);
  // The option keeps its own font object, so the local one may go out of scope first.
  EXPECT_NE(option.Font(), &font);
  EXPECT_EQ(option.Font()->Size(), 14);
  EXPECT_THROW(option.SetFont(nullptr), vcl::EConvertError);
}
