// Links on the way from an allowed folder to a path, as the file system shows them.
#include "vantorhost/core/PathLinks.h"

#include <windows.h>

#include <vector>

namespace vantorhost {

namespace {

const char kLink[] = "a file or folder on the path is a symbolic link, junction or other reparse point";
const char kElsewhere[] = "the path leads to another place than it names (through a link)";
const char kUnchecked[] = "a file or folder on the path cannot be checked for links";

std::wstring wide(const std::string& utf8) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring text(length > 0 ? length : 0, L'\0');
    if (length > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &text[0], length);
    return text;
}

enum class Found { Plain, Link, Absent, Unknown };

// One component as the file system shows it. On Windows the attributes are the link's own; Wine's
// follow a Unix symbolic link, mark one to a folder as a reparse point, and show one to a missing
// target as absent although its folder lists it (and a file created there lands at the target).
Found inspect(const std::wstring& component) {
    const DWORD attributes = GetFileAttributesW(component.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? Found::Link : Found::Plain;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return Found::Unknown;
    WIN32_FIND_DATAW entry;
    const HANDLE listing = FindFirstFileW(component.c_str(), &entry);
    if (listing != INVALID_HANDLE_VALUE) {
        FindClose(listing);
        return Found::Link;
    }
    const DWORD listed = GetLastError();
    if (listed == ERROR_FILE_NOT_FOUND || listed == ERROR_PATH_NOT_FOUND) return Found::Absent;
    return listed == ERROR_NO_MORE_FILES ? Found::Link : Found::Unknown;
}

// Where Windows arrives when it opens `path` following every link (C:\..., or \\server\share\...);
// empty when it cannot say. This is what shows a Unix symbolic link to a file under Wine, whose
// attributes are the target's.
std::wstring arrival(const std::wstring& path) {
    const HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::wstring();
    std::wstring name(MAX_PATH, L'\0');
    DWORD length = GetFinalPathNameByHandleW(file, &name[0], static_cast<DWORD>(name.size()), VOLUME_NAME_DOS);
    if (length >= name.size()) {
        name.assign(length + 1, L'\0');
        length = GetFinalPathNameByHandleW(file, &name[0], static_cast<DWORD>(name.size()), VOLUME_NAME_DOS);
    }
    CloseHandle(file);
    if (length == 0 || length >= name.size()) return std::wstring();
    name.resize(length);
    if (name.compare(0, 8, L"\\\\?\\UNC\\") == 0) return L"\\" + name.substr(7);
    if (name.compare(0, 4, L"\\\\?\\") == 0) return name.substr(4);
    return name;
}

std::wstring joined(const std::wstring& folder, const std::wstring& rest) {
    if (rest.empty()) return folder;
    return folder + (!folder.empty() && folder.back() == L'\\' ? L"" : L"\\") + rest;
}

}  // namespace

bool reachedWithoutLinks(const std::string& folder, const std::string& path, std::string* reason) {
    const std::wstring base = wide(folder);
    const std::wstring full = wide(path);
    // The folder itself, then each component below it: the folder's own parents are the operator's
    // choice (a user's Videos folder is a link under Wine), what lies in it is not.
    std::vector<size_t> ends = {base.size()};
    for (size_t at = full.find(L'\\', base.size() + 1); at != std::wstring::npos; at = full.find(L'\\', at + 1)) ends.push_back(at);
    if (full.size() > base.size()) ends.push_back(full.size());
    size_t deepest = 0;  // length of the deepest component that exists
    for (const size_t end : ends) {
        const Found found = inspect(full.substr(0, end));
        if (found == Found::Absent) break;
        if (found != Found::Plain) {
            *reason = found == Found::Link ? kLink : kUnchecked;
            return false;
        }
        deepest = end;
    }
    if (deepest == 0) return true;
    const std::wstring folderArrival = arrival(base);
    const std::wstring deepestArrival = arrival(full.substr(0, deepest));
    if (folderArrival.empty() || deepestArrival.empty()) {
        *reason = kUnchecked;
        return false;
    }
    const size_t restStart = base.size() + (deepest > base.size() && full[base.size()] == L'\\' ? 1 : 0);
    const std::wstring expected = joined(folderArrival, full.substr(restStart, deepest - restStart));
    if (CompareStringOrdinal(deepestArrival.c_str(), -1, expected.c_str(), -1, TRUE) != CSTR_EQUAL) {
        *reason = kElsewhere;
        return false;
    }
    return true;
}

}  // namespace vantorhost
