// Pictures as JPEG (the frames the companion sends) or PNG (files), through the Windows Imaging
// Component, which is part of Windows: no image library of our own.
#pragma once

#include <string>

#include "vantorhost/core/WindowCapture.h"

struct IWICImagingFactory;

namespace vantorhost {

enum class PictureFormat { Jpeg, Png };

// One per thread that encodes, made and used on that thread (it joins the thread to COM).
class PictureEncoder {
public:
    PictureEncoder();
    ~PictureEncoder();
    PictureEncoder(const PictureEncoder&) = delete;
    PictureEncoder& operator=(const PictureEncoder&) = delete;

    bool ready() const { return factory_ != nullptr; }
    // The encoded file's bytes into `out`; false when the component refused.
    bool encode(const Picture& picture, PictureFormat format, std::string* out);

private:
    IWICImagingFactory* factory_ = nullptr;
    bool comJoined_ = false;
};

}  // namespace vantorhost
