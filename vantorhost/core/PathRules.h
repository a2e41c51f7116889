// Where file and folder paths handed to the plug-in may point: only into the
// folders of an allowlist, and never through a UNC or device path, a ".."
// segment, a device name or an alternate data stream; then, checked with the
// file system, never through a symbolic link, junction or other reparse point
// below an allowed folder (PathLinks.h). The table names every
// script name whose arguments are paths, so that a host can hold the rules
// before the call reaches the module. The companion holds them for every page
// (PathPolicy); the console when it is given --allow-folder.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vantorhost {

// A path longer than this is refused (MAX_PATH, as the control library takes them).
constexpr size_t kMaxPathLength = 260;

struct PathArgument {
    const char* method;
    int position;     // the argument that is a path
    int joinedWith;   // -1, or the position of a file name appended to it (WriteFile's folder and name)
};

// Every script name that takes a file or folder path, with where the path is.
const std::vector<PathArgument>& pathArguments();

// Argument `position` of a call when it is text; false for one that is missing or not text
// (the module's to refuse: no path reaches the library then).
using TextArgument = std::function<bool(size_t position, std::string* text)>;

// Which argument of a call was refused, and why (never quoting the path).
struct PathRefusal {
    int argument = -1;
    std::string why;
};

class PathRules {
public:
    // Refuses a folder that is not an absolute local path of the allowed form.
    bool allowFolder(const std::string& folder, std::string* reason);
    const std::vector<std::string>& folders() const { return folders_; }

    // Whether `path` may be handed to the module; otherwise the reason, which never quotes the path.
    bool allows(const std::string& path, std::string* reason) const;
    // Checks every path argument of a call of `method`; false with the first one refused.
    bool allowsCall(const std::string& method, const TextArgument& text, PathRefusal* refusal) const;

private:
    std::vector<std::string> folders_;  // canonical: backslashes, no trailing one, as given otherwise
};

}  // namespace vantorhost
