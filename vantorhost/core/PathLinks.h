// The file system's half of the path rules: a path that the text rules let into an allowed folder
// must also reach its file there, through no symbolic link, junction or other reparse point.
#pragma once

#include <string>

namespace vantorhost {

// Whether `path` (canonical, within the allowed folder `folder`) reaches its file through no link:
// the folder and every component below it that exists are plain files and folders, a missing one
// is not a link to nothing, and the deepest existing one, opened, is where its name says. A path
// whose last components do not exist yet (a download's target) is checked up to them. Otherwise
// false with the reason, which never quotes the path.
bool reachedWithoutLinks(const std::string& folder, const std::string& path, std::string* reason);

}  // namespace vantorhost
