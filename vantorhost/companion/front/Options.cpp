// Reads the companion's command line and the registry's allowlists.
#include "vantorhost/companion/front/Options.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "host/InstanceSlots.h"

namespace companion {

const char kCompanionUsage[] =
    "The companion for current browsers (vantorhostw.exe is the same program without a console\n"
    "window; the installer starts it at logon):\n"
    "  vantorhost --serve [--ports A-B | --port N] [--allow-origin ORIGIN]... [--approved-origin ORIGIN]...\n"
    "                     [--allow-folder DIR]... [--device FILE] [--diagnostics] [--instances-per-page N]\n"
    "                     [--hang-timeout S] [--consent-timeout S]\n"
    "  --ports A-B           listen on ws://127.0.0.1 at the first free port of A..B\n"
    "                        (default 47800-47815; at most 64 ports): one companion per Windows\n"
    "                        session, and the pages try the range in order\n"
    "  --port N              the range N-N (0: any free port). One companion per range in a\n"
    "                        Windows session; --port 0 is not checked\n"
    "  --allow-origin ORIGIN a page origin that may connect, scheme://host[:port] with scheme http\n"
    "                        or https (repeatable; also \"null\"). Written as browsers send it:\n"
    "                        the default port (80, 443) is dropped and case does not matter; a\n"
    "                        path, a trailing slash, a query or a user is refused. Default: the\n"
    "                        registry value HKLM\\Software\\vantorplug\\AllowedOrigins; without\n"
    "                        either, every page is refused\n"
    "  --approved-origin ORIGIN  an allowed origin whose pages are paired without the operator's\n"
    "                        dialog when they come from a known browser (repeatable). Default:\n"
    "                        HKLM\\Software\\vantorplug\\ApprovedOrigins; browsers: those installed,\n"
    "                        and HKLM\\Software\\vantorplug\\Browsers\n"
    "  --allow-folder DIR    a folder (with its subfolders) that file and folder paths from pages may\n"
    "                        name (repeatable). Default: HKLM\\Software\\vantorplug\\AllowedFolders,\n"
    "                        else the user's Videos\\vantorplug folder. UNC and device paths, ..\n"
    "                        segments, device names and links (junctions) are refused always\n"
    "  --device FILE         a simulated device for the stand-in control library (default: none;\n"
    "                        the pages reach the control library beside the module)\n"
    "  --diagnostics         the test operations books and notify, and call values in the log\n"
    "                        (passwords masked); default off\n"
    "  --instances-per-page N  plug-in instances one page may hold, 1 to 16 (default 8; each\n"
    "                        page's instances live in a plug-in process of its own)\n"
    "  --hang-timeout S      seconds a call into the plug-in may take before its page's plug-in\n"
    "                        process is ended and the page told \"hang\", 1 to 86400 (default\n"
    "                        45; a message box of the plug-in that is open does not count)\n"
    "  --consent-timeout S   seconds the operator has to type a pairing request's code into the\n"
    "                        page (shown by its dialog and vantorhost --pairing-code) before the\n"
    "                        page is refused with pairing-timeout, 1 to 60 (default 60)\n"
    "  The log goes to the terminal and to %LOCALAPPDATA%\\vantorplug\\companion.log (1 MiB,\n"
    "  then set aside as companion.1.log; 3 older files kept). Stop it with Ctrl+C, from its\n"
    "  icon's menu, or by closing its window; it destroys every instance first.\n";

namespace {

bool portNumber(const char* text, unsigned short* port) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (!*text || *end || value < 0 || value > 65535) return false;
    *port = static_cast<unsigned short>(value);
    return true;
}

bool portRange(const char* text, unsigned short* first, unsigned short* last) {
    const char* dash = std::strchr(text, '-');
    if (!dash) return false;
    const std::string low(text, dash);
    if (!portNumber(low.c_str(), first) || !portNumber(dash + 1, last)) return false;
    return *first >= 1 && *last >= *first && *last - *first < kMaxPortsInRange;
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
        const bool hasValue = i + 1 < argc;
        if (option == "--port" && hasValue) {
            if (!portNumber(argv[++i], &options->port)) {
                *error = "--port takes a number from 0 to 65535";
                return false;
            }
            options->lastPort = options->port;
        } else if (option == "--ports" && hasValue) {
            if (!portRange(argv[++i], &options->port, &options->lastPort)) {
                *error = "--ports takes a range A-B of at most " + std::to_string(kMaxPortsInRange) +
                         " ports from 1 to 65535, A before B";
                return false;
            }
        } else if (option == "--approved-origin" && hasValue) {
            options->approvedOrigins.push_back(argv[++i]);
            options->approvedFromCommandLine = true;
        } else if (option == "--allow-folder" && hasValue) {
            options->allowFolders.push_back(argv[++i]);
            options->foldersFromCommandLine = true;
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
        } else if (option == "--consent-timeout" && hasValue) {
            if (!countFrom1To(argv[++i], kDefaultConsentSeconds, &options->consentSeconds)) {
                *error = "--consent-timeout takes a number of seconds from 1 to 60";
                return false;
            }
        } else if (option == "--hang-timeout" && hasValue) {
            if (!countFrom1To(argv[++i], 86400, &options->hangSeconds)) {
                *error = "--hang-timeout takes a number of seconds from 1 to 86400";
                return false;
            }
        } else if (option == "--diagnostics") {
            options->diagnostics = true;
        } else if (option == "--help" || option == "-h") {
            options->help = true;
        } else {
            *error = "unknown or incomplete option " + option +
                     "; usage: vantorhost --serve [--ports A-B | --port N] [--allow-origin ORIGIN]... "
                     "[--approved-origin ORIGIN]... [--allow-folder DIR]... [--device FILE] "
                     "[--diagnostics] [--instances-per-page N] [--hang-timeout S] [--consent-timeout S] (vantorhost --help tells more)";
            return false;
        }
    }
    return true;
}

std::vector<std::string> registryOrigins(const char* value) {
    std::vector<std::string> origins;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\vantorplug", 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
        return origins;
    }
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExA(key, value, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        (type == REG_MULTI_SZ || type == REG_SZ) && size > 0 && size < 65536) {
        std::string data(size + 2, '\0');  // room for terminators the writer may have left out
        if (RegQueryValueExA(key, value, nullptr, &type, reinterpret_cast<BYTE*>(&data[0]), &size) ==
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
            if (!entry.empty()) origins.push_back(entry);
        }
    }
    RegCloseKey(key);
    return origins;
}

}  // namespace companion
