// Event name to page listener. Keys are the module's own constant names (never
// copies of script text); values are host objects on which the map holds one
// reference each, or null while no listener is registered.
#pragma once

#include <cstring>
#include <map>

#include "platform/npapi.h"

struct EventNameLess {
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};

typedef std::map<const char*, NPObject*, EventNameLess> EventListenerMap;
