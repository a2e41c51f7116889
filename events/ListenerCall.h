// One call of a page listener through the host.
#pragma once

#include <cstdint>

#include "platform/npapi.h"

// Calls the listener once with the arguments and releases the call's result.
// The listener is held for the length of the call, so page script may replace
// it or destroy the instance meanwhile; nothing here touches the instance.
// With a failure message the call runs guarded, and a failure writes the
// message once and is otherwise treated as a normal return.
void callListener(NPP npp, NPObject* listener, const NPVariant* args, uint32_t count,
                  const char* failureMessage);
