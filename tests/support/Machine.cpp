/*
 * Runs child programs and reads or changes the registry and file system, keeping no state between
 * calls. A child's output travels through a temporary file, which is read back once the child has
 * ended and then deleted. Each registry helper opens its own key under the given root and closes
 * it before returning, so callers never hold a handle.
 */
#include "tests/support/Machine.h"

#include <fstream>
#include <iterator>
#include <vector>

namespace machine {

namespace {

// A file that cannot be opened reads as an empty string, just as an empty file does. Binary mode
// keeps line endings as they are on disk.
std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int run(const std::string& commandLine, std::string* output) {
    char folder[MAX_PATH] = {};
    char file[MAX_PATH] = {};
    // With 0 as its number, GetTempFileNameA creates the file to reserve the name, so the open
    // below must accept an existing file.
    if (!GetTempPathA(MAX_PATH, folder) || !GetTempFileNameA(folder, "run", 0, file)) return -1;
    // TRUE makes the handle inheritable; the child gets it only because CreateProcessA is also
    // told to inherit handles.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE out = CreateFileA(file, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) return -1;

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = out;
    PROCESS_INFORMATION process{};
    // CreateProcessA takes a writable command line, so it gets a terminated copy.
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    const BOOL started =
        CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    // The child holds its own inherited handle, so this one can go before the wait.
    CloseHandle(out);
    DWORD code = static_cast<DWORD>(-1);
    if (started) {
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    if (output) *output = readWhole(file);
    DeleteFileA(file);
    return started ? static_cast<int>(code) : -1;
}

bool readText(HKEY root, const std::string& subkey, const char* name, std::string* value) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, subkey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    DWORD type = 0;
    DWORD size = 0;
    // The first query fetches only type and size, so the buffer can be made to fit.
    bool found = RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ;
    std::string text(size, '\0');
    if (found && size) {
        found = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&text[0]), &size) ==
                ERROR_SUCCESS;
    }
    RegCloseKey(key);
    if (!found) return false;
    // The size counts a stored terminator: "abc" arrives as 4 bytes and is cut to 3. Text stored
    // without one stays whole.
    const size_t end = text.find('\0');
    if (end != std::string::npos) text.resize(end);
    if (value) *value = text;
    return true;
}

bool keyExists(HKEY root, const std::string& subkey) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, subkey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

namespace {

// Creates the key if it is missing, otherwise opens it and replaces the value.
bool writeValue(HKEY root, const std::string& subkey, const char* name, DWORD type, const void* data,
                DWORD size) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(root, subkey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    const bool written = RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
    RegCloseKey(key);
    return written;
}

}  // namespace

bool writeText(HKEY root, const std::string& subkey, const char* name, const std::string& value) {
    return writeValue(root, subkey, name, REG_SZ, value.c_str(), static_cast<DWORD>(value.size() + 1));
}

bool writeNumber(HKEY root, const std::string& subkey, const char* name, DWORD value) {
    return writeValue(root, subkey, name, REG_DWORD, &value, sizeof value);
}

// Both results are ignored, so a key already gone is no error.
void deleteTree(HKEY root, const std::string& subkey) {
    RegDeleteTreeA(root, subkey.c_str());
    RegDeleteKeyA(root, subkey.c_str());
}

bool fileExists(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool folderExists(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// An empty or unreadable first file matches nothing, so two missing files do not count as equal.
bool sameBytes(const std::string& first, const std::string& second) {
    const std::string a = readWhole(first);
    return !a.empty() && a == readWhole(second);
}

std::string programFolder() {
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, length);
    return folder.substr(0, folder.find_last_of("\\/"));
}

std::string fullPath(const std::string& path) {
    char full[MAX_PATH] = {};
    const DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
    // Zero means failure, and a length of MAX_PATH or more means the buffer was too small; either
    // way the path comes back unchanged.
    return length && length < MAX_PATH ? std::string(full, length) : path;
}

}  // namespace machine
