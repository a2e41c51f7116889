// What the page values of plug-in objects share between the registry
// (PluginObjects.cpp) and the proxy traps that serve them (PluginTraps.cpp).
#pragma once

#include "duktape.h"
#include "platform/npapi.h"

namespace console::plugins {

struct Wrapper {
    NPObject* object;
    int instance;
    void* proxy;  // the page value, kept alive in the stash while the wrapper lives
};

// The hidden property of a proxy's target that holds its wrapper's id.
extern const char kTargetId[];

Wrapper* wrapperOfProxy(duk_context* context, duk_idx_t index);
// The wrapper whose proxy has the trap's target at `index` (null once dropped).
Wrapper* wrapperOfTarget(duk_context* context, duk_idx_t index);

// Counts a call into the plug-in for as long as it runs.
class PluginCall {
public:
    PluginCall();
    ~PluginCall();
};

// Pushes the handler object shared by every proxy (get, set, has, apply, construct).
void pushProxyHandler(duk_context* context);

}  // namespace console::plugins
