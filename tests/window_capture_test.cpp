// The picture of a window off screen and never shown, with a child window painted over it, and that
// picture as JPEG and PNG files.
#include <windows.h>

#include <string>

#include "gtest/gtest.h"
#include "vantorhost/core/PictureEncoding.h"
#include "vantorhost/core/WindowCapture.h"

namespace {

// All three channels differ within each colour, so a capture that swapped red and blue would fail:
// the parent would read as (200, 20, 10).
const COLORREF kParentColour = RGB(10, 20, 200);
const COLORREF kChildColour = RGB(220, 30, 40);

// Paints its client area in the colour of its class's brush, on screen and into a print alike.
LRESULT CALLBACK paintedProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Parent and child share this procedure and are told apart by the WS_CHILD style.
    const bool child = (GetWindowLongPtrA(window, GWL_STYLE) & WS_CHILD) != 0;
    const auto paint = [&](HDC dc) {
        RECT area;
        GetClientRect(window, &area);
        HBRUSH brush = CreateSolidBrush(child ? kChildColour : kParentColour);
        FillRect(dc, &area, brush);
        DeleteObject(brush);
    };
    // wParam carries the device context to draw into. A hidden window is sent no WM_PAINT, so it
    // can draw only when asked to print.
    if (message == WM_PRINTCLIENT) {
        paint(reinterpret_cast<HDC>(wParam));
        return 0;
    }
    if (message == WM_PAINT) {
        PAINTSTRUCT painting;
        // BeginPaint also validates the update region; without it Windows would keep sending
        // WM_PAINT.
        paint(BeginPaint(window, &painting));
        EndPaint(window, &painting);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

class WindowCaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = paintedProcedure;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "WindowCaptureTestWindow";
        // The class stays registered after the first test, so later calls fail. The result is
        // ignored because the window is created by class name.
        RegisterClassA(&windowClass);
        // WS_POPUP without a border makes the client area the full 200 x 100, so the child's
        // position is also its place in the picture.
        top_ = CreateWindowExA(WS_EX_TOOLWINDOW, "WindowCaptureTestWindow", "", WS_POPUP, -32000, -32000, 200, 100,
                               nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(top_, nullptr);
        child_ = CreateWindowExA(0, "WindowCaptureTestWindow", "", WS_CHILD | WS_VISIBLE, 120, 30, 60, 50, top_, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(child_, nullptr);
    }
    void TearDown() override {
        // This destroys the child as well. A test that destroys top_ itself must set it to null.
        if (top_) DestroyWindow(top_);
    }

    // A COLORREF keeps red in its lowest byte, the result in its highest of three: RGB(10, 20,
    // 200) becomes 0x0A14C8.
    static uint32_t rgbOf(COLORREF colour) {
        return (uint32_t{GetRValue(colour)} << 16) | (uint32_t{GetGValue(colour)} << 8) | GetBValue(colour);
    }

    HWND top_ = nullptr;
    HWND child_ = nullptr;
};

TEST_F(WindowCaptureTest, AWindowNeverShownIsCapturedWithItsChildOnTop) {
    vantorhost::Picture picture;
    ASSERT_TRUE(vantorhost::captureWindow(top_, &picture));
    EXPECT_EQ(picture.width, 200);
    EXPECT_EQ(picture.height, 100);
    // Three bytes a pixel: 200 x 3 = 600, already a multiple of four.
    EXPECT_EQ(picture.stride, 600);
    ASSERT_EQ(picture.pixels.size(), 600u * 100u);
    struct Point {
        int x, y;
        COLORREF colour;
    };
    // The child covers x 120 to 179 and y 30 to 79, so the points lie just inside and just outside
    // its edges.
    const Point points[] = {{0, 0, kParentColour},    {119, 30, kParentColour}, {120, 30, kChildColour},
                            {179, 79, kChildColour},  {180, 79, kParentColour}, {150, 80, kParentColour},
                            {199, 99, kParentColour}};
    for (const Point& point : points) {
        SCOPED_TRACE(std::to_string(point.x) + ", " + std::to_string(point.y));
        EXPECT_EQ(picture.rgb(point.x, point.y), rgbOf(point.colour));
    }
}

TEST_F(WindowCaptureTest, NoPictureOfAWindowThatIsGoneOrHasNoArea) {
    vantorhost::Picture picture;
    MoveWindow(top_, -32000, -32000, 0, 0, FALSE);
    EXPECT_FALSE(vantorhost::captureWindow(top_, &picture));
    DestroyWindow(top_);
    EXPECT_FALSE(vantorhost::captureWindow(top_, &picture));
    top_ = nullptr;
    EXPECT_EQ(picture.width, 0);
    EXPECT_TRUE(picture.pixels.empty());
}

TEST_F(WindowCaptureTest, ThePictureEncodesAsJpegAndPng) {
    vantorhost::Picture picture;
    ASSERT_TRUE(vantorhost::captureWindow(top_, &picture));
    vantorhost::PictureEncoder encoder;
    ASSERT_TRUE(encoder.ready());
    struct Case {
        vantorhost::PictureFormat format;
        std::string start;
    };
    // Neither signature contains a zero byte, so the string built from the literal holds all of
    // it.
    const Case cases[] = {{vantorhost::PictureFormat::Jpeg, "\xFF\xD8\xFF"}, {vantorhost::PictureFormat::Png, "\x89PNG\r\n\x1A\n"}};
    for (const Case& item : cases) {
        std::string file;
        ASSERT_TRUE(encoder.encode(picture, item.format, &file));
        EXPECT_EQ(file.substr(0, item.start.size()), item.start);
    }
    vantorhost::Picture empty;
    // Filled beforehand to show that a refused encoding does not touch the output.
    std::string file = "untouched";
    EXPECT_FALSE(encoder.encode(empty, vantorhost::PictureFormat::Jpeg, &file));
    EXPECT_EQ(file, "untouched");
}

}  // namespace
