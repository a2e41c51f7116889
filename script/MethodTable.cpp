// The method table, one row per script name from the list of page names, and the dispatcher that serves it.
#include "script/MethodTable.h"

#include "host/HostFuncs.h"
#include "script/Conversion.h"
#include "script/DataRows.h"
#include "script/MethodIndex.h"

#define VANTOR_KIND_Method MethodKindMethod
#define VANTOR_KIND_Property MethodKindWritable
#define VANTOR_ROW(Name, Kind, does, arguments) {VANTOR_KIND_##Kind, #Name, nullptr, &Plugin::forward<Name##Call>},
#define VANTOR_HANDLED(Name, Kind, handler, takes, does, arguments) {VANTOR_KIND_##Kind, #Name, nullptr, &Plugin::handler},
MethodEntry MethodTable[kMethodCount] = {
#include "script/PageNameList.h"
};
#undef VANTOR_KIND_Method
#undef VANTOR_KIND_Property


void fillMethodIdentifiers() {
    for (MethodEntry& row : MethodTable) row.id = NPN_GetStringIdentifier(row.name);
    buildMethodIndex();
}

// A null npp is a script object whose instance has gone; it is answered like a
// handle without a Plugin, touching neither.
bool dispatchMethod(NPP npp, NPIdentifier id, int32_t kind, const NPVariant* args, uint32_t count,
                    NPVariant* result) {
    NPVariant scratch;
    NPVariant* answer = result ? result : &scratch;
    writeBoolResult(answer, false);

    const MethodEntry* row = kind == MethodKindDefault ? &MethodTable[0] : findMethod(id, kind);
    if (!row || !row->handler) return false;
    if (!npp || !npp->pdata) return false;
    Plugin* plugin = static_cast<Plugin*>(npp->pdata);
    const bool served = (plugin->*row->handler)(args, count, answer);

    // An assignment's result never reaches the script; text written there is ours to free.
    if (answer == &scratch && scratch.type == NPVariantType_String) {
        NPN_MemFree(const_cast<NPUTF8*>(scratch.value.stringValue.UTF8Characters));
    }
    return served;
}

bool Plugin::acknowledgeCall(const NPVariant*, uint32_t, NPVariant*) {
    return true;
}
