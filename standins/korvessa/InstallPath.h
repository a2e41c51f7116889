// The folder the control reports as its installation.
#pragma once

#include <windows.h>

#include <string>

namespace kvs {

HMODULE ownModule();
std::string installFolder();  // no trailing backslash
void resetInstallPath();

}  // namespace kvs
