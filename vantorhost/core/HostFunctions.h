// The host's side of the plug-in interface: the functions of the host table.
// They are plain functions, as in a browser, and are called on the thread that
// runs the plug-in. The host keeps account of what it handed out, so that a
// module that frees or releases what is not its own gets a refusal (and a line)
// instead of a corrupted heap, and so that a session can show what was left.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/npapi.h"

namespace vantorhost {

// The minor version this host was built for, passed in both tables.
constexpr uint16_t kHostVersion = 27;
// Lines of misuse kept; later ones are counted only.
constexpr size_t kKeptMisuseLines = 1000;

struct HostAccounts {
    std::unordered_set<void*> liveBlocks;                 // NPN_MemAlloc blocks not yet freed
    std::unordered_map<NPObject*, uint32_t> objects;      // live objects and their reference counts
    std::set<std::string> identifiers;                    // interned names; an identifier is the address of its name
    uint64_t misuseCount = 0;
    std::vector<std::string> misuses;                     // the first kKeptMisuseLines
};
HostAccounts& hostAccounts();

void fillHostTable(NPNetscapeFuncs* table);

// The table's functions, for a layer that wraps some of them.
void* memAlloc(uint32_t size);
void memFree(void* block);
NPObject* createObject(NPP npp, NPClass* objectClass);
NPObject* retainObject(NPObject* object);
void releaseObject(NPObject* object);
bool invokeDefault(NPP npp, NPObject* object, const NPVariant* args, uint32_t argCount, NPVariant* result);
void releaseVariant(NPVariant* variant);

NPIdentifier internIdentifier(const char* name);
// The identifier of a name interned before, or null; interns nothing.
NPIdentifier knownIdentifier(const std::string& name);
const char* identifierName(NPIdentifier id);  // null for null
// A copy of the name in a block from NPN_MemAlloc; null for a null identifier.
NPUTF8* utf8FromIdentifier(NPIdentifier identifier);

int liveAllocations();
int liveObjectReferences();
int objectReferences(NPObject* object);
bool isLiveObject(NPObject* object);
void recordMisuse(const std::string& what);

}  // namespace vantorhost
