// Page values as console.log and the prompt print them.
#pragma once

#include <string>

#include "duktape.h"

namespace console {

// Strings print raw at the top level unless `quoteStrings`, quoted inside
// arrays and objects; objects and arrays print their own properties, a few
// levels deep; plug-in objects print as [plug-in object #N].
std::string inspect(duk_context* context, duk_idx_t index, bool quoteStrings);

// A string as a JSON-style quoted literal.
std::string quoted(const char* bytes, size_t length);

}  // namespace console
