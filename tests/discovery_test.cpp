// Finding the plug-in as a browser does: the MozillaPlugins keys of the user,
// then of the machine, their Path values and the MIME types in the version
// resource of the module each one names. The keys are written by the test in a
// Wine prefix of its own and removed again.
#include <windows.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testhost/Host.h"
#include "tests/support/Machine.h"
#include "vantorhost/core/Discovery.h"

namespace {

// Writes plug-in keys into the registry, lets the discovery code read them back, and checks the
// verdict, the order and which module gets loaded. A test obtains a subkey from key(), writes its
// values, calls findPluginKeys or loadInstalledPlugin, and filters the entries through ownKeys()
// so that plug-ins installed on the machine do not disturb the counts. The keys handed out are
// remembered in the fixture, and TearDown removes them from the user's or the machine's part of
// the registry.
const char kPlugins[] = "Software\\MozillaPlugins";
// Marks the keys of these tests; ownKeys() recognises them by this text.
const char kTestKeyPrefix[] = "@vantor.test/";

std::string builtModule() {
    return machine::programFolder() + "\\vantorplug.dll";
}

class DiscoveryTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Runs even when an ASSERT has ended the test early, so keys do not leak into the next
        // one. The test's own subkey must go first, because RegDeleteKeyA refuses a key that still
        // has subkeys.
        for (const auto& written : written_) {
            machine::deleteTree(written.first, written.second);
            // Only an empty key goes: one that holds an installed plug-in stays.
            RegDeleteKeyA(written.first, kPlugins);
        }
    }

    // A subkey of MozillaPlugins under `root`, removed at the end of the test.
    std::string key(HKEY root, const std::string& name) {
        const std::string subkey = std::string(kPlugins) + "\\" + kTestKeyPrefix + name;
        // Clears what an interrupted run may have left, so that old values cannot change a
        // verdict. Nothing is created here; the caller's write does that.
        machine::deleteTree(root, subkey);
        // Remembered before the caller writes, so a write that fails halfway is cleaned up as
        // well.
        written_.push_back({root, subkey});
        return subkey;
    }

    // The entries read for the test's own keys, in the order read.
    static std::vector<vantorhost::PluginKey> ownKeys(const std::vector<vantorhost::PluginKey>& keys) {
        std::vector<vantorhost::PluginKey> own;
        for (const vantorhost::PluginKey& entry : keys) {
            // The prefix is searched for inside the name, since an entry's key starts with HKCU or
            // HKLM and the path of MozillaPlugins.
            if (entry.key.find(kTestKeyPrefix) != std::string::npos) own.push_back(entry);
        }
        return own;
    }

private:
    // The root is kept with each subkey because a test may write under both the user and the
    // machine.
    std::vector<std::pair<HKEY, std::string>> written_;
};

TEST_F(DiscoveryTest, EachKeySaysWhyItDoesNotServe) {
    struct Case {
        const char* name;
        // Receives the subkey from key() and returns whether the value was written.
        std::function<bool(const std::string& subkey)> write;
        const char* verdict;
    };
    const std::string folder = machine::programFolder();
    const Case cases[] = {
        {"no-path", [](const std::string& k) { return machine::writeText(HKEY_CURRENT_USER, k, "Version", "1"); },
         "no Path value"},
        {"number-path", [](const std::string& k) { return machine::writeNumber(HKEY_CURRENT_USER, k, "Path", 7); },
         "its Path value is not text"},
        {"empty-path", [](const std::string& k) { return machine::writeText(HKEY_CURRENT_USER, k, "Path", ""); },
         "its Path value is empty"},
        {"missing-file",
         [&](const std::string& k) {
             return machine::writeText(HKEY_CURRENT_USER, k, "Path", folder + "\\no-such-module.dll");
         },
         "Path names no existing file"},
        {"folder", [&](const std::string& k) { return machine::writeText(HKEY_CURRENT_USER, k, "Path", folder); },
         "Path names a folder, not a module file"},
        // The control library's stand-in carries no version resource.
        {"no-mime-type",
         [&](const std::string& k) {
             return machine::writeText(HKEY_CURRENT_USER, k, "Path", folder + "\\Korvessa.dll");
         },
         "the module's version resource lists no MIME type"},
    };
    // The keys are all written before the single search, so one unusable key must not stop the
    // others from being reported.
    for (const Case& c : cases) ASSERT_TRUE(c.write(key(HKEY_CURRENT_USER, c.name))) << c.name;

    const std::vector<vantorhost::PluginKey> found = ownKeys(vantorhost::findPluginKeys(testhost::kMimeType));
    ASSERT_EQ(sizeof cases / sizeof cases[0], found.size());
    // Entries are looked up by name, which keeps this test independent of the order in which the
    // registry lists them.
    for (const Case& c : cases) {
        const std::string wanted = std::string("HKCU\\") + kPlugins + "\\" + kTestKeyPrefix + c.name;
        // Without this flag a key missing from the result would skip the inner checks and pass
        // unnoticed.
        bool seen = false;
        for (const vantorhost::PluginKey& entry : found) {
            if (entry.key != wanted) continue;
            seen = true;
            EXPECT_FALSE(entry.serves) << c.name;
            EXPECT_EQ(c.verdict, entry.verdict) << c.name;
        }
        EXPECT_TRUE(seen) << wanted;
    }
}

TEST_F(DiscoveryTest, AModuleOfAnotherTypeDoesNotServe) {
    machine::writeText(HKEY_CURRENT_USER, key(HKEY_CURRENT_USER, "other-type"), "Path", builtModule());
    // The module is the real one and the requested type is the odd one out, so the verdict has to
    // name both.
    const std::vector<vantorhost::PluginKey> found = ownKeys(vantorhost::findPluginKeys("application/x-other"));
    ASSERT_EQ(1u, found.size());
    EXPECT_FALSE(found[0].serves);
    EXPECT_EQ("the module serves \"" + std::string(testhost::kMimeType) + "\", not \"application/x-other\"",
              found[0].verdict);
    // The path is reported even though the module does not serve.
    EXPECT_EQ(builtModule(), found[0].path);
}

TEST_F(DiscoveryTest, TheUsersKeysAreReadBeforeTheMachines) {
    // The machine's key is written first, so finding the user's key in front cannot be a result of
    // the order of writing.
    machine::writeText(HKEY_LOCAL_MACHINE, key(HKEY_LOCAL_MACHINE, "machine"), "Path", builtModule());
    machine::writeText(HKEY_CURRENT_USER, key(HKEY_CURRENT_USER, "user"), "Path", builtModule());
    const std::vector<vantorhost::PluginKey> found = ownKeys(vantorhost::findPluginKeys(testhost::kMimeType));
    ASSERT_EQ(2u, found.size());
    EXPECT_EQ(std::string("HKCU\\") + kPlugins + "\\" + kTestKeyPrefix + "user", found[0].key);
    EXPECT_EQ(std::string("HKLM\\") + kPlugins + "\\" + kTestKeyPrefix + "machine", found[1].key);
    for (const vantorhost::PluginKey& entry : found) {
        EXPECT_TRUE(entry.serves) << entry.key;
        // The search only judges the keys. The endings about loading, such as \"; loaded\", appear
        // after loadInstalledPlugin.
        EXPECT_EQ(std::string("serves \"") + testhost::kMimeType + "\"", entry.verdict);
    }
}

// The module is loaded from the key read first; later keys that serve are reported, not used.
TEST_F(DiscoveryTest, TheFirstKeyThatServesIsLoaded) {
    // The names begin with a and b because the checks below count on this key being read before
    // the serving one. The third lies under the machine root and follows for that reason.
    machine::writeText(HKEY_CURRENT_USER, key(HKEY_CURRENT_USER, "a-missing"), "Path", "C:\\no\\such.dll");
    machine::writeText(HKEY_CURRENT_USER, key(HKEY_CURRENT_USER, "b-serving"), "Path", builtModule());
    machine::writeText(HKEY_LOCAL_MACHINE, key(HKEY_LOCAL_MACHINE, "c-serving-too"), "Path", builtModule());
    const vantorhost::InstalledPlugin installed = vantorhost::loadInstalledPlugin(testhost::kMimeType);
    // An ASSERT, because the lines below use the host pointer.
    ASSERT_NE(nullptr, installed.host);
    EXPECT_TRUE(installed.host->loaded());
    EXPECT_EQ(builtModule(), installed.host->modulePath());
    const std::vector<vantorhost::PluginKey> found = ownKeys(installed.keys);
    ASSERT_EQ(3u, found.size());
    // A key that does not serve keeps its plain verdict and does not end the search.
    EXPECT_EQ("Path names no existing file", found[0].verdict);
    EXPECT_EQ(std::string("serves \"") + testhost::kMimeType + "\"; loaded", found[1].verdict);
    EXPECT_EQ(std::string("serves \"") + testhost::kMimeType + "\"; not used: a key read earlier serves the type",
              found[2].verdict);
    installed.host->shutdown();
}

// A copy of the module marked as built for another processor: its version resource still lists
// the type, but the system refuses to load it, and the next key that serves is taken.
TEST_F(DiscoveryTest, AModuleThatDoesNotLoadGivesWayToTheNextKey) {
    char folder[MAX_PATH] = {};
    ASSERT_NE(0u, GetTempPathA(MAX_PATH, folder));
    const std::string foreign = std::string(folder) + "vantorplug-other-machine.dll";
    // FALSE lets the copy overwrite one left by an earlier run.
    ASSERT_TRUE(CopyFileA(builtModule().c_str(), foreign.c_str(), FALSE));
    {
        // Opened for reading and writing so the contents are kept. The block closes the stream,
        // which writes the change out before the module is examined and loaded.
        std::fstream file(foreign, std::ios::in | std::ios::out | std::ios::binary);
        uint32_t headerOffset = 0;
        // In a Windows module the four bytes at 0x3C give the file offset of the PE header.
        file.seekg(0x3C);
        file.read(reinterpret_cast<char*>(&headerOffset), sizeof headerOffset);
        const uint16_t x64 = IMAGE_FILE_MACHINE_AMD64;
        // The header starts with a four-byte signature, and the two-byte machine field follows it.
        // Only that field changes, so the resources remain readable. The test needs a process that
        // is not itself x64, or the copy would not be foreign to it.
        file.seekp(headerOffset + 4);
        file.write(reinterpret_cast<const char*>(&x64), sizeof x64);
        // One check is enough for the steps above, since a stream that has failed stays failed.
        ASSERT_TRUE(file.good());
    }
    machine::writeText(HKEY_CURRENT_USER, key(HKEY_CURRENT_USER, "a-other-machine"), "Path", foreign);
    machine::writeText(HKEY_CURRENT_USER, key(HKEY_CURRENT_USER, "b-serving"), "Path", builtModule());

    const vantorhost::InstalledPlugin installed = vantorhost::loadInstalledPlugin(testhost::kMimeType);
    const std::vector<vantorhost::PluginKey> found = ownKeys(installed.keys);
    ASSERT_EQ(2u, found.size());
    const std::string serves = std::string("serves \"") + testhost::kMimeType + "\"";
    // The verdict keeps the first half, because the type does match, and adds the failing
    // function, the path and the system's error number, 193 for a wrong executable format.
    EXPECT_EQ(serves + "; not loaded: LoadLibraryExA failed for " + foreign + " (error " +
                  std::to_string(ERROR_BAD_EXE_FORMAT) + ")",
              found[0].verdict);
    EXPECT_EQ(serves + "; loaded", found[1].verdict);
    ASSERT_NE(nullptr, installed.host);
    EXPECT_EQ(builtModule(), installed.host->modulePath());
    installed.host->shutdown();
    // The copy was never loaded, so no module holds the file open.
    DeleteFileA(foreign.c_str());
}

TEST_F(DiscoveryTest, EveryLineNamesTheKeyItsPathAndItsVerdict) {
    // The entries are made by hand, so this test reads no registry and checks the layout alone.
    std::vector<vantorhost::PluginKey> keys(2);
    keys[0].key = "HKCU\\Software\\MozillaPlugins";
    // No path is set here, and the expected text then goes straight from the key to the verdict,
    // without a Path line.
    keys[0].verdict = "no such key";
    keys[1].key = "HKLM\\Software\\MozillaPlugins\\@x/y";
    keys[1].path = "C:\\y.dll";
    keys[1].verdict = "Path names no existing file";
    const std::vector<std::string> lines = vantorhost::describeKeys(keys);
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("HKCU\\Software\\MozillaPlugins\n    no such key", lines[0]);
    EXPECT_EQ("HKLM\\Software\\MozillaPlugins\\@x/y\n    Path C:\\y.dll\n    Path names no existing file", lines[1]);
}

}  // namespace
