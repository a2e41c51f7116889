// The page console: runs a page's JavaScript against the plug-in exactly as a
// browser would, with the stand-in control library's simulated device behind
// it, and prints a transcript of what went on.
//
//   vantorhost [PAGE.js | -] [--device FILE] [--quiet] [--journal] [--interactive] [--installed]
//              [--picture FILE.png] [--allow-folder DIR]...
//   vantorhost --serve ...   the companion for current browsers (vantorhost/companion/)
//
// The same program is linked twice: vantorhost.exe for terminals, and
// vantorhostw.exe without a console window of its own, which the installer
// starts at logon.
//
// With no page it runs examples/live-view.js, or, with a terminal on standard
// input, shows a prompt. "-" reads the page from standard input. --installed
// takes the module a browser would find, as the installer registered it,
// instead of the one beside this program.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "vantorhost/companion/front/Companion.h"
#include "vantorhost/companion/front/Options.h"
#include "vantorhost/companion/front/PairingCommands.h"
#include "vantorhost/companion/front/Terminal.h"
#include "vantorhost/companion/worker/Worker.h"
#include "vantorhost/console/PictureFile.h"
#include "vantorhost/console/Session.h"
#include "vantorhost/core/Discovery.h"
#include "vantorhost/core/PathRules.h"
#include "vantorhost/core/PluginHost.h"
#include "vantorhost/core/StandInInterface.h"
#include "vantorhost/core/VersionResource.h"

namespace {

const char kDefaultPage[] = "examples/live-view.js";
const char kDefaultDevice[] = "examples/devices/demo.json";

const char kUsage[] =
    "usage: vantorhost [PAGE.js | -] [--device FILE] [--quiet] [--journal] [--interactive] [--installed]\n"
    "                  [--picture FILE.png] [--allow-folder DIR]...\n"
    "       vantorhost --serve [COMPANION OPTIONS]\n"
    "       vantorhost --pairing-code | --deny CODE | --pairings | --unpair ORIGIN\n"
    "       vantorhost --help\n"
    "\n"
    "The page console runs a page's script against the plug-in beside this program, as a browser\n"
    "would, and prints a transcript:\n"
    "  PAGE.js        the page to run (default examples/live-view.js; with a terminal and no page:\n"
    "                 the prompt)\n"
    "  -              read the page from standard input\n"
    "  --device FILE  the stand-in control library's simulated device (default the demo device,\n"
    "                 examples/devices/demo.json; none with the video system's own library)\n"
    "  --quiet        no transcript: only the page's own output and errors (default: transcript)\n"
    "  --journal      also show each call the control library received (default off)\n"
    "  --interactive  the prompt, whatever standard input is\n"
    "  --installed    the module registered for the page's type, found as a browser finds it\n"
    "                 (default: vantorplug.dll beside this program)\n"
    "  --picture FILE.png  the picture of the page's newest instance as a PNG file, taken when the\n"
    "                 page destroys it or the run ends (default: none)\n"
    "  --allow-folder DIR  hold the page's file and folder paths (WriteFile, ReadFile, SetConfigPath,\n"
    "                 downloads, ...) to DIR and its subfolders, as the companion holds them: UNC and\n"
    "                 device paths, .. segments, device names and links are refused before the call\n"
    "                 reaches the module; repeatable (default: every path reaches the module, as in\n"
    "                 a browser)\n"
    "  At the end the console prints the books, from this program's own accounts of the host\n"
    "  functions it gave the module: live host allocations, object references, misused host\n"
    "  functions. Exit codes: 0 ran through, 1 an uncaught or syntax error (or Ctrl+C), 2 a\n"
    "  missing page, device file or module, 3 books that do not balance.\n"
    "  Lines end in CR LF; with VANTORHOST_LINE_ENDS=lf in the environment, in LF alone.\n"
    "\n";

struct Arguments {
    std::string page;  // empty: the default, or the prompt
    std::string device;
    std::string picture;
    bool quiet = false;
    bool journal = false;
    bool interactive = false;
    bool installed = false;
    bool limitPaths = false;  // --allow-folder given
    vantorhost::PathRules paths;
};

bool parse(int argc, char** argv, Arguments* arguments, std::string* error) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--device") {
            if (++i == argc) {
                *error = "--device needs a file";
                return false;
            }
            arguments->device = argv[i];
        } else if (argument == "--picture") {
            if (++i == argc) {
                *error = "--picture needs a file";
                return false;
            }
            arguments->picture = argv[i];
        } else if (argument == "--allow-folder") {
            std::string reason;
            if (++i == argc) {
                *error = "--allow-folder needs a folder";
                return false;
            }
            if (!arguments->paths.allowFolder(argv[i], &reason)) {
                *error = "--allow-folder " + std::string(argv[i]) + ": " + reason;
                return false;
            }
            arguments->limitPaths = true;
        } else if (argument == "--quiet") {
            arguments->quiet = true;
        } else if (argument == "--journal") {
            arguments->journal = true;
        } else if (argument == "--interactive") {
            arguments->interactive = true;
        } else if (argument == "--installed") {
            arguments->installed = true;
        } else if (argument == "--help" || argument == "-h") {
            *error = "";
            return false;
        } else if (argument.size() > 1 && argument[0] == '-' && argument != "-") {
            *error = "unknown option " + argument;
            return false;
        } else if (!arguments->page.empty()) {
            *error = "one page at a time";
            return false;
        } else {
            arguments->page = argument;
        }
    }
    return true;
}

bool readFile(const std::string& path, std::string* text) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::ostringstream content;
    content << file.rdbuf();
    *text = content.str();
    return true;
}

std::string readStandardInput() {
    std::string text;
    char buffer[4096];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) text.append(buffer, count);
    return text;
}

bool exists(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A default file: in the current folder, else beside the program or up to
// three folders above it (the program lives in build/bin/ of the tree).
std::string findDefault(const char* relative) {
    if (exists(relative)) return relative;
    std::string windowsPath = relative;
    for (char& c : windowsPath) {
        if (c == '/') c = '\\';
    }
    std::string folder = vantorhost::programFolder();
    for (int up = 0; up <= 3; ++up) {
        const std::string candidate = folder + "\\" + windowsPath;
        if (exists(candidate)) return candidate;
        const size_t slash = folder.find_last_of("\\/");
        if (slash == std::string::npos) break;
        folder.resize(slash);
    }
    return relative;
}

bool standardInputIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

// The module a browser would find for the page's type, loaded into the one
// host; prints every key read and its verdict.
vantorhost::PluginHost* installedHost() {
    std::printf("Discovery  MozillaPlugins keys, as a browser reads them\n");
    const vantorhost::InstalledPlugin found = vantorhost::loadInstalledPlugin(vantorhost::kMimeType);
    for (const std::string& line : vantorhost::describeKeys(found.keys)) std::printf("  %s\n", line.c_str());
    if (!found.host) std::printf("No installed module serves \"%s\"\n", vantorhost::kMimeType);
    std::printf("\n");
    return found.host;
}

// Lines end in CR LF, as Windows programs write them, unless the environment
// says that the terminal is another system's (VANTORHOST_LINE_ENDS=lf, as
// tools/run.sh says it under Wine).
void chooseLineEnds() {
    const char* ends = std::getenv("VANTORHOST_LINE_ENDS");
    if (!ends || std::strcmp(ends, "lf") != 0) return;
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

int fail(int code, const std::string& message) {
    std::fflush(stdout);
    std::fprintf(stderr, "vantorhost: %s\n", message.c_str());
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    companion::attachParentTerminal();
    chooseLineEnds();
    if (argc > 1 && std::string(argv[1]) == "--serve") return companion::runCompanion(argc, argv);
    if (companion::isPairingCommand(argc, argv)) return companion::runPairingCommand(argc, argv);
    if (argc > 1 && std::string(argv[1]) == "--worker") return companion::runWorker(argc, argv);
    std::setvbuf(stdout, nullptr, _IONBF, 0);  // keep the order with anything the libraries write
    Arguments arguments;
    std::string error;
    if (!parse(argc, argv, &arguments, &error)) {
        if (!error.empty()) std::fprintf(stderr, "vantorhost: %s\n", error.c_str());
        std::FILE* out = error.empty() ? stdout : stderr;
        std::fputs(kUsage, out);
        std::fputs(companion::kCompanionUsage, out);
        std::fputs(companion::kPairingUsage, out);
        return error.empty() ? console::kExitOk : console::kExitMissing;
    }

    const bool prompt = arguments.interactive || (arguments.page.empty() && standardInputIsTerminal());
    std::string pageName = arguments.page.empty() ? (prompt ? std::string() : findDefault(kDefaultPage))
                                                  : arguments.page;
    std::string source;
    if (pageName == "-") {
        source = readStandardInput();
        pageName = "<stdin>";
    } else if (!pageName.empty() && !readFile(pageName, &source)) {
        return fail(console::kExitMissing, "cannot read the page " + pageName);
    }

    vantorhost::PluginHost* found = arguments.installed ? installedHost() : &vantorhost::PluginHost::get();
    if (!found) return fail(console::kExitMissing, "no installed module serves the page's type");
    vantorhost::PluginHost& host = *found;
    if (!host.load(arguments.installed ? host.modulePath() : std::string(), &error)) {
        return fail(console::kExitMissing, "cannot load the plug-in module: " + error);
    }
    if (arguments.installed) std::printf("Module     %s\n", host.modulePath().c_str());

    // The device is the stand-in's; with the video system's own library there is none.
    const bool deviceAsked = !arguments.device.empty();
    std::string deviceName;
    if (vantorhost::standin::deviceAvailable()) {
        deviceName = deviceAsked ? arguments.device : findDefault(kDefaultDevice);
        if (!vantorhost::standin::loadDeviceFile(deviceName, &error)) return fail(console::kExitMissing, error);
    } else if (deviceAsked) {
        return fail(console::kExitMissing,
                    "the control library beside the module has no simulated device for " + arguments.device);
    }

    int code;
    {
        console::SessionOptions options;
        options.transcript = !arguments.quiet;
        options.journal = arguments.journal;
        if (arguments.limitPaths) options.paths = &arguments.paths;
        console::setPictureFile(arguments.picture);
        console::Session session(options);
        if (!arguments.quiet) {
            std::printf("vantorhost: %s against %s\n", prompt ? "the prompt" : pageName.c_str(),
                        deviceName.empty() ? "the control library beside the module" : deviceName.c_str());
        }
        if (prompt) {
            session.prompt();
        } else {
            session.runPage(source, pageName);
        }
        code = session.finish();
    }
    if (!console::writePictureFile(&error)) {
        std::fprintf(stderr, "vantorhost: %s\n", error.c_str());
        if (code == console::kExitOk) code = console::kExitMissing;
    }
    vantorhost::standin::unloadDevice();
    host.shutdown();
    return code;
}
