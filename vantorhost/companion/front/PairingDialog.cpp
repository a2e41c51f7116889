// The pairing request's dialog: its window, its controls laid out to fit their text, and Deny.
#include "vantorhost/companion/front/PairingDialog.h"

namespace companion {

namespace {

// Builds and runs a small topmost window that shows one request and reports its refusal. open()
// clears any earlier window, makes the fonts and empty controls, and leaves text, positions and
// size to layOut(), which wraps each text to the fixed width and stacks the results downwards.
// update() changes the countdown in place and runs layOut() again when the warning differs. The
// window procedure finds its object through the window's user data and only posts the denial to
// the desk window; the dialog stays up until close() is called.
const int kIntroId = 100;
const int kAskId = 105;
// The client area's width and margin, in pixels; the height follows the text.
const int kWidth = 440;
// The text gets what both margins leave: 440 - 2 * 16 = 408 pixels. measured() and layOut() must
// use the same figure, or lines would be cut for another width than the controls have.
const int kMargin = 16;
const int kGap = 10;
const int kButtonWidth = 96;
const int kButtonHeight = 28;
const int kCodePixels = 44;

// Going through unsigned char keeps a byte above 127 from being sign-extended into a wrong wide
// character.
std::wstring wide(const std::string& text) {
    std::wstring out;
    for (unsigned char c : text) out += static_cast<wchar_t>(c);  // origins, codes and our own words are ASCII
    return out;
}

// The newline goes in only once there is text before it, so the result has no leading or trailing
// break. A static control starts a new line at each one.
std::wstring joined(const std::vector<std::wstring>& lines) {
    std::wstring out;
    for (const auto& line : lines) out += (out.empty() ? L"" : L"\n") + line;
    return out;
}

// Takes the system's message font and changes its weight, and its height when `pixels` is not 0.
// If the system gives no metrics, the zeroed LOGFONTW is filled with Tahoma at 13 pixels. The
// caller owns the font; close() deletes it.
HFONT messageFont(int weight, int pixels) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    LOGFONTW font{};
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) font = metrics.lfMessageFont;
    if (!font.lfFaceName[0]) lstrcpyW(font.lfFaceName, L"Tahoma");
    // A negative height asks for the height of the characters themselves, a positive one for the
    // whole cell with its leading.
    if (pixels) font.lfHeight = -pixels;
    if (!font.lfHeight) font.lfHeight = -13;
    font.lfWeight = weight;
    return CreateFontIndirectW(&font);
}

// The lines of `text` in `font` at the dialog's width, and their height.
std::vector<std::wstring> measured(HWND window, HFONT font, const std::wstring& text, int* height) {
    HDC dc = GetDC(window);
    // The font must be in the device context before anything is measured, and the old one goes
    // back before the context is released.
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    const int width = kWidth - 2 * kMargin;
    auto lines = wrapToWidth(text, [dc, width](const std::wstring& rest) {
        INT fit = 0;
        SIZE size{};
        // When measuring fails, the whole rest counts as fitting, so the text still appears, on
        // one line.
        if (!GetTextExtentExPointW(dc, rest.c_str(), static_cast<int>(rest.size()), width, &fit, nullptr, &size)) return rest.size();
        return static_cast<size_t>(fit);
    });
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    *height = static_cast<int>(lines.size()) * (metrics.tmHeight > 0 ? metrics.tmHeight : 16);
    return lines;
}

}  // namespace

std::vector<std::wstring> wrapToWidth(const std::wstring& text, const std::function<size_t(const std::wstring& rest)>& fitting) {
    std::vector<std::wstring> lines;
    std::wstring rest = text;
    while (!rest.empty()) {
        size_t fit = fitting(rest);
        if (fit == 0) fit = 1;  // narrower than one character: still one a line, never none
        if (fit < rest.size()) {
            // The search starts at the last character that fits, so the break character itself
            // stays on the line. A break at index 0 is passed over, since it would leave a line of
            // one character; the text is then cut at the full fit.
            const size_t breakAt = rest.find_last_of(L" ./:-", fit - 1);
            if (breakAt != std::wstring::npos && breakAt > 0) fit = breakAt + 1;
        }
        lines.push_back(rest.substr(0, fit));
        rest.erase(0, fit);
    }
    return lines;
}

// Any dialog already open is closed first, so one object has at most one window. On failure the
// fonts are released too and serial() answers 0.
bool PairingDialog::open(const Content& content, uint64_t serial, HWND desk, UINT denyMessage) {
    close();
    // The initializer of a static local runs once, so the class is registered by the first open()
    // and later dialogs reuse it.
    static ATOM registered = [] {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = procedure;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        windowClass.lpszClassName = kPairingDialogClass;
        return RegisterClassA(&windowClass);
    }();
    (void)registered;
    desk_ = desk;
    denyMessage_ = denyMessage;
    serial_ = serial;
    textFont_ = messageFont(FW_NORMAL, 0);
    originFont_ = messageFont(FW_BOLD, 0);
    codeFont_ = messageFont(FW_BOLD, kCodePixels);
    // `this` travels in the create parameters to procedure(), which stores it at WM_NCCREATE. The
    // height of 200 is provisional: layOut() sets the real one before the window is shown.
    window_ = CreateWindowExA(WS_EX_TOPMOST | WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, kPairingDialogClass,
                              "vantorplug: a page asks to pair", WS_POPUP | WS_CAPTION | WS_SYSMENU, CW_USEDEFAULT, CW_USEDEFAULT,
                              kWidth, 200, nullptr, nullptr, GetModuleHandleA(nullptr), this);
    if (!window_) {
        close();
        return false;
    }
    // SS_NOPREFIX shows an '&' in the origin or code as it is; without it a static control would
    // take it as a mark to underline the next character.
    const struct {
        int id;
        DWORD style;
        HFONT font;
    } controls[] = {
        {kIntroId, SS_LEFT, textFont_},
        {kDialogOriginId, SS_LEFT | SS_NOPREFIX, originFont_},
        {kAskId, SS_LEFT, textFont_},
        {kDialogCodeId, SS_CENTER | SS_NOPREFIX, codeFont_},
        {kDialogCountdownId, SS_CENTER, textFont_},
        {kDialogWarningId, SS_LEFT, textFont_},
    };
    for (const auto& control : controls) {
        // The controls start empty and without size; layOut() finds them by ID and gives them
        // both.
        HWND made = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | control.style, 0, 0, 0, 0, window_,
                                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(control.id)), GetModuleHandleW(nullptr), nullptr);
        SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(control.font), FALSE);
    }
    // The ID is IDCANCEL, which IsDialogMessage sends as a WM_COMMAND when Escape is pressed, so
    // the key and the button take the same path in procedure().
    HWND deny = CreateWindowExW(0, L"BUTTON", L"Deny", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 0, 0, window_,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(kDialogDenyId)), GetModuleHandleW(nullptr), nullptr);
    SendMessageW(deny, WM_SETFONT, reinterpret_cast<WPARAM>(textFont_), FALSE);
    layOut(content);
    ShowWindow(window_, SW_SHOWNORMAL);
    SetWindowPos(window_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(window_);
    return true;
}

// Keeps a copy of the content for update() to compare against, then places the controls from top
// to bottom with `y` as the running edge. It can run again on an open window, because everything
// is set anew from the content.
void PairingDialog::layOut(const Content& content) {
    content_ = content;
    const int width = kWidth - 2 * kMargin;
    int y = kMargin;
    // An empty text gets height 0 and no gap, so a request without a warning leaves no hole above
    // the Deny button.
    const auto place = [&](int id, HFONT font, const std::wstring& text, int gapAfter) {
        int height = 0;
        const std::wstring shown = text.empty() ? text : joined(measured(window_, font, text, &height));
        HWND control = GetDlgItem(window_, id);
        SetWindowTextW(control, shown.c_str());
        MoveWindow(control, kMargin, y, width, height, FALSE);
        y += height + (height ? gapAfter : 0);
    };
    place(kIntroId, textFont_, L"A page at", 2);
    place(kDialogOriginId, originFont_, wide(content.origin), 2);
    place(kAskId, textFont_, L"asks to use the video plug-in. Enter this code in that page:", kGap);
    place(kDialogCodeId, codeFont_, wide(content.code), kGap);
    place(kDialogCountdownId, textFont_, std::to_wstring(content.secondsLeft) + L" s left", kGap);
    place(kDialogWarningId, textFont_, wide(content.warning), kGap);
    MoveWindow(GetDlgItem(window_, kDialogDenyId), kWidth - kMargin - kButtonWidth, y, kButtonWidth, kButtonHeight, FALSE);
    y += kButtonHeight + kMargin;
    // The client area is turned into the outer frame with the styles the window was created with.
    // If the styles in open() change, these must follow, or the last row is cut off or gets spare
    // room.
    RECT frame{0, 0, kWidth, y};
    AdjustWindowRectEx(&frame, WS_POPUP | WS_CAPTION | WS_SYSMENU, FALSE, WS_EX_TOPMOST | WS_EX_DLGMODALFRAME);
    const int frameWidth = frame.right - frame.left;
    const int frameHeight = frame.bottom - frame.top;
    // In the middle of the operator's main screen.
    SetWindowPos(window_, HWND_TOPMOST, (GetSystemMetrics(SM_CXSCREEN) - frameWidth) / 2,
                 (GetSystemMetrics(SM_CYSCREEN) - frameHeight) / 2, frameWidth, frameHeight, SWP_NOACTIVATE);
    // The controls were moved without repainting, so the whole client area is erased and drawn
    // once here.
    InvalidateRect(window_, nullptr, TRUE);
}

// Does nothing without a window. A new warning can take another number of lines and so move the
// button and the frame, which needs the full layout; a new second only changes one text.
void PairingDialog::update(unsigned long secondsLeft, const std::string& warning) {
    if (!window_) return;
    if (warning != content_.warning) {
        // A copy is changed and handed over, as layOut() itself assigns `content_`.
        Content changed = content_;
        changed.warning = warning;
        changed.secondsLeft = secondsLeft;
        layOut(changed);
        return;
    }
    if (secondsLeft == content_.secondsLeft) return;
    content_.secondsLeft = secondsLeft;
    SetDlgItemTextW(window_, kDialogCountdownId, (std::to_wstring(secondsLeft) + L" s left").c_str());
}

// May be called at any time and repeatedly: each handle is checked and then set to null. open()
// and the destructor both rely on this.
void PairingDialog::close() {
    if (window_) {
        // The pointer is cleared first, so messages sent while the window is being destroyed find
        // no dialog and post no denial.
        SetWindowLongPtrA(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
        window_ = nullptr;
    }
    // The fonts go after the window, since its controls use them until they are destroyed.
    for (HFONT* font : {&textFont_, &originFont_, &codeFont_}) {
        if (*font) DeleteObject(*font);
        *font = nullptr;
    }
    serial_ = 0;
}

LRESULT CALLBACK PairingDialog::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        SetWindowLongPtrA(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams));
    }
    // This is null for messages that arrive before WM_NCCREATE and after close() has cleared it,
    // hence the check before posting.
    auto* dialog = reinterpret_cast<PairingDialog*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    const bool deny = (message == WM_COMMAND && LOWORD(wParam) == kDialogDenyId) || message == WM_CLOSE;
    if (deny) {
        // Posting returns at once, so the desk handles the denial outside this procedure.
        // Returning 0 for WM_CLOSE keeps the default handling from destroying the window; the
        // serial tells the desk which request was meant.
        if (dialog) PostMessageW(dialog->desk_, dialog->denyMessage_, static_cast<WPARAM>(dialog->serial_), 0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace companion
