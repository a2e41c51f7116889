// The twenty event names a page can listen to, from the one list of page names
// (script/PageNameList.h). These constants are the keys of every instance's
// listener map, and event translation refers to them by id.
#pragma once

#define VANTOR_EVENT(Name, does, values) Event##Name,
enum EventId {
#include "script/PageNameList.h"
    EventCount
};

extern const char* const EventNames[EventCount];
