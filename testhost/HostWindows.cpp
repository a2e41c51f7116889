// The test host's plug-in window classes, whose procedures record every message.
#include "testhost/HostWindows.h"

namespace testhost::detail {

namespace {

const char* const kPluginClasses[] = {"VantorTestPlugin0", "VantorTestPlugin1"};

// The procedure's number is compiled in because a WNDPROC has no parameter for it; each
// instantiation also has its own address.
template <int procedure>
LRESULT CALLBACK pluginWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    windowMessageBook().push_back({window, message, wParam, lParam, procedure});
    if (message >= WM_USER) return Host::hostProcedureAnswer(procedure);
    return DefWindowProcA(window, message, wParam, lParam);
}

const WNDPROC kPluginProcedures[] = {pluginWindowProcedure<0>, pluginWindowProcedure<1>};

}  // namespace

std::vector<Host::WindowMessage>& windowMessageBook() {
    static std::vector<Host::WindowMessage>* book = new std::vector<Host::WindowMessage>();
    return *book;
}

void registerRecordingClasses() {
    // The static initializer runs the registration once, however often this is called.
    static const bool registered = vantorhost::registerWindowClass(kPluginClasses[0], kPluginProcedures[0]) &&
                                   vantorhost::registerWindowClass(kPluginClasses[1], kPluginProcedures[1]);
    (void)registered;
}

const char* recordingClass(int procedure) {
    return procedure == 0 || procedure == 1 ? kPluginClasses[procedure] : nullptr;
}

WNDPROC pluginProcedure(int procedure) {
    return procedure == 0 || procedure == 1 ? kPluginProcedures[procedure] : nullptr;
}

}  // namespace testhost::detail
