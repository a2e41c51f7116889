// The console's --picture FILE.png: the picture of the page's newest instance, written as PNG.
#include "vantorhost/console/PictureFile.h"

#include <cstdio>

#include "vantorhost/core/PictureEncoding.h"
#include "vantorhost/core/WindowCapture.h"

namespace console {

namespace {

struct Kept {
    std::string path;
    int number = 0;  // of the instance pictured
    bool taken = false;
    vantorhost::Picture picture;
};

Kept& kept() {
    static Kept* made = new Kept();
    return *made;
}

}  // namespace

void setPictureFile(const std::string& path) {
    kept().path = path;
}

void instanceEnding(int number, HWND window) {
    Kept& state = kept();
    // Instances may end in another order than they began: after number 2 is kept, 1 is ignored and
    // 3 replaces it.
    if (state.path.empty() || number < state.number) return;
    vantorhost::Picture picture;
    // A missing window or failed capture leaves the earlier picture in place.
    if (!window || !vantorhost::captureWindow(window, &picture)) return;
    state.number = number;
    state.picture = std::move(picture);
    state.taken = true;
}

bool writePictureFile(std::string* error) {
    Kept& state = kept();
    if (state.path.empty()) return true;
    if (!state.taken) {
        *error = "no instance with a window to take a picture of for " + state.path;
        return false;
    }
    std::string png;
    vantorhost::PictureEncoder encoder;
    if (!encoder.encode(state.picture, vantorhost::PictureFormat::Png, &png)) {
        *error = "the picture could not be encoded as PNG";
        return false;
    }
    std::FILE* file = std::fopen(state.path.c_str(), "wb");
    bool written = file && std::fwrite(png.data(), 1, png.size(), file) == png.size();
    // Buffered bytes may reach the disk only on closing, so a failure here counts as a failed
    // write.
    if (file && std::fclose(file) != 0) written = false;
    if (!written) *error = "cannot write the picture " + state.path;
    return written;
}

}  // namespace console
