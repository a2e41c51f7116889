// The three exported entry points through which the host starts and ends its
// use of the module.
#include <windows.h>

#include "host/Gates.h"
#include "host/HostFuncs.h"
#include "script/MethodTable.h"

namespace {

constexpr uint16_t kMinimumPluginFuncsSize = 80;
constexpr uint16_t kPluginFuncsVersion = 27;

}  // namespace

// Needs nothing from NP_Initialize, as it only writes addresses into the host's table. The host
// must have set size beforehand: 79 is refused with the table untouched, 80 is accepted. Members
// not assigned here, size among them, keep the host's values.
extern "C" NPError NP_ENTRY NP_GetEntryPoints(NPPluginFuncs* table) {
    if (!table || table->size < kMinimumPluginFuncsSize) return NPERR_INVALID_FUNCTABLE_ERROR;
    table->javaClass = nullptr;
    table->version = kPluginFuncsVersion;
    table->newp = NPP_New;
    table->destroy = NPP_Destroy;
    table->setwindow = NPP_SetWindow;
    table->newstream = NPP_NewStream;
    table->destroystream = NPP_DestroyStream;
    table->asfile = NPP_StreamAsFile;
    table->writeready = NPP_WriteReady;
    table->write = NPP_Write;
    table->print = NPP_Print;
    table->event = NPP_HandleEvent;
    table->urlnotify = NPP_URLNotify;
    table->getvalue = NPP_GetValue;
    table->setvalue = NPP_SetValue;
    return NPERR_NO_ERROR;
}

extern "C" NPError NP_ENTRY NP_Initialize(NPNetscapeFuncs* table) {
    if (!table) return NPERR_INVALID_FUNCTABLE_ERROR;
    // The high byte is the major version: 27 gives 0 and passes, 256 gives 1 and is refused. A
    // refused table is never copied, so the module's state stays as it was.
    if ((table->version >> 8) > 0) return NPERR_INCOMPATIBLE_VERSION_ERROR;
    copyHostFuncs(table);
    fillMethodIdentifiers();
    return NPERR_NO_ERROR;
}

// Reports success without undoing anything NP_Initialize set up.
extern "C" NPError NP_ENTRY NP_Shutdown() {
    return NPERR_NO_ERROR;
}
