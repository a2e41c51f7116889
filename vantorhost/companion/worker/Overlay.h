// The picture of one instance: a borderless top-level window holding the plug-in's own (child)
// window. In window mode the page keeps it over its element; in page mode it stays off screen,
// shown (so that everything in it renders as on screen) but out of every monitor's sight, at the
// size of the page's canvas, and its picture travels to the page as frames.
#pragma once

#include <windows.h>

#include "platform/npapi.h"
#include "vantorhost/companion/link/Protocol.h"

namespace companion {

class Overlay {
public:
    // Hidden until the page places it. Answers false when Windows made no window.
    bool create(int width, int height, PictureMode mode);
    void destroy();
    ~Overlay() { destroy(); }

    // Screen rectangle in device pixels, cut to its part on the virtual screen (all
    // monitors); hidden when `visible` is false or no part of it is on a monitor.
    // Answers whether the plug-in window's size changed (the host then tells the plug-in).
    // In page mode only the size counts, and `visible` says whether the page shows the canvas.
    bool place(const Rect& rect, bool visible);
    // The last place again, against the screen as it is now (after a change of monitors or modes).
    bool replace() { return place(requested_, requestedVisible_); }

    HWND pluginWindow() const { return child_; }
    PictureMode mode() const { return mode_; }
    NPWindow* npWindow() { return &npWindow_; }
    // Where the window is now, as Windows reports it.
    RECT screenRect() const;
    bool visible() const;

private:
    void describeSize(int width, int height);

    bool resize(int width, int height);

    PictureMode mode_ = PictureMode::Window;
    HWND frame_ = nullptr;
    HWND child_ = nullptr;
    NPWindow npWindow_{};
    Rect requested_;
    bool requestedVisible_ = false;  // hidden until the page first places it
};

}  // namespace companion
