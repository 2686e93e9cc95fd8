// Umbrella header of the lumocore library and the platform parts it needs.
#pragma once

#include "platform/classes/Component.h"
#include "platform/classes/Interfaces.h"
#include "platform/classes/Lists.h"
#include "platform/classes/Streams.h"
#include "platform/rtl/Application.h"
#include "platform/rtl/SysUtils.h"

#include "hashlist/HashList.h"
#include "reader/LumoMultiDDReader.h"
#include "reader/LumoMultiDDWriter.h"
#include "dictionary/LumoMultiDD.h"
#include "dictionary/LumoMultiFileDD.h"
#include "dictionary/LumoPseudoDD.h"
#include "replace/LumoMultiClassMethod.h"
#include "replace/LumoMultiReplace.h"
#include "replace/LumoMultiOriginals.h"
#include "components/LumoMultiReplacer.h"
#include "components/LumoMultiMsgBox.h"
#include "components/LumoMultiScreen.h"
#include "components/LumoMultiSwitch.h"
