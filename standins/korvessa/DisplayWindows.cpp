// The windows a started control owns: its hidden display dialog and the video window in the plug-in window.
#include "standins/korvessa/DisplayWindows.h"

#include <initializer_list>
#include <mutex>

#include "standins/korvessa/InstallPath.h"
#include "standins/korvessa/Journal.h"
#include "standins/korvessa/VideoWindow.h"

namespace kvs {
namespace {

const char dialogClass[] = "KorvessaDisplayDialog";
const char videoClass[] = "KorvessaVideoWindow";

// Null while the window is still being created, because makeWindow stores the pointer after
// CreateWindowExA returns, and null again once the window is detached. Every caller has to test
// for it.
ControlState* ownerOf(HWND window) {
    return reinterpret_cast<ControlState*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

// The control forgets a window as soon as it is gone, whoever destroyed it.
void forget(HWND window, HWND ControlState::*member) {
    ControlState* control = ownerOf(window);
    // The comparison keeps a late message of an old window from clearing the handle of a newer
    // one.
    if (control && control->*member == window) control->*member = nullptr;
    SetWindowLongPtrA(window, GWLP_USERDATA, 0);
}

LRESULT CALLBACK dialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CLOSE:
        if (ControlState* control = ownerOf(window)) addEntry(control->name, "DisplayDialog.WM_CLOSE", {});
        // Destroying the window sends WM_NCDESTROY to this same procedure, and that is where the
        // control's handle is cleared.
        DestroyWindow(window);
        return 0;
    case WM_NCDESTROY:
        forget(window, &ControlState::dialog);
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT CALLBACK videoProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // After this the window has no owner, so WM_NCDESTROY skips videoWindowMessage and goes to the
    // default procedure.
    if (message == WM_NCDESTROY) forget(window, &ControlState::video);
    LRESULT handled = 0;
    if (ControlState* control = ownerOf(window)) {
        if (videoWindowMessage(*control, window, message, wParam, lParam, &handled)) return handled;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void registerClasses() {
    static std::once_flag once;
    // A class name can be registered once per module, so later calls, from any control, pass over
    // this.
    std::call_once(once, [] {
        WNDCLASSA dialog = {};
        dialog.lpfnWndProc = dialogProcedure;
        dialog.hInstance = ownModule();
        dialog.lpszClassName = dialogClass;
        RegisterClassA(&dialog);

        WNDCLASSA video = dialog;
        video.style = CS_DBLCLKS;  // a second click in quick succession arrives as a double click
        video.lpfnWndProc = videoProcedure;
        video.lpszClassName = videoClass;
        RegisterClassA(&video);
    });
}

// The area is given by its edges and turned into width and height here. The window keeps a bare
// pointer to the control, so the control must call closeDisplay before it is freed.
HWND makeWindow(ControlState& control, const char* windowClass, DWORD style, HWND parent, const RECT& area) {
    HWND window = CreateWindowExA(0, windowClass, "", style, area.left, area.top, area.right - area.left,
                                  area.bottom - area.top, parent, nullptr, ownModule(), nullptr);
    if (window) SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&control));
    return window;
}

}  // namespace

// Can be called again at any time: a window that is alive is kept. The dialog gets no WS_VISIBLE
// and so stays hidden.
void openDisplay(ControlState& control, HWND parent) {
    registerClasses();
    if (!control.dialog) control.dialog = makeWindow(control, dialogClass, WS_POPUP, nullptr, RECT{0, 0, 400, 300});
    // Without a live parent just the dialog is made; a later call with a parent adds the video
    // window.
    if (!control.video && parent && IsWindow(parent)) {
        RECT area = {};
        GetClientRect(parent, &area);
        // A client rectangle starts at 0,0, so the child covers the whole client area as it is
        // now. It is not resized here when the parent changes.
        control.video = makeWindow(control, videoClass, WS_CHILD | WS_VISIBLE, parent, area);
        if (control.video) startPicture(control.video);
    }
}

void closeDisplay(ControlState& control) {
    for (HWND* member : {&control.video, &control.dialog}) {
        HWND window = *member;
        if (!window) continue;
        *member = nullptr;
        // Detached first, so that a window that outlives this call never reaches the freed state.
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        // With its owner already cleared, the window's forget finds no control, which is why the
        // member is set to null in this loop. DestroyWindow fails on a thread other than the one
        // that created the window, and the window then lives on.
        DestroyWindow(window);
    }
}

}  // namespace kvs
