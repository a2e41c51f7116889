#include "vantorhost/companion/Overlay.h"

namespace companion {

namespace {

const char kFrameClass[] = "VantorCompanionOverlay";
const char kPluginClass[] = "VantorCompanionPlugin";

bool registerClasses() {
    static bool registered = false;
    if (registered) return true;
    WNDCLASSA frame{};
    frame.lpfnWndProc = DefWindowProcA;
    frame.hInstance = GetModuleHandleA(nullptr);
    frame.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    frame.lpszClassName = kFrameClass;
    WNDCLASSA plugin = frame;
    plugin.lpszClassName = kPluginClass;
    registered = RegisterClassA(&frame) && RegisterClassA(&plugin);
    return registered;
}

// The part of `rect` on the virtual screen, the box around all monitors; false when there is
// none, or when that part falls between monitors. Always-on-top windows over the whole desktop
// and windows out of sight while the plug-in runs live video or talk are both refused this way.
bool onScreen(const Rect& rect, RECT* shown) {
    const RECT screen{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                      GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                      GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    // The wire bounds keep every sum within int.
    const RECT requested{rect.x, rect.y, rect.x + rect.width, rect.y + rect.height};
    if (!IntersectRect(shown, &requested, &screen)) return false;
    return MonitorFromRect(shown, MONITOR_DEFAULTTONULL) != nullptr;
}

}  // namespace

bool Overlay::create(int width, int height) {
    if (!registerClasses()) return false;
    // Not activated and not in the task bar: it belongs to the page, not to the desktop.
    frame_ = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_TOPMOST, kFrameClass, "vantorplug",
                             WS_POPUP, 0, 0, width, height, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!frame_) return false;
    child_ = CreateWindowExA(0, kPluginClass, "", WS_CHILD | WS_VISIBLE, 0, 0, width, height, frame_, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
    if (!child_) {
        destroy();
        return false;
    }
    npWindow_.window = child_;
    npWindow_.type = NPWindowTypeWindow;
    describeSize(width, height);
    return true;
}

void Overlay::describeSize(int width, int height) {
    npWindow_.x = 0;
    npWindow_.y = 0;
    npWindow_.width = static_cast<uint32_t>(width);
    npWindow_.height = static_cast<uint32_t>(height);
    npWindow_.clipRect = {0, 0, static_cast<uint16_t>(height), static_cast<uint16_t>(width)};
}

void Overlay::destroy() {
    if (frame_ && IsWindow(frame_)) DestroyWindow(frame_);  // takes the child with it
    frame_ = nullptr;
    child_ = nullptr;
}

bool Overlay::place(const Rect& rect, bool visible) {
    if (!frame_) return false;
    requested_ = rect;
    requestedVisible_ = visible;
    RECT shown{};
    if (!visible || !onScreen(rect, &shown)) {
        ShowWindow(frame_, SW_HIDE);
        return false;
    }
    const int width = shown.right - shown.left;
    const int height = shown.bottom - shown.top;
    SetWindowPos(frame_, HWND_TOPMOST, shown.left, shown.top, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    const bool resized = npWindow_.width != static_cast<uint32_t>(width) ||
                         npWindow_.height != static_cast<uint32_t>(height);
    if (resized) {
        MoveWindow(child_, 0, 0, width, height, TRUE);
        describeSize(width, height);
    }
    return resized;
}

RECT Overlay::screenRect() const {
    RECT rect{};
    if (frame_) GetWindowRect(frame_, &rect);
    return rect;
}

bool Overlay::visible() const {
    return frame_ && IsWindowVisible(frame_);
}

}  // namespace companion
