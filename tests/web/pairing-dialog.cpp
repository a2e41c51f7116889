// Reads the companion's pairing dialogs in this Wine prefix for the tests, as the operator sees them:
// one JSON line each, {"origin","lines","code","countdown","warning","visible","topmost"} (the
// origin's and the warning's lines joined).
// `--deny ORIGIN...` also presses Deny on the dialogs of those origins (only: the companions of other
// tests may share the prefix).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "vantorhost/companion/front/PairingDialog.h"

namespace {

BOOL CALLBACK collect(HWND window, LPARAM found) {
    char name[64] = {};
    if (GetClassNameA(window, name, sizeof name) && std::strcmp(name, companion::kPairingDialogClass) == 0) {
        reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
    }
    return TRUE;
}

std::string text(HWND dialog, int id) {
    wchar_t buffer[2048] = {};
    GetDlgItemTextW(dialog, id, buffer, 2048);
    std::string out;
    for (const wchar_t* c = buffer; *c; ++c) out += *c < 128 ? static_cast<char>(*c) : '?';
    return out;
}

// The text of a control as one line: the dialog breaks lines to fit, and keeps every character.
std::string unwrapped(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
    return text;
}

std::string quoted(const std::string& value) {
    std::string out = "\"";
    for (char c : value) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> denied;
    if (argc > 1 && std::strcmp(argv[1], "--deny") == 0) denied.assign(argv + 2, argv + argc);
    std::vector<HWND> dialogs;
    EnumWindows(collect, reinterpret_cast<LPARAM>(&dialogs));
    for (HWND dialog : dialogs) {
        const std::string shown = text(dialog, companion::kDialogOriginId);
        std::string origin;
        size_t lines = shown.empty() ? 0 : 1;
        for (char c : shown) {
            if (c == '\n') {
                ++lines;
            } else {
                origin += c;
            }
        }
        const bool topmost = (GetWindowLongA(dialog, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
        std::printf("{\"origin\":%s,\"lines\":%u,\"code\":%s,\"countdown\":%s,\"warning\":%s,\"visible\":%s,\"topmost\":%s}\n",
                    quoted(origin).c_str(),
                    static_cast<unsigned>(lines), quoted(text(dialog, companion::kDialogCodeId)).c_str(),
                    quoted(text(dialog, companion::kDialogCountdownId)).c_str(),
                    quoted(unwrapped(text(dialog, companion::kDialogWarningId))).c_str(), IsWindowVisible(dialog) ? "true" : "false",
                    topmost ? "true" : "false");
        if (std::find(denied.begin(), denied.end(), origin) != denied.end()) {
            PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(companion::kDialogDenyId, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(dialog, companion::kDialogDenyId)));
        }
    }
    std::fflush(stdout);
    return 0;
}
