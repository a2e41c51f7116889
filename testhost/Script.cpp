// Script access to objects, made as a browser makes it.
#include <algorithm>

#include "testhost/HostFunctions.h"
#include "testhost/HostState.h"

namespace testhost {

namespace {

NPClass* classOf(NPObject* object) {
    return object ? object->_class : nullptr;
}

// The result is the caller's when the call succeeded, and only then given back.
Value takeResult(NPVariant* result, bool succeeded) {
    Value value = Value::from(*result);
    if (succeeded) detail::releaseVariant(result);
    return value;
}

}  // namespace

bool Host::hasMethod(NPObject* object, const char* name) {
    NPClass* objectClass = classOf(object);
    return objectClass && objectClass->hasMethod && objectClass->hasMethod(object, identifier(name));
}

bool Host::hasProperty(NPObject* object, const char* name) {
    NPClass* objectClass = classOf(object);
    return objectClass && objectClass->hasProperty && objectClass->hasProperty(object, identifier(name));
}

Value Host::call(NPObject* object, const char* method, const std::vector<NPVariant>& args, bool* served) {
    if (served) *served = false;
    if (!hasMethod(object, method) || !object->_class->invoke) return Void();
    NPVariant result = voidValue();
    const bool succeeded = object->_class->invoke(object, identifier(method), args.data(),
                                                  static_cast<uint32_t>(args.size()), &result);
    if (served) *served = succeeded;
    return takeResult(&result, succeeded);
}

Value Host::callDefault(NPObject* object, const std::vector<NPVariant>& args, bool* served) {
    if (served) *served = false;
    NPClass* objectClass = classOf(object);
    if (!objectClass || !objectClass->invokeDefault) return Void();
    NPVariant result = voidValue();
    const bool succeeded =
        objectClass->invokeDefault(object, args.data(), static_cast<uint32_t>(args.size()), &result);
    if (served) *served = succeeded;
    return takeResult(&result, succeeded);
}

bool Host::setProperty(NPObject* object, const char* name, const NPVariant& value) {
    if (!hasProperty(object, name) || !object->_class->setProperty) return false;
    return object->_class->setProperty(object, identifier(name), &value);
}

bool Host::getProperty(NPObject* object, const char* name, Value* result) {
    if (!hasProperty(object, name) || !object->_class->getProperty) return false;
    NPVariant variant = voidValue();
    const bool succeeded = object->_class->getProperty(object, identifier(name), &variant);
    Value value = takeResult(&variant, succeeded);
    if (result) *result = value;
    return succeeded;
}

void Host::release(NPObject* object) {
    std::vector<NPObject*>& handedOut = state_->handedOut;
    auto found = std::find(handedOut.begin(), handedOut.end(), object);
    if (found != handedOut.end()) handedOut.erase(found);
    detail::releaseObject(object);
}

void Host::releaseVariant(NPVariant* variant) {
    detail::releaseVariant(variant);
}

}  // namespace testhost
