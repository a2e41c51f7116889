// Test helper: finds a message box on this desktop by its caption, as an operator would see it,
// and waits for it or presses its OK button.
//   dismissbox --wait CAPTION    exit 0 once such a box is shown
//   dismissbox --press CAPTION   presses OK of one such box; exit 0 once it has gone
// Exit 1 when nothing happened within ten seconds, 2 on wrong arguments.
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

const char kMessageBoxClass[] = "#32770";
const DWORD kPatienceMilliseconds = 10000;

HWND waitForBox(const char* caption) {
    const DWORD started = GetTickCount();
    for (;;) {
        if (HWND box = FindWindowA(kMessageBoxClass, caption)) return box;
        if (GetTickCount() - started > kPatienceMilliseconds) return nullptr;
        Sleep(20);
    }
}

bool waitUntilGone(HWND box) {
    const DWORD started = GetTickCount();
    while (IsWindow(box)) {
        if (GetTickCount() - started > kPatienceMilliseconds) return false;
        Sleep(20);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "--wait") != 0 && std::strcmp(argv[1], "--press") != 0)) {
        std::fprintf(stderr, "usage: dismissbox --wait|--press CAPTION\n");
        return 2;
    }
    const char* caption = argv[2];
    HWND box = waitForBox(caption);
    if (!box) {
        std::printf("no box \"%s\" within %lu ms\n", caption, static_cast<unsigned long>(kPatienceMilliseconds));
        return 1;
    }
    if (std::strcmp(argv[1], "--wait") == 0) {
        std::printf("box \"%s\" shown\n", caption);
        return 0;
    }
    PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    if (!waitUntilGone(box)) {
        std::printf("box \"%s\" still shown after OK\n", caption);
        return 1;
    }
    std::printf("box \"%s\" closed\n", caption);
    return 0;
}
