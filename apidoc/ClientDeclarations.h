// types/vantorplug-client.d.ts: the companion's page client (web/vantorplug-client.js)
// as TypeScript declarations, made from the same page API as types/vantorplug.d.ts.
#pragma once

#include <string>

#include "apidoc/PageApi.h"

namespace apidoc {

std::string renderClientDeclarations(const PageApi& api);

}  // namespace apidoc
