// What an operator reads when the companion cannot listen: the port, whether
// another program holds it, and what to do about it.
#pragma once

#include <string>

namespace companion {

// `networkError` is what the network library said; the port is probed again to tell a port
// taken by another program from other failures.
std::string describeListenFailure(unsigned short port, const std::string& networkError);

// Every port of first..last failed; `taken` when each was in use.
std::string describeRangeFailure(unsigned short first, unsigned short last, bool taken, const std::string& networkError);

}  // namespace companion
