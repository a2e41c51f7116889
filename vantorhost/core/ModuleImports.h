// Which libraries a module imports, read from its file, and which of them
// Windows would not find when loading it: so that a failed load can name the
// library that is missing (error 126 says only that one is).
#pragma once

#include <string>
#include <vector>

namespace vantorhost {

// The names in the import table of the module file at `path`, in order;
// empty when the file is no 32-bit module or cannot be read.
std::vector<std::string> importedLibraries(const std::string& path);

// Those of them found neither in the module's own folder nor where the
// system looks (the program's folder, the system folders, PATH).
std::vector<std::string> missingImports(const std::string& path);

}  // namespace vantorhost
