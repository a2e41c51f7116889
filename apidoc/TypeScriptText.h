// Pieces that both TypeScript declaration files write the same way.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "apidoc/PageApi.h"

namespace apidoc {

// One JSDoc block, each sentence on a line of its own; a single sentence stays on one line.
void writeDocComment(std::ostringstream& out, const std::vector<std::string>& lines, const char* indent);
// `interface VantorPluginEvents` (prefixed by `keyword`, such as "export ") with each
// event's listener, then the type of its keys, after `keyTypeDoc` when one is given.
void writeEventTypes(std::ostringstream& out, const PageApi& api, const char* keyword, const char* keyTypeDoc);
// One overload of `method` per event, each answering `result`.
void writeListenerOverloads(std::ostringstream& out, const PageApi& api, const std::string& method,
                            const char* result);

}  // namespace apidoc
