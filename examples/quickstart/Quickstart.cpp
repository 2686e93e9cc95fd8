// The README's first example: a dictionary over a record source, lookups, word by word.
#include <cstdio>

#include "lumocore.h"

using namespace lumo;

// The platform's strings are Windows-1252, one byte per character, as the texts of forms are:
// a dictionary holds its translations in that code page, and what goes to a UTF-8 terminal is
// converted on the way.
void Show(const char* AKey, const vcl::String& AValue) {
  std::printf("%s -> %s\n", AKey, vcl::AnsiToUTF8(AValue).c_str());
}

int main() {
  // A stream dictionary holds the bytes of a dictionary file, as a form file would store them
  // inside the component; here they are a CSV text dictionary. "\xD6" is "Ö" in Windows-1252.
  TLumoMultiStreamDD dd(nullptr);
  dd.SetDDName("Main");
  dd.SetDDReaderID("LumoTextCSV");
  dd.Dictionary()->Stream()->WriteString(
      "\"DDKey\",\"CodePage\",\"SeqNo\",\"DisplayValue\",\r\n"
      "\"Open\",\"1031\",\"\",\"\xD6"
      "ffnen\",\r\n"
      "\"File\",\"1031\",\"\",\"Datei\",\r\n"
      "\"Open\",\"1252\",\"\",\"Ouvrir\",\r\n"
      "\"File\",\"1252\",\"\",\"Fichier\",\r\n");

  // The first lookup reads the records; a key without an entry comes back unchanged.
  const vcl::String open = dd.GetDisplayValue("Open", "1031", "");
  Show("Open", open);
  std::printf("(%zu characters)\n", open.size());
  Show("Close", dd.GetDisplayValue("Close", "1031", ""));

  // Word by word: each run of letters is looked up on its own. Spaces are kept only for the
  // code page "1252"; for any other code page the translated words are joined without them.
  Show("File Open", dd.GetDisplayValueWordByWord("File Open", "1252", ""));
  Show("File Open", dd.GetDisplayValueWordByWord("File Open", "1031", ""));

  // Components find dictionaries by name through the registry.
  std::printf("registered: %s\n", LumoDDStorage->FindDD("main")->DDName().c_str());
}
