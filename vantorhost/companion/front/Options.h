// The companion's command line:
//   vantorhost.exe --serve [--ports A-B | --port N] [--allow-origin ORIGIN]... [--approved-origin ORIGIN]...
//                          [--allow-folder DIR]... [--device FILE] [--diagnostics] [--instances-per-page N]
//                          [--hang-timeout S] [--consent-timeout S] [--help]
#pragma once

#include <string>
#include <vector>

namespace companion {

constexpr unsigned short kDefaultPort = 47800;
constexpr int kMaxPortsInRange = 64;
// One companion per Windows session, each on the first free port of the range: sixteen sessions.
constexpr unsigned short kDefaultLastPort = 47815;
// Half of the module's slots: one page cannot take every slot from the others.
constexpr int kDefaultInstancesPerPage = 8;
// The operator has this long to answer a pairing request; an operator may only shorten it.
constexpr int kDefaultConsentSeconds = 60;

struct Options {
    unsigned short port = kDefaultPort;  // the range's first port; 0: any free port (tests)
    unsigned short lastPort = kDefaultLastPort;
    std::vector<std::string> allowOrigins;
    bool originsFromCommandLine = false;
    std::vector<std::string> approvedOrigins;  // paired without a dialog
    bool approvedFromCommandLine = false;
    std::vector<std::string> allowFolders;     // where page paths may point
    bool foldersFromCommandLine = false;
    std::string deviceFile;
    bool diagnostics = false;  // operations for tests and benchmarks: books, notify
    int instancesPerPage = kDefaultInstancesPerPage;  // 1 to the module's slots
    int hangSeconds = 45;  // a call that has not returned after this long ends its page's plug-in process
    int consentSeconds = kDefaultConsentSeconds;  // a pairing request nobody answers is refused after this long
    bool help = false;
};

// The companion's part of the program's --help: every option with its default.
extern const char kCompanionUsage[];

// Reads argv[1..]; argv[1] is "--serve". Answers false with a reason.
bool parseOptions(int argc, char** argv, Options* options, std::string* error);

// HKLM\Software\vantorplug, value AllowedOrigins (REG_MULTI_SZ): one origin per string, or
// several in one string apart by spaces, commas or semicolons; empty when absent.
std::vector<std::string> registryOrigins(const char* value = "AllowedOrigins");

}  // namespace companion
