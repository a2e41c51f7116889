// Companion mode of the host program: serves plug-in instances to pages in
// current browsers over a WebSocket on 127.0.0.1.
#pragma once

namespace companion {

// argv[1] is "--serve". Answers the program's exit code.
int runCompanion(int argc, char** argv);

}  // namespace companion
