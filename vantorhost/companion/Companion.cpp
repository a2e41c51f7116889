#include "vantorhost/companion/Companion.h"

#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>

#include "vantorhost/companion/ListenFailure.h"
#include "vantorhost/companion/Log.h"
#include "vantorhost/companion/NetworkServer.h"
#include "vantorhost/companion/Options.h"
#include "vantorhost/companion/PageListener.h"
#include "vantorhost/companion/PageRequests.h"
#include "vantorhost/companion/RequestQueue.h"
#include "vantorhost/companion/SingleInstance.h"
#include "vantorhost/companion/Status.h"
#include "vantorhost/companion/Terminal.h"
#include "vantorhost/companion/TrayIcon.h"
#include "vantorhost/core/HostFunctions.h"
#include "vantorhost/core/PluginHost.h"
#include "vantorhost/core/StandInInterface.h"

namespace companion {

namespace {

// The request queue's wake-up: a message to the window, not to the thread, so that a modal loop
// (a message box of the plug-in) dispatches it too.
const UINT kWakeMessage = WM_APP + 1;
// A wake-up that could not be posted (the thread's queue full) is tried again by this timer.
const UINT_PTR kRewakeTimer = 1;
const UINT kRewakeMilliseconds = 250;
const char kWindowClass[] = "VantorCompanion";

struct Running {
    NetworkServer* network = nullptr;
    PageRequests* requests = nullptr;
    RequestQueue* queue = nullptr;
    HWND window = nullptr;
};
Running running;
HANDLE stopped = CreateEventA(nullptr, TRUE, FALSE, nullptr);  // set once everything is given back

// Input, painting and timers rank below posted messages: while a flood keeps a wake-up posted, they
// would wait for its end. Every few requests (asking costs a tenth of a request) this many of them
// that are pending go first.
const unsigned kTurnsBetweenLowerMessages = 8;
const int kMostMessagesBetweenTurns = 16;

void letThroughLowerMessages() {
    if (HIWORD(GetQueueStatus(QS_INPUT | QS_PAINT | QS_TIMER)) == 0) return;
    MSG message;
    for (int i = 0; i < kMostMessagesBetweenTurns; ++i) {
        if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE | PM_QS_INPUT | PM_QS_PAINT) &&
            !PeekMessageA(&message, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) {
            return;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

// One request per wake-up, and the next wake-up posted behind the messages that came meanwhile
// (the plug-in's notifications). The request's connection is held while it is served: a modal loop
// inside the call serves the other pages, never this page's next request.
void serveTurn() {
    if (!running.queue || !running.requests) return;
    Job job;
    if (!running.queue->take(&job)) return;
    running.requests->handle(job);
    running.queue->finish(job.connection);
    static unsigned turns = 0;
    if (++turns % kTurnsBetweenLowerMessages == 0) letThroughLowerMessages();
}

LRESULT CALLBACK companionProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kWakeMessage) {
        serveTurn();
        return 0;
    }
    if (message == WM_TIMER && wParam == kRewakeTimer) {
        if (running.queue) running.queue->rewake();
        return 0;
    }
    if (message == WM_CREATE) {
        SetTimer(window, kRewakeTimer, kRewakeMilliseconds, nullptr);
        return 0;
    }
    if (message == WM_DISPLAYCHANGE) {
        // A monitor went or a mode changed: no window may stay off screen until its page moves it.
        if (running.requests) running.requests->screenChanged();
        return 0;
    }
    if (message == WM_CLOSE) {
        logLine("stopping");
        // The network first: no request arrives once the instances start to go.
        if (running.network) running.network->stop();
        // The pages that have gone lose their instances now; requests still waiting are not served.
        Job job;
        while (running.queue && running.queue->take(&job)) {
            if (job.kind == Job::Kind::Closed && running.requests) running.requests->handle(job);
            running.queue->finish(job.connection);
        }
        DestroyWindow(window);
        return 0;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

BOOL WINAPI consoleControl(DWORD event) {
    if (running.window) PostMessageA(running.window, WM_CLOSE, 0, 0);
    // Closing the console, logging off and shutting down end the process once this returns: the
    // instances get the few seconds Windows allows to be destroyed first.
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && stopped) WaitForSingleObject(stopped, 4500);
    return TRUE;
}

HWND makeWindow() {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = companionProcedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = kWindowClass;
    if (!RegisterClassA(&windowClass)) return nullptr;
    HWND window = CreateWindowExA(0, kWindowClass, "vantorplug companion", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                  CW_USEDEFAULT, 320, 120, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    // In the task bar, out of the way: closing it stops the companion.
    if (window) ShowWindow(window, SW_SHOWMINNOACTIVE);
    return window;
}

bool makePolicy(const Options& options, OriginPolicy* policy, std::string* error) {
    const std::vector<std::string> origins = options.originsFromCommandLine ? options.allowOrigins : registryOrigins();
    for (const std::string& origin : origins) {
        std::string reason;
        if (!policy->allow(origin, &reason)) {
            *error = "allowed origin " + origin + " refused: " + reason;
            return false;
        }
    }
    return true;
}

void showBooks() {
    logLine("books: live host allocations %d, object references %d, misuse of host functions %u, "
            "page listeners %d, controls alive %d",
            vantorhost::liveAllocations(), vantorhost::liveObjectReferences(),
            static_cast<unsigned>(vantorhost::hostAccounts().misuseCount), livePageListeners(),
            vantorhost::standin::liveControls());
}

TrayIcon* statusIcon = nullptr;  // while the companion serves

// The icon's tooltip, kept up to date by a timer of the UI thread, which owns the instances.
void CALLBACK showStatus(HWND, UINT, UINT_PTR, DWORD) {
    if (statusIcon && running.network && running.requests) {
        statusIcon->setStatus(statusText(running.network->port(), running.network->openConnections(),
                                           running.requests->instanceCount()),
                                true);
    }
}

// A start that failed: said in the log, and by the icon when there is no terminal to say it on.
int startFailed(TrayIcon* tray, int code, const std::string& message) {
    logLine("vantorhost: %s", message.c_str());
    if (tray && windowedProgram()) {
        tray->setStatus("vantorplug companion: not running\n" + message, false);
        tray->alert("The vantorplug companion could not start", message, 30000);
    }
    logFinish();
    return code;
}

}  // namespace

int runCompanion(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    Options options;
    std::string error;
    if (!parseOptions(argc, argv, &options, &error)) {
        std::printf("vantorhost: %s\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(kCompanionUsage, stdout);
        return 0;
    }
    const std::wstring logFile = logToDefaultFile();
    SingleInstance single;
    std::string note;
    if (!single.claim(options.port, &note)) {
        logLine("vantorhost: a companion for port %u is running in this Windows session already; this one stops",
                static_cast<unsigned>(options.port));
        logFinish();
        return 1;
    }
    if (!note.empty()) logLine("%s", note.c_str());
    TrayIcon::Actions actions;
    actions.stop = [] { if (running.window) PostMessageA(running.window, WM_CLOSE, 0, 0); };
    actions.sessionEnding = [] { consoleControl(CTRL_LOGOFF_EVENT); };  // the same wait as a console's
    actions.logFile = logFile;
    std::unique_ptr<TrayIcon> tray(new TrayIcon(actions));
    OriginPolicy policy;
    if (!makePolicy(options, &policy, &error)) return startFailed(tray.get(), 2, error);

    vantorhost::PluginHost& host = vantorhost::PluginHost::get();
    if (!host.load(std::string(), &error)) return startFailed(tray.get(), 1, "loading the plug-in failed: " + error);
    if (!options.deviceFile.empty() && !vantorhost::standin::loadDeviceFile(options.deviceFile, &error)) {
        host.shutdown();
        return startFailed(tray.get(), 1, error);
    }
    running.window = makeWindow();
    if (!running.window) {
        host.shutdown();
        return startFailed(tray.get(), 1, "the companion window could not be made");
    }
    tray->adoptTaskBarWindow(running.window);
    const HWND window = running.window;
    RequestQueue queue([window] { return PostMessageA(window, kWakeMessage, 0, 0) != 0; });
    NetworkServer network(policy, options.diagnostics, queue);
    PageRequests requests(
        host, options.diagnostics, options.instancesPerPage, [&network](uint64_t connection, std::string frame, bool refused) { network.reply(connection, std::move(frame), refused); },
        [&network](uint64_t connection, std::string frame) { network.push(connection, std::move(frame)); },
        [&network](uint64_t connection, std::string frame) { network.sendBinary(connection, std::move(frame)); });
    running.network = &network;
    running.requests = &requests;
    running.queue = &queue;
    if (!network.start(options.port, &error)) {
        running = Running{};
        DestroyWindow(window);
        host.shutdown();
        return startFailed(tray.get(), 1, describeListenFailure(options.port, error));
    }
    statusIcon = tray.get();

    logLine("vantorhost companion listening on ws://127.0.0.1:%u", static_cast<unsigned>(network.port()));
    if (policy.empty()) {
        logLine("allowed origins: none, so every connection is refused (give --allow-origin, or set "
                "HKLM\\Software\\vantorplug\\AllowedOrigins)");
    } else {
        std::string list;
        for (const std::string& origin : policy.allowed()) list += (list.empty() ? "" : " ") + origin;
        logLine("allowed origins: %s%s", list.c_str(), options.originsFromCommandLine ? "" : " (from the registry)");
    }
    logLine("%s", controlLibraryNote(options.deviceFile).c_str());
    logLine("instances: at most %d per page, %d in all", options.instancesPerPage, InstanceTable::moduleSlots());
    if (options.diagnostics) {
        logLine("diagnostic operations are on (books, notify); process %lu", static_cast<unsigned long>(GetCurrentProcessId()));
    }
    logLine("a request is at most %u bytes; stop with Ctrl+C, from the icon's menu or by closing the window",
            static_cast<unsigned>(kMessageCap));
    SetConsoleCtrlHandler(consoleControl, TRUE);
    showStatus(nullptr, 0, 0, 0);
    const UINT_PTR statusTimer = SetTimer(nullptr, 0, 1000, showStatus);

    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    KillTimer(nullptr, statusTimer);
    statusIcon = nullptr;
    tray->setStatus("vantorplug companion: stopping", false);
    network.stop();
    requests.destroyAll();
    running = Running{};
    if (!options.deviceFile.empty()) vantorhost::standin::unloadDevice();
    host.pump();
    logLine("NP_Shutdown -> %d", host.shutdown());
    showBooks();
    logFinish();
    if (stopped) SetEvent(stopped);
    tray.reset();  // after `stopped`: the icon's thread may be waiting for it as the session ends
    return 0;
}

}  // namespace companion
