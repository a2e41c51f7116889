// The console's --allow-folder: without it every path a page hands the plug-in reaches the
// module, as in a browser; with it the console holds file and folder paths to the given folders
// by the rules the companion holds every page to (vantorhost/core/PathRules.h).
#pragma once

#include <cstdint>
#include <string>

#include "platform/npapi.h"
#include "vantorhost/core/PathRules.h"

namespace console {

// Holds every later call to `rules`; null: no limit (the default).
void limitPaths(const vantorhost::PathRules* rules);
// Whether the call of `method` may go on to the plug-in; otherwise why not, as a call's refusal
// reads ("argument 0 is refused by --allow-folder: ...").
bool pathsAllowed(const std::string& method, const NPVariant* args, uint32_t count, std::string* reason);

}  // namespace console
