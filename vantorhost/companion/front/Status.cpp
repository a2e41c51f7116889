// The icon's tooltip text.
#include "vantorhost/companion/front/Status.h"

namespace companion {

namespace {

// Builds the tooltip's two lines, with the singular for exactly 1 and a negative page count shown
// as 0: 1 page and 0 instances read "1 page connected, 0 instances".
std::string plural(size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

std::string statusText(unsigned short port, int pages, size_t instances) {
    return "vantorplug companion on port " + std::to_string(port) + "\n" +
           plural(pages < 0 ? 0 : static_cast<size_t>(pages), "page", "pages") + " connected, " +
           plural(instances, "instance", "instances");
}

}  // namespace companion
