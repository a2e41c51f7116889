// The stand-in control library's journal, read through its test interface when it has one.
#include "vantorhost/console/ControlJournal.h"

#include "vantorhost/core/StandInInterface.h"

namespace console {

namespace {

// Index of the next journal line to hand out, shared by all callers in the process.
int seen = 0;

}  // namespace

bool controlJournalAvailable() {
    return vantorhost::standin::journalAvailable();
}

std::vector<std::string> newJournalLines() {
    std::vector<std::string> lines;
    const int total = vantorhost::standin::journalCount();
    if (total < seen) seen = 0;  // the journal was cleared
    for (; seen < total; ++seen) lines.push_back(vantorhost::standin::journalLine(seen));
    return lines;
}

}  // namespace console
