// How the host gets the instance's script object.
#include "host/HostFuncs.h"
#include "host/Plugin.h"
#include "script/ScriptableObject.h"

// The instance keeps the reference it got at creation; every hand-out carries
// one more for the host.
NPObject* Plugin::getScriptableObject() {
    if (!scriptObject) scriptObject = NPN_CreateObject(npp, &ScriptableObjectClass);
    if (!scriptObject) return nullptr;
    NPN_RetainObject(scriptObject);
    return scriptObject;
}

NPError Plugin::GetValue(NPPVariable variable, void* value) {
    if (variable == NPPVpluginScriptableNPObject && value) {
        *static_cast<NPObject**>(value) = getScriptableObject();
    }
    return NPERR_NO_ERROR;
}
