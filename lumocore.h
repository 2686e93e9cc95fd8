// Umbrella header of the lumocore library and the platform parts it needs.
//
//   #include "lumocore.h"
//   using namespace lumo;
//
//   int main() {
//     TLumoMultiStreamDD dd(nullptr);  // a dictionary whose records a form file would store
//     dd.SetDDName("Main");
//     dd.SetDDReaderID("LumoTextCSV");
//     // The platform's strings are Windows-1252: "\xD6" is "Ö".
//     dd.Dictionary()->Stream()->WriteString(
//         "\"DDKey\",\"CodePage\",\"SeqNo\",\"DisplayValue\",\r\n"
//         "\"Open\",\"1031\",\"\",\"\xD6" "ffnen\",\r\n");
//     dd.GetDisplayValue("Open", "1031", "");   // "\xD6" "ffnen", read at the first lookup
//     dd.GetDisplayValue("Close", "1031", "");  // "Close": no entry, the key comes back unchanged
//     LumoDDStorage->FindDD("main");            // the registry finds it by name, in any case
//     // For a UTF-8 terminal: convert on the way out.
//     std::printf("%s\n", vcl::AnsiToUTF8(dd.GetDisplayValue("Open", "1031", "")).c_str());
//   }
//
// The whole program is examples/quickstart (run by the tests); README.md goes on from there.
#pragma once

#include "components/LumoMultiMsgBox.h"
#include "components/LumoMultiReplacer.h"
#include "components/LumoMultiScreen.h"
#include "components/LumoMultiSwitch.h"
#include "dictionary/LumoMultiDD.h"
#include "dictionary/LumoMultiFileDD.h"
#include "dictionary/LumoMultiMappedDD.h"
#include "dictionary/LumoPseudoDD.h"
#include "hashlist/HashList.h"
#include "platform/classes/Component.h"
#include "platform/classes/FormFiles.h"
#include "platform/classes/Interfaces.h"
#include "platform/classes/Lists.h"
#include "platform/classes/Streams.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/Application.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/SysUtils.h"
#include "reader/LumoCompiledDD.h"
#include "reader/LumoMultiDDReader.h"
#include "reader/LumoMultiDDWriter.h"
#include "replace/LumoMultiClassMethod.h"
#include "replace/LumoMultiOriginals.h"
#include "replace/LumoMultiReplace.h"
