// Test helper: makes a junction (a mount-point reparse point) as Windows programs make one, with
// FSCTL_SET_REPARSE_POINT on a new empty folder.
//   makejunction LINK TARGET     LINK (new) leads to the folder TARGET (absolute, C:\...)
// Exit 0 when made, 3 when the file system does not take reparse points (the folder is removed
// again), 1 on another failure, 2 on wrong arguments.
#include <windows.h>
#include <winioctl.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The mount-point form of REPARSE_DATA_BUFFER, which the SDK keeps in a driver header.
struct MountPoint {
    DWORD tag;
    WORD dataLength;
    WORD reserved;
    WORD substituteOffset;
    WORD substituteLength;
    WORD printOffset;
    WORD printLength;
    WCHAR names[1];
};

bool setMountPoint(HANDLE folder, const std::wstring& target, DWORD* error) {
    const std::wstring substitute = L"\\??\\" + target;
    const size_t namesBytes = (substitute.size() + 1 + target.size() + 1) * sizeof(WCHAR);
    std::vector<char> buffer(offsetof(MountPoint, names) + namesBytes, 0);
    MountPoint* point = reinterpret_cast<MountPoint*>(buffer.data());
    point->tag = IO_REPARSE_TAG_MOUNT_POINT;
    point->dataLength = static_cast<WORD>(offsetof(MountPoint, names) - offsetof(MountPoint, substituteOffset) + namesBytes);
    point->substituteLength = static_cast<WORD>(substitute.size() * sizeof(WCHAR));
    point->printOffset = static_cast<WORD>((substitute.size() + 1) * sizeof(WCHAR));
    point->printLength = static_cast<WORD>(target.size() * sizeof(WCHAR));
    std::memcpy(point->names, substitute.c_str(), (substitute.size() + 1) * sizeof(WCHAR));
    std::memcpy(point->names + substitute.size() + 1, target.c_str(), (target.size() + 1) * sizeof(WCHAR));
    DWORD returned = 0;
    if (DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, buffer.data(), static_cast<DWORD>(buffer.size()), nullptr, 0,
                        &returned, nullptr)) {
        return true;
    }
    *error = GetLastError();
    return false;
}

}  // namespace

int main() {
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!args || count != 3) {
        std::fprintf(stderr, "usage: makejunction LINK TARGET\n");
        return 2;
    }
    const std::wstring link = args[1];
    const std::wstring target = args[2];
    if (!CreateDirectoryW(link.c_str(), nullptr)) {
        std::fprintf(stderr, "makejunction: cannot make the folder (error %lu)\n", GetLastError());
        return 1;
    }
    const HANDLE folder = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    DWORD error = GetLastError();
    const bool made = folder != INVALID_HANDLE_VALUE && setMountPoint(folder, target, &error);
    if (folder != INVALID_HANDLE_VALUE) CloseHandle(folder);
    if (made) return 0;
    RemoveDirectoryW(link.c_str());
    const bool unsupported = error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION;
    std::printf("makejunction: FSCTL_SET_REPARSE_POINT refused (error %lu)\n", error);
    return unsupported ? 3 : 1;
}
