// What a page may ask its plug-in process to do wrong, with --diagnostics, so that the front's
// handling of a plug-in process that faults, blocks, writes garbage, closes its pipe or floods
// can be seen from a page.
#pragma once

#include <string>

#include "vantorhost/companion/Protocol.h"
#include "vantorhost/companion/WorkerLink.h"

namespace companion {

// Does what `request.fault` names; answers the reply to send, or an empty text when the process
// has gone wrong instead of answering.
std::string misbehave(const Request& request, WorkerLink& link);

}  // namespace companion
