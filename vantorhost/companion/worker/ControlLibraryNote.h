// The plug-in process's first word to its front: which control library the page's calls reach.
#pragma once

#include <string>

namespace companion {

// The simulated device from `deviceFile`, or, without one, the control library beside the module
// (the stand-in without a device, or the video system's own), with its path.
std::string controlLibraryNote(const std::string& deviceFile);

}  // namespace companion
