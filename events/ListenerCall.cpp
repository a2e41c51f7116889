// One call of a page listener through the host, under the failure guard when asked, its result released.
#include "events/ListenerCall.h"

#include <windows.h>

#include <utility>

#include "guard/FailureGuard.h"
#include "guard/GuardedOwner.h"
#include "host/HostFuncs.h"

namespace {

// The listener held for the call and the call's result, given back however the
// call ends: the result first, then the listener.
class HeldCall : public GuardedOwner {
public:
    // The result is void and listener_ null until the retain returns, so a release that comes
    // during it has no listener to give back.
    explicit HeldCall(NPObject* listener) : listener_(nullptr), resultPending_(true) {
        result.type = NPVariantType_Void;
        result.value.objectValue = nullptr;
        listener_ = NPN_RetainObject(listener);
    }
    // The base destructor can no longer reach this override, so the release has to start here.
    ~HeldCall() { release(); }

    NPVariant result;

private:
    void release() override {
        if (resultPending_) {
            // Cleared first: if the host fails while releasing the result, a second release skips
            // it and goes on to the listener.
            resultPending_ = false;
            NPN_ReleaseVariantValue(&result);
        }
        if (NPObject* held = std::exchange(listener_, nullptr)) NPN_ReleaseObject(held);
    }

    NPObject* listener_;
    bool resultPending_;
};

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

void callListener(NPP npp, NPObject* listener, const NPVariant* args, uint32_t count, Guard guard,
                  const char* failureMessage) {
    // Built before callGuarded takes its mark, so a failure caught there leaves this owner to its
    // destructor.
    HeldCall held(listener);
    Invocation call = {npp, listener, args, count, &held.result};
    if (guard == Guard::On) {
        if (!callGuarded(invoke, &call) && failureMessage) OutputDebugStringA(failureMessage);
    } else {
        invoke(&call);
    }
}
