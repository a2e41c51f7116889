// What the companion tells its operator about itself: the state shown by its
// icon, and which control library the pages reach.
#pragma once

#include <cstddef>
#include <string>

namespace companion {

// The icon's tooltip: what it serves, on which port, to how many pages.
std::string statusText(unsigned short port, int pages, size_t instances);

// One line for the start: the simulated device from `deviceFile`, or, without one, the control
// library beside the module that the pages' calls reach (the stand-in without a device, or the
// video system's own), with its path.
std::string controlLibraryNote(const std::string& deviceFile);

}  // namespace companion
