// The control's video window: the test card moving on at the device's frame rate, its mouse messages journaled.
#include "standins/korvessa/VideoWindow.h"

#include <windowsx.h>

#include "standins/korvessa/Device.h"
#include "standins/korvessa/Journal.h"

namespace kvs {
namespace {

const UINT_PTR kFrameTimer = 1;

// Answers the journal name of a message, or null for one that is not journaled, which makes this
// switch the filter for journalMouse.
const char* mouseMessageName(UINT message) {
    switch (message) {
        case WM_MOUSEMOVE: return "VideoWindow.WM_MOUSEMOVE";
        case WM_LBUTTONDOWN: return "VideoWindow.WM_LBUTTONDOWN";
        case WM_LBUTTONUP: return "VideoWindow.WM_LBUTTONUP";
        case WM_LBUTTONDBLCLK: return "VideoWindow.WM_LBUTTONDBLCLK";
        case WM_RBUTTONDOWN: return "VideoWindow.WM_RBUTTONDOWN";
        case WM_RBUTTONUP: return "VideoWindow.WM_RBUTTONUP";
        case WM_RBUTTONDBLCLK: return "VideoWindow.WM_RBUTTONDBLCLK";
        case WM_MBUTTONDOWN: return "VideoWindow.WM_MBUTTONDOWN";
        case WM_MBUTTONUP: return "VideoWindow.WM_MBUTTONUP";
        case WM_MBUTTONDBLCLK: return "VideoWindow.WM_MBUTTONDBLCLK";
        case WM_MOUSEWHEEL: return "VideoWindow.WM_MOUSEWHEEL";
        case WM_CONTEXTMENU: return "VideoWindow.WM_CONTEXTMENU";
        default: return nullptr;
    }
}

void journalMouse(ControlState& control, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const char* name = mouseMessageName(message);
    if (!name || !journalEnabled()) return;
    // The macros keep the sign, so points left of or above the origin stay negative, as happens
    // with a captured mouse or a second monitor.
    POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    // The wheel and the context menu carry screen coordinates; the journal shows the window's own.
    if (message == WM_MOUSEWHEEL || message == WM_CONTEXTMENU) ScreenToClient(window, &point);
    std::vector<JournalArg> args{integerArg(point.x), integerArg(point.y)};
    if (message == WM_MOUSEWHEEL) {
        // The wheel packs the key state in the low word and the delta in the high word, so they
        // become two arguments. For the button and move messages the whole value is the key state;
        // for the context menu it is a window handle and is left out.
        args.push_back(integerArg(GET_KEYSTATE_WPARAM(wParam)));
        args.push_back(integerArg(GET_WHEEL_DELTA_WPARAM(wParam)));
    } else if (message != WM_CONTEXTMENU) {
        args.push_back(integerArg(static_cast<long>(wParam)));
    }
    addEntry(control.name, name, std::move(args));
}

// One frame time: the card moves on while the device sends frames, and shows what it shows now.
void nextFrame(ControlState& control, HWND window) {
    // When the device has no picture for this control, a default Picture takes its place.
    const device::Picture shown = device::picture(control.serial).value_or(device::Picture());
    TestCard card = control.card;
    card.channel = shown.channel;
    card.time = shown.time;
    // The frame number is the card's own count of advancing ticks. It stands still while the
    // device is paused, and the same number is painted again.
    if (shown.advancing) ++card.frame;
    const bool changed = card.channel != control.card.channel || card.time != control.card.time ||
                         card.frame != control.card.frame;
    control.card = card;
    // Only a changed card is repainted, and without erasing, since the card covers the old
    // picture.
    if (changed) InvalidateRect(window, nullptr, FALSE);
}

void paint(ControlState& control, HWND window, HDC dc) {
    RECT area;
    GetClientRect(window, &area);
    paintTestCard(dc, area, control.card);
}

}  // namespace

void startPicture(HWND video) {
    // At 25 frames per second this is a tick every 40 ms. With no callback given, the ticks arrive
    // as WM_TIMER in the window's own procedure.
    SetTimer(video, kFrameTimer, 1000 / kTestCardFps, nullptr);
}

bool videoWindowMessage(ControlState& control, HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                        LRESULT* result) {
    *result = 0;
    switch (message) {
        case WM_TIMER:
            // Other timers on the window are left to the caller.
            if (wParam != kFrameTimer) return false;
            nextFrame(control, window);
            return true;
        case WM_PAINT: {
            PAINTSTRUCT painting;
            // BeginPaint also marks the window as painted; without it Windows would keep sending
            // WM_PAINT.
            HDC dc = BeginPaint(window, &painting);
            if (dc) paint(control, window, dc);
            EndPaint(window, &painting);
            return true;
        }
        case WM_PRINTCLIENT:
            // Here the sender supplies the device context in wParam, so the card can be drawn into
            // a bitmap without BeginPaint.
            paint(control, window, reinterpret_cast<HDC>(wParam));
            return true;
        case WM_ERASEBKGND:
            *result = 1;  // the card covers the whole window
            return true;
        default:
            journalMouse(control, window, message, wParam, lParam);
            return false;
    }
}

void fitVideoWindow(ControlState& control, const RECT& area) {
    // The stored handle may be null or belong to a window that has already been destroyed.
    if (!control.video || !IsWindow(control.video)) return;
    MoveWindow(control.video, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
}

}  // namespace kvs
