// What a page finds besides the plug-in: the vantor object (embed, destroy,
// pump, device), console.log and its kin, and the timer functions.
#pragma once

namespace console {

class Engine;

void installPageGlobals(Engine& engine);

}  // namespace console
