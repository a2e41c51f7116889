// The front's refusals of what peers send (plain requests, handshakes, frames, bounds), all through
// one count (RefusalCounts.h) so that a flood of them is written as a line a second for each kind and
// peer instead of a line each. Any thread; the network server keeps its timer and tells it each
// connection's peer.
#pragma once

#include <cstdint>
#include <string>

#include "vantorhost/companion/common/RefusalCounts.h"

namespace companion {

// A refusal of `kind` from `peer` (its address, without the port); `format` makes the line
// written when it starts a burst.
void refusalLine(const RefusalKind& kind, const std::string& peer, const char* format, ...);
// The same for a connection, whose peer the network server has named (below). Of a connection
// never named, such as a test's, each line is written as it comes.
void connectionRefusal(uint64_t connection, const RefusalKind& kind, const char* format, ...);

// The peer of an open connection, and its end.
void refusalPeer(uint64_t connection, const std::string& peer);
void refusalPeerGone(uint64_t connection);

// Writes the counts of a second that has ended (for a timer), or every count (at the end).
void refusalsTick();
void refusalsFlush();

}  // namespace companion
