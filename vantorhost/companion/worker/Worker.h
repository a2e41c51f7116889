// The plug-in process of one page: the host program started by the companion's front with
// --worker. It loads the module as a browser would, holds the page's instances and their
// windows, serves the requests the front forwards (one at a time, in the page's order) and
// sends back replies, events and its log over its rings. It ends when the front closes its ring.
#pragma once

namespace companion {

// argv[1] is "--worker". Answers the process's exit code.
int runWorker(int argc, char** argv);

}  // namespace companion
