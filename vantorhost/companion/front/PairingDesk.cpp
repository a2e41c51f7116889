// The dialog that asks the operator to allow a pairing, and the window that --pairing-code and --deny reach.
#include "vantorhost/companion/front/PairingDesk.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "vantorhost/companion/common/Log.h"

namespace companion {

namespace {

const char kDeskClass[] = "VantorCompanionPairing";

BOOL CALLBACK collectDesk(HWND window, LPARAM desks) {
    char name[64] = {};
    if (GetClassNameA(window, name, sizeof name) && std::strcmp(name, kDeskClass) == 0) {
        reinterpret_cast<std::vector<HWND>*>(desks)->push_back(window);
    }
    return TRUE;
}

const UINT kShowMessage = WM_APP + 1;
const UINT kDialogClosedMessage = WM_APP + 2;  // wParam: the request's serial, lParam: the button
const UINT kWithdrawMessage = WM_APP + 3;      // wParam: the serial
const UINT_PTR kConsentTimer = 1;
const ULONG_PTR kAnswerTag = 0x76706c61;  // the WM_COPYDATA of an answer from the command line
const ULONG_PTR kCodesTag = 0x76706c63;   // --pairing-code's request (wParam: the window for the reply), and the reply
const char kCodesReplyClass[] = "VantorCompanionPairingCodes";

// The desks of this session, as one list: walking with FindWindowEx from a desk that closes
// meanwhile (a companion stopping) ends the walk there, and the desks after it would not be asked.
std::vector<HWND> desksOfThisSession() {
    std::vector<HWND> desks;
    EnumWindows(collectDesk, reinterpret_cast<LPARAM>(&desks));
    return desks;
}

// The window of --pairing-code that the desks' replies reach: they are appended to its text.
LRESULT CALLBACK codesReplyProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COPYDATA) {
        const COPYDATASTRUCT* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        std::string* text = reinterpret_cast<std::string*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        if (!text || !data || data->dwData != kCodesTag || data->cbData > 64 * 1024) return 0;
        text->append(static_cast<const char*>(data->lpData), data->cbData);
        return 1;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// A dialog on its own thread; closed from outside by pressing its No button.
struct Dialog {
    std::mutex lock;
    HWND box = nullptr;
    bool dismissed = false;
    std::thread thread;

    void dismiss() {
        std::lock_guard<std::mutex> guard(lock);
        dismissed = true;
        if (box) PostMessageA(box, WM_COMMAND, IDNO, 0);
    }
};

thread_local Dialog* currentDialog = nullptr;
thread_local HHOOK currentHook = nullptr;

LRESULT CALLBACK dialogHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE && currentDialog) {
        std::lock_guard<std::mutex> guard(currentDialog->lock);
        if (!currentDialog->box) {
            currentDialog->box = reinterpret_cast<HWND>(wParam);
            if (currentDialog->dismissed) PostMessageA(currentDialog->box, WM_COMMAND, IDNO, 0);
        }
    }
    return CallNextHookEx(currentHook, code, wParam, lParam);
}

std::wstring wide(const std::string& text) {
    std::wstring out;
    for (unsigned char c : text) out += static_cast<wchar_t>(c);  // origins and codes are ASCII
    return out;
}

}  // namespace

struct PairingDesk::Impl {
    DWORD consentMilliseconds = 60000;
    std::thread thread;
    HWND window = nullptr;
    std::mutex lock;
    // The request that waits, if any.
    bool waiting = false;
    uint64_t serial = 0;
    uint64_t connection = 0;
    std::string origin;
    std::string code;
    ULONGLONG shownAt = 0;  // when its dialog showed (0: not yet)
    Done done;
    std::vector<std::unique_ptr<Dialog>> dialogs;

    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        Impl* impl = reinterpret_cast<Impl*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        if (message == WM_NCCREATE) {
            SetWindowLongPtrA(window, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams));
        }
        if (!impl) return DefWindowProcA(window, message, wParam, lParam);
        switch (message) {
            case kShowMessage:
                impl->show(static_cast<uint64_t>(wParam));
                return 0;
            case kDialogClosedMessage:
                // A dialog Windows could not show (0) leaves the request to the command line and the timeout.
                if (impl->currentSerial() != static_cast<uint64_t>(wParam)) {
                    // Closed because the request was answered otherwise (the command line, the timeout, the page went).
                } else if (lParam == 0) {
                    logLine("the pairing dialog could not be shown; vantorhost --pairing-code shows the code to type into the page");
                } else {
                    securityLine("the pairing dialog was answered: %s", lParam == IDYES ? "allowed" : "not allowed");
                    impl->resolve(static_cast<uint64_t>(wParam), lParam == IDYES ? Answer::Allowed : Answer::Denied, true);
                }
                impl->reap();
                return 0;
            case kWithdrawMessage:
                impl->resolve(static_cast<uint64_t>(wParam), Answer::Denied, false);
                return 0;
            case WM_TIMER:
                if (wParam == kConsentTimer) impl->resolve(impl->currentSerial(), Answer::TimedOut, true);
                return 0;
            case WM_COPYDATA:
                return impl->answerFromCommand(reinterpret_cast<HWND>(wParam), reinterpret_cast<const COPYDATASTRUCT*>(lParam));
            default:
                return DefWindowProcA(window, message, wParam, lParam);
        }
    }

    uint64_t currentSerial() {
        std::lock_guard<std::mutex> guard(lock);
        return waiting ? serial : 0;
    }

    void show(uint64_t shown) {
        std::string text;
        {
            std::lock_guard<std::mutex> guard(lock);
            if (!waiting || serial != shown) return;
            text = "Allow " + origin + " to use the video plug-in?\n\nCode " + code +
                   "\n\nThe page shows a code too. Allow it only if both codes are the same and you opened "
                   "this page yourself.";
        }
        SetTimer(window, kConsentTimer, consentMilliseconds, nullptr);
        shownAt = GetTickCount64();
        dialogs.emplace_back(new Dialog);
        Dialog* dialog = dialogs.back().get();
        const HWND desk = window;
        dialog->thread = std::thread([dialog, desk, shown, text] {
            currentDialog = dialog;
            currentHook = SetWindowsHookExA(WH_CBT, dialogHook, nullptr, GetCurrentThreadId());
            const int button = MessageBoxW(nullptr, wide(text).c_str(), L"vantorplug: a page asks to pair",
                                           MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND | MB_TOPMOST | MB_DEFBUTTON2);
            if (currentHook) UnhookWindowsHookEx(currentHook);
            PostMessageA(desk, kDialogClosedMessage, static_cast<WPARAM>(shown), button);
        });
    }

    // Ends the request of `answered` (if it still waits): its dialog closes, and `done` hears the answer.
    void resolve(uint64_t answered, Answer answer, bool tell) {
        Done callback;
        {
            std::lock_guard<std::mutex> guard(lock);
            if (!waiting || serial != answered) return;
            waiting = false;
            callback.swap(done);
        }
        KillTimer(window, kConsentTimer);
        for (auto& dialog : dialogs) dialog->dismiss();
        if (tell && callback) callback(answer);
    }

    // Dialog threads that have ended are joined.
    void reap() {
        for (auto it = dialogs.begin(); it != dialogs.end();) {
            bool closed;
            {
                std::lock_guard<std::mutex> guard((*it)->lock);
                closed = (*it)->dismissed;
            }
            if (closed || currentSerial() == 0) {
                (*it)->dismiss();
                if ((*it)->thread.joinable()) (*it)->thread.join();
                it = dialogs.erase(it);
            } else {
                ++it;
            }
        }
    }

    LRESULT answerFromCommand(HWND from, const COPYDATASTRUCT* data) {
        if (data && data->dwData == kCodesTag) return tellCodes(from);
        if (!data || data->dwData != kAnswerTag || data->cbData < 2 || data->cbData > 64) return 0;
        const std::string text(static_cast<const char*>(data->lpData), data->cbData);
        if (text[0] != 'd') return 0;
        const std::string given = text.substr(1);
        uint64_t answered = 0;
        {
            std::lock_guard<std::mutex> guard(lock);
            if (waiting && given == code) answered = serial;
        }
        if (!answered) return 0;
        resolve(answered, Answer::Denied, true);
        return 1;
    }

    // The waiting request's line, sent to --pairing-code's window: it waits in SendMessage for
    // this answer, and so takes the reply meanwhile.
    LRESULT tellCodes(HWND reply) {
        char line[512];
        {
            std::lock_guard<std::mutex> guard(lock);
            if (!waiting) return 1;
            const ULONGLONG elapsed = shownAt ? GetTickCount64() - shownAt : 0;
            const unsigned long left =
                static_cast<unsigned long>(elapsed >= consentMilliseconds ? 0 : (consentMilliseconds - elapsed + 999) / 1000);
            std::snprintf(line, sizeof line, "%s  %s  %lu s left\n", origin.c_str(), code.c_str(), left);
        }
        COPYDATASTRUCT out{kCodesTag, static_cast<DWORD>(std::strlen(line)), line};
        DWORD_PTR result = 0;
        SendMessageTimeoutA(reply, WM_COPYDATA, reinterpret_cast<WPARAM>(window), reinterpret_cast<LPARAM>(&out),
                            SMTO_ABORTIFHUNG, 2000, &result);
        SecureZeroMemory(line, sizeof line);
        return 1;
    }

    void run(HANDLE ready) {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = procedure;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = kDeskClass;
        RegisterClassA(&windowClass);
        window = CreateWindowExA(0, kDeskClass, "vantorplug pairing", 0, 0, 0, 0, 0, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), this);
        SetEvent(ready);
        if (!window) return;
        MSG message;
        while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
        resolve(currentSerial(), Answer::Denied, false);
        for (auto& dialog : dialogs) {
            dialog->dismiss();
            if (dialog->thread.joinable()) dialog->thread.join();
        }
        dialogs.clear();
        DestroyWindow(window);
        window = nullptr;
    }
};

PairingDesk::PairingDesk(DWORD consentMilliseconds) : impl_(new Impl) {
    impl_->consentMilliseconds = consentMilliseconds;
}

DWORD PairingDesk::consentMilliseconds() const {
    return impl_->consentMilliseconds;
}

PairingDesk::~PairingDesk() { stop(); }

bool PairingDesk::start(std::string* error) {
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    Impl* impl = impl_.get();
    impl->thread = std::thread([impl, ready] { impl->run(ready); });
    WaitForSingleObject(ready, INFINITE);
    CloseHandle(ready);
    if (!impl->window) {
        impl->thread.join();
        *error = "the pairing window could not be made";
        return false;
    }
    return true;
}

bool PairingDesk::ask(uint64_t connection, const std::string& origin, const std::string& code, Done done) {
    uint64_t shown;
    {
        std::lock_guard<std::mutex> guard(impl_->lock);
        if (impl_->waiting || !impl_->window) return false;
        impl_->waiting = true;
        shown = ++impl_->serial;
        impl_->connection = connection;
        impl_->origin = origin;
        impl_->code = code;
        impl_->done = std::move(done);
    }
    PostMessageA(impl_->window, kShowMessage, static_cast<WPARAM>(shown), 0);
    return true;
}

void PairingDesk::withdraw(uint64_t connection) {
    std::lock_guard<std::mutex> guard(impl_->lock);
    if (impl_->waiting && impl_->connection == connection) {
        PostMessageA(impl_->window, kWithdrawMessage, static_cast<WPARAM>(impl_->serial), 0);
    }
}

void PairingDesk::stop() {
    if (!impl_->thread.joinable()) return;
    PostMessageA(impl_->window, WM_QUIT, 0, 0);
    impl_->thread.join();
}

int PairingDesk::denyFromCommandLine(const std::string& code) {
    if (code.size() != 6 || code.find_first_not_of("0123456789") != std::string::npos) {
        std::printf("vantorhost: a pairing code is 6 digits, as the companion's dialog and vantorhost --pairing-code show it\n");
        return 2;
    }
    const std::string text = "d" + code;
    COPYDATASTRUCT data{kAnswerTag, static_cast<DWORD>(text.size()), const_cast<char*>(text.data())};
    bool answered = false;
    for (HWND desk : desksOfThisSession()) {
        DWORD_PTR result = 0;
        if (SendMessageTimeoutA(desk, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 5000, &result) &&
            result == 1) {
            answered = true;
        }
    }
    if (!answered) {
        std::printf("vantorhost: no pairing request with code %s waits in this Windows session\n", code.c_str());
        return 1;
    }
    std::printf("vantorhost: the pairing request with code %s is denied\n", code.c_str());
    return 0;
}

int PairingDesk::pairingCodesFromCommandLine() {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = codesReplyProcedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = kCodesReplyClass;
    RegisterClassA(&windowClass);
    HWND reply = CreateWindowExA(0, kCodesReplyClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!reply) {
        std::printf("vantorhost: the window for the companions' answers could not be made\n");
        return 2;
    }
    std::string text;
    SetWindowLongPtrA(reply, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&text));
    COPYDATASTRUCT data{kCodesTag, 0, nullptr};
    for (HWND desk : desksOfThisSession()) {
        DWORD_PTR result = 0;
        SendMessageTimeoutA(desk, WM_COPYDATA, reinterpret_cast<WPARAM>(reply), reinterpret_cast<LPARAM>(&data),
                            SMTO_ABORTIFHUNG, 5000, &result);
    }
    DestroyWindow(reply);
    if (text.empty()) {
        std::printf("vantorhost: no pairing request waits in this Windows session\n");
        return 1;
    }
    std::printf("%s", text.c_str());
    SecureZeroMemory(&text[0], text.size());
    return 0;
}

}  // namespace companion
