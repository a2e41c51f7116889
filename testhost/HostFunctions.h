// The instrumented host table: the host program's own functions, wrapped so
// that tests can make an allocation fail, make a release fault, and count the
// calls the module makes; and host objects that record their calls (page
// listeners). The live blocks, objects and misuses are the host program's own
// accounts (vantorhost::hostAccounts()).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "testhost/Host.h"
#include "vantorhost/core/HostFunctions.h"

namespace testhost::detail {

using vantorhost::kHostVersion;

struct HostBooks {
    int failCountdown = 0;                   // the allocation that reaches 0 fails
    NPObject* faultingRelease = nullptr;     // the module's next release of it faults after releasing
    std::deque<Listener> listeners;          // a deque: tests hold references to its elements
    std::map<NPObject*, Listener*> listenerOf;
    int invokeDefaultCalls = 0;
    int releaseVariantCalls = 0;
};
HostBooks& hostBooks();

// Puts the wrappers into a table the host program filled.
void instrumentHostTable(NPNetscapeFuncs* table);

using vantorhost::internIdentifier;
using vantorhost::releaseObject;
using vantorhost::releaseVariant;
using vantorhost::utf8FromIdentifier;

Listener& newListener();
// Gives back the page's reference on every listener and forgets them.
void dropListeners();

}  // namespace testhost::detail
