// The page's own objects as the plug-in sees them: host objects of the
// browser's class, one per page object while the plug-in holds it. Their
// invokeDefault calls the page function (with `this` the function itself),
// which is how listeners run. The plug-in's reference keeps the page object
// alive even when the page has dropped it.
#pragma once

#include <string>

#include "duktape.h"
#include "platform/npapi.h"

namespace console {

class Engine;

// The engine whose objects these are; null when it is gone, after which the
// objects still held answer false to every call.
void attachPageObjects(Engine* engine);

// The host object for the page value at `index`, with one new reference.
NPObject* pageObjectFor(duk_context* context, duk_idx_t index);
// Pushes the page value behind `object` when it is one of these.
bool pushPageObject(duk_context* context, NPObject* object);

// What the transcript calls the object: the event it listens to on an
// instance ("#1 StateChanged"), else the function's name.
void nameListener(NPObject* object, const std::string& event);
std::string pageObjectName(NPObject* object);  // empty when it is not one of these

int livePageObjects();

}  // namespace console
