// The page's embedded objects, numbered #1, #2, ... in the order embedded.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "duktape.h"

namespace console {

using EmbedParameters = std::vector<std::pair<std::string, std::string>>;

// NPP_New with the parameters, a window of width x height, NPP_SetWindow;
// pushes the plug-in's script object (null when it gives none). Answers
// false with a reason (nothing pushed) when NPP_New fails.
bool embed(duk_context* context, const EmbedParameters& params, int width, int height, std::string* error);

// Whether embedded object `number` is alive and has the window the host gave it.
bool hasWindow(int number);

// NPP_Destroy of embedded object `number`, after its page values gave their
// references back. Called while the page is inside a call into the plug-in
// (a listener run by that call), it is done when the outermost call returns.
// Answers false for a number that is not a live object.
bool destroyEmbedded(duk_context* context, int number);

// The page ends: every object it left is destroyed, and every page value of
// a plug-in object gives its reference back.
void destroyAllEmbedded(duk_context* context);

}  // namespace console
