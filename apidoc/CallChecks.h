// vantorhost/core/CallChecks.inc: what the plug-in checks before it serves each script name (the
// object the call needs, the kind of each argument it needs, their names), for the host
// program's reasons for a refused call. The host program does not link the module's tables, so
// it reads this copy, which the page API test keeps equal to them.
#pragma once

#include <string>

#include "apidoc/PageApi.h"

namespace apidoc {

// The letter of a listener function in a kinds string: an argument that is no ArgKind.
constexpr char kListenerLetter = 'f';

std::string renderCallChecks(const PageApi& api);

}  // namespace apidoc
