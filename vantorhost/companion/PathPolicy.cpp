/*
 * Decides whether the file and folder paths in a page's call lie inside an allowed folder. Allowed
 * folders and requested paths go through the same canonical step, which either refuses a path or
 * brings it to one spelling, so that a prefix comparison is enough afterwards. A table tells which
 * argument of which method is a path, and allowsCall uses it to pick out what to check. Folders
 * have to be added before the first check, since an empty list refuses every path.
 */
#include "vantorhost/companion/PathPolicy.h"

#include <windows.h>
#include <shlobj.h>

#include <cctype>
#include <cstring>

namespace companion {

namespace {

// Names that open a device in any folder, with any extension.
const char* const kDeviceNames[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "COM1", "COM2", "COM3", "COM4",
                                    "COM5", "COM6", "COM7", "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5",
                                    "LPT6", "LPT7", "LPT8", "LPT9"};

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Backslashes only, no doubled separators; false with a reason for a form that is refused.
bool canonical(const std::string& path, std::string* out, std::string* reason) {
    if (path.empty()) {
        *reason = "the path is empty";
        return false;
    }
    if (path.size() > kMaxPathLength) {
        *reason = "the path is longer than 260 characters";
        return false;
    }
    std::string text = path;
    // Slashes are turned first, so the tests below see one separator: "//server/share" is caught
    // as a network path too. The control character test also refuses an embedded zero, at which a
    // C string would end early.
    for (char& c : text) {
        if (c == '/') c = '\\';
        if (static_cast<unsigned char>(c) < 32) {
            *reason = "the path holds a control character";
            return false;
        }
    }
    if (text.compare(0, 2, "\\\\") == 0) {
        *reason = (text.compare(0, 4, "\\\\?\\") == 0 || text.compare(0, 4, "\\\\.\\") == 0)
                      ? "device paths (\\\\?\\, \\\\.\\) are refused"
                      : "network (UNC) paths are refused";
        return false;
    }
    if (text.size() < 3 || !std::isalpha(static_cast<unsigned char>(text[0])) || text[1] != ':' || text[2] != '\\') {
        *reason = "only absolute paths on a drive (C:\\...) are taken";
        return false;
    }
    // The drive root is copied with its backslash, and the segments are added to it one by one.
    // "C:/Video//a.txt" becomes "C:\Video\a.txt".
    out->assign(text, 0, 3);
    size_t start = 3;
    while (start <= text.size()) {
        size_t end = text.find('\\', start);
        if (end == std::string::npos) end = text.size();
        const std::string segment = text.substr(start, end - start);
        start = end + 1;
        // Doubled and trailing separators give empty segments. Dropping them lets "C:\Video\" and
        // "C:\Video" come out the same.
        if (segment.empty()) continue;
        // The drive's own colon lies before the first segment, so a colon found here would name an
        // alternate data stream, as in "a.txt:b".
        if (segment.find_first_of(":*?\"<>|") != std::string::npos) {
            *reason = "a path segment holds a character that Windows reserves (: * ? \" < > |)";
            return false;
        }
        // A segment of dots alone is refused rather than resolved, so the result cannot climb out
        // of the folder it starts with.
        if (segment.find_first_not_of('.') == std::string::npos) {
            *reason = "paths with . or .. segments are refused";
            return false;
        }
        if (segment.back() == '.' || segment.back() == ' ') {
            *reason = "a path segment ends in a dot or a space, which Windows drops";
            return false;
        }
        // Only the part before the first dot counts: "nul.txt" gives the stem "NUL" and is
        // refused, while "null.txt" gives "NULL" and passes.
        const std::string stem = upper(segment.substr(0, segment.find('.')));
        for (const char* device : kDeviceNames) {
            if (stem == device) {
                *reason = "a path segment names a device (CON, NUL, COM1, ...)";
                return false;
            }
        }
        // The root "C:\" is three characters long and already ends in a separator, so the first
        // segment gets none.
        if (out->size() > 3) *out += '\\';
        *out += segment;
    }
    return true;
}

bool within(const std::string& path, const std::string& folder) {
    // Letter case is ignored, as Windows file names usually do.
    if (path.size() < folder.size() || _strnicmp(path.c_str(), folder.c_str(), folder.size()) != 0) return false;
    // The match has to end at a segment border. With the folder "C:\Video", the path "C:\Video\a"
    // passes, but "C:\Video2\a" has a 2 at that position and is refused. A drive root ends in its
    // own backslash, so the character after it may be anything.
    return path.size() == folder.size() || path[folder.size()] == '\\' || folder.back() == '\\';
}

}  // namespace

const std::vector<PathArgument>& pathArguments() {
    static const std::vector<PathArgument> table = {
        {"WriteFile", 0, 1},            // folder, file name, contents
        {"ReadFile", 0, -1},            // file
        {"SetConfigPath", 1, -1},       // kind, folder
        {"OpenAudioFile", 0, -1},       // file
        {"SetFilename", 0, -1},         // the file a recording or snapshot is saved to
        {"DownloadByRecordFile", 2, -1},  // recording, info, target file
        {"DownloadByTime", 3, -1},      // channel, start, end, target file, info
    };
    return table;
}

bool PathPolicy::allowFolder(const std::string& folder, std::string* reason) {
    std::string clean;
    if (!canonical(folder, &clean, reason)) return false;
    // The cleaned form is stored, because within compares it with paths cleaned the same way.
    folders_.push_back(clean);
    return true;
}

bool PathPolicy::allows(const std::string& path, std::string* reason) const {
    std::string clean;
    if (!canonical(path, &clean, reason)) return false;
    for (const std::string& folder : folders_) {
        if (within(clean, folder)) return true;
    }
    *reason = folders_.empty() ? "no folder is allowed for page files"
                               : "the path is outside the allowed folders";
    return false;
}

bool PathPolicy::allowsCall(const std::string& method, const std::vector<WireValue>& args, std::string* reason) const {
    for (const PathArgument& entry : pathArguments()) {
        // A method without a table entry passes unchecked, so a new script name that takes a path
        // needs its row in pathArguments.
        if (method != entry.method) continue;
        const size_t position = static_cast<size_t>(entry.position);
        // A missing or non-text argument is the module's to refuse: no path reaches the library then.
        if (position >= args.size() || args[position].kind != WireValue::Kind::String) continue;
        std::string path = args[position].text;
        if (entry.joinedWith >= 0 && static_cast<size_t>(entry.joinedWith) < args.size() &&
            args[entry.joinedWith].kind == WireValue::Kind::String) {
            const std::string& name = args[entry.joinedWith].text;
            // The name may not bring folders of its own. Other bad names, such as ".." or "NUL",
            // are refused by allows once they are joined.
            if (name.find_first_of("\\/") != std::string::npos) {
                *reason = "argument " + std::to_string(entry.joinedWith) + " is a file name, without folders";
                return false;
            }
            // A folder that already ends in a backslash gives a doubled one here, which canonical
            // drops.
            path += "\\" + name;
        }
        std::string why;
        if (!allows(path, &why)) {
            *reason = "argument " + std::to_string(entry.position) + " of " + method + ": " + why;
            return false;
        }
    }
    return true;
}

std::vector<std::string> defaultAllowedFolders() {
    std::vector<std::string> folders;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\vantorplug", 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
        DWORD type = 0;
        DWORD size = 0;
        if (RegQueryValueExA(key, "AllowedFolders", nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
            (type == REG_MULTI_SZ || type == REG_SZ) && size > 0 && size < 65536) {
            std::string data(size + 2, '\0');
            if (RegQueryValueExA(key, "AllowedFolders", nullptr, &type, reinterpret_cast<BYTE*>(&data[0]), &size) ==
                ERROR_SUCCESS) {
                data.resize(size);
                // Entries are split at zero bytes only, since a folder name may itself hold
                // spaces, commas or semicolons. The empty string that closes a REG_MULTI_SZ is
                // skipped.
                size_t start = 0;
                while (start < data.size()) {
                    const size_t end = data.find('\0', start);
                    const std::string entry = data.substr(start, end == std::string::npos ? std::string::npos : end - start);
                    if (!entry.empty()) folders.push_back(entry);
                    if (end == std::string::npos) break;
                    start = end + 1;
                }
            }
        }
        RegCloseKey(key);
    }
    // The Videos folder is a fallback, not an addition: one registry entry is enough to leave it
    // out.
    if (!folders.empty()) return folders;
    char videos[MAX_PATH];
    if (SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_MYVIDEO, nullptr, SHGFP_TYPE_CURRENT, videos))) {
        folders.push_back(std::string(videos) + "\\vantorplug");
    }
    // The list is still empty if the Videos folder could not be found either.
    return folders;
}

}  // namespace companion
