// What the companion's icon tells its operator about it: what it serves, where, to how many pages.
#pragma once

#include <cstddef>
#include <string>

namespace companion {

// The icon's tooltip: what it serves, on which port, to how many pages.
std::string statusText(unsigned short port, int pages, size_t instances);

}  // namespace companion
