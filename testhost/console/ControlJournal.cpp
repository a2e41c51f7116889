/*
 * Reads the control library's journal in steps, giving the lines added since the last call. The
 * position is shared by the whole process, so a line goes to one caller only. If either export is
 * missing the answer is empty and the position stays.
 */
#include "testhost/console/ControlJournal.h"

#include "testhost/console/ControlLibraryExports.h"

namespace console {

namespace {

using CallCount = int (*)();
using CallLine = int (*)(int index, char* buffer, int capacity);

int seen = 0;

}  // namespace

bool controlJournalAvailable() {
    return controlExport<CallCount>("KvsCallCount") && controlExport<CallLine>("KvsCallLine");
}

std::vector<std::string> newJournalLines() {
    std::vector<std::string> lines;
    const CallCount count = controlExport<CallCount>("KvsCallCount");
    const CallLine lineAt = controlExport<CallLine>("KvsCallLine");
    if (!count || !lineAt) return lines;
    const int total = count();
    if (total < seen) seen = 0;  // the journal was cleared
    for (; seen < total; ++seen) {
        std::string text(256, '\0');
        int length = lineAt(seen, &text[0], static_cast<int>(text.size()));
        // A length of 256 or more did not fit with its terminator: for 300 the buffer grows to 301
        // and the line is read again.
        if (length >= static_cast<int>(text.size())) {
            text.assign(static_cast<size_t>(length) + 1, '\0');
            length = lineAt(seen, &text[0], static_cast<int>(text.size()));
        }
        // Cuts the zero padding off; a negative length becomes an empty line.
        text.resize(length < 0 ? 0 : static_cast<size_t>(length));
        lines.push_back(text);
    }
    return lines;
}

}  // namespace console
