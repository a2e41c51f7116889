// The host object that stands for a page's listener and turns its calls into event frames.
#include "vantorhost/companion/worker/PageListener.h"

#include <string>

#include "vantorhost/companion/link/Protocol.h"
#include "vantorhost/core/Variants.h"

namespace companion {

namespace {

int liveCount = 0;

NPObject* allocate(NPP, NPClass*) {
    ++liveCount;
    return new PageListener();
}

// The page may forget the function once the plug-in holds it no more.
void tellReleased(const PageListener& listener) {
    if (!listener.page || !listener.page->open || !listener.page->send) return;
    listener.page->send(listener.page->connection, "{\"event\":\"released\",\"instance\":" +
                                                       std::to_string(listener.instance) + ",\"listener\":" +
                                                       std::to_string(listener.number) + "}");
}

void deallocate(NPObject* object) {
    --liveCount;
    tellReleased(*static_cast<PageListener*>(object));
    delete static_cast<PageListener*>(object);
}

bool invokeDefault(NPObject* object, const NPVariant* args, uint32_t count, NPVariant* result) {
    const PageListener& listener = *static_cast<PageListener*>(object);
    if (listener.page && listener.page->open && listener.page->send) {
        listener.page->send(listener.page->connection, eventFrame(listener.instance, listener.number, args, count));
    }
    if (result) *result = vantorhost::voidValue();
    return true;
}

NPClass listenerClass = {
    3, allocate, deallocate, nullptr, nullptr, nullptr, invokeDefault, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

}  // namespace

PageListener* makePageListener(NPNetscapeFuncs& host, NPP npp, std::shared_ptr<PageChannel> page, int64_t instance,
                               int32_t number) {
    NPObject* object = host.createobject(npp, &listenerClass);
    if (!object) return nullptr;
    PageListener* listener = static_cast<PageListener*>(object);
    listener->page = std::move(page);
    listener->instance = instance;
    listener->number = number;
    return listener;
}

int livePageListeners() {
    return liveCount;
}

}  // namespace companion
