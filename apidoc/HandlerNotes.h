// What the page API reference knows of each handler of the method table: the
// data row that a forwarding handler serves, and for handlers written out by
// hand what they take, need and do. Rows of the method table are matched to
// these notes by their handler, so a note cannot describe another handler
// than the one the module calls.
#pragma once

#include "host/Plugin.h"
#include "script/CallRow.h"

enum class HandlerTakes {
    Row,       // the arguments of its data row
    Nothing,   // no argument is read
    Listener,  // an event name and a listener function
};

struct HandlerNote {
    Plugin::Handler handler;
    HandlerTakes takes;
    const CallRow* row;         // the data row it serves (Row only)
    const char* does;           // what it does beyond its row, or what it does at all; may be null
    const char* withoutTarget;  // what it answers without its row's object, instead of failing; may be null
};

// The note of a handler, or null when none describes it.
const HandlerNote* findHandlerNote(Plugin::Handler handler);
