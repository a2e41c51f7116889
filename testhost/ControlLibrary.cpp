#include "testhost/ControlLibrary.h"

#include "standins/korvessa/KorvessaTestApi.h"

namespace testhost {

namespace {

constexpr int kSlots = 16;  // a control is made for one of the module's slots

}  // namespace

std::vector<std::string> journalLines(size_t from) {
    std::vector<std::string> lines;
    const int count = KvsCallCount();
    for (int index = static_cast<int>(from); index < count; ++index) {
        std::string line(256, '\0');
        int length = KvsCallLine(index, &line[0], static_cast<int>(line.size()));
        if (length >= static_cast<int>(line.size())) {
            line.assign(static_cast<size_t>(length) + 1, '\0');
            length = KvsCallLine(index, &line[0], static_cast<int>(line.size()));
        }
        line.resize(length < 0 ? 0 : static_cast<size_t>(length));
        lines.push_back(line);
    }
    return lines;
}

int controlOf(const Instance& instance) {
    if (!instance.hwnd) return 0;
    for (int slot = 0; slot < kSlots; ++slot) {
        const int control = KvsControlForSlot(slot);
        if (control && KvsControlWindow(control) == instance.hwnd) return control;
    }
    return 0;
}

bool postNotify(Host& host, const Instance& instance, unsigned code, const std::vector<uint8_t>& bytes,
                void** record) {
    if (record) *record = nullptr;
    const int control = controlOf(instance);
    if (!control) return false;
    void* block = KvsPostNotify(control, code, bytes.empty() ? nullptr : bytes.data(), static_cast<int>(bytes.size()));
    if (!block && !bytes.empty()) return false;
    host.trackRecord(block);
    if (record) *record = block;
    host.pump();
    return true;
}

}  // namespace testhost
