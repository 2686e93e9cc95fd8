// TStrings in form files: the lines are stored as the defined property Strings, a list of strings.
#include "platform/classes/Filer.h"
#include "platform/classes/Lists.h"
#include "platform/classes/UpdateGuard.h"

namespace vcl {

void TStrings::DefineProperties(TFiler* AFiler) {
  TPersistent::DefineProperties(AFiler);
  AFiler->DefineProperty(
      "Strings",
      [this](TReader* AReader) {
        TUpdateGuard update(this);
        Clear();
        AReader->ReadListBegin();
        while (!AReader->EndOfList()) Add(AReader->ReadString());
        AReader->ReadListEnd();
      },
      [this](TWriter* AWriter) {
        AWriter->WriteListBegin();
        for (int i = 0; i < Count(); ++i) AWriter->WriteString(Get(i));
        AWriter->WriteListEnd();
      },
      Count() > 0);
}

}  // namespace vcl
