/*
 * Claims a port for one companion per Windows session through a named mutex. Its existence alone
 * counts: it is created without ownership, and the handle stays open until the destructor.
 */
#include "vantorhost/companion/SingleInstance.h"

namespace companion {

SingleInstance::~SingleInstance() {
    if (mutex_) CloseHandle(mutex_);
}

std::string SingleInstance::mutexName(unsigned short port) {
    return "Local\\vantorplug.companion.port-" + std::to_string(port);
}

bool SingleInstance::claim(unsigned short port, std::string* note) {
    if (port == 0) return true;
    mutex_ = CreateMutexA(nullptr, FALSE, mutexName(port).c_str());
    // Read at once: a successful creation also reports an existing mutex here.
    const DWORD error = GetLastError();
    if (!mutex_) {
        *note = "cannot tell whether another companion runs for port " + std::to_string(port) + " (error " +
                std::to_string(error) + ")";
        return true;
    }
    return error != ERROR_ALREADY_EXISTS;
}

}  // namespace companion
