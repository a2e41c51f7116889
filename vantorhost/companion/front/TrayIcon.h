// The companion's icon in the notification area: its state in the tooltip, a
// menu (the pairings with their Unpair, open the log, stop), and balloons for what the operator must act on.
// It runs on a thread of its own, so a busy page call never freezes the menu,
// and a session that ends reaches it even while the companion is busy. Without
// a notification area (a session with no shell, Wine without a display) the
// companion says so once in the log and runs on without the icon; the icon
// comes when a shell starts later.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "vantorhost/companion/front/PairingsMenu.h"

namespace companion {

class TrayIcon {
public:
    struct Actions {
        std::function<void()> stop;           // the menu's Stop, or the icon's window asked to close
        std::function<void()> sessionEnding;  // logging off or shutting down: returns once stopped
        std::wstring logFile;                 // opened by the menu; empty: no such item
        PairingSource pairings;               // the menu's Pairings; without them, none listed
    };

    explicit TrayIcon(Actions actions);
    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // The companion's own window, whose task bar button the icon makes needless: hidden once
    // the icon is shown.
    void adoptTaskBarWindow(HWND window);
    // From any thread. `lines` become the tooltip (cut to what it can hold) and the menu's first
    // item; `healthy` picks the picture.
    void setStatus(const std::string& lines, bool healthy);
    // A balloon; returns once it was closed, clicked or timed out, or after `waitMs`, and at once
    // when there is no icon to show it from.
    void alert(const std::string& title, const std::string& text, DWORD waitMs);

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace companion
