// The registry of the plug-in objects' page values: one proxy per object,
// kept in the engine's stash until its instance goes.
#include "vantorhost/console/PluginObjects.h"

#include <functional>
#include <map>
#include <vector>

#include "vantorhost/core/HostFunctions.h"
#include "vantorhost/core/PluginHost.h"
#include "vantorhost/core/Variants.h"
#include "vantorhost/console/PluginWrappers.h"

namespace console {

namespace plugins {

// Hidden property on a proxy's target function that holds the wrapper's id; through it a trap,
// which is handed the target, finds the wrapper.
const char kTargetId[] = "\xFF" "pluginId";

namespace {

// The three maps index the same wrappers by id, by plug-in object and by proxy address, and must
// be changed together. Each wrapper owns one reference to its object.
struct Registry {
    int nextId = 1;
    std::map<int, Wrapper> byId;
    std::map<NPObject*, int> byObject;
    std::map<void*, int> byProxy;
    int callsInProgress = 0;
    std::function<void()> afterOutermostCall;
};

Registry& registry() {
    static Registry* made = new Registry();
    return *made;
}

Wrapper* wrapperById(int id) {
    auto found = registry().byId.find(id);
    return found == registry().byId.end() ? nullptr : &found->second;
}

}  // namespace

Wrapper* wrapperOfProxy(duk_context* context, duk_idx_t index) {
    if (!duk_is_object(context, index)) return nullptr;
    // Looks the proxy up by its address instead of reading a property from it, which could run the
    // proxy's own traps.
    auto found = registry().byProxy.find(duk_get_heapptr(context, index));
    return found == registry().byProxy.end() ? nullptr : wrapperById(found->second);
}

// The wrapper whose proxy has the trap's target at `index` (null once dropped).
Wrapper* wrapperOfTarget(duk_context* context, duk_idx_t index) {
    duk_get_prop_string(context, index, kTargetId);
    // 0 stands for no id, since ids start at 1.
    const int id = duk_get_int_default(context, -1, 0);
    duk_pop(context);
    return wrapperById(id);
}

// Counts nested calls for as long as such an object lives, so it belongs on the stack around a
// call into the plug-in.
PluginCall::PluginCall() {
    ++registry().callsInProgress;
}

PluginCall::~PluginCall() {
    // With two calls nested, the inner one leaves the count at 1 and the outer one brings it to 0
    // and runs the action. The count is already 0 while the action runs, so a PluginCall made
    // inside it counts as outermost again.
    if (--registry().callsInProgress == 0 && registry().afterOutermostCall) registry().afterOutermostCall();
}

}  // namespace plugins

namespace {

using plugins::Registry;
using plugins::registry;
using plugins::Wrapper;
using plugins::kTargetId;
using plugins::wrapperOfProxy;

const char kStashWrappers[] = "\xFF" "pluginWrappers";
const char kStashHandler[] = "\xFF" "pluginHandler";

duk_ret_t targetFunction(duk_context*) {
    return 0;  // never called: the apply trap answers calls
}

void releaseWrapper(duk_context* context, int id) {
    Registry& books = registry();
    auto found = books.byId.find(id);
    if (found == books.byId.end()) return;
    // Copied because erasing the entry destroys the original, whose fields are needed below.
    const Wrapper wrapper = found->second;
    books.byId.erase(found);
    books.byObject.erase(wrapper.object);
    books.byProxy.erase(wrapper.proxy);
    // A null context means there is no stash to clean; the maps and the reference are still dealt
    // with.
    if (context) {
        duk_push_global_stash(context);
        duk_get_prop_string(context, -1, kStashWrappers);
        duk_del_prop_index(context, -1, static_cast<duk_uarridx_t>(id));
        duk_pop_2(context);
    }
    // Comes last because it may run the object's own cleanup; by then no map leads to the object
    // any more.
    vantorhost::PluginHost::get().release(wrapper.object);
}

}  // namespace

// Must run before the first pushPluginObject(), which looks up both the table and the handler in
// the stash.
void installPluginObjects(duk_context* context) {
    duk_push_global_stash(context);
    duk_push_object(context);
    duk_put_prop_string(context, -2, kStashWrappers);
    plugins::pushProxyHandler(context);
    duk_put_prop_string(context, -2, kStashHandler);
    duk_pop(context);
}

void pushPluginObject(duk_context* context, NPObject* object, int instance) {
    Registry& books = registry();
    // The caller hands over one reference: a new wrapper keeps it, a known one gives it back.
    auto known = books.byObject.find(object);
    if (known != books.byObject.end()) {
        // One page value per object: the extra reference goes back.
        duk_push_heapptr(context, books.byId[known->second].proxy);
        vantorhost::PluginHost::get().release(object);
        return;
    }
    const int id = books.nextId++;
    duk_push_global_stash(context);
    duk_get_prop_string(context, -1, kStashWrappers);
    // The target is a function because a proxy can be called only if its target can.
    duk_push_c_function(context, targetFunction, DUK_VARARGS);
    duk_push_int(context, id);
    duk_put_prop_string(context, -2, kTargetId);
    duk_get_prop_string(context, -3, kStashHandler);
    // Takes the target and the handler off the stack and leaves the proxy, so the stack is now
    // [stash, wrappers, proxy].
    duk_push_proxy(context, 0);
    duk_dup_top(context);
    duk_put_prop_index(context, -3, static_cast<duk_uarridx_t>(id));
    // The address stays valid because the wrappers table now holds the proxy; releaseWrapper()
    // removes the address from the maps before that entry.
    void* proxy = duk_get_heapptr(context, -1);
    duk_remove(context, -2);
    duk_remove(context, -2);
    books.byId[id] = Wrapper{object, instance, proxy};
    books.byObject[object] = id;
    books.byProxy[proxy] = id;
}

NPObject* pluginObjectAt(duk_context* context, duk_idx_t index, int* instance) {
    const Wrapper* wrapper = wrapperOfProxy(context, index);
    // An index that holds no plug-in object sets the instance to 0 and returns null.
    if (instance) *instance = wrapper ? wrapper->instance : 0;
    return wrapper ? wrapper->object : nullptr;
}

std::string pluginObjectName(duk_context* context, duk_idx_t index) {
    const Wrapper* wrapper = wrapperOfProxy(context, index);
    return wrapper ? pluginObjectName(wrapper->object) : std::string();
}

std::string pluginObjectName(NPObject* object) {
    auto found = registry().byObject.find(object);
    if (found == registry().byObject.end()) return std::string();
    const int instance = registry().byId[found->second].instance;
    // Instance 3 gives "[plug-in object #3]"; 0 means the object belongs to no instance and gets
    // no number.
    return instance ? "[plug-in object #" + std::to_string(instance) + "]" : "[plug-in object]";
}

void dropPluginObjects(duk_context* context, int instance) {
    // Ids are collected first because releaseWrapper() erases from the map being walked. An id
    // that has gone in the meantime is skipped there.
    std::vector<int> doomed;
    for (const auto& entry : registry().byId) {
        // Instance 0 drops every wrapper, whichever instance it belongs to.
        if (instance == 0 || entry.second.instance == instance) doomed.push_back(entry.first);
    }
    for (int id : doomed) releaseWrapper(context, id);
}

int livePluginObjects() {
    return static_cast<int>(registry().byId.size());
}

int pluginCallsInProgress() {
    return registry().callsInProgress;
}

void setAfterOutermostCall(std::function<void()> action) {
    // Replaces any earlier action; an empty function turns it off.
    registry().afterOutermostCall = std::move(action);
}

}  // namespace console
