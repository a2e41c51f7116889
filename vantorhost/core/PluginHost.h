// Loads the plug-in module the way a browser does and plays the browser's part
// for its instances: NPP_New with the embed parameters, a window and
// NPP_SetWindow, script access to the plug-in's object, NPP_Destroy. One per
// process (the host functions are plain functions, as in a browser). The
// records of instances belong to whoever embeds them: the host keeps nothing
// of an instance once it is destroyed.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/npapi.h"

namespace vantorhost {

using EmbedParameters = std::vector<std::pair<std::string, std::string>>;

// One embedded object, owned by its embedder; it must stay in place (its
// address is the instance's NPP) until it is destroyed.
struct Instance {
    NPP_t npp{};
    NPWindow window{};
    HWND hwnd = nullptr;     // the child window the host made for it (null if none)
    NPError newResult = 0;   // what NPP_New answered
    bool destroyed = false;
    // As a browser keeps them for the instance's life.
    std::vector<std::string> names;
    std::vector<std::string> values;
    std::vector<HWND> windows;  // every child window the host made for it
};

// Registers a window class of this program with the host's cursor and background; true also
// when it was registered before.
bool registerWindowClass(const char* name, WNDPROC procedure);

// A layer above the host may look at the module before it starts, and adjust
// the host table it is given.
struct LoadHooks {
    std::function<bool(HMODULE module, std::string* error)> afterLoad;
    std::function<void(NPNetscapeFuncs* table)> adjustHostTable;
};

class PluginHost {
public:
    static PluginHost& get();

    // Reads the module's MIME type from its version resource, loads it with its
    // own folder first in the search path for its libraries, then
    // NP_GetEntryPoints and NP_Initialize. `path` empty: vantorplug.dll beside
    // the program. The module stays loaded for the process: a second load
    // repeats the first one's outcome, or fails for another file.
    bool load(const std::string& path, std::string* error, const LoadHooks& hooks = LoadHooks());
    bool loaded() const { return loaded_; }
    HMODULE module() const { return module_; }
    const std::string& modulePath() const { return modulePath_; }
    NPError shutdown();  // NP_Shutdown

    NPNetscapeFuncs& hostTable() { return hostTable_; }
    const NPPluginFuncs& pluginFuncs() const { return pluginFuncs_; }
    NP_GetEntryPointsFunc entryGetEntryPoints() const { return getEntryPoints_; }
    NP_InitializeFunc entryInitialize() const { return initialize_; }
    NP_ShutdownFunc entryShutdown() const { return shutdown_; }

    // ---- Instances ----
    // NPP_New with these parameters, in order; newResult says what it answered.
    void create(Instance& instance, const EmbedParameters& params);
    // A child of the host's frame (width x height) of `windowClass` (default:
    // the host's own), and NPP_SetWindow with it.
    NPError attach(Instance& instance, int width, int height, const char* windowClass = nullptr);
    NPError setWindow(Instance& instance, NPWindow* window);  // raw NPP_SetWindow
    // NPP_Destroy; then the host's windows of the instance go.
    NPError destroy(Instance& instance);
    void resize(Instance& instance, int width, int height);
    HWND frame();  // the host's top-level window, made on first use

    // ---- Script ----
    // NPP_GetValue(NPPVpluginScriptableNPObject): one reference for the caller.
    NPObject* scriptObject(Instance& instance);
    // As a browser does: hasMethod, then invoke. `result` is the caller's (give
    // it back with releaseVariant) only when the answer is true.
    bool invoke(NPObject* object, const char* method, const NPVariant* args, uint32_t count, NPVariant* result);
    bool invokeDefault(NPObject* object, const NPVariant* args, uint32_t count, NPVariant* result);
    // hasProperty, then setProperty / getProperty.
    bool setProperty(NPObject* object, const char* name, const NPVariant& value);
    bool getProperty(NPObject* object, const char* name, NPVariant* result);
    bool hasMethod(NPObject* object, const char* name);
    bool hasProperty(NPObject* object, const char* name);
    void release(NPObject* object);
    void releaseVariant(NPVariant* variant);
    NPIdentifier identifier(const char* name);

    // Delivers the pending messages of this thread (at most a bound, so that a
    // window that keeps asking to be painted cannot hold the caller).
    void pump();

private:
    PluginHost() = default;

    std::string modulePath_;
    HMODULE module_ = nullptr;
    bool loaded_ = false;
    std::string loadError_;
    NPNetscapeFuncs hostTable_{};
    NPPluginFuncs pluginFuncs_{};
    NP_GetEntryPointsFunc getEntryPoints_ = nullptr;
    NP_InitializeFunc initialize_ = nullptr;
    NP_ShutdownFunc shutdown_ = nullptr;
    std::string mimeType_;  // NPP_New takes a writable string
    HWND frame_ = nullptr;
};

}  // namespace vantorhost
