// The stand-in control library as the tests see it: its journal, and the notifications it can be made to send.
#include "testhost/ControlLibrary.h"

#include "vantorhost/core/StandInInterface.h"

namespace testhost {

std::vector<std::string> journalLines(size_t from) {
    std::vector<std::string> lines;
    const int count = vantorhost::standin::journalCount();
    // A `from` past the end gives an empty list.
    for (int index = static_cast<int>(from); index < count; ++index) {
        lines.push_back(vantorhost::standin::journalLine(index));
    }
    return lines;
}

int controlOf(const Instance& instance) {
    return vantorhost::standin::controlOfWindow(instance.hwnd);
}

bool postNotify(Host& host, const Instance& instance, unsigned code, const std::vector<uint8_t>& bytes,
                void** record) {
    if (record) *record = nullptr;
    bool posted = false;
    void* block = vantorhost::standin::postNotify(controlOf(instance), code, bytes, &posted);
    if (!posted) return false;
    host.trackRecord(block);
    // The pump below may free the block, so the pointer serves lookups such as recordFrees, not
    // reading.
    if (record) *record = block;
    host.pump();
    return true;
}

}  // namespace testhost
