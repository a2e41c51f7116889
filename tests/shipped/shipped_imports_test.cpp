// The shipped host loads the module and leaves its import table as the loader made it: every
// slot holds what the imported library exports under that name. This process never links the
// test host, whose hooks would patch the module's imports for the whole process.
#include <windows.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "vantorhost/core/PluginHost.h"

namespace {

struct ImportSlot {
    std::string library;
    std::string function;  // "#N" for an import by ordinal
    ULONG_PTR* slot;
    FARPROC exported;      // what GetProcAddress of the library answers
};

std::vector<ImportSlot> importSlots(HMODULE module) {
    std::vector<ImportSlot> slots;
    auto* base = reinterpret_cast<BYTE*>(module);
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!directory.VirtualAddress) return slots;
    for (auto* descriptor = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
         descriptor->Name; ++descriptor) {
        const char* library = reinterpret_cast<const char*>(base + descriptor->Name);
        HMODULE imported = GetModuleHandleA(library);
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + descriptor->OriginalFirstThunk);
        auto* addresses = reinterpret_cast<IMAGE_THUNK_DATA*>(base + descriptor->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++addresses) {
            ImportSlot slot{library, std::string(), reinterpret_cast<ULONG_PTR*>(&addresses->u1.Function), nullptr};
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
                const WORD ordinal = static_cast<WORD>(IMAGE_ORDINAL(names->u1.Ordinal));
                slot.function = "#" + std::to_string(ordinal);
                if (imported) slot.exported = GetProcAddress(imported, MAKEINTRESOURCEA(ordinal));
            } else {
                auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
                slot.function = reinterpret_cast<const char*>(byName->Name);
                if (imported) slot.exported = GetProcAddress(imported, slot.function.c_str());
            }
            slots.push_back(slot);
        }
    }
    return slots;
}

// The slots whose address is not the library's export, as "library!function".
std::vector<std::string> changedSlots(const std::vector<ImportSlot>& slots) {
    std::vector<std::string> changed;
    for (const ImportSlot& slot : slots) {
        if (!slot.exported || *slot.slot != reinterpret_cast<ULONG_PTR>(slot.exported)) {
            changed.push_back(slot.library + "!" + slot.function);
        }
    }
    return changed;
}

HMODULE loadedModule() {
    vantorhost::PluginHost& host = vantorhost::PluginHost::get();
    std::string error;
    EXPECT_TRUE(host.load(std::string(), &error)) << error;
    return host.module();
}

int WINAPI hostedMessageBox(HWND, LPCSTR, LPCSTR, UINT) {
    return IDOK;
}

TEST(ShippedHostImports, EverySlotOfTheModuleHoldsTheImportedLibrarysExport) {
    HMODULE module = loadedModule();
    ASSERT_NE(nullptr, module);
    const std::vector<ImportSlot> slots = importSlots(module);
    std::set<std::string> functions;
    for (const ImportSlot& slot : slots) functions.insert(slot.function);
    // The functions the test host replaces are among those read.
    for (const char* name : {"MessageBoxA", "PostMessageA", "SendMessageA", "HeapFree", "OutputDebugStringA",
                             "LoadLibraryExA", "GetProcAddress", "malloc", "free"}) {
        EXPECT_EQ(1u, functions.count(name)) << name << " is not among the module's imports";
    }
    EXPECT_EQ(std::vector<std::string>(), changedSlots(slots));
    vantorhost::PluginHost::get().shutdown();
}

// The comparison sees a slot that someone has patched.
TEST(ShippedHostImports, APatchedSlotIsReported) {
    HMODULE module = loadedModule();
    ASSERT_NE(nullptr, module);
    std::vector<ImportSlot> slots = importSlots(module);
    ImportSlot* messageBox = nullptr;
    for (ImportSlot& slot : slots) {
        if (slot.function == "MessageBoxA") messageBox = &slot;
    }
    ASSERT_NE(nullptr, messageBox);
    DWORD protection = 0;
    ASSERT_TRUE(VirtualProtect(messageBox->slot, sizeof *messageBox->slot, PAGE_READWRITE, &protection));
    const ULONG_PTR original = *messageBox->slot;
    *messageBox->slot = reinterpret_cast<ULONG_PTR>(&hostedMessageBox);
    const std::vector<std::string> changed = changedSlots(slots);
    *messageBox->slot = original;
    VirtualProtect(messageBox->slot, sizeof *messageBox->slot, protection, &protection);
    ASSERT_EQ(1u, changed.size());
    EXPECT_EQ("MessageBoxA", changed[0].substr(changed[0].find('!') + 1));
    vantorhost::PluginHost::get().shutdown();
}

}  // namespace
