// The installer as an operator runs it: a silent install per machine, the keys
// browsers read, the installed plug-in found and run by the host program as a
// browser finds it, a complete uninstall, and an upgrade over an older release.
// These tests change the machine: they run one at a time in a Wine prefix of
// their own and leave it as they found it.
#include <windows.h>
#include <msi.h>

#include <cstring>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "res/version.h"
#include "testhost/Host.h"
#include "tests/support/Machine.h"

namespace {

const char kPluginKey[] = "Software\\MozillaPlugins\\@vantor.example/vantorplug";
const char kRunKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const char kCompanionRunValue[] = "vantorplug companion";
const char kCompanionKey[] = "Software\\vantorplug";
const char kUpgradeCode[] = "{9AB7BD7F-A1B1-4876-BC06-297FF40C7279}";

std::string programFiles() {
    char folder[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableA("ProgramFiles", folder, MAX_PATH);
    return length && length < MAX_PATH ? std::string(folder, length) : std::string("C:\\Program Files");
}

std::string installFolder() {
    return programFiles() + "\\vantorplug";
}

std::string installedModule() {
    return installFolder() + "\\vantorplug.dll";
}

std::string installedHostProgram() {
    return installFolder() + "\\vantorhost.exe";
}

std::string installedCompanion() {
    return installFolder() + "\\vantorhostw.exe";
}

// The program a command line starts: its first word, or the text between its first quotes.
std::string programOf(const std::string& commandLine) {
    if (!commandLine.empty() && commandLine[0] == '"') return commandLine.substr(1, commandLine.find('"', 1) - 1);
    return commandLine.substr(0, commandLine.find(' '));
}

// The Subsystem field of an executable's PE header, as Windows reads it to decide whether the
// program gets a console window; 0 when the file is no executable.
WORD peSubsystem(const std::string& file) {
    HANDLE handle = CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return 0;
    std::vector<char> bytes(4096);
    DWORD read = 0;
    ReadFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    CloseHandle(handle);
    IMAGE_DOS_HEADER dos{};
    if (read < sizeof dos) return 0;
    std::memcpy(&dos, bytes.data(), sizeof dos);
    IMAGE_NT_HEADERS32 nt{};
    if (dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew < 0 || dos.e_lfanew + sizeof nt > read) return 0;
    std::memcpy(&nt, bytes.data() + dos.e_lfanew, sizeof nt);
    return nt.Signature == IMAGE_NT_SIGNATURE ? nt.OptionalHeader.Subsystem : 0;
}

// The strings of a REG_MULTI_SZ value; false when it is missing or of another type.
bool readMultiText(HKEY root, const std::string& subkey, const char* name, std::vector<std::string>* strings) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, subkey.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
    DWORD type = 0;
    char data[4096] = {};
    DWORD size = sizeof data - 2;
    const bool read = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) ==
                          ERROR_SUCCESS &&
                      type == REG_MULTI_SZ;
    RegCloseKey(key);
    if (!read) return false;
    strings->clear();
    for (const char* entry = data; *entry; entry += std::string(entry).size() + 1) strings->emplace_back(entry);
    return true;
}

std::string package() {
    return machine::fullPath(machine::programFolder() + "\\..\\dist\\vantorplug.msi");
}

std::string olderPackage() {
    return machine::fullPath(machine::programFolder() + "\\..\\msi-test\\vantorplug-older.msi");
}

int msiexec(const std::string& arguments) {
    std::string output;
    const int code = machine::run("msiexec.exe " + arguments, &output);
    if (code != 0) ADD_FAILURE() << "msiexec " << arguments << " answered " << code << "\n" << output;
    return code;
}

int install(const std::string& msi) {
    return msiexec("/i \"" + msi + "\" /qn");
}

// Product codes of every installed release of the plug-in, whatever package installed it.
std::vector<std::string> installedReleases() {
    std::vector<std::string> products;
    char product[39] = {};
    for (DWORD index = 0; MsiEnumRelatedProductsA(kUpgradeCode, 0, index, product) == ERROR_SUCCESS; ++index) {
        products.emplace_back(product);
    }
    return products;
}

std::string releaseVersion(const std::string& product) {
    char version[64] = {};
    DWORD length = sizeof version;
    if (MsiGetProductInfoA(product.c_str(), INSTALLPROPERTY_VERSIONSTRING, version, &length) != ERROR_SUCCESS) {
        return std::string();
    }
    return std::string(version, length);
}

void uninstallEverything() {
    for (const std::string& product : installedReleases()) {
        machine::run("msiexec.exe /x " + product + " /qn");
    }
}

class InstallerTest : public ::testing::Test {
protected:
    // A run that was stopped half-way may have left a release behind.
    void SetUp() override {
        ASSERT_TRUE(machine::fileExists(package())) << package();
        uninstallEverything();
        ASSERT_TRUE(installedReleases().empty()) << "an earlier release could not be removed";
    }
    void TearDown() override { uninstallEverything(); }

    // The host program from the build tree, finding the plug-in as a browser does. The installer
    // leaves the control library out; as a user puts the real one on the PATH, the test puts the
    // stand-in's folder there (the host program itself does not load it).
    // The control library's stand-in is found on the PATH, as the video system's own would be.
    int runInstalled(std::string* output, const std::string& program = machine::programFolder() + "\\vantorhost.exe") {
        char saved[32768] = {};
        const DWORD length = GetEnvironmentVariableA("PATH", saved, sizeof saved);
        const std::string path = machine::programFolder() + (length ? ";" + std::string(saved, length) : "");
        SetEnvironmentVariableA("PATH", path.c_str());
        const int code = machine::run("\"" + program + "\" --installed", output);
        SetEnvironmentVariableA("PATH", length ? saved : nullptr);
        return code;
    }

    void expectASession(const std::string& output) {
        const std::string expected[] = {
            std::string("HKLM\\") + kPluginKey,
            "    Path " + installedModule(),
            std::string("    serves \"") + VANTOR_MIME_TYPE + "\"; loaded",
            "Module     " + installedModule(),
            "  #1 LoginDeviceEx(\"192.0.2.10\", 37777, \"admin\", ***, 0) -> 1",
            "  event #1 StateChanged(1, 1, 4)",
            "  books: live host allocations 0, object references 0, misused host functions 0",
        };
        for (const std::string& line : expected) EXPECT_NE(std::string::npos, output.find(line)) << line << "\n" << output;
    }

    void expectNothingLeft() {
        EXPECT_FALSE(machine::fileExists(installedModule()));
        EXPECT_FALSE(machine::fileExists(installedCompanion()));
        EXPECT_FALSE(machine::fileExists(installedHostProgram()));
        std::string run;
        EXPECT_FALSE(machine::readText(HKEY_LOCAL_MACHINE, kRunKey, kCompanionRunValue, &run)) << run;
        EXPECT_FALSE(machine::keyExists(HKEY_LOCAL_MACHINE, kCompanionKey));
        EXPECT_FALSE(machine::folderExists(installFolder()));
        EXPECT_FALSE(machine::keyExists(HKEY_LOCAL_MACHINE, kPluginKey));
        EXPECT_TRUE(installedReleases().empty());
    }
};

TEST_F(InstallerTest, InstallsSilentlyIntoAFolderOfItsOwn) {
    ASSERT_EQ(0, install(package()));
    EXPECT_TRUE(machine::sameBytes(installedModule(), machine::programFolder() + "\\vantorplug.dll"))
        << installedModule() << " is not the module that was built";
    const std::vector<std::string> releases = installedReleases();
    ASSERT_EQ(1u, releases.size());
    EXPECT_EQ(VANTOR_VERSION_TEXT, releaseVersion(releases[0]));
}

TEST_F(InstallerTest, RegistersThePluginWhereBrowsersLook) {
    ASSERT_EQ(0, install(package()));
    const std::string mimeKey = std::string(kPluginKey) + "\\MimeTypes\\" + VANTOR_MIME_TYPE;
    struct Expected {
        std::string key;
        const char* name;
        std::string value;
    };
    const Expected values[] = {
        {kPluginKey, "Path", installedModule()},
        {kPluginKey, "Description", VANTOR_FILE_DESCRIPTION},
        {kPluginKey, "ProductName", VANTOR_PRODUCT_NAME},
        {kPluginKey, "Vendor", VANTOR_VENDOR},
        {kPluginKey, "Version", VANTOR_VERSION_TEXT},
        {mimeKey, "Description", VANTOR_FILE_DESCRIPTION},
    };
    for (const Expected& expected : values) {
        std::string found;
        EXPECT_TRUE(machine::readText(HKEY_LOCAL_MACHINE, expected.key, expected.name, &found))
            << "HKLM\\" << expected.key << " has no text value " << expected.name;
        EXPECT_EQ(expected.value, found) << "HKLM\\" << expected.key << " " << expected.name;
    }
    // The registered version is the one the installed module carries.
    std::string fileVersion;
    ASSERT_TRUE(testhost::Host::versionString(installedModule(), "FileVersion", &fileVersion));
    std::string registered;
    ASSERT_TRUE(machine::readText(HKEY_LOCAL_MACHINE, kPluginKey, "Version", &registered));
    EXPECT_EQ(fileVersion, registered);
}

TEST_F(InstallerTest, InstallsTheCompanionStartedAtLogonWithTheAllowedOrigins) {
    ASSERT_EQ(0, msiexec("/i \"" + package() + "\" /qn \"ALLOWED_ORIGINS=https://nvr.example.com http://127.0.0.1:8000\""));
    EXPECT_TRUE(machine::sameBytes(installedHostProgram(), machine::programFolder() + "\\vantorhost.exe"))
        << installedHostProgram() << " is not the host program that was built";
    EXPECT_TRUE(machine::sameBytes(installedCompanion(), machine::programFolder() + "\\vantorhostw.exe"))
        << installedCompanion() << " is not the windowed host program that was built";
    std::string run;
    ASSERT_TRUE(machine::readText(HKEY_LOCAL_MACHINE, kRunKey, kCompanionRunValue, &run));
    EXPECT_EQ("\"" + installedCompanion() + "\" --serve", run);
    // What starts at every logon opens no console window; the terminal's build beside it does.
    EXPECT_EQ(IMAGE_SUBSYSTEM_WINDOWS_GUI, peSubsystem(programOf(run))) << programOf(run);
    EXPECT_EQ(IMAGE_SUBSYSTEM_WINDOWS_CUI, peSubsystem(installedHostProgram()));
    // The property as given: the companion takes the origins apart at the spaces.
    std::vector<std::string> origins;
    ASSERT_TRUE(readMultiText(HKEY_LOCAL_MACHINE, kCompanionKey, "AllowedOrigins", &origins));
    EXPECT_EQ(std::vector<std::string>{"https://nvr.example.com http://127.0.0.1:8000"}, origins);

    ASSERT_EQ(0, msiexec("/x \"" + package() + "\" /qn"));
    expectNothingLeft();
}

TEST_F(InstallerTest, TheHostFindsTheInstalledPluginAndRunsASession) {
    ASSERT_EQ(0, install(package()));
    std::string output;
    const int code = runInstalled(&output);
    EXPECT_EQ(0, code) << output;
    expectASession(output);
}

// Installed, the program finds its default page and device beside itself, whatever the current folder.
TEST_F(InstallerTest, TheInstalledProgramRunsItsDefaultPageFromAnyFolder) {
    ASSERT_EQ(0, install(package()));
    char previous[MAX_PATH] = {};
    ASSERT_NE(0u, GetCurrentDirectoryA(MAX_PATH, previous));
    char temporary[MAX_PATH] = {};
    ASSERT_NE(0u, GetTempPathA(MAX_PATH, temporary));
    ASSERT_TRUE(SetCurrentDirectoryA(temporary));
    std::string output;
    const int code = runInstalled(&output, installedHostProgram());
    SetCurrentDirectoryA(previous);
    EXPECT_EQ(0, code) << output;
    expectASession(output);
}

TEST_F(InstallerTest, UninstallLeavesNothingBehind) {
    ASSERT_EQ(0, install(package()));
    ASSERT_TRUE(machine::fileExists(installedModule()));
    ASSERT_EQ(0, msiexec("/x \"" + package() + "\" /qn"));
    expectNothingLeft();

    std::string output;
    EXPECT_EQ(2, runInstalled(&output)) << output;
    EXPECT_EQ(std::string::npos, output.find(kPluginKey)) << output;
    EXPECT_NE(std::string::npos, output.find(std::string("No installed module serves \"") + VANTOR_MIME_TYPE))
        << output;
}

TEST_F(InstallerTest, UpgradesAnOlderReleaseInPlace) {
    ASSERT_TRUE(machine::fileExists(olderPackage())) << olderPackage();
    ASSERT_EQ(0, install(olderPackage()));
    std::string version;
    ASSERT_TRUE(machine::readText(HKEY_LOCAL_MACHINE, kPluginKey, "Version", &version));
    ASSERT_EQ(VANTOR_OLDER_TEST_VERSION, version);

    ASSERT_EQ(0, install(package()));
    const std::vector<std::string> releases = installedReleases();
    ASSERT_EQ(1u, releases.size()) << "the older release was kept beside the new one";
    EXPECT_EQ(VANTOR_VERSION_TEXT, releaseVersion(releases[0]));
    ASSERT_TRUE(machine::readText(HKEY_LOCAL_MACHINE, kPluginKey, "Version", &version));
    EXPECT_EQ(VANTOR_VERSION_TEXT, version);
    EXPECT_TRUE(machine::fileExists(installedModule()));

    ASSERT_EQ(0, msiexec("/x \"" + package() + "\" /qn"));
    expectNothingLeft();
}

}  // namespace
