// The check of a page's file and folder paths against the allowed folders.
#include "vantorhost/companion/front/PathPolicy.h"

#include <windows.h>
#include <shlobj.h>

namespace companion {

// Connects the path rules to a page's wire arguments and reads the folders those rules may be
// given. The rules fetch arguments by position through a callback, so they need not know
// WireValue; a refusal comes back as an argument number and a cause, which become the page's
// reason.
bool PathPolicy::allowsCall(const std::string& method, const std::vector<WireValue>& args, std::string* reason) const {
    const vantorhost::TextArgument text = [&args](size_t position, std::string* out) {
        // A position past the end and a value that is not a string both answer false and leave
        // *out untouched.
        if (position >= args.size() || args[position].kind != WireValue::Kind::String) return false;
        *out = args[position].text;
        return true;
    };
    vantorhost::PathRefusal refusal;
    if (allowsCall(method, text, &refusal)) return true;
    *reason = "argument " + std::to_string(refusal.argument) + " of " + method + ": " + refusal.why;
    return false;
}

// One non-empty registry entry is enough to leave the Videos folder out. The result is empty when
// neither source gives a folder.
std::vector<std::string> defaultAllowedFolders() {
    std::vector<std::string> folders;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\vantorplug", 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
        DWORD type = 0;
        DWORD size = 0;
        // With no buffer this asks for type and size only, so the type and the 64 KB bound are
        // checked before anything is allocated.
        if (RegQueryValueExA(key, "AllowedFolders", nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
            (type == REG_MULTI_SZ || type == REG_SZ) && size > 0 && size < 65536) {
            std::string data(size + 2, '\0');
            // If the value has grown since its size was asked, this call fails and the default
            // folder applies.
            if (RegQueryValueExA(key, "AllowedFolders", nullptr, &type, reinterpret_cast<BYTE*>(&data[0]), &size) ==
                ERROR_SUCCESS) {
                data.resize(size);
                size_t start = 0;
                // Splits at the zero bytes: "C:\a", 0, "D:\b", 0, 0 gives two folders. Empty
                // pieces are skipped, and a last piece without a terminator still counts.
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
    if (!folders.empty()) return folders;
    char videos[MAX_PATH];
    if (SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_MYVIDEO, nullptr, SHGFP_TYPE_CURRENT, videos))) {
        folders.push_back(std::string(videos) + "\\vantorplug");
    }
    return folders;
}

}  // namespace companion
