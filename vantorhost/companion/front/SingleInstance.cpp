// The named mutex that keeps one companion per port range in a Windows session.
#include "vantorhost/companion/front/SingleInstance.h"

namespace companion {

// Claims a port range by creating a mutex named after it and keeps the handle until destruction,
// since Windows removes a mutex with its last handle.
SingleInstance::~SingleInstance() {
    if (mutex_) CloseHandle(mutex_);
}

std::string SingleInstance::rangeName(unsigned short first, unsigned short last) {
    if (first == last) return "port " + std::to_string(first);
    return "ports " + std::to_string(first) + "-" + std::to_string(last);
}

bool SingleInstance::claim(unsigned short first, unsigned short last, std::string* note) {
    if (first == 0) return true;
    std::string name = "Local\\vantorplug.companion." + rangeName(first, last);
    // Ports 9000 to 9010 give a name ending in "ports-9000-9010".
    name[name.find(' ')] = '-';
    mutex_ = CreateMutexA(nullptr, FALSE, name.c_str());
    // Creation also succeeds on an existing mutex; only this code tells, so it is read before
    // another call replaces it.
    const DWORD error = GetLastError();
    if (!mutex_) {
        *note = "cannot tell whether another companion runs for " + rangeName(first, last) + " (error " +
                std::to_string(error) + ")";
        return true;
    }
    return error != ERROR_ALREADY_EXISTS;
}

}  // namespace companion
