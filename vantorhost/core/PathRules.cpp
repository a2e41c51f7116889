// Where paths handed to the plug-in may point: only into allowed folders, never through UNC, device or ".." paths
// nor through links.
#include "vantorhost/core/PathRules.h"

#include <windows.h>

#include "vantorhost/core/PathLinks.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace vantorhost {

namespace {

// Names that open a device in any folder, with any extension; COM and LPT with any port digit
// Windows takes, the superscripts (in UTF-8) included.
const char* const kDeviceNames[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
const char* const kPortDevices[] = {"COM", "LPT"};
const char* const kPortDigits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "\xC2\xB9", "\xC2\xB2", "\xC2\xB3"};

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The module hands most paths to the control library in the system's code page, where Windows
// puts a look-alike for a character the page lacks (a full-width dot becomes "."): only a path that
// comes back from that page unchanged is the path the library receives.
bool survivesCodePage(const std::string& path) {
    if (std::all_of(path.begin(), path.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) return true;
    const int length = static_cast<int>(path.size());
    // Each conversion runs twice, first for the length and then for the text. Invalid UTF-8 gives
    // length 0 here and is refused.
    const int wideLength = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), length, nullptr, 0);
    if (wideLength <= 0) return false;
    std::wstring wide(wideLength, L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), length, &wide[0], wideLength);
    const int ansiLength = WideCharToMultiByte(CP_ACP, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
    if (ansiLength <= 0) return false;
    std::string ansi(ansiLength, '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), wideLength, &ansi[0], ansiLength, nullptr, nullptr);
    const int backLength = MultiByteToWideChar(CP_ACP, 0, ansi.data(), ansiLength, nullptr, 0);
    if (backLength != wideLength) return false;
    std::wstring back(backLength, L'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi.data(), ansiLength, &back[0], backLength);
    // A character that the page lacks comes back as another one, such as "?", and the comparison
    // fails.
    return back == wide;
}

// Whether Windows opens a device for `segment`: it matches the part before the first dot, without
// its trailing spaces, against its device names ("CON .txt", "nul.", "aux...txt", "COM¹.log").
bool namesDevice(const std::string& segment) {
    std::string stem = upper(segment.substr(0, segment.find('.')));
    stem.erase(stem.find_last_not_of(' ') + 1);
    for (const char* device : kDeviceNames) {
        if (stem == device) return true;
    }
    for (const char* port : kPortDevices) {
        for (const char* digit : kPortDigits) {
            if (stem == std::string(port) + digit) return true;
        }
    }
    return false;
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
    if (!survivesCodePage(path)) {
        *reason = "the path holds a character that the system's code page does not have";
        return false;
    }
    std::string text = path;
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
    out->assign(text, 0, 3);
    size_t start = 3;
    while (start <= text.size()) {
        size_t end = text.find('\\', start);
        if (end == std::string::npos) end = text.size();
        const std::string segment = text.substr(start, end - start);
        start = end + 1;
        if (segment.empty()) continue;
        if (segment.find_first_of(":*?\"<>|") != std::string::npos) {
            *reason = "a path segment holds a character that Windows reserves (: * ? \" < > |)";
            return false;
        }
        if (segment.find_first_not_of('.') == std::string::npos) {
            *reason = "paths with . or .. segments are refused";
            return false;
        }
        if (namesDevice(segment)) {
            *reason = "a path segment names a device (CON, NUL, COM1, ...)";
            return false;
        }
        if (segment.back() == '.' || segment.back() == ' ') {
            *reason = "a path segment ends in a dot or a space, which Windows drops";
            return false;
        }
        if (out->size() > 3) *out += '\\';
        *out += segment;
    }
    return true;
}

bool within(const std::string& path, const std::string& folder) {
    if (path.size() < folder.size() || _strnicmp(path.c_str(), folder.c_str(), folder.size()) != 0) return false;
    // A matching prefix is not enough: for the folder C:\data, C:\database fails because b follows
    // the prefix, not a separator. A drive root already ends in its separator, so anything may
    // follow it.
    return path.size() == folder.size() || path[folder.size()] == '\\' || folder.back() == '\\';
}

}  // namespace

// Each row gives a method, the position of its path argument counted from 0, and the position of a
// file name to join to it, or -1 for none. allowsCall checks only methods that have a row, so a
// new method that takes a path needs one here.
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

bool PathRules::allowFolder(const std::string& folder, std::string* reason) {
    std::string clean;
    // The canonical form is stored, because within compares it with canonical paths; the folder
    // need not exist.
    if (!canonical(folder, &clean, reason)) return false;
    folders_.push_back(clean);
    return true;
}

bool PathRules::allows(const std::string& path, std::string* reason) const {
    std::string clean;
    if (!canonical(path, &clean, reason)) return false;
    for (const std::string& folder : folders_) {
        if (within(clean, folder)) return reachedWithoutLinks(folder, clean, reason);
    }
    *reason = folders_.empty() ? "no folder is allowed for page files"
                               : "the path is outside the allowed folders";
    return false;
}

bool PathRules::allowsCall(const std::string& method, const TextArgument& text, PathRefusal* refusal) const {
    for (const PathArgument& entry : pathArguments()) {
        if (method != entry.method) continue;
        std::string path;
        if (!text(static_cast<size_t>(entry.position), &path)) continue;
        std::string name;
        if (entry.joinedWith >= 0 && text(static_cast<size_t>(entry.joinedWith), &name)) {
            // The name is tested before joining, as afterwards its separators would look like part
            // of the folder. WriteFile with C:\data and log.txt is judged as C:\data\log.txt,
            // while the name .. is left for canonical to refuse.
            if (name.find_first_of("\\/") != std::string::npos) {
                *refusal = {entry.joinedWith, "the file name holds a folder separator"};
                return false;
            }
            path += "\\" + name;
        }
        std::string why;
        // The refusal carries the argument's position: the file name's own in the case above, the
        // folder's or whole path's here.
        if (!allows(path, &why)) {
            *refusal = {entry.position, why};
            return false;
        }
    }
    return true;
}

}  // namespace vantorhost
