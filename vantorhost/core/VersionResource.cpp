// What a browser reads of a module file's version resource before loading it.
#include "vantorhost/core/VersionResource.h"

#include <windows.h>

#include <algorithm>
#include <vector>

namespace vantorhost {

const char kMimeType[] = "application/media-plugin-version-3.0.0.1";

bool listsMimeType(const std::string& types, const std::string& wanted) {
    size_t start = 0;
    while (true) {
        size_t end = types.find('|', start);
        // Compares whole entries, case-sensitively: "b" is not found in "a|bc".
        if (types.compare(start, end == std::string::npos ? std::string::npos : end - start, wanted) == 0) {
            return true;
        }
        if (end == std::string::npos) return false;
        start = end + 1;
    }
}

bool versionString(const std::string& dllPath, const char* key, std::string* value) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(dllPath.c_str(), &ignored);
    // Zero means that the file is missing or has no version resource; `value` is left alone on
    // every failure.
    if (size == 0) return false;
    std::vector<char> block(size);
    if (!GetFileVersionInfoA(dllPath.c_str(), 0, size, block.data())) return false;
    const std::string query = std::string("\\StringFileInfo\\040904e4\\") + key;
    char* text = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(block.data(), query.c_str(), reinterpret_cast<void**>(&text), &length) || !text) {
        return false;
    }
    // The length counts the terminator when there is one.
    std::string found(text, length);
    // Cuts at the first zero byte; with none, find gives npos and the minimum keeps the full size.
    found.resize(std::min(found.size(), found.find('\0')));
    if (value) *value = found;
    return true;
}

std::string programFolder() {
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, length);
    const size_t slash = folder.find_last_of("\\/");
    // "C:\bin\host.exe" gives "C:\bin"; a path without a separator gives the current folder.
    return slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
}

}  // namespace vantorhost
