// The NPP gate functions: each checks its arguments, finds the instance and forwards to it.
#include "host/Gates.h"

#include "host/Plugin.h"

namespace {

// The answer when there is no object to ask: 268,435,455 bytes, still positive as an int32_t.
constexpr int32_t kWriteReadyAll = 0x0FFFFFFF;

// The caller must have ruled out a null instance. The result is null after NPP_Destroy or after a
// failed start in NPP_SetWindow.
Plugin* pluginOf(NPP instance) {
    return static_cast<Plugin*>(instance->pdata);
}

}  // namespace

NPError NPP_New(NPMIMEType pluginType, NPP instance, uint16_t mode, int16_t argc, char* argn[], char* argv[],
                NPSavedData* saved) {
    if (!instance) return NPERR_INVALID_INSTANCE_ERROR;
    PluginCreateData data = {instance, pluginType, mode, argc, argn, argv, saved};
    Plugin* plugin = createPlugin(&data);
    if (!plugin) return NPERR_OUT_OF_MEMORY_ERROR;
    // Reached only on success; a failed creation leaves pdata as the host set it.
    instance->pdata = plugin;
    return NPERR_NO_ERROR;
}

NPError NPP_Destroy(NPP instance, NPSavedData** /*save*/) {
    if (!instance) return NPERR_INVALID_INSTANCE_ERROR;
    Plugin* plugin = pluginOf(instance);
    // A failed start has already destroyed the object and cleared pdata, so the host's later
    // destroy ends here as a success.
    if (!plugin) return NPERR_NO_ERROR;
    // Runs while pdata is still set, so a host call that arrives during shut still finds the
    // object.
    plugin->shut();
    // Nothing may reach the instance once it is gone.
    instance->pdata = nullptr;
    destroyPlugin(plugin);
    return NPERR_NO_ERROR;
}

NPError NPP_SetWindow(NPP instance, NPWindow* window) {
    if (!instance) return NPERR_INVALID_INSTANCE_ERROR;
    Plugin* plugin = pluginOf(instance);
    if (!plugin || !window) return NPERR_GENERIC_ERROR;

    const bool hasHandle = window->window != nullptr;
    if (!plugin->isInitialized() && hasHandle) {
        if (!plugin->init(window)) {
            // Cleared before the object goes, so neither a later call nor NPP_Destroy can use it
            // again; further windows get a generic error.
            instance->pdata = nullptr;
            destroyPlugin(plugin);
            return NPERR_MODULE_LOAD_FAILED_ERROR;
        }
    }
    // Asked again because init can return true and still leave the instance uninitialized. A
    // window without a handle is forwarded in either state.
    const bool initialized = plugin->isInitialized();
    if (initialized || !hasHandle) return plugin->SetWindow(window);
    // init left the instance waiting (no free slot, or the control did not
    // start); the next window runs it again.
    return NPERR_NO_ERROR;
}

// The two errors differ: a null instance is invalid, while a valid one without an object gives the
// generic error. NPP_DestroyStream, NPP_GetValue and NPP_SetValue answer alike.
NPError NPP_NewStream(NPP instance, NPMIMEType type, NPStream* stream, NPBool seekable, uint16_t* stype) {
    if (!instance) return NPERR_INVALID_INSTANCE_ERROR;
    Plugin* plugin = pluginOf(instance);
    if (!plugin) return NPERR_GENERIC_ERROR;
    return plugin->NewStream(type, stream, seekable, stype);
}

NPError NPP_DestroyStream(NPP instance, NPStream* stream, NPReason reason) {
    if (!instance) return NPERR_INVALID_INSTANCE_ERROR;
    Plugin* plugin = pluginOf(instance);
    if (!plugin) return NPERR_GENERIC_ERROR;
    return plugin->DestroyStream(stream, reason);
}

void NPP_StreamAsFile(NPP instance, NPStream* stream, const char* fname) {
    if (!instance) return;
    if (Plugin* plugin = pluginOf(instance)) plugin->StreamAsFile(stream, fname);
}

int32_t NPP_WriteReady(NPP instance, NPStream* stream) {
    if (!instance) return kWriteReadyAll;
    Plugin* plugin = pluginOf(instance);
    if (!plugin) return kWriteReadyAll;
    return plugin->WriteReady(stream);
}

int32_t NPP_Write(NPP instance, NPStream* stream, int32_t offset, int32_t len, void* buffer) {
    // Claims the whole block as consumed, so the host has no remainder to offer again: for len
    // 4096 the answer is 4096.
    if (!instance) return len;
    Plugin* plugin = pluginOf(instance);
    if (!plugin) return len;
    return plugin->Write(stream, offset, len, buffer);
}

void NPP_Print(NPP instance, NPPrint* printInfo) {
    if (!instance) return;
    if (Plugin* plugin = pluginOf(instance)) plugin->Print(printInfo);
}

int16_t NPP_HandleEvent(NPP instance, void* event) {
    // Zero tells the host that the event was not handled.
    if (!instance) return 0;
    Plugin* plugin = pluginOf(instance);
    if (!plugin) return 0;
    return plugin->HandleEvent(event);
}

void NPP_URLNotify(NPP instance, const char* url, NPReason reason, void* notifyData) {
    if (!instance) return;
    if (Plugin* plugin = pluginOf(instance)) plugin->URLNotify(url, reason, notifyData);
}

NPError NPP_GetValue(NPP instance, NPPVariable variable, void* value) {
    if (!instance) return NPERR_INVALID_INSTANCE_ERROR;
    Plugin* plugin = pluginOf(instance);
    if (!plugin) return NPERR_GENERIC_ERROR;
    return plugin->GetValue(variable, value);
}

NPError NPP_SetValue(NPP instance, NPNVariable variable, void* value) {
    if (!instance) return NPERR_INVALID_INSTANCE_ERROR;
    Plugin* plugin = pluginOf(instance);
    if (!plugin) return NPERR_GENERIC_ERROR;
    return plugin->SetValue(variable, value);
}
