// The module's copy of the host's function table and the wrappers through which the module calls the host.
#include "host/HostFuncs.h"

#include <cstring>

NPNetscapeFuncs HostFuncs;

namespace {

// A member exists in the host's table only when the table's size covers it.
bool covers(const NPNetscapeFuncs* table, size_t offset) {
    // The member's last byte counts, not just its start: with size 90, offset 88 needs 92 and is
    // refused.
    return offset + sizeof(void*) <= table->size;
}

}  // namespace

void copyHostFuncs(const NPNetscapeFuncs* table) {
    NPNetscapeFuncs copy;
    std::memset(&copy, 0, sizeof copy);
    copy.size = table->size;
    copy.version = table->version;

    // Members from the start of the table through pluginthreadasynccall, each
    // only where the host's size reaches it.
    const size_t first = offsetof(NPNetscapeFuncs, geturl);
    const size_t end = offsetof(NPNetscapeFuncs, pluginthreadasynccall) + sizeof(void*);
    for (size_t offset = first; offset < end; offset += sizeof(void*)) {
        // Offsets only grow, so the first member beyond the size ends the copy.
        if (!covers(table, offset)) break;
        std::memcpy(reinterpret_cast<char*>(&copy) + offset, reinterpret_cast<const char*>(table) + offset,
                    sizeof(void*));
    }
    // Cleared after the loop, which would otherwise fill them again from the host's table.
    copy.getJavaEnv = nullptr;
    copy.getJavaPeer = nullptr;
    copy.pushpopupsenabledstate = nullptr;
    copy.poppopupsenabledstate = nullptr;
    copy.enumerate = nullptr;
    // Replaces the whole table, so no pointer from an earlier call survives.
    HostFuncs = copy;
}

void* NPN_MemAlloc(uint32_t size) {
    return HostFuncs.memalloc ? HostFuncs.memalloc(size) : nullptr;
}

void NPN_MemFree(void* ptr) {
    if (HostFuncs.memfree) HostFuncs.memfree(ptr);
}

NPIdentifier NPN_GetStringIdentifier(const NPUTF8* name) {
    return HostFuncs.getstringidentifier ? HostFuncs.getstringidentifier(name) : nullptr;
}

NPObject* NPN_CreateObject(NPP npp, NPClass* aClass) {
    return HostFuncs.createobject ? HostFuncs.createobject(npp, aClass) : nullptr;
}

NPObject* NPN_RetainObject(NPObject* obj) {
    return HostFuncs.retainobject ? HostFuncs.retainobject(obj) : nullptr;
}

void NPN_ReleaseObject(NPObject* obj) {
    if (HostFuncs.releaseobject) HostFuncs.releaseobject(obj);
}

bool NPN_InvokeDefault(NPP npp, NPObject* obj, const NPVariant* args, uint32_t argCount, NPVariant* result) {
    // Without the host member, result is left unwritten.
    return HostFuncs.invokeDefault ? HostFuncs.invokeDefault(npp, obj, args, argCount, result) : false;
}

void NPN_ReleaseVariantValue(NPVariant* variant) {
    if (HostFuncs.releasevariantvalue) HostFuncs.releasevariantvalue(variant);
}
