// What the one Host of the process holds, shared by the files that make up
// its members.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "testhost/Host.h"

namespace testhost {

// One embedded object: the instance the tests see, and what the host keeps
// for it as a browser would (the embed parameters, its windows).
struct EmbeddedObject {
    Instance instance;
    std::vector<std::string> names;
    std::vector<std::string> values;
    std::vector<HWND> windows;  // every child window made for it, in order
};

struct Host::State {
    std::string modulePath;
    HMODULE module = nullptr;
    bool loaded = false;
    std::string loadError;
    NPNetscapeFuncs hostTable{};
    NPPluginFuncs pluginFuncs{};
    NP_GetEntryPointsFunc getEntryPoints = nullptr;
    NP_InitializeFunc initialize = nullptr;
    NP_ShutdownFunc shutdown = nullptr;
    std::string mimeType = kMimeType;  // NPP_New takes a writable string
    HWND frame = nullptr;
    std::vector<std::unique_ptr<EmbeddedObject>> embedded;
    std::vector<NPObject*> handedOut;  // script-object references the tests have not given back

    EmbeddedObject* find(const Instance& instance);
};

}  // namespace testhost
