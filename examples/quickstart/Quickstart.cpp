// The README's first example: a dictionary over a record source, lookups, word by word.
#include <cstdio>

#include "lumocore.h"

using namespace lumo;

int main() {
  // A stream dictionary holds the bytes of a dictionary file, as a form file would store them
  // inside the component; here they are a CSV text dictionary.
  TLumoMultiStreamDD dd(nullptr);
  dd.SetDDName("Main");
  dd.SetDDReaderID("LumoTextCSV");
  dd.Dictionary()->Stream()->WriteString(
      "\"DDKey\",\"CodePage\",\"SeqNo\",\"DisplayValue\",\r\n"
      "\"Open\",\"1031\",\"\",\"Öffnen\",\r\n"
      "\"File\",\"1031\",\"\",\"Datei\",\r\n"
      "\"Open\",\"1252\",\"\",\"Ouvrir\",\r\n"
      "\"File\",\"1252\",\"\",\"Fichier\",\r\n");

  // The first lookup reads the records; a key without an entry comes back unchanged.
  std::printf("Open -> %s\n", dd.GetDisplayValue("Open", "1031", "").c_str());
  std::printf("Close -> %s\n", dd.GetDisplayValue("Close", "1031", "").c_str());

  // Word by word: each run of letters is looked up on its own. Spaces are kept only for the
  // code page "1252"; for any other code page the translated words are joined without them.
  std::printf("File Open -> %s\n", dd.GetDisplayValueWordByWord("File Open", "1252", "").c_str());
  std::printf("File Open -> %s\n", dd.GetDisplayValueWordByWord("File Open", "1031", "").c_str());

  // Components find dictionaries by name through the registry.
  std::printf("registered: %s\n", LumoDDStorage->FindDD("main")->DDName().c_str());
}
