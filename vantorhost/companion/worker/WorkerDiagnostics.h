// What a page may ask its plug-in process to do wrong, with --diagnostics, so that the front's
// handling of a plug-in process that faults, blocks, writes garbage, closes its ring or floods
// can be seen from a page.
#pragma once

#include <string>

#include "vantorhost/companion/link/Protocol.h"
#include "vantorhost/companion/worker/WorkerLink.h"

namespace companion {

// Does what `request.fault` names; answers the reply to send, or an empty text when the process
// has gone wrong instead of answering.
std::string misbehave(const Request& request, WorkerLink& link);

}  // namespace companion
