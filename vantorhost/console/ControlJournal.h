// The stand-in control library's journal of the calls it received, read
// through its test interface when the library beside the module has one (the
// video system's own library has none, and then there is no journal).
#pragma once

#include <string>
#include <vector>

namespace console {

bool controlJournalAvailable();
// The entries since the last look (passwords are masked by the library).
std::vector<std::string> newJournalLines();

}  // namespace console
