// The companion's front: sets up its policy, pairing desk, network and plug-in processes, then runs the window thread.
#include "vantorhost/companion/front/Companion.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>

#include "host/InstanceSlots.h"
#include "vantorhost/companion/common/Log.h"
#include "vantorhost/companion/front/ListenFailure.h"
#include "vantorhost/companion/front/NetworkServer.h"
#include "vantorhost/companion/front/Options.h"
#include "vantorhost/companion/front/PageWorkers.h"
#include "vantorhost/companion/front/PairingDesk.h"
#include "vantorhost/companion/front/PathPolicy.h"
#include "vantorhost/companion/front/Revocation.h"
#include "vantorhost/companion/front/SingleInstance.h"
#include "vantorhost/companion/front/Status.h"
#include "vantorhost/companion/front/Terminal.h"
#include "vantorhost/companion/front/TrayIcon.h"
#include "vantorhost/companion/front/UnpairReceiver.h"
#include "vantorhost/companion/link/RequestQueue.h"

namespace companion {

namespace {

// The request queue's wake-up: a message to the window, not to the thread, so that a modal loop
// (a message box of the plug-in) dispatches it too.
const UINT kWakeMessage = WM_APP + 1;
const UINT kSpareMessage = WM_APP + 2;  // a plug-in process is to be started ahead
// A wake-up that could not be posted (the thread's queue full) is tried again by this timer.
const UINT_PTR kRewakeTimer = 1;
const UINT kRewakeMilliseconds = 250;
const char kWindowClass[] = "VantorCompanion";

struct Running {
    NetworkServer* network = nullptr;
    PageWorkers* workers = nullptr;
    RequestQueue* queue = nullptr;
    PairingDesk* desk = nullptr;
    Revocation* revocation = nullptr;
    HWND window = nullptr;
};
Running running;
// Off once the companion stops: requests still waiting then stay unserved.
std::atomic<bool> serving{true};
HANDLE stopped = CreateEventA(nullptr, TRUE, FALSE, nullptr);  // set once everything is given back

// Every request that may go now goes to its page's plug-in process; each connection's next one
// waits for its reply (the request queue holds the connection until the process answers).
void serveTurn() {
    if (!running.queue || !running.workers) return;
    Job job;
    while (running.queue->take(&job)) running.workers->handle(job);
}

LRESULT CALLBACK companionProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kWakeMessage) {
        serveTurn();
        return 0;
    }
    if (message == WM_TIMER && wParam == kRewakeTimer) {
        if (running.queue) running.queue->rewake();
        if (running.workers) running.workers->tick();
        return 0;
    }
    if (message == kSpareMessage) {
        if (running.workers) running.workers->startSpare();
        return 0;
    }
    if (message == WM_CREATE) {
        SetTimer(window, kRewakeTimer, kRewakeMilliseconds, nullptr);
        return 0;
    }
    if (message == WM_CLOSE) {
        logLine("stopping");
        serving = false;
        // The dialog first, then the network: no request arrives once the instances start to go.
        if (running.desk) running.desk->stop();
        if (running.revocation) running.revocation->serve(OpenPages());
        if (running.network) running.network->stop();
        // The pages that have gone lose their instances now; requests still waiting are not served.
        Job job;
        while (running.queue && running.queue->take(&job)) {
            if (job.kind == Job::Kind::Closed && running.workers) running.workers->handle(job);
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

bool makePolicy(const std::vector<std::string>& origins, const char* what, OriginPolicy* policy, std::string* error) {
    for (const std::string& origin : origins) {
        std::string reason;
        if (!policy->allow(origin, &reason)) {
            *error = std::string(what) + " origin " + origin + " refused: " + reason;
            return false;
        }
    }
    return true;
}

bool makePathPolicy(const Options& options, PathPolicy* paths, std::string* error) {
    for (const std::string& folder : options.foldersFromCommandLine ? options.allowFolders : defaultAllowedFolders()) {
        std::string reason;
        if (!paths->allowFolder(folder, &reason)) {
            *error = "allowed folder " + folder + " refused: " + reason;
            return false;
        }
    }
    return true;
}

// Paths hold spaces: each in quotes.
std::string quotedList(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& item : items) out += (out.empty() ? "\"" : ", \"") + item + "\"";
    return out.empty() ? "none" : out;
}

std::string joined(const std::vector<std::string>& items) {
    std::string list;
    for (const std::string& item : items) list += (list.empty() ? "" : " ") + item;
    return list;
}

void showBooks() {
    // What the plug-in processes reported as they ended, summed.
    logLine("books: %s", running.workers ? running.workers->finalBooks().c_str() : "none");
}

TrayIcon* statusIcon = nullptr;  // while the companion serves

// The icon's tooltip, kept up to date by a timer of the UI thread, which owns the instances.
void CALLBACK showStatus(HWND, UINT, UINT_PTR, DWORD) {
    if (statusIcon && running.network && running.workers) {
        statusIcon->setStatus(statusText(running.network->port(), running.network->openConnections(),
                                           running.workers->instanceCount()),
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

int runCompanion(int argc, char** argv, PeerSessionCheck peerSession) {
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
    if (!single.claim(options.port, options.lastPort, &note)) {
        logLine("vantorhost: a companion for %s is running in this Windows session already; this one stops",
                SingleInstance::rangeName(options.port, options.lastPort).c_str());
        logFinish();
        return 1;
    }
    if (!note.empty()) logLine("%s", note.c_str());
    TrayIcon::Actions actions;
    actions.stop = [] { if (running.window) PostMessageA(running.window, WM_CLOSE, 0, 0); };
    actions.sessionEnding = [] { consoleControl(CTRL_LOGOFF_EVENT); };  // the same wait as a console's
    actions.logFile = logFile;
    // The tray's Unpair and --unpair end the same pages, once the network serves them.
    Revocation revocation;
    actions.pairings = userPairings(revocation);
    std::unique_ptr<TrayIcon> tray(new TrayIcon(actions));
    OriginPolicy policy;
    TrustSettings trust;
    PathPolicy paths;
    if (!makePolicy(options.originsFromCommandLine ? options.allowOrigins : registryOrigins(), "allowed", &policy, &error) ||
        !makePolicy(options.approvedFromCommandLine ? options.approvedOrigins : registryOrigins("ApprovedOrigins"),
                    "pre-approved", &trust.approvedOrigins, &error) ||
        !makePathPolicy(options, &paths, &error)) {
        return startFailed(tray.get(), 2, error);
    }
    for (const std::string& origin : trust.approvedOrigins.allowed()) {
        if (!policy.originAllowed(origin)) return startFailed(tray.get(), 2, "pre-approved origin " + origin + " is not among the allowed origins");
    }
    PairingDesk desk(static_cast<DWORD>(options.consentSeconds) * 1000);
    if (!desk.start(&error)) return startFailed(tray.get(), 1, error);
    trust.desk = &desk;
    trust.peerSession = std::move(peerSession);
    trust.browsers = machineBrowsers();
    const std::string browserFolders = quotedList(trust.browsers.installFolders);
    const std::string listedBrowsers = trust.browsers.listed.empty() ? "none" : quotedList(trust.browsers.listed);
    const std::string approvedList = trust.approvedOrigins.empty() ? "none" : joined(trust.approvedOrigins.allowed());

    running.window = makeWindow();
    if (!running.window) {
        desk.stop();
        return startFailed(tray.get(), 1, "the companion window could not be made");
    }
    tray->adoptTaskBarWindow(running.window);
    const HWND window = running.window;
    // The front runs no plug-in code: a request goes on to its page's process from the thread it
    // comes to, except an embed that has to start the process, which the UI thread does.
    RequestQueue::Direct direct;
    direct.may = [](uint64_t connection, const Request& request) {
        return serving.load() && running.workers && running.workers->servesAnywhere(connection, request);
    };
    direct.serve = [](Job& job) {
        if (running.workers) running.workers->handle(job);
    };
    RequestQueue queue([window] { return PostMessageA(window, kWakeMessage, 0, 0) != 0; }, direct);
    NetworkServer network(policy, std::move(trust), options.diagnostics, queue);
    PageWorkers::Settings settings;
    settings.hangSeconds = options.hangSeconds;
    settings.paths = &paths;
    if (!options.deviceFile.empty()) settings.workerArguments = {"--device", options.deviceFile};
    if (options.diagnostics) settings.workerArguments.push_back("--diagnostics");
    // Which front a plug-in process belongs to, for whoever looks at the processes of the machine.
    const std::string frontTag =
        std::to_string(GetCurrentProcessId()) + "-" + std::to_string(static_cast<unsigned long long>(GetTickCount64()));
    settings.workerArguments.push_back("--front");
    settings.workerArguments.push_back(frontTag);
    settings.workerArguments.push_back("--instances-per-page");
    settings.workerArguments.push_back(std::to_string(options.instancesPerPage));
    PageWorkers::Outputs outputs;
    outputs.reply = [&network](uint64_t connection, std::string frame, bool refused) {
        network.reply(connection, std::move(frame), refused);
    };
    outputs.push = [&network](uint64_t connection, std::string frame) { network.push(connection, std::move(frame)); };
    outputs.pushBinary = [&network](uint64_t connection, std::string bytes) {
        network.sendBinary(connection, std::move(bytes));
    };
    outputs.finish = [&queue](uint64_t connection) { queue.finish(connection); };
    outputs.spareWanted = [window] { PostMessageA(window, kSpareMessage, 0, 0); };
    PageWorkers workers(settings, outputs);
    network.setInputLane([&workers](uint64_t connection, Request request) { return workers.input(connection, request); });
    std::string libraryNote;
    if (!workers.start(&libraryNote, &error)) {
        running = Running{};
        desk.stop();
        DestroyWindow(window);
        return startFailed(tray.get(), 1, error);
    }
    running.network = &network;
    running.workers = &workers;
    running.queue = &queue;
    running.desk = &desk;
    bool taken = false;
    if (!network.start(PortRange{options.port, options.lastPort}, &error, &taken)) {
        running = Running{};
        desk.stop();
        workers.stopAll();
        DestroyWindow(window);
        return startFailed(tray.get(), 1, options.port == options.lastPort ? describeListenFailure(options.port, error)
                                          : describeRangeFailure(options.port, options.lastPort, taken, error));
    }
    revocation.serve(OpenPages{[&network](const std::string& origin) { return network.connectionsOf(origin); },
                               [&network](const std::string& origin) { return network.endUnpaired(origin); }});
    running.revocation = &revocation;
    UnpairReceiver unpairs([&revocation](const std::string& origin) { return revocation.endPages(origin); });
    if (!unpairs.start(&error)) logLine("%s: vantorhost --unpair removes pairings but cannot close this companion's pages", error.c_str());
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
    logLine("pre-approved origins (paired without a dialog when the peer is a known browser): %s", approvedList.c_str());
    logLine("known browsers: the images of Chrome, Edge and Firefox, validly signed, under %s; listed in "
            "HKLM\\Software\\vantorplug\\Browsers: %s", browserFolders.c_str(), listedBrowsers.c_str());
    logLine("a pairing request waits at most %d s for the operator (--consent-timeout); a connection proves itself "
            "within %ld s", options.consentSeconds, kProofMilliseconds / 1000);
    logLine("folders that page paths may name: %s", paths.folders().empty() ? "none" : joined(paths.folders()).c_str());
    logLine("%s", libraryNote.c_str());
    logLine("instances: at most %d per page; each page's instances live in a plug-in process of its own (%d slots), "
            "one of which is started ahead", options.instancesPerPage, kInstanceSlots);
    logLine("a call that has not returned after %d s ends its page's plug-in process (--hang-timeout)", options.hangSeconds);
    if (options.diagnostics) {
        logLine("diagnostic operations are on (books, notify, fault); process %lu, its plug-in processes started "
                "with --front %s", static_cast<unsigned long>(GetCurrentProcessId()), frontTag.c_str());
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
    desk.stop();
    unpairs.stop();
    revocation.serve(OpenPages());
    network.stop();
    workers.stopAll();
    showBooks();
    running = Running{};
    logFinish();
    if (stopped) SetEvent(stopped);
    tray.reset();  // after `stopped`: the icon's thread may be waiting for it as the session ends
    return 0;
}

}  // namespace companion
