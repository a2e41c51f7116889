// The plug-in process of one page: loads the module, serves the front's frames, ends with its page.
#include "vantorhost/companion/worker/Worker.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "vantorhost/companion/common/Log.h"
#include "vantorhost/companion/link/InputLane.h"
#include "vantorhost/companion/link/RequestFrames.h"
#include "vantorhost/companion/link/RequestQueue.h"
#include "vantorhost/companion/worker/ControlLibraryNote.h"
#include "vantorhost/companion/worker/InputLaneQueue.h"
#include "vantorhost/companion/worker/PageListener.h"
#include "vantorhost/companion/worker/PageRequests.h"
#include "vantorhost/companion/worker/WorkerDiagnostics.h"
#include "vantorhost/companion/worker/WorkerLink.h"
#include "vantorhost/core/HostFunctions.h"
#include "vantorhost/core/PluginHost.h"
#include "vantorhost/core/StandInInterface.h"

namespace companion {

namespace {

// Messages to the window, not to the thread, so that a modal loop of the plug-in (a message box)
// dispatches them too.
const UINT kWakeMessage = WM_APP + 1;   // a request waits
const UINT kFlushMessage = WM_APP + 2;  // events wait: posted behind the notifications that make them
const UINT kBooksMessage = WM_APP + 3;  // the front asks for the books
const UINT kEndMessage = WM_APP + 4;    // the front has closed its ring
const UINT kLaneMessage = WM_APP + 5;   // a request of the input lane waits
const UINT_PTR kRewakeTimer = 1;
const UINT_PTR kAliveTimer = 2;
const UINT kAliveMilliseconds = 1000;
const char kWindowClass[] = "VantorCompanionWorker";

struct Running {
    WorkerLink* link = nullptr;
    PageRequests* requests = nullptr;
    RequestQueue* queue = nullptr;
    InputLaneQueue* lane = nullptr;
    // The reader thread's: a request of the lane answered where it arrives, when it can be.
    InputLaneQueue::AtOnce answerAtOnce;
    HWND window = nullptr;
    bool diagnostics = false;
    std::atomic<uint64_t> connection{0};
    bool serving = false;  // a request is in progress
    bool servingLane = false;  // a request of the input lane is: its answer goes as the lane's
    std::mutex booksLock;
    std::deque<uint64_t> booksQueries;
    std::vector<int64_t> heldSent;
};
Running running;

// A fault that nothing caught ends the process at once with the exception's code: no dialog of
// Windows Error Reporting, no debugger. The front sees the exit and tells the page.
LONG WINAPI endOnFault(EXCEPTION_POINTERS* info) {
    TerminateProcess(GetCurrentProcess(), info && info->ExceptionRecord ? info->ExceptionRecord->ExceptionCode : 1);
    return EXCEPTION_EXECUTE_HANDLER;
}

void sendHeldIfChanged() {
    const std::vector<int64_t> ids = running.requests->instanceIds();
    if (ids == running.heldSent) return;
    running.heldSent = ids;
    std::string list = "[";
    for (size_t i = 0; i < ids.size(); ++i) list += (i ? "," : "") + std::to_string(ids[i]);
    running.link->send(WorkerFrame::Held, list + "]");
}

// The input lane's requests, between two calls and ahead of the next (a call in progress, with a
// box of the plug-in open, still holds the process).
void serveLane() {
    if (running.serving || !running.lane || !running.requests) return;
    running.servingLane = true;
    running.lane->serve([](Request request) {
        Job job;
        job.connection = running.connection;
        job.request = std::move(request);
        running.requests->handle(job);
    });
    running.servingLane = false;
}

void serveTurn() {
    if (!running.queue || !running.requests) return;
    serveLane();
    Job job;
    if (!running.queue->take(&job)) return;
    running.serving = true;
    if (job.kind == Job::Kind::Closed) {
        running.requests->handle(job);
        running.queue->finish(job.connection);
        running.serving = false;
        PostQuitMessage(0);
        return;
    }
    running.requests->handle(job);
    running.serving = false;
    running.queue->finish(job.connection);
    sendHeldIfChanged();
    serveLane();
    running.requests->captureDue();
}

void answerBooks() {
    std::deque<uint64_t> queries;
    {
        std::lock_guard<std::mutex> guard(running.booksLock);
        queries.swap(running.booksQueries);
    }
    for (uint64_t query : queries) {
        running.link->send(WorkerFrame::BooksAnswer, query, running.requests->booksJson(running.connection, 0, 0));
    }
}

LRESULT CALLBACK workerProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case kWakeMessage: serveTurn(); return 0;
        case kLaneMessage: serveLane(); return 0;
        case kFlushMessage:
            if (running.link) running.link->flush();
            return 0;
        case kBooksMessage:
            if (running.requests) answerBooks();
            return 0;
        case kEndMessage:
            // Once the call in progress has returned: the instances go, then the process.
            if (running.queue && running.connection) {
                running.queue->close(running.connection);
            } else {
                PostQuitMessage(0);
            }
            return 0;
        case WM_TIMER:
            if (wParam == kRewakeTimer && running.queue) running.queue->rewake();
            if (wParam == kRewakeTimer) serveLane();  // a wake-up of the lane that could not be posted
            // Only a thread that serves its messages gets here inside a call: a box of the plug-in.
            if (wParam == kAliveTimer && running.serving && running.link) running.link->send(WorkerFrame::Alive, "");
            return 0;
        case WM_DISPLAYCHANGE:
            if (running.requests) running.requests->screenChanged();
            return 0;
        default: return DefWindowProcA(window, message, wParam, lParam);
    }
}

HWND makeWindow() {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = workerProcedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = kWindowClass;
    if (!RegisterClassA(&windowClass)) return nullptr;
    // Top-level (never shown), so that it hears of display changes.
    return CreateWindowExA(WS_EX_TOOLWINDOW, kWindowClass, "vantorplug plug-in process", WS_POPUP, 0, 0, 1, 1, nullptr,
                           nullptr, GetModuleHandleA(nullptr), nullptr);
}

struct WorkerOptions {
    RingHandles rings;
    HANDLE front = nullptr;
    std::string deviceFile;
    bool diagnostics = false;
    int instancesPerPage = 8;
};

HANDLE handleFrom(const char* text) {
    return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(std::strtoul(text, nullptr, 10)));
}

bool parse(int argc, char** argv, WorkerOptions* options) {
    if (argc < 4) return false;
    if (!options->rings.parse(argv[2])) return false;
    options->front = handleFrom(argv[3]);
    for (int i = 4; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--device" && i + 1 < argc) {
            options->deviceFile = argv[++i];
        } else if (option == "--instances-per-page" && i + 1 < argc) {
            options->instancesPerPage = std::atoi(argv[++i]);
        } else if (option == "--diagnostics") {
            options->diagnostics = true;
        } else if (option == "--front" && i + 1 < argc) {
            ++i;  // which front started it: for the process list only
        } else {
            return false;
        }
    }
    return options->front && options->instancesPerPage >= 1;
}

// A typed frame from the front, which read and checked the page's JSON: false, with one log line
// and the page answered `malformed`, when it did not arrive intact.
bool decoded(const std::string& payload, WorkerFrame answerAs, Request* request) {
    std::string why;
    if (decodeRequest(payload, running.diagnostics, request, &why)) return true;
    logLine("plug-in process %lu: a request frame from the front %s", GetCurrentProcessId(), why.c_str());
    running.link->send(answerAs, errorReply(-1, Refusal::Malformed, "the request did not reach the page's plug-in process intact"));
    return false;
}

// A request of the input lane: answered here when it can be, else served by the window thread
// ahead of the calls. Its answers, whatever they say, go as the lane's.
void laneReceived(const std::string& payload) {
    Request request;
    if (!decoded(payload, WorkerFrame::InputReply, &request)) return;
    if (!takesInputLane(request.op)) {
        running.link->send(WorkerFrame::InputReply, errorReply(request.id, Refusal::Malformed, "not a request of the input lane"));
        return;
    }
    const int64_t id = request.id;
    if (!running.lane->push(std::move(request), running.answerAtOnce)) {
        running.link->send(WorkerFrame::InputReply, errorReply(id, Refusal::Busy, "too many requests are waiting; try again"));
    }
}

// A request of the calls, taken from its typed frame.
void received(WorkerFrame kind, std::string payload) {
    uint64_t number = 0;
    if (kind == WorkerFrame::Attach && frameNumber(payload, &number)) {
        running.connection = number;
        return;
    }
    if (kind == WorkerFrame::Books && frameNumber(payload, &number)) {
        {
            std::lock_guard<std::mutex> guard(running.booksLock);
            running.booksQueries.push_back(number);
        }
        PostMessageA(running.window, kBooksMessage, 0, 0);
        return;
    }
    if (kind == WorkerFrame::Input) {
        laneReceived(payload);
        return;
    }
    if (kind != WorkerFrame::Request) return;
    Request request;
    if (!decoded(payload, WorkerFrame::Reply, &request)) return;
    const int64_t id = request.id;
    if (running.queue->push(running.connection, std::move(request)) != RequestQueue::Admission::Queued) {
        running.link->send(WorkerFrame::Reply, errorReply(id, Refusal::Busy, "too many requests are waiting; try again"));
    }
}

std::string finalBooks() {
    char text[256];
    std::snprintf(text, sizeof text,
                  "{\"liveAllocations\":%d,\"objectReferences\":%d,\"misuses\":%u,\"listeners\":%d,\"controls\":%d}",
                  vantorhost::liveAllocations(), vantorhost::liveObjectReferences(),
                  static_cast<unsigned>(vantorhost::hostAccounts().misuseCount), livePageListeners(),
                  vantorhost::standin::liveControls());
    return text;
}

}  // namespace

int runWorker(int argc, char** argv) {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(endOnFault);
    WorkerOptions options;
    if (!parse(argc, argv, &options)) {
        std::fprintf(stderr, "vantorhost: --worker is started by the companion itself\n");
        return 2;
    }
    char* view = options.rings.map();
    if (!view) {
        std::fprintf(stderr, "vantorhost: the plug-in process could not map its memory shared with the front\n");
        return 2;
    }
    SharedRing fromFront(view, true, options.rings, options.front);
    SharedRing toFront(view, false, options.rings, options.front);
    WorkerLink link(fromFront, toFront);
    running.link = &link;
    running.diagnostics = options.diagnostics;
    // The lines of each batch of the log leave together (with a reply, when one is written first).
    logThrough([&link](const std::string& line) { link.log(line); }, [&link] { link.flushLog(); });

    vantorhost::PluginHost& host = vantorhost::PluginHost::get();
    std::string error;
    if (!host.load(std::string(), &error)) {
        logLine("plug-in process %lu: loading the plug-in failed: %s", GetCurrentProcessId(), error.c_str());
        logFinish();
        return 1;
    }
    if (!options.deviceFile.empty() && !vantorhost::standin::loadDeviceFile(options.deviceFile, &error)) {
        logLine("plug-in process %lu: %s", GetCurrentProcessId(), error.c_str());
        host.shutdown();
        logFinish();
        return 1;
    }
    running.window = makeWindow();
    if (!running.window) {
        host.shutdown();
        logLine("plug-in process %lu: its window could not be made", GetCurrentProcessId());
        logFinish();
        return 1;
    }
    const HWND window = running.window;
    RequestQueue queue([window] { return PostMessageA(window, kWakeMessage, 0, 0) != 0; });
    PageRequests requests(
        host, options.diagnostics, options.instancesPerPage,
        [&link](uint64_t, std::string frame, bool refused) {
            if (running.servingLane) {
                link.send(refused ? WorkerFrame::InputRefused : WorkerFrame::InputReply, frame);
            } else {
                link.send(refused ? WorkerFrame::Refused : WorkerFrame::Reply, frame);
            }
        },
        [&link, window](uint64_t, std::string frame) {
            if (link.event(frame)) PostMessageA(window, kFlushMessage, 0, 0);
        },
        // From the encoding thread: after the events already waiting, as a frame of its own.
        [&link](uint64_t, std::string frame) { link.send(WorkerFrame::Binary, frame); },
        [&link](const Request& request) { return misbehave(request, link); });
    InputLaneQueue lane([window] { return PostMessageA(window, kLaneMessage, 0, 0) != 0; });
    // A `drawn` is taken by its picture stream on the reader thread, beside a call in progress.
    running.answerAtOnce = [&requests, &link](const Request& request) {
        if (!requests.takeDrawn(running.connection, request)) return false;
        link.send(WorkerFrame::InputReply, okReply(request.id));
        return true;
    };
    running.requests = &requests;
    running.queue = &queue;
    running.lane = &lane;
    SetTimer(window, kRewakeTimer, 250, nullptr);
    SetTimer(window, kAliveTimer, kAliveMilliseconds, nullptr);
    link.startReading(received, [window] { PostMessageA(window, kEndMessage, 0, 0); });
    link.send(WorkerFrame::Ready, controlLibraryNote(options.deviceFile));

    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    requests.destroyAll();
    sendHeldIfChanged();
    running.requests = nullptr;
    running.queue = nullptr;
    if (!options.deviceFile.empty()) vantorhost::standin::unloadDevice();
    host.pump();
    host.shutdown();
    link.flush();
    link.send(WorkerFrame::Final, finalBooks());
    logFinish();
    link.closeOutput();
    // The reader may still wait on its ring: the process ends here, whatever its threads do.
    ExitProcess(0);
}

}  // namespace companion
