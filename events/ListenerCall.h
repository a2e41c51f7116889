// One call of a page listener through the host.
#pragma once

#include <cstdint>

#include "guard/FailureGuard.h"
#include "platform/npapi.h"

// Calls the listener once with the arguments and releases the call's result.
// The listener is held for the length of the call, so page script may replace
// it or destroy the instance meanwhile; nothing here touches the instance.
// Guard::On runs the call guarded: a failure writes `failureMessage` once and
// is otherwise treated as a normal return. Guard::Off calls it plainly and
// takes no message.
void callListener(NPP npp, NPObject* listener, const NPVariant* args, uint32_t count, Guard guard,
                  const char* failureMessage = nullptr);
