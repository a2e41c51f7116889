// apidoc: writes the page API reference, the TypeScript declarations (of the
// plug-in object, and of the companion's page client) and the host program's
// copy of the calls' checks from the module's method and event tables.
//
// It also writes the companion's protocol document with its tables of requests made anew from the
// list of request kinds (from PROTOCOL, the committed document, into PROTOCOL-OUT).
//
//   apidoc REFERENCE.md DECLARATIONS.d.ts CLIENT-DECLARATIONS.d.ts CALL-CHECKS.inc PROTOCOL PROTOCOL-OUT
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "apidoc/CallChecks.h"
#include "apidoc/ClientDeclarations.h"
#include "apidoc/PageApi.h"
#include "apidoc/RequestTables.h"

namespace {

bool writeFile(const char* path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    out.close();
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr,
                     "usage: apidoc REFERENCE.md DECLARATIONS.d.ts CLIENT-DECLARATIONS.d.ts CALL-CHECKS.inc PROTOCOL "
                     "PROTOCOL-OUT\n");
        return 2;
    }
    apidoc::PageApi api;
    std::string error;
    if (!apidoc::describePageApi(&api, &error)) {
        std::fprintf(stderr, "apidoc: %s\n", error.c_str());
        return 1;
    }
    const std::string texts[] = {apidoc::renderReference(api), apidoc::renderDeclarations(api),
                                 apidoc::renderClientDeclarations(api), apidoc::renderCallChecks(api)};
    for (int index = 1; index <= 4; ++index) {
        const std::string& text = texts[index - 1];
        if (!writeFile(argv[index], text)) {
            std::fprintf(stderr, "apidoc: could not write %s\n", argv[index]);
            return 1;
        }
    }
    std::ifstream in(argv[5], std::ios::binary);
    const std::string protocol((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string made = apidoc::withRequestTables(protocol, &error);
    if (made.empty()) {
        std::fprintf(stderr, "apidoc: %s (%s)\n", error.c_str(), argv[5]);
        return 1;
    }
    if (!writeFile(argv[6], made)) {
        std::fprintf(stderr, "apidoc: could not write %s\n", argv[6]);
        return 1;
    }
    return 0;
}
