/*
 * Makes host objects that stand for a page's listener functions. The host calls allocate and
 * deallocate through listenerClass, which also keeps the live count. When the plug-in calls such
 * an object, invokeDefault copies the arguments into Values and passes them with the listener to
 * the one shared sink.
 */
#include "testhost/companion/PageListener.h"

namespace companion {

namespace {

EventSink& sink() {
    static EventSink* events = new EventSink();
    return *events;
}

int liveCount = 0;

NPObject* allocate(NPP, NPClass*) {
    ++liveCount;
    return new PageListener();
}

void deallocate(NPObject* object) {
    --liveCount;
    // The cast restores the type that allocate made; NPObject has no virtual destructor to do it.
    delete static_cast<PageListener*>(object);
}

bool invokeDefault(NPObject* object, const NPVariant* args, uint32_t count, NPVariant* result) {
    std::vector<testhost::Value> values;
    // Null args give an empty list, whatever the count says.
    for (uint32_t i = 0; args && i < count; ++i) values.push_back(testhost::Value::from(args[i]));
    if (sink()) sink()(*static_cast<PageListener*>(object), values);
    if (result) *result = testhost::voidValue();
    // The call counts as served and answers Void even while no sink is set.
    return true;
}

// Entries go by position: invokeDefault has to stay behind the three empty ones for invalidate,
// hasMethod and invoke.
NPClass listenerClass = {
    3, allocate, deallocate, nullptr, nullptr, nullptr, invokeDefault, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

}  // namespace

PageListener* makePageListener(testhost::Host& host, NPP npp, uint64_t connection, int64_t instance, int32_t number) {
    NPObject* object = host.hostTable().createobject(npp, &listenerClass);
    if (!object) return nullptr;
    PageListener* listener = static_cast<PageListener*>(object);
    listener->connection = connection;
    listener->instance = instance;
    listener->number = number;
    return listener;
}

void setEventSink(EventSink events) {
    sink() = std::move(events);
}

int livePageListeners() {
    return liveCount;
}

}  // namespace companion
