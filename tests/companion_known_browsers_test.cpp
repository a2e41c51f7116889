// Which peer images are browsers the machine knows: the install folders' table with a valid
// signature, or the administrator's list; anything else, and an image Windows does not give, is not.
#include <windows.h>

#include <string>

#include "gtest/gtest.h"
#include "vantorhost/companion/front/KnownBrowsers.h"

namespace {

using companion::BrowserVerdict;
using companion::KnownBrowsers;

TEST(KnownBrowsersTest, OnlyTheTablesImagesUnderTheInstallFoldersSignedOrTheListedOnesAreBrowsers) {
    const KnownBrowsers known{{"C:\\Program Files", "C:\\Program Files (x86)", "C:\\Users\\op\\AppData\\Local"},
                              {"D:\\Portable\\Browser\\browser.exe"}};
    const auto signedImage = [](const std::string&) { return true; };
    struct Case {
        const char* image;
        BrowserVerdict verdict;
    };
    const Case cases[] = {
        {"C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe", BrowserVerdict::Installed},
        {"C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe", BrowserVerdict::Installed},
        {"C:\\Program Files\\Mozilla Firefox\\firefox.exe", BrowserVerdict::Installed},
        {"C:\\Users\\op\\AppData\\Local\\Google\\Chrome\\Application\\chrome.exe", BrowserVerdict::Installed},
        // Case and slashes as Windows ignores them.
        {"c:/program files/GOOGLE/chrome/application/CHROME.EXE", BrowserVerdict::Installed},
        {"d:\\portable\\browser\\BROWSER.exe", BrowserVerdict::Listed},
        // Another image beside a browser's, the image elsewhere, a folder that only begins alike.
        {"C:\\Program Files\\Google\\Chrome\\Application\\helper.exe", BrowserVerdict::NotABrowser},
        {"C:\\Program Files\\Google\\Chrome\\Application\\1.0\\chrome.exe", BrowserVerdict::NotABrowser},
        {"C:\\Temp\\Google\\Chrome\\Application\\chrome.exe", BrowserVerdict::NotABrowser},
        {"C:\\Program Files Evil\\Google\\Chrome\\Application\\chrome.exe", BrowserVerdict::NotABrowser},
        {"C:\\Program Files\\chrome.exe", BrowserVerdict::NotABrowser},
        {"D:\\Portable\\Browser\\browser.exe.exe", BrowserVerdict::NotABrowser},
        {"Z:\\usr\\bin\\node", BrowserVerdict::NotABrowser},
        // A path that only climbs back into the right place is not one Windows gives for an image.
        {"C:\\Users\\op\\AppData\\Local\\Temp\\..\\Google\\Chrome\\Application\\chrome.exe", BrowserVerdict::NotABrowser},
        {"", BrowserVerdict::Unknown},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(companion::browserVerdict(c.image, known, signedImage), c.verdict) << c.image;
        EXPECT_EQ(companion::preApprovalHolds(companion::browserVerdict(c.image, known, signedImage)),
                  c.verdict == BrowserVerdict::Installed || c.verdict == BrowserVerdict::Listed)
            << c.image;
    }
    // A browser's image whose signature does not hold is not one.
    const auto noneSigned = [](const std::string&) { return false; };
    EXPECT_EQ(companion::browserVerdict("C:\\Program Files\\Mozilla Firefox\\firefox.exe", known, noneSigned),
              BrowserVerdict::Unsigned);
    EXPECT_FALSE(companion::preApprovalHolds(BrowserVerdict::Unsigned));
    // The administrator's list vouches for its images itself.
    EXPECT_EQ(companion::browserVerdict("D:\\Portable\\Browser\\browser.exe", known, noneSigned), BrowserVerdict::Listed);
    // No install folders known (Windows gave none): only the list counts.
    EXPECT_EQ(companion::browserVerdict("C:\\Program Files\\Mozilla Firefox\\firefox.exe", KnownBrowsers{{""}, {}}, signedImage),
              BrowserVerdict::NotABrowser);
}

// Under Wine too: an unsigned image (this test's own) has no signature that holds, and a missing file neither.
TEST(KnownBrowsersTest, WinTrustFindsNoSignatureOnAnUnsignedImage) {
    wchar_t own[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, own, MAX_PATH), 0u);
    std::string image;
    for (const wchar_t* c = own; *c; ++c) image += static_cast<char>(*c);
    EXPECT_FALSE(companion::windowsSignatureHolds(image));
    EXPECT_FALSE(companion::windowsSignatureHolds("C:\\no such folder\\no such image.exe"));
}

}  // namespace
