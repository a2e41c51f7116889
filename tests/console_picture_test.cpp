// The console's --picture FILE.png: the picture of the page's instance, as the simulated device painted
// it, read back from the file: the channel's colour and a frame number that has moved on.
#include <windows.h>
#include <wincodec.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "standins/korvessa/TestCard.h"
#include "tests/support/Machine.h"

namespace {

struct Picture {
    UINT width = 0;
    UINT height = 0;
    std::vector<BYTE> bgra;  // top row first

    COLORREF at(UINT x, UINT y) const {
        const BYTE* pixel = &bgra[(size_t{y} * width + x) * 4];
        return RGB(pixel[2], pixel[1], pixel[0]);
    }
};

bool decodePng(const std::string& path, Picture* picture) {
    IWICImagingFactory* factory = nullptr;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory))))
        return false;
    std::wstring wide(path.begin(), path.end());
    IWICBitmapDecoder* decoder = nullptr;
    IWICBitmapFrameDecode* frame = nullptr;
    IWICFormatConverter* converter = nullptr;
    bool ok = SUCCEEDED(factory->CreateDecoderFromFilename(wide.c_str(), nullptr, GENERIC_READ,
                                                           WICDecodeMetadataCacheOnDemand, &decoder)) &&
              SUCCEEDED(decoder->GetFrame(0, &frame)) && SUCCEEDED(factory->CreateFormatConverter(&converter)) &&
              SUCCEEDED(converter->Initialize(frame, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr,
                                              0.0, WICBitmapPaletteTypeCustom)) &&
              SUCCEEDED(converter->GetSize(&picture->width, &picture->height));
    if (ok) {
        picture->bgra.resize(size_t{picture->width} * picture->height * 4);
        ok = SUCCEEDED(converter->CopyPixels(nullptr, picture->width * 4, static_cast<UINT>(picture->bgra.size()),
                                             picture->bgra.data()));
    }
    if (converter) converter->Release();
    if (frame) frame->Release();
    if (decoder) decoder->Release();
    factory->Release();
    return ok;
}

bool closeTo(COLORREF a, COLORREF b) {
    return abs(GetRValue(a) - GetRValue(b)) < 8 && abs(GetGValue(a) - GetGValue(b)) < 8 &&
           abs(GetBValue(a) - GetBValue(b)) < 8;
}

// The frame number the bottom sixth's row of blocks shows, read at the middle of each block.
unsigned frameNumber(const Picture& picture) {
    unsigned number = 0;
    const UINT y = picture.height - picture.height / 12;
    for (int i = 0; i < kvs::kFrameBits; ++i) {
        const UINT x = static_cast<UINT>((2 * i + 1) * picture.width / (2 * kvs::kFrameBits));
        number = (number << 1) | (GetRValue(picture.at(x, y)) > 128 ? 1u : 0u);
    }
    return number;
}

class ConsolePictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        char folder[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, folder);
        // ctest runs the cases side by side: each writes a file of its own.
        file_ = std::string(folder) + "vantor-picture-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".png";
        DeleteFileA(file_.c_str());
    }
    void TearDown() override {
        DeleteFileA(file_.c_str());
        CoUninitialize();
    }

    int runPage(const std::string& page, std::string* output) {
        return machine::run("\"" + machine::programFolder() + "\\vantorhost.exe\" \"" VANTOR_SOURCE_DIR "/" + page +
                                "\" --device \"" VANTOR_SOURCE_DIR "/examples/devices/demo.json\" --quiet --picture \"" +
                                file_ + "\"",
                            output);
    }

    std::string file_;
};

TEST_F(ConsolePictureTest, WritesTheInstancesPictureWithItsChannelAndAFrameThatMovedOn) {
    std::string output;
    ASSERT_EQ(0, runPage("tests/console/pages/picture-page.js", &output)) << output;
    ASSERT_NE(std::string::npos, output.find("ConnectRealVideo answered true")) << output;
    Picture picture;
    ASSERT_TRUE(decodePng(file_, &picture)) << output;
    EXPECT_EQ(320u, picture.width);
    EXPECT_EQ(180u, picture.height);
    EXPECT_TRUE(closeTo(kvs::channelColour(2), picture.at(4, 4))) << std::hex << picture.at(4, 4);
    EXPECT_FALSE(closeTo(kvs::channelColour(0), picture.at(4, 4)));
    // 400 ms at 25 frames per second: several frames, far fewer than the 16 bits can count.
    const unsigned frame = frameNumber(picture);
    EXPECT_GE(frame, 2u);
    EXPECT_LT(frame, 200u);
}

// The instance is destroyed by the page itself, without video: its window as it was then, black.
TEST_F(ConsolePictureTest, AnInstanceWithoutVideoIsPicturedBlackAsItWasDestroyed) {
    std::string output;
    ASSERT_EQ(0, runPage("tests/console/pages/stdin-page.js", &output)) << output;
    Picture picture;
    ASSERT_TRUE(decodePng(file_, &picture)) << output;
    EXPECT_EQ(200u, picture.width);
    EXPECT_EQ(100u, picture.height);
    EXPECT_TRUE(closeTo(RGB(0, 0, 0), picture.at(100, 50))) << std::hex << picture.at(100, 50);
}

TEST_F(ConsolePictureTest, APageWithoutAnInstanceWritesNoFileAndSaysSo) {
    std::string output;
    EXPECT_NE(0, runPage("tests/console/pages/no-instance-page.js", &output)) << output;
    EXPECT_FALSE(machine::fileExists(file_));
    EXPECT_NE(std::string::npos, output.find("no instance with a window to take a picture of")) << output;
}

}  // namespace
