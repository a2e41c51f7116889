// The machine as the installer and a browser see it: programs run to their
// end, registry values, files and folders.
#pragma once

#include <windows.h>

#include <string>

namespace machine {

// Runs `commandLine` and waits for its end; answers its exit code (-1 when it
// could not be started) and, in `output`, what it wrote to stdout and stderr.
int run(const std::string& commandLine, std::string* output = nullptr);

// The text value `name` of root\subkey; false when the key or the value is
// missing or the value is not REG_SZ.
bool readText(HKEY root, const std::string& subkey, const char* name, std::string* value);
bool keyExists(HKEY root, const std::string& subkey);
bool writeText(HKEY root, const std::string& subkey, const char* name, const std::string& value);
bool writeNumber(HKEY root, const std::string& subkey, const char* name, DWORD value);
void deleteTree(HKEY root, const std::string& subkey);

bool fileExists(const std::string& path);
bool folderExists(const std::string& path);
bool sameBytes(const std::string& first, const std::string& second);

// Folder of the running program, with no trailing backslash.
std::string programFolder();
// `path` made absolute, with . and .. resolved.
std::string fullPath(const std::string& path);

}  // namespace machine
