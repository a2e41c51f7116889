// The dialog of the pairing request the desk shows: the origin in full, the code to type into the
// page, the seconds left and Deny. It has no Allow: the code typed in the page is the consent. It
// lives on the desk's thread, topmost on the operator's desktop; a test reads its controls' text.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace companion {

// The dialog's window class and its controls, which tests find by these.
constexpr char kPairingDialogClass[] = "VantorCompanionPairingDialog";
constexpr int kDialogOriginId = 101;
constexpr int kDialogCodeId = 102;
constexpr int kDialogCountdownId = 103;
constexpr int kDialogWarningId = 104;
constexpr int kDialogDenyId = IDCANCEL;

class PairingDialog {
public:
    struct Content {
        std::string origin;
        std::string code;
        std::string warning;  // the origin's wrong codes so far, or empty
        unsigned long secondsLeft = 0;
    };

    PairingDialog() = default;
    PairingDialog(const PairingDialog&) = delete;
    PairingDialog& operator=(const PairingDialog&) = delete;
    ~PairingDialog() { close(); }

    // Shows the request of `serial`; Deny (its button, Escape, or closing the window) posts
    // `denyMessage` with `serial` to `desk`. False when Windows could not make the window.
    bool open(const Content& content, uint64_t serial, HWND desk, UINT denyMessage);
    void update(unsigned long secondsLeft, const std::string& warning);
    void close();
    uint64_t serial() const { return window_ ? serial_ : 0; }
    // For the desk's message loop: the dialog's keys (Tab, Escape).
    bool takesMessage(MSG* message) const { return window_ && IsDialogMessageA(window_, message); }

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void layOut(const Content& content);

    HWND window_ = nullptr;
    HWND desk_ = nullptr;
    UINT denyMessage_ = 0;
    uint64_t serial_ = 0;
    HFONT textFont_ = nullptr;
    HFONT originFont_ = nullptr;
    HFONT codeFont_ = nullptr;
    Content content_;
};

// `text` cut into lines none of which is wider than the dialog: `fitting(rest)` answers how many of
// the first characters of `rest` fit on one line. A line ends after a '.', '/', ':' or '-' when one
// is in it, so that an origin breaks where it reads well; no character is lost.
std::vector<std::wstring> wrapToWidth(const std::wstring& text, const std::function<size_t(const std::wstring& rest)>& fitting);

}  // namespace companion
