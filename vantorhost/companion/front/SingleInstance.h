// One companion per port range in a Windows session: the default range, or the
// one given with --ports (--port N: the range N-N), is claimed with a named mutex
// in the session's own namespace, Local\vantorplug.companion.port-N or
// Local\vantorplug.companion.ports-A-B. --port 0 (any free port) claims nothing,
// since no two companions can then share a port; that is how tests run many at once.
#pragma once

#include <windows.h>

#include <string>

namespace companion {

class SingleInstance {
public:
    SingleInstance() = default;
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;
    ~SingleInstance();

    // False when another companion of this session holds `port`; true otherwise (also when
    // the claim could not be made at all, which is said in `note`).
    bool claim(unsigned short first, unsigned short last, std::string* note);

    static std::string rangeName(unsigned short first, unsigned short last);  // "port N" or "ports A-B"

private:
    HANDLE mutex_ = nullptr;
};

}  // namespace companion
