// The instance's listener registry: one page listener per known event name.
#include "events/EventNames.h"
#include "host/HostFuncs.h"
#include "host/Plugin.h"
#include "script/Conversion.h"

void Plugin::prefillListeners() {
    listeners.prefill();
}

NPObject* Plugin::findListener(EventId event) const {
    return listeners.listener(event);
}

void Plugin::releaseListeners() {
    listeners.clear([](NPObject* listener) { NPN_ReleaseObject(listener); });
}

// The result is never written: the page sees the dispatcher's preset.
bool Plugin::AddEventListener(const NPVariant* args, uint32_t count, NPVariant*) {
    if (count < 2 || !args) return false;
    if (args[0].type != NPVariantType_String || args[1].type != NPVariantType_Object) return false;
    NPObject* listener = args[1].value.objectValue;
    if (!listener) return false;

    // The copy is zero-filled, so the name ends at the script string's first zero byte.
    char* name = copyStringArg(args[0]);
    if (!name) return false;
    // The copy goes before the host is called again: nothing of ours is held across it.
    const EventId event = listeners.find(name);
    NPN_MemFree(name);

    if (event != EventCount) {
        // Retain before releasing: the same object registered again may be held by us alone.
        NPObject* previous = listeners.replace(event, NPN_RetainObject(listener));
        if (previous) NPN_ReleaseObject(previous);
    }
    return true;
}
