// The stand-in control library as the host sees it: the journal of calls it
// received, and the notifications it can be made to send.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "testhost/Host.h"

namespace testhost {

// Journal lines from entry `from` on.
std::vector<std::string> journalLines(size_t from = 0);

// The serial N of the live control started on the instance's window, or 0.
int controlOf(const Instance& instance);

// Posts a notification with `code` and a copy of `bytes` (none when empty) to
// the instance's control window, tracks the copy as a record and pumps. Answers
// false when the instance has no control or nothing was posted; `record` gets
// the copy (null for an empty record).
bool postNotify(Host& host, const Instance& instance, unsigned code, const std::vector<uint8_t>& bytes,
                void** record = nullptr);

}  // namespace testhost
