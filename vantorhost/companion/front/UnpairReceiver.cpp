// The window that `vantorhost --unpair` reaches, and the command's side of it.
#include "vantorhost/companion/front/UnpairReceiver.h"

#include <windows.h>

#include <cstdio>
#include <thread>
#include <vector>

#include "vantorhost/companion/common/Log.h"

namespace companion {

namespace {

const char kReceiverClass[] = "VantorCompanionUnpair";
const ULONG_PTR kUnpairTag = 0x76706c75;  // the WM_COPYDATA of an unpair from the command line
// An answer: 1 | the pages closed << 1.
const LRESULT kAnswered = 1;
const int kPagesShift = 1;

// An origin as the store keeps it: printable ASCII, no spaces.
bool looksLikeOrigin(const std::string& text) {
    if (text.empty() || text.size() > kMostUnpairOriginBytes) return false;
    for (unsigned char c : text) {
        if (c <= ' ' || c >= 0x7F) return false;
    }
    return true;
}

}  // namespace

struct UnpairReceiver::Impl {
    EndPages endPages;
    std::thread thread;
    DWORD threadId = 0;
    HWND window = nullptr;

    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_NCCREATE) {
            SetWindowLongPtrA(window, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams));
        }
        Impl* impl = reinterpret_cast<Impl*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        if (impl && message == WM_COPYDATA) return impl->received(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
        return DefWindowProcA(window, message, wParam, lParam);
    }

    LRESULT received(const COPYDATASTRUCT* data) {
        if (!data || data->dwData != kUnpairTag || !data->lpData || data->cbData > kMostUnpairOriginBytes) return 0;
        const std::string origin(static_cast<const char*>(data->lpData), data->cbData);
        if (!looksLikeOrigin(origin)) {
            logLine("an unpair from the command line was refused: it names no origin");
            return 0;
        }
        const int pages = endPages(origin);
        // Named only when it was a page's: the text is the sender's.
        if (pages > 0) {
            securityLine("unpair from the command line: %d open page%s of %s closed", pages, pages == 1 ? "" : "s",
                    origin.c_str());
        }
        return kAnswered | static_cast<LRESULT>(pages) << kPagesShift;
    }

    void run(HANDLE ready) {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = procedure;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = kReceiverClass;
        RegisterClassA(&windowClass);
        // Message-only: found by its class among the message windows of the command's own desktop,
        // and out of the way of what goes to a program's top-level windows (taskkill's WM_CLOSE).
        window = CreateWindowExA(0, kReceiverClass, "vantorplug unpair", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 GetModuleHandleA(nullptr), this);
        threadId = GetCurrentThreadId();
        SetEvent(ready);
        if (!window) return;
        MSG message;
        while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
        DestroyWindow(window);
        window = nullptr;
    }
};

UnpairReceiver::UnpairReceiver(EndPages endPages) : impl_(new Impl) { impl_->endPages = std::move(endPages); }

UnpairReceiver::~UnpairReceiver() { stop(); }

bool UnpairReceiver::start(std::string* error) {
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!ready) {
        *error = "the unpair window could not be made";
        return false;
    }
    Impl* impl = impl_.get();
    impl->thread = std::thread([impl, ready] { impl->run(ready); });
    WaitForSingleObject(ready, INFINITE);
    CloseHandle(ready);
    if (!impl->window) {
        impl->thread.join();
        *error = "the unpair window could not be made";
        return false;
    }
    return true;
}

void UnpairReceiver::stop() {
    if (!impl_->thread.joinable()) return;
    PostThreadMessageA(impl_->threadId, WM_QUIT, 0, 0);
    impl_->thread.join();
}

bool UnpairReceiver::askCompanions(const std::string& origin, int* pages) {
    *pages = 0;
    COPYDATASTRUCT data{kUnpairTag, static_cast<DWORD>(origin.size()), const_cast<char*>(origin.data())};
    // Taken as one list first, as the pairing desk's command does: the walk is short, and what is
    // sent to a window that closes meanwhile is only lost.
    std::vector<HWND> receivers;
    for (HWND found = nullptr; (found = FindWindowExA(HWND_MESSAGE, found, kReceiverClass, nullptr)) != nullptr;) {
        receivers.push_back(found);
    }
    bool answered = false;
    for (HWND receiver : receivers) {
        DWORD_PTR result = 0;
        if (!SendMessageTimeoutA(receiver, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 5000,
                                 &result) ||
            !(result & kAnswered)) {
            continue;
        }
        answered = true;
        *pages += static_cast<int>(result >> kPagesShift);
    }
    return answered;
}

int unpairFromCommandLine(const std::string& origin) {
    if (!looksLikeOrigin(origin)) {
        std::printf("vantorhost: %s is not an origin (such as https://nvr.example.com)\n", origin.c_str());
        return 2;
    }
    // This process serves no pages: its revocation clears the store alone.
    Unpaired done = Revocation().unpair(origin);
    UnpairReceiver::askCompanions(origin, &done.pages);
    if (done.pairings == 0 && done.pages == 0) {
        std::printf("vantorhost: %s is not paired\n", origin.c_str());
        return 1;
    }
    std::printf("vantorhost: removed %d pairing%s of %s; %s\n", done.pairings, done.pairings == 1 ? "" : "s", origin.c_str(),
                done.pages == 0 ? "no page of it was open"
                                : (std::to_string(done.pages) + (done.pages == 1 ? " open page of it was closed"
                                                                                 : " open pages of it were closed"))
                                      .c_str());
    return 0;
}

}  // namespace companion
