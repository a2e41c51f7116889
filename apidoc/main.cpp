// apidoc: writes the page API reference and the TypeScript declarations from
// the module's method and event tables.
//
//   apidoc REFERENCE.md DECLARATIONS.d.ts
#include <cstdio>
#include <fstream>
#include <string>

#include "apidoc/PageApi.h"

namespace {

bool writeFile(const char* path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    out.close();
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: apidoc REFERENCE.md DECLARATIONS.d.ts\n");
        return 2;
    }
    apidoc::PageApi api;
    std::string error;
    if (!apidoc::describePageApi(&api, &error)) {
        std::fprintf(stderr, "apidoc: %s\n", error.c_str());
        return 1;
    }
    for (int index = 1; index <= 2; ++index) {
        const std::string text = index == 1 ? apidoc::renderReference(api) : apidoc::renderDeclarations(api);
        if (!writeFile(argv[index], text)) {
            std::fprintf(stderr, "apidoc: could not write %s\n", argv[index]);
            return 1;
        }
    }
    return 0;
}
