// Finding the installed plug-in module as browsers on Windows do: every
// subkey of Software\MozillaPlugins, of the current user first and then of
// the machine, names a module file in its Path value; the module's version
// resource lists the MIME types it serves.
#pragma once

#include <string>
#include <vector>

#include "vantorhost/core/PluginHost.h"

namespace vantorhost {

// One key read, and what came of it.
struct PluginKey {
    std::string key;     // e.g. HKLM\Software\MozillaPlugins\@vantor.example/vantorplug
    std::string path;    // its Path value; empty when it has none
    bool serves = false;  // the module at `path` lists the type asked for
    std::string verdict;  // why it does not serve, or what became of a module that does
};

// Reads both roots in order. A root without MozillaPlugins is reported as a
// key of its own that does not serve.
std::vector<PluginKey> findPluginKeys(const std::string& mimeType);

// The module that the keys pick for the type, loaded into the process's one
// PluginHost with its own folder in the search path for its libraries.
struct InstalledPlugin {
    PluginHost* host = nullptr;       // null when no key gave a module that loads
    std::vector<PluginKey> keys;  // every key read, with its verdict
};

// Takes the first key that serves; when its module does not load, the next
// one, as long as the host holds no module yet.
InstalledPlugin loadInstalledPlugin(const std::string& mimeType);

// One line per key: the key, its Path and its verdict.
std::vector<std::string> describeKeys(const std::vector<PluginKey>& keys);

}  // namespace vantorhost
