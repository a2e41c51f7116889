// The picture of a window as the screen would show it, read back into memory. The window may be
// off screen or never shown: each window paints itself into the picture (PrintWindow), and its
// child windows on top of it in their z-order, since not every system's PrintWindow includes them.
// A window that paints nothing that way is copied from its device context instead, which only
// works while it is visible on screen.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

namespace vantorhost {

// Rows top-down, 3 bytes a pixel in the order blue, green, red, each row padded to 4 bytes.
struct Picture {
    int width = 0;
    int height = 0;
    int stride = 0;
    std::vector<uint8_t> pixels;

    // Blue, green, red of one pixel, as 0xRRGGBB.
    uint32_t rgb(int x, int y) const;
};

// The window's client area; false (and `picture` untouched) when the window is gone, has no area
// or no memory for it.
bool captureWindow(HWND window, Picture* picture);

}  // namespace vantorhost
