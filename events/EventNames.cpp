// The twenty event names, expanded from the list of page names.
#include "events/EventNames.h"

#define VANTOR_EVENT(Name, does, values) #Name,
const char* const EventNames[EventCount] = {
#include "script/PageNameList.h"
};
