// The common string-keyed dispatcher that the benchmark measures the method index against.
#include "bench/StringKeyedDispatcher.h"

#include "stress/PageNames.h"
#include "testhost/Host.h"

namespace bench {

StringKeyedDispatcher::StringKeyedDispatcher() {
    for (int row = 0; row < stress::kPageNameCount; ++row) rows_.emplace(stress::kPageNames[row].name, row);
}

int StringKeyedDispatcher::find(NPIdentifier identifier) const {
    NPUTF8* text = testhost::Host::utf8FromIdentifier(identifier);
    if (!text) return -1;
    const auto found = rows_.find(std::string(text));
    // Freed on the found and the not-found path alike; the iterator points into the map, not into
    // this text, so it stays valid.
    testhost::Host::get().hostTable().memfree(text);
    return found == rows_.end() ? -1 : found->second;
}

int StringKeyedDispatcher::findInPlace(NPIdentifier identifier) const {
    // The test host's identifier is the address of its copy of the name.
    const auto found = rows_.find(std::string(*static_cast<const std::string*>(identifier)));
    return found == rows_.end() ? -1 : found->second;
}

}  // namespace bench
