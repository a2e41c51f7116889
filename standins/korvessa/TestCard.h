// The simulated device's picture: what a recorder's video would show, painted into the control's
// video window so that a screenshot or a read-back of the picture says which channel and frame it is.
//
// Layout, as fractions of the window's client area:
//   background  the channel's colour (channelColour), everywhere outside the text and the row
//   text        "CH <channel>" and the device time, in white, in the middle band
//   frame row   the bottom sixth: kFrameBits equal blocks across the whole width, block i white when
//               bit (kFrameBits - 1 - i) of the frame number is set, else black
// Without a picture (no live channel, no playback) the window is black.
#pragma once

#include <windows.h>

#include <string>

namespace kvs {

constexpr int kFrameBits = 16;
// Frames per second the device sends while live video or an unpaused playback runs.
constexpr int kTestCardFps = 25;

COLORREF channelColour(int channel);

struct TestCard {
    int channel = -1;  // -1: no picture
    std::string time;
    unsigned frame = 0;
};

void paintTestCard(HDC dc, const RECT& area, const TestCard& card);

}  // namespace kvs
