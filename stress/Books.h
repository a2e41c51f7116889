// The host's and the stand-ins' books as a long run checks them: what must
// hold after every step, and what must be balanced once every instance is gone.
#pragma once

#include <string>

#include "testhost/Host.h"

namespace stress {

class Books {
public:
    // Takes the current counts as the baseline; no instance may be alive.
    explicit Books(testhost::Host& host);
    // The module keeps for its whole life what it makes on first use: runs one
    // instance through the common paths, destroys it (host reset, stand-in
    // reset, host calls no longer kept) and takes the module's heap blocks as
    // they are then as their baseline. No instance may be alive.
    void warmUpModule();

    // After any step: no host function misused, no record freed twice, no host
    // memory block still held by the module, and every record handed over so
    // far freed exactly once (when `recordsSettled`, i.e. after a pump).
    // Forgets the checked records. Answers what is wrong, or "".
    std::string afterStep(bool recordsSettled);
    // Once every instance is destroyed and the host let go of every object:
    // host memory, the module's heap blocks and object references back at the
    // baseline, no stand-in
    // control, playback or analysis object alive, the analysis library
    // unloaded. Answers what is wrong, or "".
    std::string balanced();

private:
    testhost::Host& host_;
    int allocations_;
    int references_;
    int moduleBlocks_;
    size_t misuses_;
};

// What this process holds of the system. Private bytes are the committed
// private pages of the address space; handles are counted by the system when
// it does (Wine does not), else by asking every handle value below 65536
// whether it is open; windows are those of this thread, children included.
struct ProcessFigures {
    size_t privateBytes;
    unsigned long handles;
    unsigned long windows;
};
ProcessFigures processFigures();

}  // namespace stress
