// The proxy traps of plug-in objects: each page access becomes the calls a
// browser makes on the object, and a false answer the Error it throws.
#include <string>

#include "vantorhost/core/HostFunctions.h"
#include "vantorhost/core/PluginHost.h"
#include "vantorhost/core/RefusalReasons.h"
#include "vantorhost/core/Variants.h"
#include "vantorhost/console/Embeds.h"
#include "vantorhost/console/Engine.h"
#include "vantorhost/console/PathLimits.h"
#include "vantorhost/console/PluginWrappers.h"
#include "vantorhost/console/Transcript.h"
#include "vantorhost/console/ValueBridge.h"

namespace console::plugins {

namespace {

// The messages a browser throws, so that a page sees here what it sees there.
const char kCallFailed[] = "Error calling method on NPObject!";
const char kSetFailed[] = "Error setting property on NPObject!";
const char kGetRefused[] = "Error getting property on NPObject!";
const char kSetUnsupported[] = "Trying to set unsupported property on NPObject!";
const char kNoDefault[] = "Attempt to call a default method on object with no invokeDefault method.";
const char kNoConstructor[] = "Attempt to construct object from class with no constructor.";
const char kGone[] = "Bad NPObject as private data!";

const char kTargetMethods[] = "\xFF" "pluginMethods";
const char kMethodName[] = "\xFF" "methodName";

std::string keyText(duk_context* context, duk_idx_t index) {
    duk_size_t length = 0;
    const char* bytes = duk_get_lstring(context, index, &length);
    return std::string(bytes ? bytes : "", length);
}

// Plain names reach the plug-in; symbols (the engine's own and the page's) do not.
bool isPluginName(duk_context* context, duk_idx_t index) {
    return duk_is_string(context, index) && !duk_is_symbol(context, index);
}

bool hasProperty(NPObject* object, NPIdentifier name) {
    return object->_class && object->_class->hasProperty && object->_class->hasProperty(object, name);
}

bool hasMethod(NPObject* object, NPIdentifier name) {
    return object->_class && object->_class->hasMethod && object->_class->hasMethod(object, name);
}

// The result's value is pushed (undefined when not served) and the result given back.
void pushResult(duk_context* context, NPVariant* result, bool served, int instance) {
    if (!served) {
        duk_push_undefined(context);
        return;
    }
    pushVariant(context, *result, instance);
    vantorhost::PluginHost::get().releaseVariant(result);
}

enum class CallKind { Method, Default, Construct };

// The browser's message for a refused call or assignment, and why the plug-in refused it where
// its checks tell: "Error calling method on NPObject! ConnectRealVideo refused: it takes 2
// arguments, 1 given".
std::string refusedMessage(const char* browserMessage, const std::string& name, const std::string& reason) {
    return reason.empty() ? std::string(browserMessage) : std::string(browserMessage) + " " + name + " refused: " + reason;
}

// invoke of `method`, invokeDefault or construct with the page's arguments
// from `first` on; pushes the result. Answers empty, or the message to throw
// once everything made here is given back.
std::string callPlugin(duk_context* context, const Wrapper wrapper, CallKind kind, const char* method,
                       duk_idx_t first) {
    NPObject* object = wrapper.object;
    NPClass* objectClass = object->_class;
    NPVariant result = vantorhost::voidValue();
    bool served = false;
    std::string reason;
    // The object called itself registers a listener, as AddEventListener does.
    const std::string checked = kind == CallKind::Default ? "AddEventListener" : method ? method : "";
    {
        CallArguments args(context, first, duk_get_top(context) - first);
        if (kind == CallKind::Method) {
            if (!objectClass || !objectClass->invoke) return kCallFailed;
            if (pathsAllowed(method, args.data(), args.count(), &reason)) {
                PluginCall call;
                served = objectClass->invoke(object, vantorhost::PluginHost::get().identifier(method), args.data(),
                                             args.count(), &result);
            }
        } else if (kind == CallKind::Default) {
            if (!objectClass || !objectClass->invokeDefault) return kNoDefault;
            PluginCall call;
            served = objectClass->invokeDefault(object, args.data(), args.count(), &result);
        } else {
            if (!objectClass || objectClass->structVersion < 2 || !objectClass->construct) return kNoConstructor;
            PluginCall call;
            served = objectClass->construct(object, args.data(), args.count(), &result);
            method = "(new)";
        }
        if (!served && reason.empty()) {
            reason = vantorhost::refusalReason(checked, args.data(), args.count(), hasWindow(wrapper.instance));
        }
        transcript::call(wrapper.instance, method, args.data(), args.count(), served ? &result : nullptr, reason);
    }
    pushResult(context, &result, served, wrapper.instance);
    return served ? std::string() : refusedMessage(kCallFailed, kind == CallKind::Default ? "the call of the object" : checked, reason);
}

std::string invokeOnThis(duk_context* context) {
    duk_push_this(context);
    const Wrapper* wrapper = wrapperOfProxy(context, -1);
    duk_pop(context);
    if (!wrapper) return kGone;
    duk_push_current_function(context);
    duk_get_prop_string(context, -1, kMethodName);
    const std::string method = keyText(context, -1);
    duk_pop_2(context);
    return callPlugin(context, *wrapper, CallKind::Method, method.c_str(), 0);
}

// A method function: found through `this`, as a browser finds it.
duk_ret_t invokeMethod(duk_context* context) {
    const std::string failure = invokeOnThis(context);
    if (!failure.empty()) throwPageError(context, DUK_ERR_ERROR, failure.c_str());
    return 1;
}

// [ target key ] -> pushes the cached method function of that name.
void pushMethod(duk_context* context, const std::string& name) {
    if (!duk_get_prop_string(context, 0, kTargetMethods)) {
        duk_pop(context);
        duk_push_object(context);
        duk_dup_top(context);
        duk_put_prop_string(context, 0, kTargetMethods);
    }
    if (duk_get_prop_lstring(context, -1, name.data(), name.size())) {
        duk_remove(context, -2);
        return;
    }
    duk_pop(context);
    duk_push_c_function(context, invokeMethod, DUK_VARARGS);
    duk_push_lstring(context, name.data(), name.size());
    duk_put_prop_string(context, -2, kMethodName);
    duk_push_string(context, "name");
    duk_push_lstring(context, name.data(), name.size());
    duk_def_prop(context, -3, DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_FORCE);
    duk_dup_top(context);
    duk_put_prop_lstring(context, -3, name.data(), name.size());
    duk_remove(context, -2);
}

// get(target, key, receiver)
duk_ret_t getTrap(duk_context* context) {
    const Wrapper* wrapper = wrapperOfTarget(context, 0);
    if (wrapper && isPluginName(context, 1)) {
        const std::string name = keyText(context, 1);
        vantorhost::PluginHost& host = vantorhost::PluginHost::get();
        NPObject* object = wrapper->object;
        const int instance = wrapper->instance;
        const NPIdentifier id = host.identifier(name.c_str());
        if (hasProperty(object, id)) {
            NPVariant result = vantorhost::voidValue();
            bool served = false;
            {
                PluginCall call;
                served = object->_class->getProperty && object->_class->getProperty(object, id, &result);
            }
            transcript::get(instance, name, served ? &result : nullptr);
            if (!served) {
                // The plug-in's properties can be assigned only: a read fails as loudly as a refused call.
                throwPageError(context, DUK_ERR_TYPE_ERROR,
                               (std::string(kGetRefused) + " " + name + " can only be assigned").c_str());
            }
            pushResult(context, &result, served, instance);
            return 1;
        }
        if (hasMethod(object, id)) {
            pushMethod(context, name);
            return 1;
        }
    }
    // Names the plug-in does not know are the function's own, as a browser
    // goes on to the element's prototype.
    duk_dup(context, 1);
    duk_get_prop(context, 0);
    return 1;
}

std::string setOnPlugin(duk_context* context, const Wrapper wrapper, const std::string& name) {
    NPObject* object = wrapper.object;
    const NPIdentifier id = vantorhost::PluginHost::get().identifier(name.c_str());
    if (!hasProperty(object, id)) return kSetUnsupported;
    bool served = false;
    std::string reason;
    {
        CallArguments value(context, 2, 1);
        {
            PluginCall call;
            served = object->_class->setProperty && object->_class->setProperty(object, id, value.data());
        }
        if (!served) reason = vantorhost::refusalReason(name, value.data(), 1, hasWindow(wrapper.instance));
        transcript::set(wrapper.instance, name, *value.data(), served, reason);
    }
    return served ? std::string() : refusedMessage(kSetFailed, "assigning " + name, reason);
}

// set(target, key, value, receiver)
duk_ret_t setTrap(duk_context* context) {
    const Wrapper* wrapper = wrapperOfTarget(context, 0);
    if (!wrapper) throwPageError(context, DUK_ERR_ERROR, kGone);
    if (!isPluginName(context, 1)) throwPageError(context, DUK_ERR_ERROR, kSetUnsupported);
    const std::string failure = setOnPlugin(context, *wrapper, keyText(context, 1));
    if (!failure.empty()) throwPageError(context, DUK_ERR_ERROR, failure.c_str());
    duk_push_true(context);
    return 1;
}

// has(target, key): the resolve step of `name in obj`.
duk_ret_t hasTrap(duk_context* context) {
    const Wrapper* wrapper = wrapperOfTarget(context, 0);
    bool found = false;
    if (wrapper && isPluginName(context, 1)) {
        const NPIdentifier id = vantorhost::PluginHost::get().identifier(keyText(context, 1).c_str());
        found = hasProperty(wrapper->object, id) || hasMethod(wrapper->object, id);
    }
    if (!found) {
        duk_dup(context, 1);
        found = duk_has_prop(context, 0);
    }
    duk_push_boolean(context, found);
    return 1;
}

// [ target this-or-newTarget arguments ]: the arguments array spread onto
// the stack from index 3 on, then the call.
duk_ret_t callWithArray(duk_context* context, CallKind kind, duk_idx_t array) {
    const Wrapper* wrapper = wrapperOfTarget(context, 0);
    if (!wrapper) throwPageError(context, DUK_ERR_ERROR, kGone);
    duk_set_top(context, 3);
    const duk_size_t count = duk_get_length(context, array);
    for (duk_size_t i = 0; i < count; ++i) duk_get_prop_index(context, array, static_cast<duk_uarridx_t>(i));
    const std::string failure = callPlugin(context, *wrapper, kind, nullptr, 3);
    if (!failure.empty()) throwPageError(context, DUK_ERR_ERROR, failure.c_str());
    return 1;
}

// apply(target, this, arguments): calling the object itself.
duk_ret_t applyTrap(duk_context* context) {
    return callWithArray(context, CallKind::Default, 2);
}

// construct(target, arguments, newTarget): `new` on the object.
duk_ret_t constructTrap(duk_context* context) {
    duk_set_top(context, 2);
    duk_push_undefined(context);
    duk_swap(context, 1, 2);  // [ target undefined arguments ]
    return callWithArray(context, CallKind::Construct, 2);
}

}  // namespace

void pushProxyHandler(duk_context* context) {
    duk_push_object(context);
    const duk_function_list_entry traps[] = {
        {"get", getTrap, 3},
        {"set", setTrap, 4},
        {"has", hasTrap, 2},
        {"apply", applyTrap, 3},
        {"construct", constructTrap, 3},
        {nullptr, nullptr, 0},
    };
    duk_put_function_list(context, -1, traps);
}

}  // namespace console::plugins
