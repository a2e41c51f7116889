// Map and Set, which pages written for browsers use and the script engine
// lacks, as globals of the page.
#pragma once

namespace console {

class Engine;

void installCollections(Engine& engine);

}  // namespace console
