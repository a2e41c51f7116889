/*
 * Reads the companion's settings from two places: the command line, into an Options structure, and
 * a registry value under HKEY_LOCAL_MACHINE that lists origins. Parsing stops at the first bad
 * option with an error text, and options read before it stay stored. The registry reader reports
 * no errors: a missing or unreadable value gives an empty list, and its entries are split but not
 * checked for form.
 */
#include "vantorhost/companion/Options.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "host/ModuleState.h"

namespace companion {

namespace {

bool portNumber(const char* text, unsigned short* port) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // An empty text needs its own test, because strtol then leaves end on the terminator just as
    // after a full number. "80x" fails on the leftover x, and a number too large for long comes
    // back as LONG_MAX, which the range test refuses.
    if (!*text || *end || value < 0 || value > 65535) return false;
    *port = static_cast<unsigned short>(value);
    return true;
}

bool countFrom1To(const char* text, int high, int* count) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (!*text || *end || value < 1 || value > high) return false;
    *count = static_cast<int>(value);
    return true;
}

}  // namespace

bool parseOptions(int argc, char** argv, Options* options, std::string* error) {
    for (int i = 2; i < argc; ++i) {
        const std::string option = argv[i];
        // An option that needs a value but stands last matches no branch with hasValue and ends in
        // the error below.
        const bool hasValue = i + 1 < argc;
        if (option == "--port" && hasValue) {
            if (!portNumber(argv[++i], &options->port)) {
                *error = "--port takes a number from 0 to 65535";
                return false;
            }
        } else if (option == "--allow-origin" && hasValue) {
            options->allowOrigins.push_back(argv[++i]);
            options->originsFromCommandLine = true;
        } else if (option == "--device" && hasValue) {
            options->deviceFile = argv[++i];
        } else if (option == "--instances-per-page" && hasValue) {
            if (!countFrom1To(argv[++i], kInstanceSlots, &options->instancesPerPage)) {
                *error = "--instances-per-page takes a number from 1 to " + std::to_string(kInstanceSlots);
                return false;
            }
        } else if (option == "--diagnostics") {
            options->diagnostics = true;
        } else {
            *error = "unknown or incomplete option " + option +
                     "; usage: vantorhost --serve [--port N] [--allow-origin ORIGIN]... [--device FILE]";
            return false;
        }
    }
    return true;
}

std::vector<std::string> registryOrigins() {
    std::vector<std::string> origins;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\vantorplug", 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
        return origins;
    }
    DWORD type = 0;
    DWORD size = 0;
    // This first query fetches only type and size. The size limit bounds the allocation, and if
    // the value grows before the second query, that one fails and the list stays empty.
    if (RegQueryValueExA(key, "AllowedOrigins", nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        (type == REG_MULTI_SZ || type == REG_SZ) && size > 0 && size < 65536) {
        std::string data(size + 2, '\0');  // room for terminators the writer may have left out
        if (RegQueryValueExA(key, "AllowedOrigins", nullptr, &type, reinterpret_cast<BYTE*>(&data[0]), &size) ==
            ERROR_SUCCESS) {
            data.resize(size);
            // One origin per string; within a string, also separated by spaces, commas or
            // semicolons, as the installer's ALLOWED_ORIGINS property gives them in one string.
            std::string entry;
            for (char c : data) {
                if (c == '\0' || c == ' ' || c == ',' || c == ';' || c == '\t') {
                    if (!entry.empty()) origins.push_back(entry);
                    entry.clear();
                } else {
                    entry += c;
                }
            }
            // The last entry may have no separator after it, since the spare zero bytes were cut
            // off by the resize.
            if (!entry.empty()) origins.push_back(entry);
        }
    }
    RegCloseKey(key);
    return origins;
}

}  // namespace companion
