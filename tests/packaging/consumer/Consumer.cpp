// A small application of the kit: one include, a form read from text that names a class of the
// core library, a dictionary lookup.
#include <cstdio>

#include "lumocore.h"

int main() {
  vcl::TStringStream text(
      "object Form1: TForm\n"
      "  Caption = 'Open'\n"
      "  object Replacer: TLumoMultiReplacer\n"
      "  end\n"
      "end\n");
  vcl::TForm form(nullptr);
  vcl::ReadComponentRes(&text, &form);

  lumo::TLumoMultiStreamDD dd(nullptr);
  dd.SetDDName("Main");
  dd.SetDDReaderID("LumoTextCSV");
  dd.Dictionary()->Stream()->WriteString(
      "\"DDKey\",\"CodePage\",\"SeqNo\",\"DisplayValue\",\r\n"
      "\"Open\",\"1031\",\"\",\"Oeffnen\",\r\n");
  std::printf("%s: %s -> %s\n", form.FindComponent("Replacer")->ClassName().c_str(),
              form.Caption().c_str(), dd.GetDisplayValue(form.Caption(), "1031", "").c_str());
}
