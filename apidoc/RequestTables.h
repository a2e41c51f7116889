// The companion's requests as the list of request kinds (vantorhost/companion/link/RequestKindList.h)
// gives them: the tables of docs/bridge-protocol.md and the page client's request declarations.
#pragma once

#include <string>

namespace apidoc {

// The document with the text between each pair of its markers made anew:
//   <!-- requests: ... -->            the requests of every page
//   <!-- diagnostic requests: ... -->  those only with --diagnostics
// each up to the next <!-- end of requests -->. Empty, saying why, when a marker is missing.
std::string withRequestTables(const std::string& document, std::string* error);

// TypeScript: BridgeValue, one interface per request kind of every page, and BridgeRequest, their union.
std::string renderRequestDeclarations();

}  // namespace apidoc
