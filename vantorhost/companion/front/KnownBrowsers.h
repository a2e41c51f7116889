// Which peer processes are browsers the machine knows, for pre-approved origins: a program that
// merely sends a pre-approved Origin header must get the operator like any other. A browser is
// one of the images of the table below under the machine's install folders, with a valid
// signature, or an image the administrator lists in HKLM\Software\vantorplug\Browsers.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace companion {

// The browsers' images below an install folder (Program Files, Program Files (x86), the user's
// LocalAppData), as their installers place them.
extern const char* const kBrowserImages[3];

struct KnownBrowsers {
    std::vector<std::string> installFolders;  // full paths, UTF-8, without a trailing backslash
    std::vector<std::string> listed;          // full image paths the administrator names
};

enum class BrowserVerdict {
    Listed,         // the administrator's list names it
    Installed,      // a browser's image in an install folder, validly signed
    Unsigned,       // a browser's image in an install folder, but its signature does not hold
    NotABrowser,    // an image of another program
    Unknown,        // Windows names no owner, or no image
};

// True when the image's signature holds (WinTrust, on the companion).
using SignatureCheck = std::function<bool(const std::string& image)>;

// Pure: what the peer's image is. Paths compare as Windows does, without regard to case, and
// either slash.
BrowserVerdict browserVerdict(const std::string& image, const KnownBrowsers& known, const SignatureCheck& signedImage);
inline bool preApprovalHolds(BrowserVerdict verdict) {
    return verdict == BrowserVerdict::Listed || verdict == BrowserVerdict::Installed;
}
const char* browserVerdictText(BrowserVerdict verdict);

// The machine's: the install folders from Windows, the list from the registry (REG_MULTI_SZ).
KnownBrowsers machineBrowsers();
// WinVerifyTrust's Authenticode check of the image, without revocation checks or any UI.
bool windowsSignatureHolds(const std::string& image);

}  // namespace companion
