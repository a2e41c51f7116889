// Which control library a plug-in process's instances reach, said once as the process starts.
#include "vantorhost/companion/worker/ControlLibraryNote.h"

#include <windows.h>

#include "vantorhost/core/StandInInterface.h"

namespace companion {

namespace {

std::string controlLibraryPath() {
    // This finds only a module already loaded and takes no reference on it, so the note must be
    // made after the library is loaded.
    const HMODULE library = GetModuleHandleA("Korvessa.dll");
    char path[MAX_PATH] = {};
    const DWORD length = library ? GetModuleFileNameA(library, path, MAX_PATH) : 0;
    // A length of 0, from a missing module or a failed call, becomes the empty path that the
    // caller tests.
    return length ? std::string(path, length) : std::string();
}

}  // namespace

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
