// Window classes and procedures of the host, and its message loop.
#include "testhost/HostWindows.h"

#include <cstdio>

namespace testhost::detail {

namespace {

const char kFrameClass[] = "VantorHostFrame";
const char* const kPluginClasses[] = {"VantorHostPlugin0", "VantorHostPlugin1"};

// A window that keeps asking to be painted, or a timer, must not keep a test
// in the loop for ever.
constexpr int kMostMessagesPerPump = 10000;

template <int procedure>
LRESULT CALLBACK pluginWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    windowMessageBook().push_back({window, message, wParam, lParam, procedure});
    if (message >= WM_USER) return Host::hostProcedureAnswer(procedure);
    return DefWindowProcA(window, message, wParam, lParam);
}

const WNDPROC kPluginProcedures[] = {pluginWindowProcedure<0>, pluginWindowProcedure<1>};

bool registerClass(const char* name, WNDPROC procedure) {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = name;
    return RegisterClassA(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

bool registerClasses() {
    static const bool registered = registerClass(kFrameClass, DefWindowProcA) &&
                                   registerClass(kPluginClasses[0], kPluginProcedures[0]) &&
                                   registerClass(kPluginClasses[1], kPluginProcedures[1]);
    return registered;
}

}  // namespace

std::vector<Host::WindowMessage>& windowMessageBook() {
    static std::vector<Host::WindowMessage>* book = new std::vector<Host::WindowMessage>();
    return *book;
}

HWND createFrame() {
    if (!registerClasses()) return nullptr;
    return CreateWindowExA(0, kFrameClass, "vantorhost", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE,
                           CW_USEDEFAULT, CW_USEDEFAULT, 1280, 960, nullptr, nullptr, GetModuleHandleA(nullptr),
                           nullptr);
}

HWND createPluginWindow(HWND frame, int procedure, int width, int height) {
    if (!pluginProcedure(procedure) || !registerClasses()) return nullptr;
    return CreateWindowExA(0, kPluginClasses[procedure], "", WS_CHILD | WS_VISIBLE, 0, 0, width, height, frame,
                           nullptr, GetModuleHandleA(nullptr), nullptr);
}

WNDPROC pluginProcedure(int procedure) {
    return procedure == 0 || procedure == 1 ? kPluginProcedures[procedure] : nullptr;
}

void pumpMessages() {
    MSG message;
    int handled = 0;
    for (; handled < kMostMessagesPerPump && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE); ++handled) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    if (handled == kMostMessagesPerPump) {
        std::fprintf(stderr, "vantorhost: pump stopped after %d messages\n", kMostMessagesPerPump);
    }
}

}  // namespace testhost::detail
