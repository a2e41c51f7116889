// Where a page's file and folder paths may point: the rules of vantorhost/core/PathRules.h over
// the folders of an allowlist (the registry value HKLM\Software\vantorplug\AllowedFolders, else
// the user's Videos\vantorplug folder; --allow-folder DIR on the command line), applied to the
// arguments of a page's call as they come over the wire.
#pragma once

#include <string>
#include <vector>

#include "vantorhost/companion/link/Protocol.h"
#include "vantorhost/core/PathRules.h"

namespace companion {

class PathPolicy : public vantorhost::PathRules {
public:
    using vantorhost::PathRules::allowsCall;
    // Checks every path argument of a call; false with the reason for the first one refused.
    bool allowsCall(const std::string& method, const std::vector<WireValue>& args, std::string* reason) const;
};

// HKLM\Software\vantorplug\AllowedFolders (REG_MULTI_SZ), else the user's Videos\vantorplug.
std::vector<std::string> defaultAllowedFolders();

}  // namespace companion
