// Pieces that both TypeScript declaration files write the same way.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "apidoc/PageApi.h"

namespace apidoc {

// One JSDoc block, each sentence on a line of its own; a single sentence stays on one line.
void writeDocComment(std::ostringstream& out, const std::vector<std::string>& lines, const char* indent);
// One named listener interface per event (so that a wrong listener is reported by the
// event's own name), `interface VantorPluginEvents` mapping each event name to it, the type
// of its keys (after `keyTypeDoc` when one is given), and `interface VantorPluginProperties`
// mapping each property to the type of the value it takes; each prefixed by `keyword`,
// such as "export ".
void writeNameMaps(std::ostringstream& out, const PageApi& api, const char* keyword, const char* keyTypeDoc);
// The one generic signature of `method` (empty: the call of the object itself) over the
// event map, answering `result`.
void writeListenerSignature(std::ostringstream& out, const std::string& method, const char* result);
// The listener interface's name of an event: VantorTalkListener.
std::string listenerInterfaceName(const PageEvent& event);

}  // namespace apidoc
