// The log file on disk: its place under the user's local application data, its cap and its older parts.
#include "vantorhost/companion/common/LogFile.h"

#include <windows.h>
#include <shlobj.h>

#include <utility>

namespace companion {

namespace {

// The system allocates the text, so it is freed with LocalFree once copied. Its trailing line end
// and full stop are cut so that it fits inside a longer message.
std::string systemMessage(DWORD code) {
    char* text = nullptr;
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length ? std::string(text, length) : "error " + std::to_string(code);
    if (text) LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.')) {
        message.pop_back();
    }
    return message;
}

std::wstring localAppData() {
    PWSTR folder = nullptr;
    std::wstring found;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder)) && folder) found = folder;
    CoTaskMemFree(folder);
    if (!found.empty()) return found;
    wchar_t fromEnvironment[MAX_PATH] = {};
    // When the buffer is too small this returns the size needed, not the length copied, so a
    // result of MAX_PATH or more counts as not found.
    const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", fromEnvironment, MAX_PATH);
    return length && length < MAX_PATH ? std::wstring(fromEnvironment, length) : std::wstring();
}

}  // namespace

std::string narrow(const std::wstring& text) {
    if (text.empty()) return std::string();
    // The first call only measures. Passing the length explicitly leaves the terminator out of the
    // count, so out holds just the UTF-8 bytes of the text.
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string out(length > 0 ? length : 0, '\0');
    if (length > 0) {
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], length, nullptr,
                            nullptr);
    }
    return out;
}

LogFile::LogFile(std::wstring path, uint64_t cap, int kept) : path_(std::move(path)), cap_(cap), kept_(kept) {}

// Puts the index before the extension: companion.log with 2 becomes companion.2.log. A dot before
// the last slash belongs to a folder, so C:\a.b\log becomes C:\a.b\log.2.
std::wstring LogFile::olderPath(int index) const {
    const size_t dot = path_.rfind(L'.');
    const size_t slash = path_.find_last_of(L"\\/");
    const bool hasExtension = dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash);
    const std::wstring stem = hasExtension ? path_.substr(0, dot) : path_;
    const std::wstring extension = hasExtension ? path_.substr(dot) : std::wstring();
    return stem + L"." + std::to_wstring(index) + extension;
}

void LogFile::setAside() {
    // The oldest goes; each other moves one place up. A companion that loses this race to
    // another one sharing the file finds the file small again and just writes on.
    DeleteFileW(olderPath(kept_).c_str());
    // Runs from the highest index down, so that each move goes to a place just vacated. With kept_
    // 3: .3 is deleted, .2 becomes .3, .1 becomes .2, and then the current file becomes .1.
    for (int index = kept_ - 1; index >= 1; --index) {
        MoveFileExW(olderPath(index).c_str(), olderPath(index + 1).c_str(), MOVEFILE_REPLACE_EXISTING);
    }
    if (kept_ >= 1) {
        MoveFileExW(path_.c_str(), olderPath(1).c_str(), MOVEFILE_REPLACE_EXISTING);
    } else {
        DeleteFileW(path_.c_str());
    }
}

// Opens and closes the file for each batch, so this object holds no handle between calls; delete
// sharing lets another process rename the file even during one. Append-only access puts each write
// at the current end, whoever else has written.
bool LogFile::append(const std::string& lines, std::string* error) {
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    for (int attempt = 0; attempt < 2; ++attempt) {
        HANDLE file = CreateFileW(path_.c_str(), FILE_APPEND_DATA, share, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            *error = systemMessage(GetLastError());
            return false;
        }
        LARGE_INTEGER size{};
        const bool sized = GetFileSizeEx(file, &size) != 0;
        // With a cap of 1000, a file of 900 and a batch of 200, 1100 exceeds the cap: the file is
        // set aside and the second pass writes to a new one. An empty file takes a batch larger
        // than the cap, and the second pass skips this test, so a failed rename costs the cap, not
        // the lines.
        if (attempt == 0 && sized && size.QuadPart > 0 &&
            static_cast<uint64_t>(size.QuadPart) + lines.size() > cap_) {
            CloseHandle(file);
            setAside();
            continue;
        }
        DWORD written = 0;
        const bool wrote = WriteFile(file, lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr) &&
                           written == lines.size();
        if (!wrote) *error = systemMessage(GetLastError());
        CloseHandle(file);
        return wrote;
    }
    return false;
}

std::wstring LogFile::defaultPath(std::string* error) {
    const std::wstring base = localAppData();
    if (base.empty()) {
        *error = "the local application data folder is unknown";
        return std::wstring();
    }
    const std::wstring folder = base + L"\\vantorplug";
    if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        *error = "cannot make " + narrow(folder) + ": " + systemMessage(GetLastError());
        return std::wstring();
    }
    return folder + L"\\companion.log";
}

// The slash is kept with the folder; a path without one gives the bare file name.
std::wstring LogFile::securityPath(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"\\/");
    return (slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1)) + L"security.log";
}

}  // namespace companion
