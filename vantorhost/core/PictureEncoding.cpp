// Pictures encoded as JPEG or PNG through the Windows Imaging Component.
#include "vantorhost/core/PictureEncoding.h"

#include <objbase.h>
#include <wincodec.h>

#include <cstring>

namespace vantorhost {
namespace {

// Turns a raw 24-bit BGR picture into JPEG or PNG bytes held in memory. The encoder joins its
// thread to COM and keeps one imaging factory; an encode builds a stream, an encoder and a frame
// from it, writes the pixels, commits, and copies the stream's memory into the caller's string.
// The holder template releases those per-call COM objects on any return, the last declared first.
template <typename Interface>
class Held {
public:
    ~Held() {
        if (pointer) pointer->Release();
    }
    Interface* operator->() const { return pointer; }
    Interface** out() { return &pointer; }
    Interface* get() const { return pointer; }
    Interface* pointer = nullptr;
};

// JPEG at this quality keeps a block of the test card and small text legible at a tenth of the
// size of a lossless picture.
const float kJpegQuality = 0.85f;

void setJpegQuality(IPropertyBag2* options) {
    PROPBAG2 option{};
    option.pstrName = const_cast<LPOLESTR>(L"ImageQuality");
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_R4;
    value.fltVal = kJpegQuality;
    options->Write(1, &option, &value);  // an encoder without the option keeps its own
}

}  // namespace

PictureEncoder::PictureEncoder() {
    const HRESULT joined = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    comJoined_ = SUCCEEDED(joined);  // RPC_E_CHANGED_MODE: the thread was joined otherwise, and stays so
    CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                     reinterpret_cast<void**>(&factory_));
}

PictureEncoder::~PictureEncoder() {
    // The factory goes while COM is still joined. CoUninitialize then balances a successful
    // CoInitializeEx, S_FALSE included.
    if (factory_) factory_->Release();
    if (comJoined_) CoUninitialize();
}

bool PictureEncoder::encode(const Picture& picture, PictureFormat format, std::string* out) {
    if (!factory_ || picture.width <= 0 || picture.height <= 0) return false;
    Held<IStream> stream;
    // TRUE ties the memory to the stream, which frees it on its last release.
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, stream.out()))) return false;
    Held<IWICBitmapEncoder> encoder;
    const GUID& container = format == PictureFormat::Jpeg ? GUID_ContainerFormatJpeg : GUID_ContainerFormatPng;
    if (FAILED(factory_->CreateEncoder(container, nullptr, encoder.out()))) return false;
    if (FAILED(encoder->Initialize(stream.get(), WICBitmapEncoderNoCache))) return false;
    Held<IWICBitmapFrameEncode> frame;
    Held<IPropertyBag2> options;
    if (FAILED(encoder->CreateNewFrame(frame.out(), options.out()))) return false;
    // Options count only until the frame's Initialize takes them, so the quality is written before
    // it.
    if (format == PictureFormat::Jpeg && options.get()) setJpegQuality(options.get());
    if (FAILED(frame->Initialize(options.get()))) return false;
    if (FAILED(frame->SetSize(static_cast<UINT>(picture.width), static_cast<UINT>(picture.height)))) return false;
    WICPixelFormatGUID pixelFormat = GUID_WICPixelFormat24bppBGR;
    // SetPixelFormat writes back the format the encoder will really take; with another one the BGR
    // bytes would be misread, so that ends the encode.
    if (FAILED(frame->SetPixelFormat(&pixelFormat)) || !IsEqualGUID(pixelFormat, GUID_WICPixelFormat24bppBGR)) {
        return false;
    }
    const UINT size = static_cast<UINT>(picture.pixels.size());
    if (FAILED(frame->WritePixels(static_cast<UINT>(picture.height), static_cast<UINT>(picture.stride), size,
                                  const_cast<BYTE*>(picture.pixels.data())))) {
        return false;
    }
    // The frame must be committed before its encoder, or the file stays incomplete.
    if (FAILED(frame->Commit()) || FAILED(encoder->Commit())) return false;
    HGLOBAL memory = nullptr;
    STATSTG status{};
    if (FAILED(GetHGlobalFromStream(stream.get(), &memory)) || FAILED(stream->Stat(&status, STATFLAG_NONAME))) {
        return false;
    }
    const void* bytes = GlobalLock(memory);
    if (!bytes) return false;
    // The length comes from Stat, since the memory block can be larger than the bytes written.
    out->assign(static_cast<const char*>(bytes), static_cast<size_t>(status.cbSize.QuadPart));
    GlobalUnlock(memory);
    return true;
}

}  // namespace vantorhost
