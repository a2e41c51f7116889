// The defaults of the operations the NPP gates call, for those an instance does not serve itself.
#include "host/Plugin.h"

NPError PluginBase::SetWindow(NPWindow*) {
    return NPERR_NO_ERROR;
}

NPError PluginBase::NewStream(NPMIMEType, NPStream*, NPBool, uint16_t*) {
    return NPERR_NO_ERROR;
}

NPError PluginBase::DestroyStream(NPStream*, NPReason) {
    return NPERR_NO_ERROR;
}

void PluginBase::StreamAsFile(NPStream*, const char*) {}

int32_t PluginBase::WriteReady(NPStream*) {
    // The byte count the host may offer next; a positive value keeps the stream flowing.
    return 0x0FFFFFFF;
}

int32_t PluginBase::Write(NPStream*, int32_t, int32_t len, void*) {
    // Claims all bytes as consumed, though the data is dropped.
    return len;
}

void PluginBase::Print(NPPrint*) {}

int16_t PluginBase::HandleEvent(void*) {
    // Zero means the event was not handled.
    return 0;
}

void PluginBase::URLNotify(const char*, NPReason, void*) {}

NPError PluginBase::GetValue(NPPVariable, void*) {
    return NPERR_NO_ERROR;
}

NPError PluginBase::SetValue(NPNVariable, void*) {
    return NPERR_NO_ERROR;
}
