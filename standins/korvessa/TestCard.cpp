// Paints the simulated device's test card: the channel's colour, its number, the device time and the frame number.
#include "standins/korvessa/TestCard.h"

#include <cstdio>

namespace kvs {
namespace {

void fill(HDC dc, const RECT& rect, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

void writeCentred(HDC dc, const std::string& text, RECT band, int height) {
    HFONT font = CreateFontA(height, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH | FF_SWISS, "Arial");
    HGDIOBJ previous = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &band, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // The font must leave the device context before it is deleted, since GDI does not delete an
    // object that is still selected.
    SelectObject(dc, previous);
    DeleteObject(font);
}

}  // namespace

// Far apart from each other and from black and white, so that JPEG keeps them apart.
COLORREF channelColour(int channel) {
    static const COLORREF colours[] = {RGB(200, 40, 40),  RGB(40, 160, 60),  RGB(40, 80, 200),  RGB(200, 160, 30),
                                       RGB(150, 50, 180), RGB(30, 170, 170), RGB(220, 110, 40), RGB(120, 120, 120)};
    const int count = static_cast<int>(sizeof colours / sizeof colours[0]);
    // The double remainder keeps the index in range for negative channels too: with 8 colours,
    // channel 9 gives 1 and channel -1 gives 7.
    return colours[((channel % count) + count) % count];
}

void paintTestCard(HDC dc, const RECT& area, const TestCard& card) {
    if (card.channel < 0) {
        fill(dc, area, RGB(0, 0, 0));
        return;
    }
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    fill(dc, area, channelColour(card.channel));
    const int rowTop = area.bottom - height / 6;
    // Text height is an eighth of the area but at least 8 pixels. At height 240, the line is 30,
    // the channel text starts at 60, the time at 120 in a font of 20, and the row takes the last
    // 40.
    const int line = height / 8 > 8 ? height / 8 : 8;
    char channel[24];
    std::snprintf(channel, sizeof channel, "CH %d", card.channel);
    writeCentred(dc, channel, RECT{area.left, area.top + height / 4, area.right, area.top + height / 4 + line}, line);
    writeCentred(dc, card.time, RECT{area.left, area.top + height / 2, area.right, area.top + height / 2 + line},
                 line * 2 / 3);
    for (int i = 0; i < kFrameBits; ++i) {
        // The highest bit is leftmost: frame 5 turns blocks 13 and 15 white. Only the low 16 bits
        // are shown, so frame 65536 looks like frame 0.
        const bool set = (card.frame >> (kFrameBits - 1 - i)) & 1u;
        // Multiplying before dividing spreads the rounding, so blocks meet without gaps and the
        // last one ends at the right edge: a width of 100 gives edges 0, 6, 12, 18 and finally
        // 100.
        const RECT block{area.left + width * i / kFrameBits, rowTop, area.left + width * (i + 1) / kFrameBits,
                         area.bottom};
        fill(dc, block, set ? RGB(255, 255, 255) : RGB(0, 0, 0));
    }
}

}  // namespace kvs
