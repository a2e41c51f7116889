// The browsers the machine knows: the table of their images, the install folders, the
// administrator's list and the images' signatures.
#include "vantorhost/companion/front/KnownBrowsers.h"

#include <windows.h>
#include <shlobj.h>
#include <softpub.h>
#include <wintrust.h>

#include <algorithm>

#include "vantorhost/companion/common/LogFile.h"

namespace companion {

// Decides whether a process image is a browser by comparing its normalised path with full paths,
// first the administrator's, then each install folder joined with each entry of this table.
// machineBrowsers() gathers the folders and the list, and browserVerdict() judges an image against
// them without asking the system itself. The signature check is passed in as a function, for which
// windowsSignatureHolds() has the right shape.
const char* const kBrowserImages[3] = {
    "Google\\Chrome\\Application\\chrome.exe",
    "Microsoft\\Edge\\Application\\msedge.exe",
    "Mozilla Firefox\\firefox.exe",
};

namespace {

// As Windows compares paths of its file systems: either slash, any case (ASCII; the folders are).
std::string comparable(const std::string& path) {
    // Works on a copy, for comparison only: "C:/Program Files/" becomes "c:\program files". Bytes
    // outside A-Z, those of UTF-8 sequences among them, stay as they are.
    std::string out = path;
    for (char& c : out) {
        if (c == '/') c = '\\';
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    while (!out.empty() && out.back() == '\\') out.pop_back();
    return out;
}

std::wstring wide(const std::string& text) {
    // MultiByteToWideChar fails on a length of 0, so empty text is answered before the call that
    // measures it.
    if (text.empty()) return std::wstring();
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], size);
    return out;
}

void addKnownFolder(const KNOWNFOLDERID& id, std::vector<std::string>* folders) {
    PWSTR path = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path)) && path && *path) folders->push_back(narrow(path));
    // The shell allocates the path and the caller frees it, whether or not the call succeeded;
    // CoTaskMemFree accepts null.
    CoTaskMemFree(path);
}

std::vector<std::string> registryImages() {
    std::vector<std::string> images;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\vantorplug", 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return images;
    DWORD type = 0;
    DWORD size = 0;
    // The first query only measures, in bytes. A missing value, another type or 64 KiB and more
    // leaves the list empty.
    if (RegQueryValueExW(key, L"Browsers", nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        (type == REG_MULTI_SZ || type == REG_SZ) && size > 0 && size < 65536) {
        std::wstring data(size / sizeof(wchar_t) + 2, L'\0');  // room for terminators the writer may have left out
        // `size` still holds the measured length, so a value that has grown in between fails here
        // rather than overrunning the buffer.
        if (RegQueryValueExW(key, L"Browsers", nullptr, &type, reinterpret_cast<BYTE*>(&data[0]), &size) == ERROR_SUCCESS) {
            data.resize(size / sizeof(wchar_t));
            std::wstring entry;
            // "A\0B\0\0" yields A and B: the closing empty string adds nothing. A REG_SZ value
            // comes out as a single image.
            for (wchar_t c : data) {  // one image a string: paths hold spaces
                if (c != L'\0') {
                    entry += c;
                } else if (!entry.empty()) {
                    images.push_back(narrow(entry));
                    entry.clear();
                }
            }
            // The last string may lack its terminator.
            if (!entry.empty()) images.push_back(narrow(entry));
        }
    }
    RegCloseKey(key);
    return images;
}

}  // namespace

BrowserVerdict browserVerdict(const std::string& image, const KnownBrowsers& known, const SignatureCheck& signedImage) {
    if (image.empty()) return BrowserVerdict::Unknown;
    const std::string path = comparable(image);
    for (const std::string& listed : known.listed) {
        // The list comes first and needs no signature: a listed image is accepted even where the
        // table would match it too.
        if (comparable(listed) == path) return BrowserVerdict::Listed;
    }
    for (const std::string& folder : known.installFolders) {
        const std::string root = comparable(folder);
        if (root.empty()) continue;
        for (const char* browser : kBrowserImages) {
            if (root + "\\" + comparable(browser) != path) continue;
            // The signature is checked only once the path matches, on the image as given rather
            // than its lower-case form. An empty function counts as a signature that does not
            // hold.
            return signedImage && signedImage(image) ? BrowserVerdict::Installed : BrowserVerdict::Unsigned;
        }
    }
    return BrowserVerdict::NotABrowser;
}

const char* browserVerdictText(BrowserVerdict verdict) {
    switch (verdict) {
        case BrowserVerdict::Listed: return "a browser the administrator lists";
        case BrowserVerdict::Installed: return "a browser installed on this machine";
        case BrowserVerdict::Unsigned: return "in a browser's install folder, but its signature does not hold";
        case BrowserVerdict::NotABrowser: return "not a browser this machine knows";
        case BrowserVerdict::Unknown: return "a process Windows does not name";
    }
    return "";
}

KnownBrowsers machineBrowsers() {
    KnownBrowsers known;
    addKnownFolder(FOLDERID_ProgramFiles, &known.installFolders);
    addKnownFolder(FOLDERID_ProgramFilesX86, &known.installFolders);
    addKnownFolder(FOLDERID_LocalAppData, &known.installFolders);
    // A 32-bit process sees Program Files (x86) as its Program Files; the 64-bit one is only named so.
    wchar_t native[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"ProgramW6432", native, MAX_PATH);
    // 0 means the variable is not set; a value too long for the buffer returns the size it needs,
    // and the buffer is then not to be read.
    if (length > 0 && length < MAX_PATH) known.installFolders.push_back(narrow(native));
    // unique() drops only neighbours, hence the sort. In a 32-bit process both Program Files
    // identifiers name the same folder, which would otherwise be listed twice.
    std::sort(known.installFolders.begin(), known.installFolders.end());
    known.installFolders.erase(std::unique(known.installFolders.begin(), known.installFolders.end()), known.installFolders.end());
    known.listed = registryImages();
    return known;
}

bool windowsSignatureHolds(const std::string& image) {
    // Must outlive the WinVerifyTrust call, since `file` keeps only a pointer to its characters.
    const std::wstring path = wide(image);
    WINTRUST_FILE_INFO file{};
    file.cbStruct = sizeof file;
    file.pcwszFilePath = path.c_str();
    WINTRUST_DATA data{};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    // No state kept between calls (Wine's WinTrust faults on closing a verification's state).
    data.dwStateAction = WTD_STATEACTION_IGNORE;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    // INVALID_HANDLE_VALUE in place of a window says that no user is there to ask. Any result but
    // success, a missing file included, is false.
    return WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data) == ERROR_SUCCESS;
}

}  // namespace companion
