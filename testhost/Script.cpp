// Script access to objects, made as a browser makes it (by the host program's
// plug-in host); results become Values.
#include <algorithm>

#include "testhost/HostFunctions.h"
#include "testhost/HostState.h"

namespace testhost {

namespace {

vantorhost::PluginHost& core() {
    return vantorhost::PluginHost::get();
}

// The result is the caller's when the call succeeded, and only then given back.
Value takeResult(NPVariant* result, bool succeeded) {
    // Must be read before the release below, which may free what the variant points to. Text is
    // copied into the Value; an object result leaves only its address there, with no reference of
    // its own.
    Value value = Value::from(*result);
    if (succeeded) detail::releaseVariant(result);
    return value;
}

}  // namespace

bool Host::hasMethod(NPObject* object, const char* name) {
    return core().hasMethod(object, name);
}

bool Host::hasProperty(NPObject* object, const char* name) {
    return core().hasProperty(object, name);
}

// The returned Value alone does not tell whether the object accepted the call; `served` does, and
// may be null when the caller does not care.
Value Host::call(NPObject* object, const char* method, const std::vector<NPVariant>& args, bool* served) {
    NPVariant result;
    const bool succeeded = core().invoke(object, method, args.data(), static_cast<uint32_t>(args.size()), &result);
    if (served) *served = succeeded;
    return takeResult(&result, succeeded);
}

Value Host::callDefault(NPObject* object, const std::vector<NPVariant>& args, bool* served) {
    NPVariant result;
    const bool succeeded = core().invokeDefault(object, args.data(), static_cast<uint32_t>(args.size()), &result);
    if (served) *served = succeeded;
    return takeResult(&result, succeeded);
}

bool Host::setProperty(NPObject* object, const char* name, const NPVariant& value) {
    return core().setProperty(object, name, value);
}

// The variant is converted and, on success, given back even when `result` is null. After a failed
// read `*result` is overwritten all the same, so go by the returned bool.
bool Host::getProperty(NPObject* object, const char* name, Value* result) {
    NPVariant variant;
    const bool succeeded = core().getProperty(object, name, &variant);
    Value value = takeResult(&variant, succeeded);
    if (result) *result = value;
    return succeeded;
}

void Host::release(NPObject* object) {
    std::vector<NPObject*>& handedOut = state_->handedOut;
    auto found = std::find(handedOut.begin(), handedOut.end(), object);
    // Takes out one entry only: scriptObject() adds one each time it hands the object out, so an
    // object fetched twice stays listed once after its first release. An object that is not listed
    // is still released.
    if (found != handedOut.end()) handedOut.erase(found);
    detail::releaseObject(object);
}

void Host::releaseVariant(NPVariant* variant) {
    detail::releaseVariant(variant);
}

}  // namespace testhost
