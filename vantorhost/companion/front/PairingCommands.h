// The operator's pairing commands, run in the operator's own session:
//   vantorhost --pairing-code                 the requests that wait: origin, code, seconds left
//   vantorhost --deny CODE                    refuse the request that waits with that code
//   vantorhost --pairings                     list the paired origins with their dates
//   vantorhost --unpair ORIGIN                remove every pairing of ORIGIN and close its open pages
#pragma once

namespace companion {

// Whether argv[1] is one of the commands.
bool isPairingCommand(int argc, char** argv);
// Runs it; answers the exit code (0 done, 1 nothing to do, 2 a wrong argument).
int runPairingCommand(int argc, char** argv);

extern const char kPairingUsage[];

}  // namespace companion
