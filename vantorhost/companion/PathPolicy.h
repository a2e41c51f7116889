// Where a page's file and folder paths may point: only into the folders of an
// allowlist (the registry value HKLM\Software\vantorplug\AllowedFolders, else the
// user's Videos\vantorplug folder; --allow-folder DIR on the command line), and
// never through a UNC or device path, a ".." segment, a device name or an
// alternate data stream. The table names every script name whose arguments are
// paths, so that the policy holds before the call reaches the module.
#pragma once

#include <string>
#include <vector>

#include "vantorhost/companion/Protocol.h"

namespace companion {

// A path longer than this is refused (MAX_PATH, as the control library takes them).
constexpr size_t kMaxPathLength = 260;

struct PathArgument {
    const char* method;
    int position;     // the argument that is a path
    int joinedWith;   // -1, or the position of a file name appended to it (WriteFile's folder and name)
};

// Every script name that takes a file or folder path, with where the path is.
const std::vector<PathArgument>& pathArguments();

class PathPolicy {
public:
    // Refuses a folder that is not an absolute local path of the allowed form.
    bool allowFolder(const std::string& folder, std::string* reason);
    const std::vector<std::string>& folders() const { return folders_; }

    // Whether `path` may be handed to the module; otherwise the reason, which never quotes the path.
    bool allows(const std::string& path, std::string* reason) const;
    // Checks every path argument of a call; false with the reason for the first one refused.
    bool allowsCall(const std::string& method, const std::vector<WireValue>& args, std::string* reason) const;

private:
    std::vector<std::string> folders_;  // canonical: backslashes, no trailing one, as given otherwise
};

// HKLM\Software\vantorplug\AllowedFolders (REG_MULTI_SZ), else the user's Videos\vantorplug.
std::vector<std::string> defaultAllowedFolders();

}  // namespace companion
