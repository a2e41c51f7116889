// The simulated device of the stand-in control library, reached through its
// test interface when the library beside the module has one (the video
// system's own library has none: then there is no device to load or steer).
#pragma once

#include <string>

#include "duktape.h"

namespace console {

bool deviceAvailable();
// Makes the device described by the JSON text the one the control library
// talks to; answers false with a one-line reason.
bool loadDevice(const std::string& jsonText, std::string* error);
void unloadDevice();

// vantor.device: trigger(event, arguments), one method per known event
// (disconnect(), reconnect(), diskFull(), ...) and describe(); null when the
// control library has no simulated device.
void installDeviceObject(duk_context* context, duk_idx_t vantor);

}  // namespace console
