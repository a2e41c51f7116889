// The module-wide copy of the host's function table and the thin wrappers
// through which the rest of the module calls the host. A member the host did
// not provide behaves as a failing host call.
#pragma once

#include "platform/npapi.h"

extern NPNetscapeFuncs HostFuncs;

// Copies the members that the host table's size covers (see NP_Initialize).
void copyHostFuncs(const NPNetscapeFuncs* table);

void* NPN_MemAlloc(uint32_t size);
void NPN_MemFree(void* ptr);
NPIdentifier NPN_GetStringIdentifier(const NPUTF8* name);
NPObject* NPN_CreateObject(NPP npp, NPClass* aClass);
NPObject* NPN_RetainObject(NPObject* obj);
void NPN_ReleaseObject(NPObject* obj);
bool NPN_InvokeDefault(NPP npp, NPObject* obj, const NPVariant* args, uint32_t argCount, NPVariant* result);
void NPN_ReleaseVariantValue(NPVariant* variant);
