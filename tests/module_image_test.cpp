// The module as a browser finds it on disk and in memory: its export and import
// tables and its version resource.
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "standins/korvessa/KorvessaTestApi.h"
#include "tests/support/PluginTest.h"

namespace {

class ModuleImageTest : public PluginTest {
protected:
    // A module handle is the address where the module is loaded, so header offsets and relative
    // addresses can be added to it directly.
    const unsigned char* image() { return reinterpret_cast<const unsigned char*>(host().module()); }

    // The entry is one of the IMAGE_DIRECTORY_ENTRY_ constants and is not range-checked. The DOS
    // header's e_lfanew leads to the NT headers, which are read in their 32-bit layout; in a
    // 64-bit module the directories lie at another offset.
    const IMAGE_DATA_DIRECTORY& directory(int entry) {
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image());
        const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(image() + dos->e_lfanew);
        return nt->OptionalHeader.DataDirectory[entry];
    }

    template <typename T>
    const T* at(DWORD rva) {
        // Works on the image as mapped in memory. In the file on disk, sections lie at other
        // offsets, so the same relative address would not find the data there.
        return reinterpret_cast<const T*>(image() + rva);
    }

    const IMAGE_EXPORT_DIRECTORY* exportDirectory() {
        const IMAGE_DATA_DIRECTORY& exports = directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
        // A module without exports has a zero address here, which becomes null instead of a
        // pointer to the start of the image.
        return exports.VirtualAddress ? at<IMAGE_EXPORT_DIRECTORY>(exports.VirtualAddress) : nullptr;
    }

    // Every exported name with its ordinal.
    std::map<std::string, DWORD> exportedNames() {
        std::map<std::string, DWORD> names;
        const IMAGE_EXPORT_DIRECTORY* exports = exportDirectory();
        if (!exports) return names;
        // The two arrays run in parallel: entry i of the second belongs to name i of the first.
        // Exports that have just an ordinal and no name do not appear in them, so they are missing
        // from the map as well.
        const DWORD* nameRvas = at<DWORD>(exports->AddressOfNames);
        const WORD* indexes = at<WORD>(exports->AddressOfNameOrdinals);
        for (DWORD index = 0; index < exports->NumberOfNames; ++index) {
            // The stored number is an index counted from 0, and the directory's base turns it into
            // the public ordinal: with a base of 1, index 0 is ordinal 1.
            names[at<char>(nameRvas[index])] = exports->Base + indexes[index];
        }
        return names;
    }

    // Names of the DLLs the module imports from, in upper case.
    std::vector<std::string> importedLibraries() {
        std::vector<std::string> libraries;
        const IMAGE_DATA_DIRECTORY& imports = directory(IMAGE_DIRECTORY_ENTRY_IMPORT);
        if (!imports.VirtualAddress) return libraries;
        // The import table carries no count; it ends with a zeroed descriptor, which the test on
        // Name detects.
        for (const auto* descriptor = at<IMAGE_IMPORT_DESCRIPTOR>(imports.VirtualAddress); descriptor->Name;
             ++descriptor) {
            std::string name = at<char>(descriptor->Name);
            // Import names can be spelled in any letter case, so they are folded before being
            // compared with the upper-case list. The lambda takes an unsigned char because toupper
            // is undefined for negative values.
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
            libraries.push_back(name);
        }
        return libraries;
    }

    // Read from the file on disk, not from the loaded image. If the size or the data cannot be
    // obtained, the result is an empty block, which the caller has to check before querying it.
    std::vector<unsigned char> versionBlock() {
        const std::string path = host().modulePath();
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
        std::vector<unsigned char> block(size);
        if (!size || !GetFileVersionInfoA(path.c_str(), 0, size, block.data())) block.clear();
        return block;
    }
};

TEST_F(ModuleImageTest, ExportDirectoryNamesTheModule) {
    const IMAGE_EXPORT_DIRECTORY* exports = exportDirectory();
    ASSERT_NE(nullptr, exports);
    // This name is stored inside the export directory itself, so it does not change when the file
    // is renamed.
    EXPECT_STREQ("vantorplug.dll", at<char>(exports->Name));
}

TEST_F(ModuleImageTest, ExportsTheEntryPointsAndWrappersUnderTheirNamesAndOrdinals) {
    const std::map<std::string, DWORD> names = exportedNames();
    const std::map<std::string, DWORD> numbered = {
        {"NP_GetEntryPoints", 1}, {"NP_Initialize", 2}, {"NP_Shutdown", 3}};
    for (const auto& entry : numbered) {
        auto found = names.find(entry.first);
        ASSERT_NE(names.end(), found) << entry.first;
        EXPECT_EQ(entry.second, found->second) << entry.first;
        // Looking an export up by name and by number must lead to the same address.
        // MAKEINTRESOURCEA passes the ordinal in place of a name pointer, which is how
        // GetProcAddress tells the two apart.
        EXPECT_EQ(GetProcAddress(host().module(), entry.first.c_str()),
                  GetProcAddress(host().module(), MAKEINTRESOURCEA(entry.second)))
            << entry.first;
    }
    // The wrappers are checked by name alone, so their ordinals are free to change. The leading
    // underscore and the @4 are the stdcall decoration for 4 bytes of arguments, and the names
    // must match letter for letter.
    for (const char* wrapper : {"_CreateIVSSetting@4", "_ReleaseIVSSting@4"}) {
        EXPECT_EQ(1u, names.count(wrapper)) << wrapper;
    }
}

TEST_F(ModuleImageTest, ExportsTheCopyOperationsOfTheControlClassesAndNothingElse) {
    // Copy construction and copy assignment, as the compiler names them.
    const std::vector<std::string> copyConstructors = {"_ZN17CKorvessaCtrlCtrlC1ERKS_", "_ZN17CKorvessaCtrlCtrlC2ERKS_"};
    const std::set<std::string> entryNames = {"NP_GetEntryPoints", "NP_Initialize", "NP_Shutdown",
                                              "_CreateIVSSetting@4", "_ReleaseIVSSting@4"};
    const std::set<std::string> assignments = {"_ZN17CKorvessaCtrlCtrlaSERKS_", "_ZN17CPlayBackCtrlCtrlaSERKS_"};

    const std::map<std::string, DWORD> names = exportedNames();
    for (const std::string& assignment : assignments) EXPECT_EQ(1u, names.count(assignment)) << assignment;
    EXPECT_TRUE(std::any_of(copyConstructors.begin(), copyConstructors.end(),
                            [&](const std::string& name) { return names.count(name) == 1; }));

    // Makes the list exact: a newly exported name fails here until it is added to one of the sets
    // above.
    for (const auto& entry : names) {
        const bool known = entryNames.count(entry.first) || assignments.count(entry.first) ||
                           std::count(copyConstructors.begin(), copyConstructors.end(), entry.first);
        EXPECT_TRUE(known) << "unexpected export " << entry.first;
    }
}

TEST_F(ModuleImageTest, ImportsOnlyFromSystemLibrariesAndTheControlLibrary) {
    const std::set<std::string> allowed = {"KERNEL32.DLL", "USER32.DLL", "MSVCRT.DLL", "KORVESSA.DLL"};
    const std::vector<std::string> libraries = importedLibraries();
    // With an empty list the loop below would pass without having checked anything.
    ASSERT_FALSE(libraries.empty());
    for (const std::string& library : libraries) EXPECT_EQ(1u, allowed.count(library)) << library;
    // Exactly one import entry is expected, so a missing dependency on the control library fails
    // just as a duplicate does.
    EXPECT_EQ(1, std::count(libraries.begin(), libraries.end(), "KORVESSA.DLL"));
}

TEST_F(ModuleImageTest, VersionStringsAreReadAsABrowserReadsThem) {
    const std::vector<std::pair<const char*, const char*>> strings = {
        {"MIMEType", "application/media-plugin-version-3.0.0.1"},
        {"FileExtents", ""},
        {"FileOpenName", ""},
        {"FileVersion", "3.0.0.1"},
        {"ProductVersion", "3.0.0.1"},
        {"InternalName", "vantorplug"},
        {"OriginalFilename", "vantorplug.dll"},
        {"CompanyName", ""},
    };
    for (const auto& entry : strings) {
        // The preset makes a string that was not found stand out in the comparison.
        std::string value = "<missing>";
        EXPECT_TRUE(testhost::Host::versionString(host().modulePath(), entry.first, &value)) << entry.first;
        EXPECT_EQ(entry.second, value) << entry.first;
    }
    std::string value;
    // A name the resource does not have must be reported as absent; the entry that does exist is
    // spelled FileExtents.
    EXPECT_FALSE(testhost::Host::versionString(host().modulePath(), "FileExtensions", &value));
}

TEST_F(ModuleImageTest, FixedVersionAndTranslation) {
    std::vector<unsigned char> block = versionBlock();
    ASSERT_FALSE(block.empty());

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The pointer returned leads into block and is not a copy, so block has to stay alive and
    // unchanged while fixed is read.
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(0xFEEF04BDu, fixed->dwSignature);
    EXPECT_EQ(static_cast<DWORD>(MAKELONG(0, 3)), fixed->dwFileVersionMS);
    EXPECT_EQ(static_cast<DWORD>(MAKELONG(1, 0)), fixed->dwFileVersionLS);
    EXPECT_EQ(static_cast<DWORD>(MAKELONG(0, 3)), fixed->dwProductVersionMS);
    EXPECT_EQ(static_cast<DWORD>(MAKELONG(1, 0)), fixed->dwProductVersionLS);
    EXPECT_EQ(static_cast<DWORD>(VFT_DLL), fixed->dwFileType);

    WORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                               &length));
    // Four bytes are two words, a single pair of language identifier and code page. 0x04E4 is 1252
    // in decimal.
    ASSERT_EQ(4u, length);
    EXPECT_EQ(0x0409, translation[0]);
    EXPECT_EQ(0x04E4, translation[1]);
}

}  // namespace
