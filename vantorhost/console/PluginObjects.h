// The plug-in's objects as the page sees them, made as a browser makes them:
// one page value per object, a proxy over a function, so that
//   obj.Method(...)   is hasProperty, hasMethod, then invoke;
//   obj.Name = v      is hasProperty, then setProperty;
//   obj.Name          is hasProperty, then getProperty;
//   obj(...)          is invokeDefault;
//   typeof obj.Method is "function", the same function on every read.
// An invoke or setProperty that answers false throws an Error.
#pragma once

#include <functional>
#include <string>

#include "duktape.h"
#include "platform/npapi.h"

namespace console {

// Once per engine, before any plug-in object is pushed.
void installPluginObjects(duk_context* context);

// Pushes the page value of `object`, which came from embedded object number
// `instance` (0 when unknown). The page value takes over one reference.
void pushPluginObject(duk_context* context, NPObject* object, int instance);

// The plug-in object behind the page value at `index` (null when it is none,
// or when its instance is gone); `instance` gets its number.
NPObject* pluginObjectAt(duk_context* context, duk_idx_t index, int* instance = nullptr);
// "[plug-in object #N]" for a page value made here, else empty.
std::string pluginObjectName(duk_context* context, duk_idx_t index);
std::string pluginObjectName(NPObject* object);  // empty for an object not known here

// The instance is gone (0: every instance): its page values give back their
// references, and from now on throw when called.
void dropPluginObjects(duk_context* context, int instance);
int livePluginObjects();

// Calls into the plug-in now on the stack; `afterOutermostCall` runs each time
// the outermost one returns (a browser destroys an instance only then).
int pluginCallsInProgress();
void setAfterOutermostCall(std::function<void()> action);

}  // namespace console
