// What the one test Host of the process holds, shared by the files that make
// up its members.
#pragma once

#include <deque>
#include <memory>
#include <vector>

#include "testhost/Host.h"

namespace testhost {

struct Host::State {
    // Every instance made since the last reset(), kept so that tests may look at it after NPP_Destroy.
    std::deque<std::unique_ptr<Instance>> embedded;
    std::vector<NPObject*> handedOut;  // script-object references the tests have not given back

    bool owns(const Instance& instance) const;
};

}  // namespace testhost
