// The region-changed callback: the control library calls it directly, and it calls the page's listener.
#include "events/RegionChanged.h"

#include "events/EventArguments.h"
#include "events/EventNames.h"
#include "events/ListenerCall.h"
#include "host/Plugin.h"

void CALLBACK onRegionChanged(short value1, long value2, long value3, long value4, long value5, long user) {
    if (!user) return;
    // The user value must be the address of a Plugin that is still alive.
    Plugin* plugin = reinterpret_cast<Plugin*>(user);
    NPObject* listener = plugin->findListener(EventRegionChanged);
    if (!listener) return;

    // Order here is the order the listener sees. value1 widens with its sign, so -1 arrives as -1
    // and not as 65535.
    const long values[] = {value1, value2, value3, value4, value5, user};
    static_assert(sizeof values / sizeof values[0] == kRegionChangedArguments, "one value per listener argument");
    EventArguments arguments;
    for (long value : values) arguments.addInt32(static_cast<int32_t>(value));
    // Unguarded: the library calls this itself, and a failure is its to see.
    callListener(plugin->npp, listener, arguments.values(), arguments.count(), Guard::Off);
}
