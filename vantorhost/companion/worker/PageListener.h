// A page's listener function as the plug-in sees it: a host object whose
// default call goes to the page that owns it, as an event frame.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/npapi.h"

namespace companion {

// One connected page, as its listeners know it. A listener that outlives its
// page (the plug-in may keep one a while) sends nothing once it is closed.
struct PageChannel {
    uint64_t connection = 0;
    std::function<void(uint64_t connection, std::string frame)> send;
    bool open = true;
};

struct PageListener : NPObject {
    std::shared_ptr<PageChannel> page;
    int64_t instance = 0;
    int32_t number = 0;  // the page's own number for the function
};

// Made through the host's NPN_CreateObject, with one reference for the caller.
PageListener* makePageListener(NPNetscapeFuncs& host, NPP npp, std::shared_ptr<PageChannel> page, int64_t instance,
                               int32_t number);
int livePageListeners();

}  // namespace companion
