// The host functions the module may call, with the books that tests read.
#include "testhost/HostFunctions.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace testhost::detail {

namespace {

// The code of the structured exception a failing listener raises.
constexpr DWORD kListenerFailure = 0xE0564C01;

std::string addressText(const void* address) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(address)));
    return text;
}

void misuse(const std::string& what) {
    hostBooks().misuses.push_back(what);
}

void* memAlloc(uint32_t size) {
    HostBooks& books = hostBooks();
    if (books.failCountdown > 0 && --books.failCountdown == 0) return nullptr;
    void* block = std::malloc(size ? size : 1);
    if (block) books.liveBlocks.insert(block);
    return block;
}

void memFree(void* block) {
    if (!block) return;
    HostBooks& books = hostBooks();
    if (books.liveBlocks.erase(block) == 0) {
        // Not freed: the block may belong to someone else, or be freed already.
        misuse("NPN_MemFree of a block the host did not hand out or already took back: " + addressText(block));
        return;
    }
    std::free(block);
}

NPIdentifier getStringIdentifier(const NPUTF8* name) {
    return internIdentifier(name);
}

NPObject* createObject(NPP npp, NPClass* objectClass) {
    if (!objectClass) return nullptr;
    NPObject* object = objectClass->allocate ? objectClass->allocate(npp, objectClass)
                                             : static_cast<NPObject*>(std::malloc(sizeof(NPObject)));
    if (!object) return nullptr;
    object->_class = objectClass;
    object->referenceCount = 1;
    hostBooks().objects[object] = 1;
    return object;
}

NPObject* retainObject(NPObject* object) {
    if (!object) return nullptr;
    auto found = hostBooks().objects.find(object);
    if (found == hostBooks().objects.end()) {
        misuse("NPN_RetainObject of an object that is not alive: " + addressText(object));
        return object;
    }
    object->referenceCount = ++found->second;
    return object;
}

int* volatile badAddress = reinterpret_cast<int*>(0x10);
volatile int readThroughBadAddress = 0;

// A fault of the host's own inside the call: a frame of the module's below it
// is abandoned by whatever recovers from it. No frame here has a destructor.
void releaseObjectFunction(NPObject* object) {
    HostBooks& books = hostBooks();
    const bool faults = object && object == books.faultingRelease;
    if (faults) books.faultingRelease = nullptr;
    releaseObject(object);
    if (faults) readThroughBadAddress = *badAddress;
}

bool invokeDefault(NPP, NPObject* object, const NPVariant* args, uint32_t argCount, NPVariant* result) {
    ++hostBooks().invokeDefaultCalls;
    if (!result) {
        misuse("NPN_InvokeDefault without a result variant");
        return false;
    }
    *result = voidValue();
    if (!object || hostBooks().objects.count(object) == 0) {
        misuse("NPN_InvokeDefault on an object that is not alive: " + addressText(object));
        return false;
    }
    if (!object->_class || !object->_class->invokeDefault) return false;
    return object->_class->invokeDefault(object, args, argCount, result);
}

void releaseVariantValue(NPVariant* variant) {
    ++hostBooks().releaseVariantCalls;
    releaseVariant(variant);
}

// Listeners are called from inside the module; a structured exception raised
// here unwinds past this frame without running destructors, so nothing with
// one is alive when it is raised.
bool listenerInvokeDefault(NPObject* object, const NPVariant* args, uint32_t argCount, NPVariant* result) {
    auto found = hostBooks().listenerOf.find(object);
    if (found == hostBooks().listenerOf.end()) return false;
    Listener& listener = *found->second;
    {
        std::vector<Value> values;
        for (uint32_t i = 0; args && i < argCount; ++i) values.push_back(Value::from(args[i]));
        listener.calls.push_back(values);
        std::function<void(const std::vector<Value>&)> onCall = listener.onCall;
        if (onCall) onCall(values);
    }
    if (result) *result = voidValue();
    if (listener.raiseStructuredException) RaiseException(kListenerFailure, 0, 0, nullptr);
    return true;
}

NPClass listenerClass = {
    3,       nullptr, nullptr, nullptr, nullptr, nullptr, listenerInvokeDefault,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

}  // namespace

HostBooks& hostBooks() {
    static HostBooks* books = new HostBooks();  // outlives every static destructor that might still call in
    return *books;
}

void fillHostTable(NPNetscapeFuncs* table) {
    std::memset(table, 0, sizeof *table);
    table->size = sizeof *table;
    table->version = kHostVersion;
    table->memalloc = memAlloc;
    table->memfree = memFree;
    table->getstringidentifier = getStringIdentifier;
    table->createobject = createObject;
    table->retainobject = retainObject;
    table->releaseobject = releaseObjectFunction;
    table->invokeDefault = invokeDefault;
    table->releasevariantvalue = releaseVariantValue;
}

NPIdentifier internIdentifier(const char* name) {
    if (!name) return nullptr;
    const std::string& interned = *hostBooks().identifiers.insert(name).first;
    return const_cast<std::string*>(&interned);
}

NPUTF8* utf8FromIdentifier(NPIdentifier identifier) {
    // An identifier is the address of the host's copy of its name.
    if (!identifier) return nullptr;
    const std::string* name = static_cast<const std::string*>(identifier);
    NPUTF8* text = static_cast<NPUTF8*>(memAlloc(static_cast<uint32_t>(name->size() + 1)));
    if (text) std::memcpy(text, name->c_str(), name->size() + 1);
    return text;
}

void releaseObject(NPObject* object) {
    if (!object) return;
    HostBooks& books = hostBooks();
    auto found = books.objects.find(object);
    if (found == books.objects.end()) {
        misuse("NPN_ReleaseObject of an object that is not alive: " + addressText(object));
        return;
    }
    object->referenceCount = --found->second;
    if (found->second > 0) return;
    books.objects.erase(found);  // first: deallocate may release further objects
    books.listenerOf.erase(object);
    if (object->_class && object->_class->deallocate) {
        object->_class->deallocate(object);
    } else {
        std::free(object);
    }
}

void releaseVariant(NPVariant* variant) {
    if (!variant) return;
    if (variant->type == NPVariantType_String && variant->value.stringValue.UTF8Characters) {
        memFree(const_cast<NPUTF8*>(variant->value.stringValue.UTF8Characters));
    } else if (variant->type == NPVariantType_Object) {
        releaseObject(variant->value.objectValue);
    }
    *variant = voidValue();
}

Listener& newListener() {
    HostBooks& books = hostBooks();
    books.listeners.emplace_back();
    Listener& listener = books.listeners.back();
    listener.object = createObject(nullptr, &listenerClass);
    if (listener.object) books.listenerOf[listener.object] = &listener;
    return listener;
}

void dropListeners() {
    HostBooks& books = hostBooks();
    for (Listener& listener : books.listeners) {
        if (listener.object && books.objects.count(listener.object)) releaseObject(listener.object);
    }
    books.listenerOf.clear();
    books.listeners.clear();
}

}  // namespace testhost::detail
