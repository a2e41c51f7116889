// The one table that maps every script-visible name to its kind and handler,
// and the dispatcher that serves every call through it.
#pragma once

#include <cstdint>

#include "host/Plugin.h"
#include "platform/npapi.h"

enum MethodKind : int32_t {
    MethodKindDefault = 1,
    MethodKindMethod = 2,
    MethodKindReadable = 3,
    MethodKindWritable = 4,
};

struct MethodEntry {
    int32_t kind;
    const char* name;
    NPIdentifier id;
    Plugin::Handler handler;
};

// One row per line of the list of page names (108).
#define VANTOR_ROW(...) +1
#define VANTOR_HANDLED(...) +1
constexpr int kMethodCount = 0
#include "script/PageNameList.h"
    ;
extern MethodEntry MethodTable[kMethodCount];

// Stores the host's identifier of every row's name, in table order, and
// builds the index through which findMethod finds them (script/MethodIndex.h).
void fillMethodIdentifiers();

bool dispatchMethod(NPP npp, NPIdentifier id, int32_t kind, const NPVariant* args, uint32_t count,
                    NPVariant* result);
