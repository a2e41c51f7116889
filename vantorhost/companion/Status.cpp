/*
 * Builds the operator's texts: a two-line status with its counts in singular or plural, and one
 * line naming the device file or, without one, the control library found in this process.
 */
#include "vantorhost/companion/Status.h"

#include <windows.h>

#include "vantorhost/core/StandInInterface.h"

namespace companion {

namespace {

std::string plural(size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string controlLibraryPath() {
    // Finds the library only if it is already loaded and takes no reference to it, so there is
    // nothing to free; an empty result also covers a path that could not be read.
    const HMODULE library = GetModuleHandleA("Korvessa.dll");
    char path[MAX_PATH] = {};
    const DWORD length = library ? GetModuleFileNameA(library, path, MAX_PATH) : 0;
    return length ? std::string(path, length) : std::string();
}

}  // namespace

std::string statusText(unsigned short port, int pages, size_t instances) {
    // A negative page count shows as 0, since the cast would turn -1 into a huge number.
    return "vantorplug companion on port " + std::to_string(port) + "\n" +
           plural(pages < 0 ? 0 : static_cast<size_t>(pages), "page", "pages") + " connected, " +
           plural(instances, "instance", "instances");
}

std::string controlLibraryNote(const std::string& deviceFile) {
    if (!deviceFile.empty()) return "device: " + deviceFile;
    const std::string path = controlLibraryPath();
    if (path.empty()) return "device: none given; the module's control library was not found loaded";
    if (vantorhost::standin::deviceAvailable()) {
        return "device: none given; the control library " + path +
               " is the stand-in, and without --device FILE it has no device to log in to";
    }
    return "device: none given; pages reach the video system's control library " + path;
}

}  // namespace companion
