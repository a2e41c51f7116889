// Turns a pointer event of the page into the mouse messages of the window under the point.
#include "vantorhost/companion/worker/PointerDelivery.h"

#include <algorithm>

namespace companion {

namespace {

struct ButtonMessages {
    UINT down, up, doubleClick;
};
// By the page's button numbers: 0 left, 1 middle, 2 right.
const ButtonMessages kButtons[] = {
    {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK},
    {WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK},
    {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK},
};

WPARAM keyState(const PointerInput& input) {
    WPARAM keys = 0;
    if (input.buttons & 1) keys |= MK_LBUTTON;
    if (input.buttons & 2) keys |= MK_RBUTTON;
    if (input.buttons & 4) keys |= MK_MBUTTON;
    if (input.shift) keys |= MK_SHIFT;
    if (input.control) keys |= MK_CONTROL;
    return keys;
}

// The deepest visible, enabled window under `point` (client coordinates of `window`).
HWND windowAt(HWND window, POINT point) {
    for (;;) {
        HWND child = ChildWindowFromPointEx(window, point, CWP_SKIPINVISIBLE | CWP_SKIPDISABLED | CWP_SKIPTRANSPARENT);
        if (!child || child == window) return window;
        MapWindowPoints(window, child, &point, 1);
        window = child;
    }
}

bool belongsTo(HWND window, HWND pluginWindow) {
    return window && IsWindow(window) && (window == pluginWindow || IsChild(pluginWindow, window));
}

LPARAM pointParam(POINT point) {
    return MAKELPARAM(static_cast<WORD>(static_cast<short>(point.x)), static_cast<WORD>(static_cast<short>(point.y)));
}

}  // namespace

bool deliverPointer(HWND pluginWindow, const PointerInput& input, HWND* captured) {
    if (!IsWindow(pluginWindow)) return false;
    RECT client{};
    GetClientRect(pluginWindow, &client);
    HWND target = *captured;
    if (!belongsTo(target, pluginWindow)) {
        // Outside the picture only a press in progress follows the pointer; anything else goes to the
        // window at the nearest point inside.
        const POINT inside{std::clamp<LONG>(input.x, 0, std::max<LONG>(client.right - 1, 0)),
                           std::clamp<LONG>(input.y, 0, std::max<LONG>(client.bottom - 1, 0))};
        target = windowAt(pluginWindow, inside);
        *captured = nullptr;
    }
    POINT point{input.x, input.y};
    MapWindowPoints(pluginWindow, target, &point, 1);
    const ButtonMessages& button = kButtons[std::clamp(input.button, 0, 2)];
    const WPARAM keys = keyState(input);
    switch (input.kind) {
        case PointerInput::Kind::Move:
            PostMessageA(target, WM_MOUSEMOVE, keys, pointParam(point));
            break;
        case PointerInput::Kind::Down:
            *captured = target;
            PostMessageA(target, button.down, keys, pointParam(point));
            break;
        case PointerInput::Kind::DoubleClick: {
            // A window whose class does not ask for double clicks gets a second press instead.
            const bool wantsDouble = (GetClassLongPtrA(target, GCL_STYLE) & CS_DBLCLKS) != 0;
            *captured = target;
            PostMessageA(target, wantsDouble ? button.doubleClick : button.down, keys, pointParam(point));
            break;
        }
        case PointerInput::Kind::Up:
            PostMessageA(target, button.up, keys, pointParam(point));
            if (input.buttons == 0) *captured = nullptr;
            break;
        case PointerInput::Kind::Wheel: {
            POINT screen = point;
            ClientToScreen(target, &screen);
            PostMessageA(target, WM_MOUSEWHEEL, MAKEWPARAM(static_cast<WORD>(keys), static_cast<WORD>(static_cast<short>(input.delta))),
                         pointParam(screen));
            break;
        }
        case PointerInput::Kind::ContextMenu: {
            POINT screen = point;
            ClientToScreen(target, &screen);
            PostMessageA(target, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(target), pointParam(screen));
            break;
        }
    }
    return true;
}

}  // namespace companion
