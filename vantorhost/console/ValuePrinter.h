// Page values as console.log and the prompt print them.
#pragma once

#include <string>

#include "duktape.h"

namespace console {

// Strings print raw at the top level unless `quoteStrings`, quoted inside
// arrays and objects; objects and arrays print their own properties, a few
// levels deep, and say how many items they leave out; Dates as ISO text,
// RegExps as their source, Maps and Sets with their entries, Errors with
// their stack, plug-in objects as [plug-in object #N].
std::string printValue(duk_context* context, duk_idx_t index, bool quoteStrings);

// console.log's line of the `count` values from `first` on: apart by a space,
// a first text's %s, %d, %i, %f, %o, %O, %j and %c taking the next values in turn.
std::string printArguments(duk_context* context, duk_idx_t first, duk_idx_t count);

// Once per engine, before the page runs: the built-ins the printer calls.
void rememberPrintingBuiltins(duk_context* context);

// [ ... key ] -> [ ... value ]: reads property `key` of the object at
// `object` in a protected call, so that a page getter that throws cannot
// unwind through the caller; answers false with the error as the value.
bool getPropertySafely(duk_context* context, duk_idx_t object);

// A number as JavaScript writes it (640, 2.5, 1e+21), but -0 as "-0".
std::string numberText(double number);

// A string as a JSON-style quoted literal.
std::string quoted(const char* bytes, size_t length);

}  // namespace console
