// What the page API reference knows of each row of the method table and of
// each event, taken from the one list of page names (script/PageNameList.h):
// the handler that serves a row and the data row it serves, what it does, and
// what each argument and event value means.
#pragma once

#include <string>
#include <vector>

#include "events/EventNames.h"
#include "host/Plugin.h"
#include "script/CallRow.h"

namespace apidoc {

enum class HandlerTakes {
    Row,       // the arguments of its data row
    Nothing,   // no argument is read
    Listener,  // an event name and a listener function
};

struct Meaning {
    const char* name;
    const char* meaning;
    const char* codes = nullptr;  // "0 logged out; 1 logged in; " for a value with listed numbers
    std::string text() const;     // the meaning, with its numbers where it has them
};

struct HandlerNote {
    const char* name;
    Plugin::Handler handler;
    HandlerTakes takes;
    const CallRow* row;         // the data row it serves (Row only)
    const char* does;           // what it does
    std::vector<Meaning> arguments;
    const char* withoutTarget;  // what it answers without its row's object, instead of failing; may be null
};

struct EventNote {
    const char* name;
    const char* does;
    std::vector<Meaning> values;
};

// One note per row of the method table, in row order; one per event, in EventId order.
const std::vector<HandlerNote>& handlerNotes();
const std::vector<EventNote>& eventNotes();

}  // namespace apidoc
