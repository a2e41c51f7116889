// Event to page listener, one entry per known event. The keys are the module's
// own constant names (EventNames), never copies of script text; values are
// host objects on which the map holds one reference each, or null while no
// listener is registered. Delivery finds its entry by event id, registration
// by name; the names are ordered byte-wise, as strcmp orders them.
#pragma once

#include "events/EventNames.h"
#include "platform/npapi.h"

class EventListenerMap {
public:
    // Enters every event name with no listener.
    void prefill();
    // The event whose name is these bytes up to their first zero, or EventCount
    // when the map holds no such key (always so before prefill and after clear).
    EventId find(const char* name) const;
    NPObject* listener(EventId event) const { return event < EventCount && filled_ ? listeners_[event] : nullptr; }
    // Stores a listener under a key that find answered; answers the one it replaced.
    NPObject* replace(EventId event, NPObject* listener);
    // Removes every entry, handing each stored listener to `release` in name order.
    template <typename Release>
    void clear(Release release) {
        filled_ = false;  // a registration made while releasing finds no key
        const EventId* order = nameOrder();
        for (int position = 0; position < EventCount; ++position) {
            NPObject*& entry = listeners_[order[position]];
            NPObject* listener = entry;
            entry = nullptr;
            if (listener) release(listener);
        }
    }

private:
    // Every event id, sorted by name.
    static const EventId* nameOrder();

    NPObject* listeners_[EventCount] = {};
    bool filled_ = false;
};
