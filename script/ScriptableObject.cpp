// The script object each instance hands to the page, and the class through which the host reaches it.
#include "script/ScriptableObject.h"

#include <new>

#include "script/MethodIndex.h"

namespace {

// The base class has virtual methods and NPObject has none, so the two may start at different
// addresses; static_cast adjusts the pointer where a reinterpret_cast would not.
ScriptableObjectBase* owner(NPObject* object) {
    return static_cast<ScriptableObjectBase*>(object);
}

// Without nothrow, running out of memory would throw through the host's C call; here it yields
// null, which getScriptableObject() passes on.
NPObject* allocateObject(NPP npp, NPClass*) {
    return new (std::nothrow) ScriptableObject(npp);
}

void deallocateObject(NPObject* object) {
    delete owner(object);
}

void invalidateObject(NPObject* object) {
    owner(object)->invalidate();
}

bool objectHasMethod(NPObject* object, NPIdentifier name) {
    return owner(object)->hasMethod(name);
}

bool objectInvoke(NPObject* object, NPIdentifier name, const NPVariant* args, uint32_t count, NPVariant* result) {
    return owner(object)->invoke(name, args, count, result);
}

bool objectInvokeDefault(NPObject* object, const NPVariant* args, uint32_t count, NPVariant* result) {
    return owner(object)->invokeDefault(args, count, result);
}

bool objectHasProperty(NPObject* object, NPIdentifier name) {
    return owner(object)->hasProperty(name);
}

bool objectGetProperty(NPObject* object, NPIdentifier name, NPVariant* result) {
    return owner(object)->getProperty(name, result);
}

bool objectSetProperty(NPObject* object, NPIdentifier name, const NPVariant* value) {
    return owner(object)->setProperty(name, value);
}

bool objectRemoveProperty(NPObject* object, NPIdentifier name) {
    return owner(object)->removeProperty(name);
}

bool objectEnumerate(NPObject* object, NPIdentifier** identifiers, uint32_t* count) {
    return owner(object)->enumerate(identifiers, count);
}

bool objectConstruct(NPObject* object, const NPVariant* args, uint32_t count, NPVariant* result) {
    return owner(object)->construct(args, count, result);
}

}  // namespace

// Entries are matched by position, so their order must stay that of NPClass. The version tells the
// host that the enumerate and construct slots are present.
NPClass ScriptableObjectClass = {
    NP_CLASS_STRUCT_VERSION_CTOR,
    allocateObject,
    deallocateObject,
    invalidateObject,
    objectHasMethod,
    objectInvoke,
    objectInvokeDefault,
    objectHasProperty,
    objectGetProperty,
    objectSetProperty,
    objectRemoveProperty,
    objectEnumerate,
    objectConstruct,
};

bool ScriptableObject::hasMethod(NPIdentifier name) {
    return findMethod(name, MethodKindMethod) != nullptr;
}

bool ScriptableObject::invoke(NPIdentifier name, const NPVariant* args, uint32_t count, NPVariant* result) {
    return dispatchMethod(npp, name, MethodKindMethod, args, count, result);
}

bool ScriptableObject::invokeDefault(const NPVariant* args, uint32_t count, NPVariant* result) {
    return dispatchMethod(npp, nullptr, MethodKindDefault, args, count, result);
}

// Either kind is enough, so a name that can be written but not read still counts as a property.
bool ScriptableObject::hasProperty(NPIdentifier name) {
    return findMethod(name, MethodKindWritable) != nullptr || findMethod(name, MethodKindReadable) != nullptr;
}

bool ScriptableObject::getProperty(NPIdentifier name, NPVariant* result) {
    return dispatchMethod(npp, name, MethodKindReadable, nullptr, 0, result);
}

// The value goes in as an argument list of one, and there is no result to fill.
bool ScriptableObject::setProperty(NPIdentifier name, const NPVariant* value) {
    return dispatchMethod(npp, name, MethodKindWritable, value, 1, nullptr);
}
