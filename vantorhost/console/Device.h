// The page's view of the stand-in control library's simulated device (loaded
// through vantorhost/core/StandInInterface.h; the video system's own library
// has none: then there is no device to steer).
#pragma once

#include "duktape.h"

namespace console {

// vantor.device: trigger(event, arguments), one method per known event
// (disconnect(), reconnect(), diskFull(), ...) and describe(); null when the
// control library has no simulated device.
void installDeviceObject(duk_context* context, duk_idx_t vantor);

}  // namespace console
