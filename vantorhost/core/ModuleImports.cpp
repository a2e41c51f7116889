// Which libraries a module file imports, and which of them Windows would not find.
#include "vantorhost/core/ModuleImports.h"

#include <windows.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace vantorhost {

namespace {

constexpr size_t kLargestModule = 256u << 20;  // a module file read whole; larger ones are not looked into

// The file offset of the relative address `rva`, through the section table.
bool fileOffset(const std::vector<char>& image, const IMAGE_NT_HEADERS32& headers, size_t sections, DWORD rva,
                size_t* offset) {
    const IMAGE_SECTION_HEADER* section = reinterpret_cast<const IMAGE_SECTION_HEADER*>(&image[sections]);
    for (WORD i = 0; i < headers.FileHeader.NumberOfSections; ++i, ++section) {
        if (sections + (i + 1) * sizeof(IMAGE_SECTION_HEADER) > image.size()) return false;
        // The larger of the two sizes bounds the section, since either can exceed the other. A
        // section at address 0x2000 with its data at file offset 0x600 puts address 0x2010 at
        // offset 0x610.
        const DWORD size = std::max(section->Misc.VirtualSize, section->SizeOfRawData);
        if (rva >= section->VirtualAddress && rva < section->VirtualAddress + size) {
            *offset = static_cast<size_t>(section->PointerToRawData) + (rva - section->VirtualAddress);
            return *offset < image.size();
        }
    }
    return false;
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

bool found(const std::string& folder, const std::string& name) {
    const DWORD inFolder = GetFileAttributesA((folder + "\\" + name).c_str());
    if (inFolder != INVALID_FILE_ATTRIBUTES && !(inFolder & FILE_ATTRIBUTE_DIRECTORY)) return true;
    char where[MAX_PATH];
    // A result above 0 means found, even when the path is too long for `where`: the call then
    // returns the size it needs.
    return SearchPathA(nullptr, name.c_str(), nullptr, MAX_PATH, where, nullptr) > 0;
}

}  // namespace

std::vector<std::string> importedLibraries(const std::string& path) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) return {};
    const std::streamoff length = file.tellg();
    if (length <= 0 || static_cast<size_t>(length) > kLargestModule) return {};
    std::vector<char> image(static_cast<size_t>(length));
    file.seekg(0);
    if (!file.read(image.data(), length)) return {};

    if (image.size() < sizeof(IMAGE_DOS_HEADER)) return {};
    IMAGE_DOS_HEADER dos;
    std::memcpy(&dos, image.data(), sizeof dos);
    if (dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew < 0) return {};
    const size_t at = static_cast<size_t>(dos.e_lfanew);
    if (at + sizeof(IMAGE_NT_HEADERS32) > image.size()) return {};
    IMAGE_NT_HEADERS32 headers;
    // Copied out rather than cast in place, as the offset comes from the file and need not be
    // aligned.
    std::memcpy(&headers, &image[at], sizeof headers);
    if (headers.Signature != IMAGE_NT_SIGNATURE || headers.OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC ||
        headers.OptionalHeader.NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_IMPORT) {
        return {};
    }
    // The optional header's size is taken from the file, because the section table starts right
    // after it, whatever its length.
    const size_t sections = at + offsetof(IMAGE_NT_HEADERS32, OptionalHeader) + headers.FileHeader.SizeOfOptionalHeader;
    size_t descriptor = 0;
    const DWORD importRva = headers.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
    if (!importRva || !fileOffset(image, headers, sections, importRva, &descriptor)) return {};

    std::vector<std::string> names;
    for (; descriptor + sizeof(IMAGE_IMPORT_DESCRIPTOR) <= image.size(); descriptor += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        IMAGE_IMPORT_DESCRIPTOR entry;
        std::memcpy(&entry, &image[descriptor], sizeof entry);
        // A descriptor of zeros ends the table; its name field is the one tested.
        if (entry.Name == 0) break;
        size_t name = 0;
        if (!fileOffset(image, headers, sections, entry.Name, &name)) break;
        const size_t end = std::string(image.data() + name, image.size() - name).find('\0');
        if (end == std::string::npos) break;
        names.emplace_back(image.data() + name, end);
    }
    return names;
}

std::vector<std::string> missingImports(const std::string& path) {
    const std::string folder = folderOf(path);
    std::vector<std::string> missing;
    // Only direct imports are tested, not those that the imported libraries need in turn. An
    // unreadable module gives an empty list too, so an empty result does not prove that nothing is
    // missing.
    for (const std::string& name : importedLibraries(path)) {
        if (!found(folder, name)) missing.push_back(name);
    }
    return missing;
}

}  // namespace vantorhost
