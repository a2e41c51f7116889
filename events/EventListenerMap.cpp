// Each instance's map of event to page listener, in name order for registration and by id for delivery.
#include "events/EventListenerMap.h"

#include <algorithm>
#include <cstring>

namespace {

bool nameBefore(EventId a, EventId b) {
    return std::strcmp(EventNames[a], EventNames[b]) < 0;
}

struct NameOrder {
    EventId events[EventCount];

    NameOrder() {
        for (int event = 0; event < EventCount; ++event) events[event] = static_cast<EventId>(event);
        std::sort(events, events + EventCount, nameBefore);
    }
};

// Sorted while the DLL starts, not on first use: a guarded local would make the
// thread runtime allocate the guard's lock then and keep it for the module's life.
const NameOrder order;

}  // namespace

const EventId* EventListenerMap::nameOrder() {
    return order.events;
}

void EventListenerMap::prefill() {
    for (NPObject*& entry : listeners_) entry = nullptr;
    filled_ = true;
}

EventId EventListenerMap::find(const char* name) const {
    if (!filled_ || !name) return EventCount;
    const EventId* order = nameOrder();
    const EventId* end = order + EventCount;
    const EventId* found = std::lower_bound(order, end, name, [](EventId event, const char* wanted) {
        return std::strcmp(EventNames[event], wanted) < 0;
    });
    return found != end && std::strcmp(EventNames[*found], name) == 0 ? *found : EventCount;
}

NPObject* EventListenerMap::replace(EventId event, NPObject* listener) {
    if (event >= EventCount || !filled_) return nullptr;
    NPObject* previous = listeners_[event];
    listeners_[event] = listener;
    return previous;
}
