// The page's own objects as the plug-in sees them: host objects whose invokeDefault calls the page function.
#include "vantorhost/console/PageObjects.h"

#include <map>
#include <set>

#include "vantorhost/core/HostFunctions.h"
#include "vantorhost/core/PluginHost.h"
#include "vantorhost/core/Variants.h"
#include "vantorhost/console/Engine.h"
#include "vantorhost/console/Transcript.h"
#include "vantorhost/console/ValueBridge.h"

namespace console {

namespace {

// The leading 0xFF byte makes this a hidden symbol in Duktape, which page code can't name with an
// ordinary string.
const char kStashObjects[] = "\xFF" "pageObjects";

// The plug-in holds the NPObject part; idOf() casts back to reach the id, so it may only be given
// objects of pageObjectClass.
struct PageObject : NPObject {
    int id = 0;
};

// heapPointer is borrowed: it stays valid because the stash holds the value. The set keeps an
// event named twice only once, and in sorted order.
struct Entry {
    void* heapPointer;
    std::string functionName;
    std::set<std::string> events;
};

// Both maps describe the same objects and must change together. Ids count up from 1 and aren't
// used again, so a stash slot belongs to one object only.
struct Registry {
    Engine* engine = nullptr;
    int nextId = 1;
    std::map<int, Entry> byId;
    std::map<void*, PageObject*> byHeapPointer;
};

Registry& registry() {
    // Not deleted at exit, so an object released late in shutdown still finds its registry.
    static Registry* made = new Registry();
    return *made;
}

int idOf(NPObject* object) {
    return static_cast<PageObject*>(object)->id;
}

// Pushes the page value of the object with `id` onto the stack.
void pushStashed(duk_context* context, int id) {
    // The stack grows to [stash, objects, value], and the two removes leave just the value. An id
    // with no slot pushes undefined.
    duk_push_global_stash(context);
    duk_get_prop_string(context, -1, kStashObjects);
    duk_get_prop_index(context, -1, static_cast<duk_uarridx_t>(id));
    duk_remove(context, -2);
    duk_remove(context, -2);
}

duk_context* liveContext() {
    return registry().engine ? registry().engine->context() : nullptr;
}

// ---- Calls from the plug-in, each run in a protected call of its own: the
// engine's errors must never unwind through the plug-in's frames.

struct Call {
    int id;
    const char* member;  // null: the object itself
    const NPVariant* args;
    uint32_t count;
    NPVariant* result;
    // Set only once the function has returned and its result is converted; each earlier way out
    // leaves it false.
    bool served;
};

duk_ret_t runCall(duk_context* context, void* data) {
    Call& call = *static_cast<Call*>(data);
    pushStashed(context, call.id);
    if (call.member) {
        duk_get_prop_string(context, -1, call.member);
        duk_swap_top(context, -2);  // [ member object ]: `this` is the object
    } else {
        duk_dup_top(context);  // `this` is the function itself
    }
    // A missing or non-callable member isn't reported as an error: the plug-in just gets false.
    // duk_safe_call clears whatever is left on the stack.
    if (!duk_is_callable(context, -2)) return 0;
    for (uint32_t i = 0; i < call.count; ++i) pushVariant(context, call.args[i], 0);
    // Catches what the page function throws. An error outside it, such as from a getter that
    // yields the member, ends in the duk_safe_call of callPage() instead.
    if (duk_pcall_method(context, static_cast<duk_idx_t>(call.count)) != DUK_EXEC_SUCCESS) {
        // Reported as an uncaught error; the plug-in gets false and Void.
        registry().engine->reportUncaught(-1);
        return 0;
    }
    toResult(context, -1, call.result);
    call.served = true;
    return 0;
}

bool callPage(NPObject* object, const char* member, const NPVariant* args, uint32_t count, NPVariant* result) {
    NPVariant scratch;
    // The plug-in may pass no result pointer. The answer then goes to scratch and is released
    // below, since it may own a string or a reference.
    NPVariant* answer = result ? result : &scratch;
    *answer = vantorhost::voidValue();
    duk_context* context = liveContext();
    if (!context || !object) return false;
    Call call{idOf(object), member, args, count, answer, false};
    // One result is asked for, so one value is on the stack either way: undefined after success,
    // the error after a failure. The single pop below fits both.
    if (duk_safe_call(context, runCall, &call, 0, 1) != DUK_EXEC_SUCCESS) {
        registry().engine->reportUncaught(-1);
    }
    duk_pop(context);
    if (!result) vantorhost::PluginHost::get().releaseVariant(&scratch);
    return call.served;
}

struct Lookup {
    int id;
    const char* name;
    bool methodOnly;
    bool found;
};

duk_ret_t runLookup(duk_context* context, void* data) {
    Lookup& lookup = *static_cast<Lookup*>(data);
    pushStashed(context, lookup.id);
    if (lookup.methodOnly) {
        duk_get_prop_string(context, -1, lookup.name);
        // For a method the value itself must be a function. For a property it is enough that the
        // name exists, inherited or holding undefined; the object test is there because the query
        // throws on other values.
        lookup.found = duk_is_function(context, -1);
    } else if (duk_is_object(context, -1)) {
        lookup.found = duk_has_prop_string(context, -1, lookup.name);
    }
    return 0;
}

bool lookUp(NPObject* object, NPIdentifier name, bool methodOnly) {
    duk_context* context = liveContext();
    if (!context || !object || !name) return false;
    Lookup lookup{idOf(object), vantorhost::identifierName(name), methodOnly, false};
    // If a getter throws, `found` stays false and the error is dropped by the pop, unreported.
    duk_safe_call(context, runLookup, &lookup, 0, 1);
    duk_pop(context);
    return lookup.found;
}

struct PropertyAccess {
    int id;
    const char* name;
    const NPVariant* value;  // null: a read into `result`
    NPVariant* result;
};

duk_ret_t runPropertyAccess(duk_context* context, void* data) {
    PropertyAccess& access = *static_cast<PropertyAccess*>(data);
    pushStashed(context, access.id);
    if (access.value) {
        pushVariant(context, *access.value, 0);
        duk_put_prop_string(context, -2, access.name);
    } else {
        duk_get_prop_string(context, -1, access.name);
        toResult(context, -1, access.result);
    }
    return 0;
}

bool accessProperty(NPObject* object, NPIdentifier name, const NPVariant* value, NPVariant* result) {
    // Set before any early return, so the plug-in never reads an unset result after false.
    if (result) *result = vantorhost::voidValue();
    duk_context* context = liveContext();
    if (!context || !object || !name) return false;
    PropertyAccess access{idOf(object), vantorhost::identifierName(name), value, result};
    const bool done = duk_safe_call(context, runPropertyAccess, &access, 0, 1) == DUK_EXEC_SUCCESS;
    duk_pop(context);
    return done;
}

// ---- The class

NPObject* allocate(NPP, NPClass*) {
    return new PageObject();
}

void deallocate(NPObject* object) {
    Registry& books = registry();
    const int id = idOf(object);
    auto found = books.byId.find(id);
    if (found != books.byId.end()) {
        // The address must leave the map before the stash lets go of the value: the engine could
        // then give the same address to another object, which would be taken for this one.
        books.byHeapPointer.erase(found->second.heapPointer);
        books.byId.erase(found);
        // Without an engine there is no stash to clean; the maps and the object itself still are.
        if (duk_context* context = liveContext()) {
            duk_push_global_stash(context);
            duk_get_prop_string(context, -1, kStashObjects);
            duk_del_prop_index(context, -1, static_cast<duk_uarridx_t>(id));
            duk_pop_2(context);
        }
    }
    delete static_cast<PageObject*>(object);
}

bool hasMethod(NPObject* object, NPIdentifier name) {
    return lookUp(object, name, true);
}

bool invoke(NPObject* object, NPIdentifier name, const NPVariant* args, uint32_t count, NPVariant* result) {
    if (!name) return false;
    return callPage(object, vantorhost::identifierName(name), args, count, result);
}

bool invokeDefault(NPObject* object, const NPVariant* args, uint32_t count, NPVariant* result) {
    // Recorded before the call, so the event stands above anything the listener itself records.
    transcript::event(pageObjectName(object), args, count);
    return callPage(object, nullptr, args, count, result);
}

bool hasProperty(NPObject* object, NPIdentifier name) {
    return lookUp(object, name, false);
}

bool getProperty(NPObject* object, NPIdentifier name, NPVariant* result) {
    return accessProperty(object, name, nullptr, result);
}

bool setProperty(NPObject* object, NPIdentifier name, const NPVariant* value) {
    // A null value has to be stopped here, because accessProperty() takes null to mean a read.
    return value && accessProperty(object, name, value, nullptr);
}

// The order is fixed by NPAPI; the null entries are invalidate, removeProperty, enumerate and
// construct. The table's address also serves as the mark by which this code recognises its own
// objects.
NPClass pageObjectClass = {
    3,       allocate, deallocate,  nullptr, hasMethod, invoke, invokeDefault, hasProperty,
    getProperty, setProperty, nullptr, nullptr, nullptr,
};

}  // namespace

void attachPageObjects(Engine* engine) {
    // Null detaches the engine but leaves the maps alone, so objects the plug-in still holds can
    // be released later.
    registry().engine = engine;
    if (!engine) return;
    duk_context* context = engine->context();
    duk_push_global_stash(context);
    duk_push_object(context);
    duk_put_prop_string(context, -2, kStashObjects);
    duk_pop(context);
}

NPObject* pageObjectFor(duk_context* context, duk_idx_t index) {
    Registry& books = registry();
    void* heapPointer = duk_get_heapptr(context, index);
    NPNetscapeFuncs& host = vantorhost::PluginHost::get().hostTable();
    auto known = books.byHeapPointer.find(heapPointer);
    // The same page value gives the same NPObject. Retaining it here matches the one reference a
    // new object starts with, so the caller owes one release on both paths.
    if (known != books.byHeapPointer.end()) return host.retainobject(known->second);

    NPObject* made = host.createobject(nullptr, &pageObjectClass);
    if (!made) return nullptr;
    PageObject* object = static_cast<PageObject*>(made);
    object->id = books.nextId++;
    Entry entry{heapPointer, std::string(), {}};
    if (duk_is_function(context, index)) {
        duk_get_prop_string(context, index, "name");
        // A function's name can be replaced by a value of another type, so only a string is taken.
        if (duk_is_string(context, -1)) entry.functionName = duk_get_string(context, -1);
        duk_pop(context);
    }
    books.byId[object->id] = entry;
    books.byHeapPointer[heapPointer] = object;
    // The stash keeps the page value alive for as long as the object lives.
    duk_dup(context, index);
    // The value was copied to the top before these pushes, since a negative `index` would no
    // longer point at it. With [value, stash, objects] on the stack, -3 is that copy.
    duk_push_global_stash(context);
    duk_get_prop_string(context, -1, kStashObjects);
    duk_dup(context, -3);
    duk_put_prop_index(context, -2, static_cast<duk_uarridx_t>(object->id));
    duk_pop_3(context);
    return made;
}

bool pushPageObject(duk_context* context, NPObject* object) {
    // On false nothing has been pushed, so the caller's stack is unchanged.
    if (!object || object->_class != &pageObjectClass || !registry().engine) return false;
    pushStashed(context, idOf(object));
    return true;
}

void nameListener(NPObject* object, const std::string& event) {
    if (!object || object->_class != &pageObjectClass) return;
    auto found = registry().byId.find(idOf(object));
    if (found != registry().byId.end()) found->second.events.insert(event);
}

std::string pageObjectName(NPObject* object) {
    if (!object || object->_class != &pageObjectClass) return std::string();
    auto found = registry().byId.find(idOf(object));
    if (found == registry().byId.end()) return "[page object]";
    const Entry& entry = found->second;
    std::string name;
    // With the events "#1 A" and "#2 B" the name is "#1 A or #2 B". Event names win over the
    // function's own name.
    for (const std::string& event : entry.events) name += (name.empty() ? "" : " or ") + event;
    if (!name.empty()) return name;
    return entry.functionName.empty() ? "[Function]" : "[Function " + entry.functionName + "]";
}

int livePageObjects() {
    return static_cast<int>(registry().byId.size());
}

}  // namespace console
