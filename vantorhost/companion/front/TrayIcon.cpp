// The notification-area icon, its menu and balloons, on a thread of its own.
#include "vantorhost/companion/front/TrayIcon.h"

#include <shellapi.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "vantorhost/companion/common/Log.h"
#include "vantorhost/companion/front/PairingsMenu.h"

namespace companion {

namespace {

// Runs a hidden window and its message loop on a thread of its own and shows an icon in the
// notification area through it. Other threads leave the status and alert texts under State::lock
// and post a message; the icon's thread then passes them to the shell. Clicks on the icon come
// back as kCallback, open the menu, and run the chosen action on the icon's thread. The
// constructor starts the thread and waits for its ready event; the destructor posts kQuit and
// joins it.
const wchar_t kWindowClass[] = L"VantorCompanionTray";
const UINT kIconId = 1;
const UINT kCallback = WM_APP + 1;  // the shell's messages about the icon
const UINT kUpdate = WM_APP + 2;    // the status changed
const UINT kAlert = WM_APP + 3;     // a balloon is asked for
const UINT kQuit = WM_APP + 4;
const UINT kAdopt = WM_APP + 5;     // wParam: the companion's window
enum Command : UINT { kOpenLog = 1, kStop = 2 };

// The first call measures and the second fills. The length is passed explicitly, so no terminator
// is counted; empty text or a failed conversion gives an empty string.
std::wstring wide(const std::string& text) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(length > 0 ? length : 0, L'\0');
    if (length > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], length);
    return out;
}

// A menu shows "&" as the mark of the next letter's shortcut; "&&" as itself.
std::wstring menuText(const std::string& text) {
    std::wstring out;
    for (wchar_t c : wide(text)) {
        if (c == L'&') out += L'&';
        out += c;
    }
    return out;
}

template <size_t N>
void copyInto(wchar_t (&field)[N], const std::wstring& text) {
    // Longer text is cut to leave room for the terminator: the 128 characters of szTip take 127 of
    // text.
    const size_t count = text.size() < N - 1 ? text.size() : N - 1;
    text.copy(field, count);
    field[count] = L'\0';
}

// A round lens: green while the companion serves, red when it cannot. Drawn here so that the
// program needs no picture resource.
HICON drawIcon(bool healthy) {
    const int size = GetSystemMetrics(SM_CXSMICON) > 0 ? GetSystemMetrics(SM_CXSMICON) : 16;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = size;
    // A negative height puts the top row first, so that y * size + x below counts from the top
    // left.
    info.bmiHeader.biHeight = -size;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP color = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!color || !bits) return nullptr;
    const double centre = (size - 1) / 2.0;
    const double outer = size / 2.0;
    const unsigned fill = healthy ? 0x2E9D4Fu : 0xC62828u;
    auto* pixels = static_cast<uint32_t*>(bits);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double distance = std::hypot(x - centre, y - centre);
            // The edge fades over one pixel. At size 16 the centre is 7.5 and the radius 8: pixel
            // (0, 7) lies 7.52 away and gets alpha 0.48, while the corner at 10.6 is clamped to 0.
            double alpha = outer - distance;
            alpha = alpha < 0 ? 0 : (alpha > 1 ? 1 : alpha);
            // A dark rim, a light middle and the state's colour between them: at size 16 the rim
            // starts beyond 6.5 and the middle ends at 2.67.
            unsigned rgb = distance > outer - 1.5 ? 0x202020u : (distance < outer / 3 ? 0xF0F0F0u : fill);
            const unsigned a = static_cast<unsigned>(alpha * 255);
            // Premultiplied, as icons with an alpha channel are.
            const unsigned r = ((rgb >> 16) & 0xFF) * a / 255, g = ((rgb >> 8) & 0xFF) * a / 255,
                           b = (rgb & 0xFF) * a / 255;
            pixels[y * size + x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    // Rows of a monochrome bitmap are padded to 16 bits: a width of 20 takes 4 bytes a row.
    std::vector<BYTE> zeros(((size + 15) / 16) * 2 * size, 0);
    HBITMAP mask = CreateBitmap(size, size, 1, 1, zeros.data());
    ICONINFO icon{};
    icon.fIcon = TRUE;
    icon.hbmColor = color;
    icon.hbmMask = mask;
    HICON made = CreateIconIndirect(&icon);
    // CreateIconIndirect copies both bitmaps, so they are still ours to delete.
    DeleteObject(color);
    if (mask) DeleteObject(mask);
    return made;
}

}  // namespace

// What the icon's thread and the callers of TrayIcon share. The thread uses it through a plain
// pointer, so it must live until the thread is joined.
struct TrayIcon::State {
    Actions actions;
    std::thread thread;
    std::atomic<HWND> window{nullptr};  // read by other threads to post to it
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // Manual reset: alert clears it before each balloon, and the icon's thread sets it when the
    // balloon ends or cannot be shown.
    HANDLE balloonDone = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    UINT taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
    HICON healthyIcon = nullptr;
    HICON failingIcon = nullptr;
    // Only the icon's thread touches these.
    bool shown = false;
    // Whether the shell accepted version 4 of the icon's messages; iconEvent picks the clicks to
    // answer by it.
    bool versionFour = false;
    // Keeps the log to one such line, since add runs again whenever the shell restarts.
    bool saidMissing = false;
    // Hidden only while the icon is known to be shown; add and kAdopt both check, so either may
    // come first.
    HWND taskBarWindow = nullptr;
    PairingsMenu pairings{PairingSource()};
    bool confirming = false;  // an Unpair's question is open: the icon's menu waits for its answer
    // Handed over from other threads.
    std::mutex lock;
    std::wstring status = L"vantorplug companion: starting";
    bool healthy = true;
    std::wstring alertTitle, alertText;

    ~State() {
        if (ready) CloseHandle(ready);
        if (balloonDone) CloseHandle(balloonDone);
        if (healthyIcon) DestroyIcon(healthyIcon);
        if (failingIcon) DestroyIcon(failingIcon);
    }

    NOTIFYICONDATAW data(UINT flags) {
        NOTIFYICONDATAW icon{};
        icon.cbSize = sizeof icon;
        icon.hWnd = window;
        icon.uID = kIconId;
        icon.uFlags = flags;
        return icon;
    }

    // The lock covers only the copying of the shared status; the shell is called after it is
    // released.
    NOTIFYICONDATAW described() {
        NOTIFYICONDATAW icon = data(NIF_ICON | NIF_TIP | NIF_MESSAGE);
        icon.uCallbackMessage = kCallback;
        std::lock_guard<std::mutex> guard(lock);
        icon.hIcon = healthy ? healthyIcon : failingIcon;
        copyInto(icon.szTip, status);
        return icon;
    }

    void add() {
        NOTIFYICONDATAW icon = described();
        shown = Shell_NotifyIconW(NIM_ADD, &icon) != 0;
        if (!shown) {
            if (!saidMissing) logLine("no notification area in this session: the companion runs without its icon");
            saidMissing = true;
            return;
        }
        icon.uVersion = NOTIFYICON_VERSION_4;
        versionFour = Shell_NotifyIconW(NIM_SETVERSION, &icon) != 0;
        logLine("icon shown in the notification area");
        if (taskBarWindow) ShowWindowAsync(taskBarWindow, SW_HIDE);
    }

    void update() {
        if (!shown) return;
        NOTIFYICONDATAW icon = described();
        // A refused change counts as a lost icon: later updates do nothing until the shell's
        // restart message brings add.
        if (!Shell_NotifyIconW(NIM_MODIFY, &icon)) shown = false;
    }

    void showAlert() {
        NOTIFYICONDATAW icon = data(NIF_INFO);
        {
            std::lock_guard<std::mutex> guard(lock);
            copyInto(icon.szInfoTitle, alertTitle);
            copyInto(icon.szInfo, alertText);
        }
        icon.dwInfoFlags = NIIF_WARNING;
        // With no balloon the shell reports no end of one, so the waiting alert is let go here.
        if (!shown || !Shell_NotifyIconW(NIM_MODIFY, &icon)) SetEvent(balloonDone);
    }

    void showMenu() {
        HMENU menu = CreatePopupMenu();
        if (!menu) return;
        std::wstring first;
        {
            std::lock_guard<std::mutex> guard(lock);
            first = status;
        }
        // The status has line breaks for the tooltip, but a menu item is one line: "port 9000" and
        // "2 pages connected" are joined by a comma.
        for (size_t line = first.find(L'\n'); line != std::wstring::npos; line = first.find(L'\n', line)) {
            first.replace(line, 1, L", ");
        }
        AppendMenuW(menu, MF_STRING | MF_GRAYED, 0, first.c_str());
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        appendPairings(menu);
        AppendMenuW(menu, MF_STRING | (actions.logFile.empty() ? MF_GRAYED : 0), kOpenLog, L"Open the log");
        AppendMenuW(menu, MF_STRING, kStop, L"Stop the companion");
        POINT cursor{};
        GetCursorPos(&cursor);
        // Without the foreground the menu would not close when the operator clicks elsewhere.
        SetForegroundWindow(window);
        // TPM_RETURNCMD gives the chosen command back here instead of posting it, and 0 when the
        // menu is dismissed, which matches neither command below.
        const UINT chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, cursor.x, cursor.y,
                                           0, window, nullptr);
        // The customary partner of SetForegroundWindow for icon menus: without it the next menu
        // may close as soon as it opens.
        PostMessageW(window, WM_NULL, 0, 0);
        // This frees the submenus of the pairings too, as they are attached to the menu.
        DestroyMenu(menu);
        if (pairings.owns(chosen) && confirmed(pairings.confirmation(chosen))) {
            // The answer goes in as an argument, so a percent sign in it is not read as a format.
            securityLine("%s", pairings.choose(chosen).c_str());
        }
        if (chosen == kOpenLog) openLog();
        if (chosen == kStop && actions.stop) actions.stop();
    }

    // Asked on the icon's thread, No unless the operator says Yes: unpairing closes pages.
    bool confirmed(const std::string& question) {
        // The message box runs a message loop of its own, so clicks on the icon still reach
        // iconEvent; this flag keeps them from opening a second menu.
        confirming = true;
        const int button = MessageBoxW(nullptr, wide(question).c_str(), L"vantorplug: unpair",
                                       MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2 | MB_SETFOREGROUND | MB_TOPMOST);
        confirming = false;
        return button == IDYES;
    }

    // "Pairings", read from the store now: each origin with its date and its Unpair.
    void appendPairings(HMENU menu) {
        if (!actions.pairings.list) return;
        HMENU list = CreatePopupMenu();
        if (!list) return;
        const std::vector<PairingsMenu::Entry>& entries = pairings.open();
        if (entries.empty()) AppendMenuW(list, MF_STRING | MF_GRAYED, 0, L"No page is paired");
        for (const PairingsMenu::Entry& entry : entries) {
            // This is the entry's submenu and hides the member `actions` within the loop.
            HMENU actions = CreatePopupMenu();
            if (!actions) break;
            AppendMenuW(actions, MF_STRING, entry.command, L"Unpair");
            AppendMenuW(list, MF_POPUP, reinterpret_cast<UINT_PTR>(actions), menuText(entry.label).c_str());
        }
        if (pairings.unlisted() > 0) {
            const std::string more = std::to_string(pairings.unlisted()) + " more: vantorhost --pairings lists them all";
            AppendMenuW(list, MF_STRING | MF_GRAYED, 0, menuText(more).c_str());
        }
        AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(list), L"Pairings");
    }

    void openLog() {
        const wchar_t* file = actions.logFile.c_str();
        // ShellExecuteW reports success by a value above 32; otherwise, as when no program is
        // registered for the file type, Notepad is tried.
        if (reinterpret_cast<INT_PTR>(ShellExecuteW(window, L"open", file, nullptr, nullptr, SW_SHOWNORMAL)) > 32) {
            return;
        }
        // Quoted, so that a path with spaces stays one argument.
        const std::wstring quoted = L"\"" + actions.logFile + L"\"";
        ShellExecuteW(window, L"open", L"notepad.exe", quoted.c_str(), nullptr, SW_SHOWNORMAL);
    }

    void iconEvent(UINT event) {
        if (event == NIN_BALLOONHIDE || event == NIN_BALLOONTIMEOUT || event == NIN_BALLOONUSERCLICK) {
            SetEvent(balloonDone);
        } else if (!confirming &&
                   (versionFour ? (event == WM_CONTEXTMENU || event == NIN_SELECT || event == NIN_KEYSELECT)
                                : (event == WM_RBUTTONUP || event == WM_LBUTTONUP))) {
            showMenu();
        }
    }

    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == kCallback) {
            // Version 4 puts the icon's id in the high word; the event is in the low word either
            // way.
            iconEvent(LOWORD(lParam));
            return 0;
        }
        if (message == kUpdate) {
            update();
            return 0;
        }
        if (message == kAdopt) {
            taskBarWindow = reinterpret_cast<HWND>(wParam);
            if (shown) ShowWindowAsync(taskBarWindow, SW_HIDE);
            return 0;
        }
        if (message == kAlert) {
            showAlert();
            return 0;
        }
        // The number is known only at run time, so it cannot be a case below. If registering
        // failed it is 0, which must not match the WM_NULL that showMenu posts.
        if (message == taskbarCreated && taskbarCreated) {
            add();  // the shell started (again): icons are added anew
            return 0;
        }
        switch (message) {
            case WM_CLOSE:  // taskkill, as for the companion's own window
                if (actions.stop) actions.stop();
                // Not passed to DefWindowProcW, which would destroy the window; it stays until
                // kQuit.
                return 0;
            case WM_QUERYENDSESSION:
                return TRUE;
            case WM_ENDSESSION:
                // The process ends once this returns: the instances are destroyed first.
                if (wParam && actions.sessionEnding) actions.sessionEnding();
                return 0;
            case kQuit:
                if (shown) {
                    NOTIFYICONDATAW icon = data(0);
                    // The shell knows the icon by this window, so it is removed while the window
                    // still exists.
                    Shell_NotifyIconW(NIM_DELETE, &icon);
                    shown = false;
                }
                // Sends WM_DESTROY, whose quit message ends the loop in run.
                DestroyWindow(window);
                return 0;
            case WM_DESTROY:
                PostQuitMessage(0);
                return 0;
            default:
                return DefWindowProcW(window, message, wParam, lParam);
        }
    }

    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_NCCREATE) {
            // The `this` given to CreateWindowExW arrives here; messages before it find no State
            // and take the default handling.
            auto* self = static_cast<State*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
            self->window = window;
        }
        auto* self = reinterpret_cast<State*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        return self ? self->handle(message, wParam, lParam) : DefWindowProcW(window, message, wParam, lParam);
    }

    void run() {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = procedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kWindowClass;
        RegisterClassW(&windowClass);
        // A top-level window that is never shown: it hears the shell start again, and the end
        // of the session, which a message-only window would not.
        CreateWindowExW(0, kWindowClass, L"vantorplug companion", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                        GetModuleHandleW(nullptr), this);
        // Set by procedure during creation, so the result of CreateWindowExW is not needed.
        if (window) {
            healthyIcon = drawIcon(true);
            failingIcon = drawIcon(false);
            add();
        } else {
            logLine("the icon's window could not be made: the companion runs without its icon");
        }
        // Set on failure too, so that the constructor does not sit out its five seconds.
        SetEvent(ready);
        if (!window) return;
        MSG message;
        // Ends on WM_QUIT (0) and on an error (-1).
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        window = nullptr;
    }
};

TrayIcon::TrayIcon(Actions actions) : state_(new State()) {
    state_->actions = std::move(actions);
    // Filled in before the thread starts, because afterwards only that thread touches it.
    state_->pairings = PairingsMenu(state_->actions.pairings);
    State* state = state_.get();
    state->thread = std::thread([state] { state->run(); });
    WaitForSingleObject(state->ready, 5000);
}

TrayIcon::~TrayIcon() {
    if (state_->window) PostMessageW(state_->window, kQuit, 0, 0);
    // The thread must be done before state_ is freed.
    if (state_->thread.joinable()) state_->thread.join();
}

void TrayIcon::adoptTaskBarWindow(HWND window) {
    if (state_->window) PostMessageW(state_->window, kAdopt, reinterpret_cast<WPARAM>(window), 0);
}

void TrayIcon::setStatus(const std::string& lines, bool healthy) {
    const std::wstring text = wide(lines);
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        // An unchanged status posts nothing, so repeated calls cost the shell no work.
        if (text == state_->status && healthy == state_->healthy) return;
        state_->status = text;
        state_->healthy = healthy;
    }
    // Without a window the status is only kept.
    if (state_->window) PostMessageW(state_->window, kUpdate, 0, 0);
}

// Blocks until the balloon ends or `waitMs` has passed. Not for the icon's own thread, which has
// to show the balloon meanwhile.
void TrayIcon::alert(const std::string& title, const std::string& text, DWORD waitMs) {
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        state_->alertTitle = wide(title);
        state_->alertText = wide(text);
    }
    // Cleared before the post: an earlier balloon's signal would end the wait at once, and
    // clearing later could wipe out this one's.
    ResetEvent(state_->balloonDone);
    if (!state_->window || !PostMessageW(state_->window, kAlert, 0, 0)) return;
    WaitForSingleObject(state_->balloonDone, waitMs);
}

}  // namespace companion
