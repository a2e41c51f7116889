#include "events/ListenerCall.h"

#include <windows.h>

#include "events/FailureGuard.h"
#include "host/HostFuncs.h"

namespace {

struct Invocation {
    NPP npp;
    NPObject* listener;
    const NPVariant* args;
    uint32_t count;
    NPVariant* result;
};

void invoke(void* context) {
    Invocation* call = static_cast<Invocation*>(context);
    NPN_InvokeDefault(call->npp, call->listener, call->args, call->count, call->result);
}

}  // namespace

void callListener(NPP npp, NPObject* listener, const NPVariant* args, uint32_t count,
                  const char* failureMessage) {
    NPObject* held = NPN_RetainObject(listener);

    NPVariant result;
    result.type = NPVariantType_Void;
    result.value.objectValue = nullptr;
    Invocation call = {npp, listener, args, count, &result};
    if (failureMessage) {
        if (!callGuarded(invoke, &call)) OutputDebugStringA(failureMessage);
    } else {
        invoke(&call);
    }

    NPN_ReleaseVariantValue(&result);
    if (held) NPN_ReleaseObject(held);
}
