// What a browser reads of a module file before loading it.
#pragma once

#include <string>

namespace vantorhost {

extern const char kMimeType[];  // "application/media-plugin-version-3.0.0.1"

// A browser registers a module for every type that its version resource's
// MIMEType lists, separated by '|'.
bool listsMimeType(const std::string& types, const std::string& wanted);

// Version resource read as a browser reads it (block 040904e4): answers
// false when the key is missing.
bool versionString(const std::string& dllPath, const char* key, std::string* value);

// Folder of the running program, with no trailing backslash.
std::string programFolder();

}  // namespace vantorhost
