// The desk's thread and window: the queue of pairing requests, its dialog, and the window that --pairing-code and --deny reach.
#include "vantorhost/companion/front/PairingDesk.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "vantorhost/companion/common/Log.h"
#include "vantorhost/companion/front/PairingDialog.h"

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

const UINT kChangedMessage = WM_APP + 1;  // the queue changed: the dialog follows it
const UINT kDenyMessage = WM_APP + 2;     // wParam: the serial of the request whose dialog said Deny
const UINT_PTR kTickTimer = 1;
// How often the countdown and the consent time are looked at while a dialog shows.
const UINT kTickMilliseconds = 250;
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

}  // namespace

struct PairingDesk::Impl {
    DWORD consentMilliseconds = 60000;
    std::thread thread;
    HWND window = nullptr;
    std::mutex lock;
    // Under `lock`: the queue, and how each request's connection hears the operator's answer.
    std::unique_ptr<PairingRequests> requests;
    std::map<uint64_t, Done> answers;
    // The desk's thread only.
    PairingDialog dialog;
    uint64_t unshown = 0;  // the serial of a request whose dialog Windows could not make: said once

    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        Impl* impl = reinterpret_cast<Impl*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        if (message == WM_NCCREATE) {
            SetWindowLongPtrA(window, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams));
        }
        if (!impl) return DefWindowProcA(window, message, wParam, lParam);
        switch (message) {
            case kChangedMessage:
                impl->follow();
                return 0;
            case kDenyMessage:
                impl->denyShown(static_cast<uint64_t>(wParam));
                return 0;
            case WM_TIMER:
                if (wParam == kTickTimer) impl->follow();
                return 0;
            case WM_CLOSE:
                // taskkill closes every top-level window of the process: the desk ends only with the companion's stop.
                return 0;
            case WM_COPYDATA:
                return impl->answerFromCommand(reinterpret_cast<HWND>(wParam), reinterpret_cast<const COPYDATASTRUCT*>(lParam));
            default:
                return DefWindowProcA(window, message, wParam, lParam);
        }
    }

    static uint64_t now() { return GetTickCount64(); }

    // Ends the request of `connection` under the lock; its `done`, when the operator's side ended it.
    Done endRequest(uint64_t connection, RequestEnd how) {
        Done done;
        if (!requests->end(connection, how, now())) return done;
        auto found = answers.find(connection);
        if (found != answers.end()) {
            if (how == RequestEnd::Denied) done = std::move(found->second);
            answers.erase(found);
        }
        return done;
    }

    // The desk's thread: the shown request's time is looked at, and the dialog shows what the queue shows.
    void follow() {
        Done timedOut;
        uint64_t expired = 0;
        PairingRequests::Shown shown;
        PairingDialog::Content content;
        {
            std::lock_guard<std::mutex> guard(lock);
            expired = requests->expire(now());
            if (expired) {
                auto found = answers.find(expired);
                if (found != answers.end()) {
                    timedOut = std::move(found->second);
                    answers.erase(found);
                }
            }
            if (requests->shown()) {
                shown = *requests->shown();
                content = {shown.origin, shown.code, requests->warning(now()),
                           static_cast<unsigned long>((shown.deadline - std::min(shown.deadline, now()) + 999) / 1000)};
            }
        }
        if (expired) {
            logLine("the pairing request of connection %llu was not answered within %lu s of its dialog",
                    static_cast<unsigned long long>(expired), static_cast<unsigned long>(consentMilliseconds / 1000));
        }
        if (timedOut) timedOut(Answer::TimedOut);
        if (!shown.serial) {
            KillTimer(window, kTickTimer);
            dialog.close();
            return;
        }
        if (dialog.serial() == shown.serial) {
            dialog.update(content.secondsLeft, content.warning);
            return;
        }
        SetTimer(window, kTickTimer, kTickMilliseconds, nullptr);
        if (unshown == shown.serial) return;  // its time still runs out, and --deny CODE still reaches it
        if (dialog.open(content, shown.serial, window, kDenyMessage)) {
            logLine("the pairing dialog shows the request of connection %llu from %s (%lu s to answer)",
                    static_cast<unsigned long long>(shown.connection), shown.origin.c_str(), content.secondsLeft);
        } else {
            unshown = shown.serial;
            logLine("the pairing dialog of connection %llu could not be shown; deny it with vantorhost --deny CODE",
                    static_cast<unsigned long long>(shown.connection));
        }
    }

    void denyShown(uint64_t serial) {
        Done done;
        {
            std::lock_guard<std::mutex> guard(lock);
            const PairingRequests::Shown* shown = requests->shown();
            if (!shown || shown->serial != serial) return;  // it ended otherwise meanwhile
            done = endRequest(shown->connection, RequestEnd::Denied);
        }
        securityLine("the pairing dialog was answered: denied");
        if (done) done(Answer::Denied);
        follow();
    }

    LRESULT answerFromCommand(HWND from, const COPYDATASTRUCT* data) {
        if (data && data->dwData == kCodesTag) return tellCodes(from);
        if (!data || data->dwData != kAnswerTag || data->cbData < 2 || data->cbData > 64) return 0;
        const std::string text(static_cast<const char*>(data->lpData), data->cbData);
        if (text[0] != 'd') return 0;
        const std::string given = text.substr(1);
        Done done;
        {
            std::lock_guard<std::mutex> guard(lock);
            const uint64_t connection = requests->shownWithCode(given);
            if (!connection) return 0;
            done = endRequest(connection, RequestEnd::Denied);
        }
        if (done) done(Answer::Denied);
        follow();
        return 1;
    }

    // The shown request's line, sent to --pairing-code's window: it waits in SendMessage for
    // this answer, and so takes the reply meanwhile. Requests still waiting their turn have no
    // dialog yet, and so no code the operator could type.
    LRESULT tellCodes(HWND reply) {
        char line[512];
        {
            std::lock_guard<std::mutex> guard(lock);
            const PairingRequests::Shown* shown = requests->shown();
            if (!shown) return 1;
            const uint64_t at = now();
            const unsigned long left = static_cast<unsigned long>(at >= shown->deadline ? 0 : (shown->deadline - at + 999) / 1000);
            std::snprintf(line, sizeof line, "%s  %s  %lu s left\n", shown->origin.c_str(), shown->code.c_str(), left);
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
        while (GetMessageA(&message, nullptr, 0, 0) > 0) {
            if (!dialog.takesMessage(&message)) DispatchMessageA(&message);
        }
        {
            std::lock_guard<std::mutex> guard(lock);
            answers.clear();  // the companion stops: its connections go without an answer
        }
        KillTimer(window, kTickTimer);
        dialog.close();
        HWND closing = window;
        {
            std::lock_guard<std::mutex> guard(lock);
            window = nullptr;
        }
        DestroyWindow(closing);
    }
};

PairingDesk::PairingDesk(DWORD consentMilliseconds) : impl_(new Impl) {
    impl_->consentMilliseconds = consentMilliseconds;
    impl_->requests.reset(new PairingRequests(consentMilliseconds));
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

bool PairingDesk::ask(uint64_t connection, const std::string& origin, const std::string& code, Done done,
                      RequestRefusal* refusal) {
    {
        std::lock_guard<std::mutex> guard(impl_->lock);
        if (!impl_->window) {
            *refusal = {"pairing-failed", "the companion's pairing desk is not running"};
            return false;
        }
        if (!impl_->requests->ask(connection, origin, code, Impl::now(), refusal)) return false;
        impl_->answers[connection] = std::move(done);
        PostMessageA(impl_->window, kChangedMessage, 0, 0);
    }
    return true;
}

void PairingDesk::ended(uint64_t connection, RequestEnd how) {
    std::lock_guard<std::mutex> guard(impl_->lock);
    impl_->answers.erase(connection);
    if (impl_->requests->end(connection, how, Impl::now()) && impl_->window) {
        PostMessageA(impl_->window, kChangedMessage, 0, 0);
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
