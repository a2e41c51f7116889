// A window's picture read back into memory as the screen would show it, also off screen.
#include "vantorhost/core/WindowCapture.h"

#include <cstring>

namespace vantorhost {
namespace {

// Not in every SDK: also what windows drawn with DirectX show.
const UINT kRenderFullContent = 0x00000002;

// A 24-bit top-down bitmap selected into a memory DC. The DC is compatible with no window (the screen
// of a session without one draws nothing into it).
class Canvas {
public:
    Canvas(int width, int height) {
        dc_ = CreateCompatibleDC(nullptr);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        info.bmiHeader.biCompression = BI_RGB;
        if (dc_) bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
        if (bitmap_) previous_ = SelectObject(dc_, bitmap_);
    }
    ~Canvas() {
        if (previous_) SelectObject(dc_, previous_);
        if (bitmap_) DeleteObject(bitmap_);
        if (dc_) DeleteDC(dc_);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    bool ready() const { return bits_ != nullptr; }
    HDC dc() const { return dc_; }
    const uint8_t* bits() const { return static_cast<const uint8_t*>(bits_); }

private:
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    void* bits_ = nullptr;
};

int strideOf(int width) {
    return (width * 3 + 3) & ~3;
}

bool clientSize(HWND window, int* width, int* height) {
    RECT client;
    if (!GetClientRect(window, &client)) return false;
    *width = client.right - client.left;
    *height = client.bottom - client.top;
    return *width > 0 && *height > 0;
}

// `window` and its visible children, painted at `offset` of `target`'s coordinates.
void paintInto(HWND window, HDC target, POINT offset) {
    int width = 0, height = 0;
    if (!clientSize(window, &width, &height)) return;
    Canvas own(width, height);
    if (!own.ready()) return;
    if (!PrintWindow(window, own.dc(), PW_CLIENTONLY | kRenderFullContent)) {
        HDC screen = GetDC(window);
        if (screen) {
            BitBlt(own.dc(), 0, 0, width, height, screen, 0, 0, SRCCOPY);
            ReleaseDC(window, screen);
        }
    }
    BitBlt(target, offset.x, offset.y, width, height, own.dc(), 0, 0, SRCCOPY);
    // Bottom of the z-order first, so that the top child ends up on top.
    for (HWND child = GetWindow(GetWindow(window, GW_CHILD), GW_HWNDLAST); child; child = GetWindow(child, GW_HWNDPREV)) {
        // Its own style, not IsWindowVisible: that is false for every child of a window never shown.
        if (!(GetWindowLongPtrA(child, GWL_STYLE) & WS_VISIBLE)) continue;
        POINT place{0, 0};
        MapWindowPoints(child, window, &place, 1);
        paintInto(child, target, POINT{offset.x + place.x, offset.y + place.y});
    }
}

}  // namespace

uint32_t Picture::rgb(int x, int y) const {
    const uint8_t* pixel = pixels.data() + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 3;
    return (uint32_t{pixel[2]} << 16) | (uint32_t{pixel[1]} << 8) | pixel[0];
}

bool captureWindow(HWND window, Picture* picture) {
    int width = 0, height = 0;
    if (!IsWindow(window) || !clientSize(window, &width, &height)) return false;
    Canvas canvas(width, height);
    if (!canvas.ready()) return false;
    paintInto(window, canvas.dc(), POINT{0, 0});
    GdiFlush();
    picture->width = width;
    picture->height = height;
    picture->stride = strideOf(width);
    picture->pixels.assign(canvas.bits(), canvas.bits() + static_cast<size_t>(picture->stride) * height);
    return true;
}

}  // namespace vantorhost
