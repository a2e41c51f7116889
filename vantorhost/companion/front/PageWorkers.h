// The front's side of the plug-in processes: each page (connection) gets one at its first embed,
// and its requests go there one at a time, in order, as its page sent them; what comes back goes to
// the page. A process that ends while its page is there (a crash, or the front ending it because
// its call did not return within the hang timeout) costs that page its instances: the page gets a
// `crash` or `hang` event, its call in progress and later calls on the lost instances reject, and
// its next embed starts a fresh process. One process is kept started ahead, so that a new page's
// first embed does not wait for a process to start; its successor starts once that embed is answered.
#pragma once

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "vantorhost/companion/front/PathPolicy.h"
#include "vantorhost/companion/front/WorkerProcess.h"
#include "vantorhost/companion/link/Job.h"

namespace companion {

// A call that has not returned after this long tells its page once that it is slow.
constexpr int kSlowSeconds = 5;
// The default hang timeout: what browsers that ran plug-ins out of process waited by default.
constexpr int kDefaultHangSeconds = 45;
// A books query waits this long for the plug-in processes' answers; one that has not answered by
// then (its thread blocked in a call) is left out.
constexpr int kBooksWaitMilliseconds = 2000;
// Instances a connection remembers as lost, so that their calls reject with the reason.
constexpr size_t kLostInstancesKept = 256;
// How long a plug-in process may take from its start to its first frame (loading the module)
// before it is ended as one that did not start; a call's hang timeout counts from then at the earliest.
constexpr int kWorkerStartSeconds = 60;

class PageWorkers {
public:
    struct Outputs {
        std::function<void(uint64_t connection, std::string frame, bool refused)> reply;
        std::function<void(uint64_t connection, std::string frame)> push;
        std::function<void(uint64_t connection, std::string bytes)> pushBinary;
        // The request of this connection is done: its next one may be handed out.
        std::function<void(uint64_t connection)> finish;
        // Asks for startSpare() on the thread that hands out the requests, soon.
        std::function<void()> spareWanted;
    };
    struct Settings {
        std::vector<std::string> workerArguments;  // after --worker and its handles
        int hangSeconds = kDefaultHangSeconds;
        // Where page paths may point; a call that names another place never reaches a plug-in process.
        const PathPolicy* paths = nullptr;
    };

    PageWorkers(Settings settings, Outputs outputs);
    ~PageWorkers();

    // Starts the first process ahead and waits until it has loaded the module; false with the
    // reason (from its log) when it could not. `note` is what it says of the control library.
    bool start(std::string* note, std::string* error);
    // A request or a closed page, from the request queue; the request's finish comes later. From
    // any thread: only an embed that has to start a process waits for it, and servesAnywhere()
    // says which those are.
    void handle(Job& job);
    // A request of the input lane (link/InputLane.h), from the network thread: on to the page's
    // process at once, past its calls waiting in the request queue, and answered without a finish.
    // False (to be answered `busy`) when kMaxInputLaneWaiting of the page's are with it already.
    bool input(uint64_t connection, const Request& request);
    // Whether the request may be handled on any thread (the network thread, a ring's reader): all
    // but an embed whose page has no process yet while none is started ahead and running.
    bool servesAnywhere(uint64_t connection, const Request& request) const;
    // Every quarter of a second: hang and slow calls, books queries whose time is up.
    void tick();
    void startSpare();
    // Every process ends (given kWorkerEndMilliseconds, then ended; one still starting is given
    // until kWorkerStartSeconds after its start); waits for them.
    void stopAll();

    size_t instanceCount() const;
    size_t processCount() const;
    // The books of the processes that ended by themselves, summed, as the front's last line says them.
    std::string finalBooks() const;

private:
    struct Attached;
    struct Page;
    struct Gather;
    using Clock = std::chrono::steady_clock;

    std::shared_ptr<Attached> launch(std::string* error);
    std::shared_ptr<Attached> workerFor(Page& page, std::string* error);
    bool received(const std::shared_ptr<Attached>& attached, WorkerFrame kind, std::string payload);
    void ended(const std::shared_ptr<Attached>& attached, unsigned long code, const char* why);
    void gatherBooks(Job& job);
    void answered(uint64_t query, const std::string& books);
    // Under lock_: the reply of a complete gather, its connection to finish.
    void complete(uint64_t query, std::vector<std::pair<uint64_t, std::string>>* replies);
    void forget(const std::shared_ptr<Attached>& attached);
    // Under lock_: ends it unless it is still starting and has time left; true when it was ended.
    bool endIfStarted(Attached& attached, Clock::time_point now, const char* why);
    // A call whose path arguments the path policy refuses is answered here; true when it was.
    bool refusedPath(uint64_t connection, const Request& request);
    // Under lock_: the reply to a request for an instance of a page with no process (none yet, or
    // lost with it), empty when it may go to the page's process; `counted` when it is a refusal.
    std::string refusalFor(const Page* page, const Request& request, bool* counted) const;

    Settings settings_;
    Outputs outputs_;
    HANDLE job_ = nullptr;
    mutable std::mutex lock_;
    std::condition_variable changed_;  // a process became ready or ended
    std::map<uint64_t, Page> pages_;
    std::vector<std::shared_ptr<Attached>> all_;  // every process that has not ended
    std::shared_ptr<Attached> spare_;
    std::map<uint64_t, Gather> gathers_;
    uint64_t nextQuery_ = 1;
    int64_t nextInstance_ = 1;  // never reused, across all processes
    bool stopping_ = false;
    long long finalCounts_[5] = {0, 0, 0, 0, 0};
    std::string readyNote_;
};

}  // namespace companion
