// The instrumented host table: allocations that fail, releases that fault and calls counted, for tests.
#include "testhost/HostFunctions.h"

namespace testhost::detail {

namespace {

// The code of the structured exception a failing listener raises.
constexpr DWORD kListenerFailure = 0xE0564C01;

void* memAlloc(uint32_t size) {
    HostBooks& books = hostBooks();
    if (books.failCountdown > 0 && --books.failCountdown == 0) return nullptr;
    return vantorhost::memAlloc(size);
}

int* volatile badAddress = reinterpret_cast<int*>(0x10);
volatile int readThroughBadAddress = 0;

// A fault of the host's own inside the call: a frame of the module's below it
// is abandoned by whatever recovers from it. No frame here has a destructor.
void releaseObjectFunction(NPObject* object) {
    HostBooks& books = hostBooks();
    const bool faults = object && object == books.faultingRelease;
    if (faults) books.faultingRelease = nullptr;
    vantorhost::releaseObject(object);
    if (faults) readThroughBadAddress = *badAddress;
}

bool invokeDefault(NPP npp, NPObject* object, const NPVariant* args, uint32_t argCount, NPVariant* result) {
    ++hostBooks().invokeDefaultCalls;
    return vantorhost::invokeDefault(npp, object, args, argCount, result);
}

void releaseVariantValue(NPVariant* variant) {
    ++hostBooks().releaseVariantCalls;
    vantorhost::releaseVariant(variant);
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

void deallocateListener(NPObject* object) {
    hostBooks().listenerOf.erase(object);
    delete object;
}

NPObject* allocateListener(NPP, NPClass*) {
    return new NPObject();
}

NPClass listenerClass = {
    3,       allocateListener, deallocateListener, nullptr, nullptr, nullptr, listenerInvokeDefault,
    nullptr, nullptr,          nullptr,            nullptr, nullptr, nullptr,
};

}  // namespace

HostBooks& hostBooks() {
    static HostBooks* books = new HostBooks();  // outlives every static destructor that might still call in
    return *books;
}

void instrumentHostTable(NPNetscapeFuncs* table) {
    table->memalloc = memAlloc;
    table->releaseobject = releaseObjectFunction;
    table->invokeDefault = invokeDefault;
    table->releasevariantvalue = releaseVariantValue;
}

Listener& newListener() {
    HostBooks& books = hostBooks();
    books.listeners.emplace_back();
    Listener& listener = books.listeners.back();
    listener.object = vantorhost::createObject(nullptr, &listenerClass);
    if (listener.object) books.listenerOf[listener.object] = &listener;
    return listener;
}

void dropListeners() {
    HostBooks& books = hostBooks();
    for (Listener& listener : books.listeners) {
        if (listener.object && vantorhost::isLiveObject(listener.object)) vantorhost::releaseObject(listener.object);
    }
    books.listenerOf.clear();
    books.listeners.clear();
}

}  // namespace testhost::detail
