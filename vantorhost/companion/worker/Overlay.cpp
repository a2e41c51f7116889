// The window that holds an instance's plug-in window, over the page or off screen.
#include "vantorhost/companion/worker/Overlay.h"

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

// Where a picture drawn into the page lives: left of and above every monitor that can be.
const int kOffScreen = -32000;

}  // namespace

bool Overlay::create(int width, int height, PictureMode mode) {
    if (!registerClasses()) return false;
    mode_ = mode;
    const bool page = mode == PictureMode::Page;
    // Not activated and not in the task bar: it belongs to the page, not to the desktop.
    frame_ = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | (page ? 0 : WS_EX_TOPMOST), kFrameClass,
                             "vantorplug", WS_POPUP, page ? kOffScreen : 0, page ? kOffScreen : 0, width, height,
                             nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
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
    if (page) ShowWindow(frame_, SW_SHOWNOACTIVATE);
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
    if (mode_ == PictureMode::Page) {
        if (rect.width <= 0 || rect.height <= 0) return false;
        SetWindowPos(frame_, nullptr, kOffScreen, kOffScreen, rect.width, rect.height, SWP_NOACTIVATE | SWP_NOZORDER);
        return resize(rect.width, rect.height);
    }
    RECT shown{};
    if (!visible || !onScreen(rect, &shown)) {
        ShowWindow(frame_, SW_HIDE);
        return false;
    }
    const int width = shown.right - shown.left;
    const int height = shown.bottom - shown.top;
    SetWindowPos(frame_, HWND_TOPMOST, shown.left, shown.top, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    return resize(width, height);
}

bool Overlay::resize(int width, int height) {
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
    if (mode_ == PictureMode::Page) return frame_ && requestedVisible_;
    return frame_ && IsWindowVisible(frame_);
}

}  // namespace companion
