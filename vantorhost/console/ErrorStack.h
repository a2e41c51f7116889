// The call stack an Error was made in, as the console shows it: one line
// "    at name (file:line)" per frame, innermost first; a method of the
// plug-in shows as "(plug-in)".
#pragma once

#include <string>

#include "duktape.h"

namespace console {

// The frames of the Error at `index`, each line starting with a line break;
// empty when it was made outside any function of the page (its first line
// then says all there is) or when it has no stack.
std::string stackFrames(duk_context* context, duk_idx_t index);

// The frame lines of an engine traceback ("at name (file:line) flags"),
// reformatted; lines of the engine's own sources are left out.
std::string framesFromTraceback(const std::string& traceback);

}  // namespace console
