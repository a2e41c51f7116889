// A page's listener function as the plug-in sees it: a host object whose
// default call is forwarded to the page that owns it, as an event frame.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/npapi.h"
#include "testhost/Host.h"

namespace companion {

struct PageListener : NPObject {
    uint64_t connection = 0;
    int64_t instance = 0;
    int32_t number = 0;  // the page's own number for the function
};

using EventSink = std::function<void(const PageListener&, const std::vector<testhost::Value>&)>;

// Made through the host's NPN_CreateObject, with one reference for the caller.
// Every call of any listener goes to `sink` (set once, before the first listener).
PageListener* makePageListener(testhost::Host& host, NPP npp, uint64_t connection, int64_t instance, int32_t number);
void setEventSink(EventSink sink);
int livePageListeners();

}  // namespace companion
