// Finds the installed plug-in as browsers on Windows do: MozillaPlugins keys, their Path, the module's MIME types.
#include "vantorhost/core/Discovery.h"

#include <windows.h>

#include "vantorhost/core/VersionResource.h"


namespace vantorhost {

namespace {

const char kPluginsKey[] = "Software\\MozillaPlugins";

struct Root {
    HKEY handle;
    const char* name;
};

const Root kRoots[] = {{HKEY_CURRENT_USER, "HKCU"}, {HKEY_LOCAL_MACHINE, "HKLM"}};

std::vector<std::string> subkeyNames(HKEY key) {
    std::vector<std::string> names;
    for (DWORD index = 0;; ++index) {
        char name[256];
        // In and out: the call replaces the buffer size with the name's length, so it is set
        // afresh each round.
        DWORD length = sizeof name;
        const LONG status = RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_MORE_DATA) continue;  // longer than any key name a browser would use
        if (status != ERROR_SUCCESS) break;
        names.emplace_back(name, length);
    }
    return names;
}

// The Path value as text; false with a reason when there is none to use.
bool readPath(HKEY key, std::string* path, std::string* reason) {
    DWORD type = 0;
    DWORD size = 0;
    // This call passes no buffer and only learns the value's type and size in bytes; the second
    // one fetches the data.
    if (RegQueryValueExA(key, "Path", nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
        *reason = "no Path value";
        return false;
    }
    if (type != REG_SZ && type != REG_EXPAND_SZ) {
        *reason = "its Path value is not text";
        return false;
    }
    std::string text(size, '\0');
    if (size && RegQueryValueExA(key, "Path", nullptr, &type, reinterpret_cast<BYTE*>(&text[0]), &size) !=
                    ERROR_SUCCESS) {
        *reason = "its Path value could not be read";
        return false;
    }
    // Registry text may be stored with its terminator, without it or with several, so it is cut at
    // the first NUL: the 6 bytes of "a.dll\0" become the 5 characters a.dll.
    text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
    if (type == REG_EXPAND_SZ) {
        char expanded[MAX_PATH * 2] = {};
        // The returned length counts the terminator. With 0 (failure) or more than the buffer
        // holds, the text stays unexpanded, and judge then looks for a file of that literal name.
        const DWORD length = ExpandEnvironmentStringsA(text.c_str(), expanded, sizeof expanded);
        if (length > 0 && length <= sizeof expanded) text = expanded;
    }
    *path = text;
    if (text.empty()) {
        *reason = "its Path value is empty";
        return false;
    }
    return true;
}

// Whether the module named by the key serves the type, and why not.
void judge(PluginKey& entry, const std::string& mimeType) {
    // The first test that fails sets the verdict and leaves `serves` false; only a module that
    // passes them all gets true.
    const DWORD attributes = GetFileAttributesA(entry.path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        entry.verdict = "Path names no existing file";
        return;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        entry.verdict = "Path names a folder, not a module file";
        return;
    }
    std::string types;
    if (!versionString(entry.path, "MIMEType", &types)) {
        entry.verdict = "the module's version resource lists no MIME type";
        return;
    }
    if (!listsMimeType(types, mimeType)) {
        entry.verdict = "the module serves \"" + types + "\", not \"" + mimeType + "\"";
        return;
    }
    entry.serves = true;
    entry.verdict = "serves \"" + mimeType + "\"";
}

}  // namespace

std::vector<PluginKey> findPluginKeys(const std::string& mimeType) {
    std::vector<PluginKey> keys;
    for (const Root& root : kRoots) {
        const std::string rootName = std::string(root.name) + "\\" + kPluginsKey;
        HKEY plugins = nullptr;
        if (RegOpenKeyExA(root.handle, kPluginsKey, 0, KEY_READ, &plugins) != ERROR_SUCCESS) {
            PluginKey missing;
            missing.key = rootName;
            missing.verdict = "no such key";
            keys.push_back(missing);
            continue;
        }
        const std::vector<std::string> names = subkeyNames(plugins);
        if (names.empty()) {
            PluginKey empty;
            empty.key = rootName;
            empty.verdict = "the key has no subkeys";
            keys.push_back(empty);
        }
        for (const std::string& name : names) {
            PluginKey entry;
            entry.key = rootName + "\\" + name;
            HKEY key = nullptr;
            if (RegOpenKeyExA(plugins, name.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
                entry.verdict = "the key could not be opened";
            } else {
                // readPath writes its reason straight into the verdict, so judge runs only when
                // there is a path to look at.
                if (readPath(key, &entry.path, &entry.verdict)) judge(entry, mimeType);
                RegCloseKey(key);
            }
            keys.push_back(entry);
        }
        RegCloseKey(plugins);
    }
    return keys;
}

InstalledPlugin loadInstalledPlugin(const std::string& mimeType) {
    InstalledPlugin found;
    found.keys = findPluginKeys(mimeType);
    for (PluginKey& entry : found.keys) {
        if (!entry.serves) continue;
        // Rows after the loaded one are still visited, only to note in their verdict why they were
        // passed over.
        if (found.host) {
            entry.verdict += "; not used: a key read earlier serves the type";
            continue;
        }
        PluginHost& host = PluginHost::get();
        std::string error;
        if (host.load(entry.path, &error)) {
            found.host = &host;
            entry.verdict += "; loaded";
        } else if (host.module()) {
            // The module is in the process but failed to start: the host takes no other.
            entry.verdict += "; not started: " + error;
            // Rows after this one keep the verdict that judge gave them, and `found.host` stays
            // null.
            break;
        } else {
            entry.verdict += "; not loaded: " + error;
        }
    }
    return found;
}

std::vector<std::string> describeKeys(const std::vector<PluginKey>& keys) {
    std::vector<std::string> lines;
    for (const PluginKey& entry : keys) {
        std::string line = entry.key;
        // A root that could not be opened has no path, so its string holds two lines of text
        // instead of three.
        if (!entry.path.empty()) line += "\n    Path " + entry.path;
        line += "\n    " + entry.verdict;
        lines.push_back(line);
    }
    return lines;
}

}  // namespace vantorhost
