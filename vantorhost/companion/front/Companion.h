// Companion mode of the host program: serves plug-in instances to pages in
// current browsers over a WebSocket on 127.0.0.1.
#pragma once

#include "vantorhost/companion/front/PeerSession.h"

namespace companion {

// argv[1] is "--serve". Answers the program's exit code. `peerSession` tells which Windows session
// a connection's peer belongs to.
int runCompanion(int argc, char** argv, PeerSessionCheck peerSession = windowsPeerSessions);

}  // namespace companion
