// The host's side of the plug-in interface: the functions of the host table
// and the books they keep. They are plain functions, as in a browser, so the
// books are process-wide.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "testhost/Host.h"

namespace testhost::detail {

// The minor version this host was built for, passed in both tables.
constexpr uint16_t kHostVersion = 27;

struct HostBooks {
    std::set<void*> liveBlocks;              // NPN_MemAlloc blocks not yet freed
    int failCountdown = 0;                   // the allocation that reaches 0 fails
    NPObject* faultingRelease = nullptr;     // the module's next release of it faults after releasing
    std::map<NPObject*, uint32_t> objects;   // live objects and their reference counts
    std::set<std::string> identifiers;       // interned names; an identifier is the address of its name
    std::deque<Listener> listeners;          // a deque: tests hold references to its elements
    std::map<NPObject*, Listener*> listenerOf;
    int invokeDefaultCalls = 0;
    int releaseVariantCalls = 0;
    std::vector<std::string> misuses;        // never cleared: the fixture compares against a baseline
};
HostBooks& hostBooks();

void fillHostTable(NPNetscapeFuncs* table);

NPIdentifier internIdentifier(const char* name);
NPUTF8* utf8FromIdentifier(NPIdentifier identifier);
// The host's own releases; unlike the table's functions they are not counted
// as calls by the module.
void releaseVariant(NPVariant* variant);
void releaseObject(NPObject* object);

Listener& newListener();
// Gives back the page's reference on every listener and forgets them.
void dropListeners();

}  // namespace testhost::detail
