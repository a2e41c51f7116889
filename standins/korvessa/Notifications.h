// Posting a notification record to a control's window, as the real library does.
#pragma once

#include <windows.h>

namespace kvs {

// Copies `size` bytes of `record` into a new block on the process heap and
// posts WM_PLUGIN_NOTIFY with `code` and the block to `window`; a null record
// or size 0 posts lParam 0. Answers the block, or null when nothing was
// posted (the block is then freed again).
void* postRecord(HWND window, unsigned code, const void* record, int size, bool* posted);

}  // namespace kvs
