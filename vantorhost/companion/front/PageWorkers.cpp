// The front's plug-in processes: one per page, started at its first embed, watched for a crash or a hang.
#include "vantorhost/companion/front/PageWorkers.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "vantorhost/companion/common/Log.h"
#include "vantorhost/companion/link/InputLane.h"
#include "vantorhost/companion/link/Protocol.h"
#include "vantorhost/companion/link/RequestFrames.h"

namespace companion {

using nlohmann::json;

namespace {

const char kHangReason[] = "its call did not return within the hang timeout";
// A plug-in process's list of its instances: no more than it can hold.
constexpr size_t kMostHeld = 64;

unsigned long long number(uint64_t value) {
    return static_cast<unsigned long long>(value);
}

// A plug-in process's JSON, read with the request's depth limit; null when it is not an object.
json parsedObject(const std::string& text) {
    try {
        json::parser_callback_t depthLimit = [](int depth, json::parse_event_t, json&) {
            if (depth > kMaxNesting) throw std::runtime_error("nested too deeply");
            return true;
        };
        json value = json::parse(text, depthLimit);
        return value.is_object() ? value : json(nullptr);
    } catch (...) {
        return json(nullptr);
    }
}

const char* const kSummed[] = {"liveAllocations", "objectReferences", "misuses", "listeners", "controls", "journal"};

}  // namespace

struct PageWorkers::Attached {
    std::shared_ptr<WorkerProcess> process;
    uint64_t connection = 0;  // 0: started ahead, no page yet
    bool ready = false;
    bool ending = false;  // its page has gone
    bool hung = false;
    bool endedByFront = false;  // terminated once: not again
    Clock::time_point started;
    // Taken from ahead: the next one starts once this one has answered its first request (or
    // ended), so that the start does not slow that answer down.
    bool spareOwed = false;
    Clock::time_point lastSign;  // when it last sent anything
    std::vector<int64_t> held;
    std::string lastLine;  // of its log, to say why it could not start
};

struct PageWorkers::Page {
    std::shared_ptr<Attached> worker;
    bool holding = false;  // a request is with the process
    int64_t requestId = -1;
    int64_t instance = 0;
    Clock::time_point since;
    bool slowSent = false;
    std::deque<std::pair<int64_t, Refusal>> lost;
    // The ids of its input lane's requests with the process, oldest first: it answers them in order.
    std::deque<int64_t> inputs;
};

struct PageWorkers::Gather {
    uint64_t connection = 0;
    int64_t requestId = -1;
    size_t waiting = 0;
    uint64_t waitedFor = 0;
    std::vector<std::shared_ptr<Attached>> asked;  // yet to answer
    std::vector<std::pair<uint64_t, std::string>> answers;  // a process's page and its books
    Clock::time_point deadline;
};

PageWorkers::PageWorkers(Settings settings, Outputs outputs)
    : settings_(std::move(settings)), outputs_(std::move(outputs)) {
    // Every plug-in process is in this job: when the front ends, however it ends, they end too,
    // and a fault in one ends it without a dialog.
    job_ = CreateJobObjectA(nullptr, nullptr);
    if (job_) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags =
            JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
        SetInformationJobObject(job_, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }
}

PageWorkers::~PageWorkers() {
    stopAll();
    if (job_) CloseHandle(job_);
}

std::shared_ptr<PageWorkers::Attached> PageWorkers::launch(std::string* error) {
    std::shared_ptr<Attached> attached = std::make_shared<Attached>();
    attached->started = attached->lastSign = Clock::now();
    std::weak_ptr<Attached> weak = attached;
    WorkerProcess::Callbacks callbacks;
    callbacks.frame = [this, weak](WorkerFrame kind, std::string payload) {
        std::shared_ptr<Attached> held = weak.lock();
        return held ? received(held, kind, std::move(payload)) : true;
    };
    callbacks.ended = [this, weak](unsigned long code, const char* why) {
        if (std::shared_ptr<Attached> held = weak.lock()) ended(held, code, why);
    };
    attached->process = WorkerProcess::start(settings_.workerArguments, job_, std::move(callbacks), error);
    if (!attached->process) return nullptr;
    all_.push_back(attached);
    return attached;
}

bool PageWorkers::start(std::string* note, std::string* error) {
    std::unique_lock<std::mutex> guard(lock_);
    std::shared_ptr<Attached> first = launch(error);
    if (!first) return false;
    spare_ = first;
    const bool settled = changed_.wait_for(guard, std::chrono::seconds(60), [&] {
        return first->ready || !first->process->running() ||
               std::find(all_.begin(), all_.end(), first) == all_.end();
    });
    if (settled && first->ready) {
        *note = readyNote_;
        return true;
    }
    *error = "the plug-in process did not start" + (first->lastLine.empty() ? std::string() : ": " + first->lastLine);
    if (!settled) first->process->terminate("it did not start");
    return false;
}

void PageWorkers::startSpare() {
    std::lock_guard<std::mutex> guard(lock_);
    if (spare_ || stopping_) return;
    std::string error;
    spare_ = launch(&error);
    if (!spare_) logLine("no plug-in process could be started ahead: %s", error.c_str());
}

std::shared_ptr<PageWorkers::Attached> PageWorkers::workerFor(Page& page, std::string* error) {
    if (page.worker) return page.worker;
    std::shared_ptr<Attached> attached;
    if (spare_ && spare_->process->running()) {
        attached.swap(spare_);
        attached->spareOwed = true;
    } else {
        spare_.reset();
        attached = launch(error);
        if (!attached) return nullptr;
    }
    return attached;
}

bool PageWorkers::servesAnywhere(uint64_t connection, const Request& request) const {
    if (request.op != Op::Embed) return true;
    std::lock_guard<std::mutex> guard(lock_);
    auto page = pages_.find(connection);
    if (page != pages_.end() && page->second.worker) return true;
    return spare_ && spare_->ready && spare_->process->running();
}

void PageWorkers::handle(Job& job) {
    const uint64_t connection = job.connection;
    if (job.kind == Job::Kind::Closed) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            auto found = pages_.find(connection);
            if (found != pages_.end()) {
                if (found->second.worker) {
                    found->second.worker->ending = true;
                    found->second.worker->process->closeInput();
                }
                pages_.erase(found);
            }
        }
        outputs_.finish(connection);
        return;
    }
    const Request& request = job.request;
    if (servedBy(request.op) == Side::Front) {
        switch (request.op) {
#define VANTOR_REQUEST(Kind, wire, access, side, lane, handler, does, result, fields) \
    case Op::Kind: VANTOR_FRONT_##side(handler(job);) return;
#define VANTOR_FRONT_Front(call) call
#define VANTOR_FRONT_Network(call)
#define VANTOR_FRONT_Worker(call)
#include "vantorhost/companion/link/RequestKindList.h"
#undef VANTOR_FRONT_Front
#undef VANTOR_FRONT_Network
#undef VANTOR_FRONT_Worker
        }
    }
    if (refusedPath(connection, request)) return;
    std::unique_lock<std::mutex> guard(lock_);
    Page& page = pages_[connection];
    uint64_t assigned = 0;
    if (request.op == Op::Embed) {
        std::string error;
        const bool fresh = !page.worker;
        page.worker = workerFor(page, &error);
        if (!page.worker) {
            guard.unlock();
            logLine("connection %llu: embed refused: no plug-in process (%s)", number(connection), error.c_str());
            outputs_.reply(connection, errorReply(request.id, Refusal::EmbedRefused, "the page's plug-in process could not be started"), false);
            outputs_.finish(connection);
            return;
        }
        if (fresh) {
            page.worker->connection = connection;
            page.worker->process->send(workerFrame(WorkerFrame::Attach, connection, std::string()));
            logLine("connection %llu: plug-in process %lu serves it", number(connection), page.worker->process->processId());
        }
        assigned = static_cast<uint64_t>(nextInstance_++);
    } else {
        bool counted = false;
        const std::string refusal = refusalFor(&page, request, &counted);
        if (!refusal.empty()) {
            guard.unlock();
            outputs_.reply(connection, refusal, counted);
            outputs_.finish(connection);
            return;
        }
    }
    page.holding = true;
    page.requestId = request.id;
    page.instance = request.op == Op::Embed ? static_cast<int64_t>(assigned) : request.instance;
    page.since = Clock::now();
    page.slowSent = false;
    if (request.op == Op::Embed) job.request.instance = static_cast<int64_t>(assigned);
    // A process that cannot take it has ended or will: its end answers the request.
    page.worker->process->send(workerFrame(WorkerFrame::Request, encodeRequest(job.request)));
}

std::string PageWorkers::refusalFor(const Page* page, const Request& request, bool* counted) const {
    *counted = false;
    if (page) {
        for (const std::pair<int64_t, Refusal>& lost : page->lost) {
            if (lost.first != request.instance) continue;
            return errorReply(request.id, lost.second,
                              "instance " + std::to_string(request.instance) + " was lost when the page's plug-in process " +
                                  (lost.second == Refusal::Hang ? "hung and was ended" : "crashed"));
        }
        if (page->worker) return std::string();
    }
    if (request.op == Op::Fault) return errorReply(request.id, Refusal::FalseAnswer, "the page has no plug-in process; embed first");
    *counted = true;
    return errorReply(request.id, Refusal::UnknownInstance, "no such instance on this connection");
}

bool PageWorkers::input(uint64_t connection, const Request& request) {
    std::unique_lock<std::mutex> guard(lock_);
    auto found = pages_.find(connection);
    Page* page = found == pages_.end() ? nullptr : &found->second;
    bool counted = false;
    const std::string refusal = refusalFor(page, request, &counted);
    if (!refusal.empty()) {
        guard.unlock();
        outputs_.reply(connection, refusal, counted);
        return true;
    }
    if (page->inputs.size() >= kMaxInputLaneWaiting) return false;
    page->inputs.push_back(request.id);
    // As a request: a process that cannot take it has ended or will, and its end answers it.
    page->worker->process->send(workerFrame(WorkerFrame::Input, encodeRequest(request)));
    return true;
}

bool PageWorkers::refusedPath(uint64_t connection, const Request& request) {
    std::string reason;
    if (request.op != Op::Call || !settings_.paths || settings_.paths->allowsCall(request.name, request.args, &reason)) {
        return false;
    }
    logLine("connection %llu: instance %lld %s refused: %s", number(connection), static_cast<long long>(request.instance),
            request.name.c_str(), reason.c_str());
    outputs_.reply(connection, errorReply(request.id, Refusal::PathRefused, reason), false);
    outputs_.finish(connection);
    return true;
}

bool PageWorkers::received(const std::shared_ptr<Attached>& attached, WorkerFrame kind, std::string payload) {
    std::unique_lock<std::mutex> guard(lock_);
    // Events and log lines are no sign that its thread is not stuck (a loop may send them for good):
    // answers and Alive frames, which only a thread that serves its messages sends, are. The input
    // lane's answers are not: a `drawn` is answered beside a call that has not returned.
    if (kind != WorkerFrame::Event && kind != WorkerFrame::Binary && kind != WorkerFrame::Log &&
        kind != WorkerFrame::InputReply && kind != WorkerFrame::InputRefused) {
        attached->lastSign = Clock::now();
    }
    const uint64_t connection = attached->ending ? 0 : attached->connection;
    auto page = connection ? pages_.find(connection) : pages_.end();
    const bool served = page != pages_.end() && page->second.worker == attached;
    switch (kind) {
        case WorkerFrame::Ready:
            attached->ready = true;
            if (readyNote_.empty()) readyNote_ = payload;
            changed_.notify_all();
            return true;
        case WorkerFrame::Alive: return true;
        case WorkerFrame::Log:
            attached->lastLine = payload;
            guard.unlock();
            logLine("%s", payload.c_str());
            return true;
        case WorkerFrame::Reply:
        case WorkerFrame::Refused: {
            if (attached->spareOwed) {
                attached->spareOwed = false;
                if (outputs_.spareWanted) outputs_.spareWanted();
            }
            if (attached->ending) return true;  // its page has gone: so has the reply's reader
            if (!served || !page->second.holding) return false;  // a reply to nothing
            page->second.holding = false;
            outputs_.reply(connection, std::move(payload), kind == WorkerFrame::Refused);
            guard.unlock();
            outputs_.finish(connection);
            return true;
        }
        case WorkerFrame::InputReply:
        case WorkerFrame::InputRefused:
            if (attached->ending) return true;
            if (!served || page->second.inputs.empty()) return false;  // a reply to nothing
            page->second.inputs.pop_front();
            outputs_.reply(connection, std::move(payload), kind == WorkerFrame::InputRefused);
            return true;
        case WorkerFrame::Event:
            if (served) outputs_.push(connection, std::move(payload));
            return true;
        case WorkerFrame::Binary:
            if (served && outputs_.pushBinary) outputs_.pushBinary(connection, std::move(payload));
            return true;
        case WorkerFrame::Held: {
            json list;
            try {
                list = json::parse(payload);
            } catch (...) {
                return false;
            }
            if (!list.is_array() || list.size() > kMostHeld) return false;
            std::vector<int64_t> held;
            for (const json& id : list) {
                if (!id.is_number_integer()) return false;
                held.push_back(id.get<int64_t>());
            }
            attached->held = held;
            return true;
        }
        case WorkerFrame::BooksAnswer: {
            uint64_t query = 0;
            frameNumber(payload, &query);
            auto gather = gathers_.find(query);
            if (gather == gathers_.end()) return true;  // answered after its time
            auto& asked = gather->second.asked;
            auto at = std::find(asked.begin(), asked.end(), attached);
            if (at == asked.end()) return false;  // an answer to a question it was not asked
            asked.erase(at);
            gather->second.answers.emplace_back(attached->connection, afterFrameNumber(payload));
            std::vector<std::pair<uint64_t, std::string>> replies;
            if (asked.empty()) complete(query, &replies);
            guard.unlock();
            for (auto& reply : replies) {
                outputs_.reply(reply.first, std::move(reply.second), false);
                outputs_.finish(reply.first);
            }
            return true;
        }
        case WorkerFrame::Final: {
            const json books = parsedObject(payload);
            for (size_t i = 0; i < 5; ++i) {
                if (books.is_object() && books.contains(kSummed[i]) && books[kSummed[i]].is_number_integer()) {
                    finalCounts_[i] += books[kSummed[i]].get<long long>();
                }
            }
            return true;
        }
        default: return false;
    }
}

void PageWorkers::forget(const std::shared_ptr<Attached>& attached) {
    all_.erase(std::remove(all_.begin(), all_.end(), attached), all_.end());
    if (spare_ == attached) spare_.reset();
}

void PageWorkers::ended(const std::shared_ptr<Attached>& attached, unsigned long code, const char* why) {
    std::unique_lock<std::mutex> guard(lock_);
    forget(attached);
    if (attached->spareOwed && outputs_.spareWanted) outputs_.spareWanted();
    uint64_t finished = 0;
    const unsigned long process = attached->process->processId();
    auto page = attached->connection && !attached->ending ? pages_.find(attached->connection) : pages_.end();
    if (page != pages_.end() && page->second.worker == attached) {
        const uint64_t connection = attached->connection;
        const bool hang = why == kHangReason;
        const Refusal refusal = hang ? Refusal::Hang : Refusal::Crash;
        Page& lost = page->second;
        outputs_.push(connection, endedEvent(hang ? "hang" : "crash", attached->held, code));
        for (int64_t id : attached->held) {
            lost.lost.emplace_back(id, refusal);
            if (lost.lost.size() > kLostInstancesKept) lost.lost.pop_front();
        }
        const char* const message = hang ? "the page's plug-in process did not return from the call within the hang "
                                           "timeout and was ended"
                                         : "the page's plug-in process crashed";
        for (int64_t id : lost.inputs) outputs_.reply(connection, errorReply(id, refusal, message), false);
        lost.inputs.clear();
        if (lost.holding) {
            lost.holding = false;
            outputs_.reply(connection, errorReply(lost.requestId, refusal, message), false);
            finished = connection;
        }
        lost.worker.reset();
        logLine("connection %llu: its plug-in process %lu %s (exit code 0x%08lX%s%s); %u instances lost",
                number(connection), process, hang ? "hung" : "crashed", code, why && !hang ? ": " : "",
                why && !hang ? why : "", static_cast<unsigned>(attached->held.size()));
    } else if (code != 0 || why) {
        logLine("plug-in process %lu ended (exit code 0x%08lX%s%s)", process, code, why ? ": " : "", why ? why : "");
    }
    std::vector<std::pair<uint64_t, std::string>> replies;
    std::vector<uint64_t> done;
    for (auto& entry : gathers_) {
        auto& asked = entry.second.asked;
        asked.erase(std::remove(asked.begin(), asked.end(), attached), asked.end());
        if (asked.empty()) done.push_back(entry.first);
    }
    for (uint64_t query : done) complete(query, &replies);
    changed_.notify_all();
    guard.unlock();
    if (finished) outputs_.finish(finished);
    for (auto& reply : replies) {
        outputs_.reply(reply.first, std::move(reply.second), false);
        outputs_.finish(reply.first);
    }
}

void PageWorkers::gatherBooks(Job& job) {
    std::unique_lock<std::mutex> guard(lock_);
    const uint64_t query = nextQuery_++;
    Gather& gather = gathers_[query];
    gather.connection = job.connection;
    gather.requestId = job.request.id;
    gather.waiting = job.waitingOnArrival;
    gather.waitedFor = job.servedWhileWaiting;
    gather.deadline = Clock::now() + std::chrono::milliseconds(kBooksWaitMilliseconds);
    for (const std::shared_ptr<Attached>& attached : all_) {
        if (!attached->connection || !attached->ready) continue;
        if (attached->process->send(workerFrame(WorkerFrame::Books, query, std::string()))) gather.asked.push_back(attached);
    }
    std::vector<std::pair<uint64_t, std::string>> replies;
    if (gather.asked.empty()) complete(query, &replies);
    guard.unlock();
    for (auto& reply : replies) {
        outputs_.reply(reply.first, std::move(reply.second), false);
        outputs_.finish(reply.first);
    }
}

void PageWorkers::complete(uint64_t query, std::vector<std::pair<uint64_t, std::string>>* replies) {
    auto found = gathers_.find(query);
    if (found == gathers_.end()) return;
    const Gather& gather = found->second;
    json result = json::object();
    for (const char* key : kSummed) result[key] = 0;
    json instances = json::array();
    for (const auto& answer : gather.answers) {
        const json books = parsedObject(answer.second);
        if (!books.is_object()) continue;
        for (const char* key : kSummed) {
            if (books.contains(key) && books[key].is_number_integer()) {
                result[key] = result[key].get<long long>() + books[key].get<long long>();
            }
        }
        if (!books.contains("instances") || !books["instances"].is_array()) continue;
        for (json entry : books["instances"]) {
            if (!entry.is_object()) continue;
            entry["mine"] = answer.first == gather.connection;
            instances.push_back(entry);
        }
    }
    // In the order of their numbers, whichever process answered first.
    std::sort(instances.begin(), instances.end(), [](const json& a, const json& b) {
        return a.value("instance", int64_t{0}) < b.value("instance", int64_t{0});
    });
    double cpuMilliseconds = 0;
    for (const auto& answer : gather.answers) {
        const json books = parsedObject(answer.second);
        if (books.is_object() && books.contains("cpuMilliseconds") && books["cpuMilliseconds"].is_number()) {
            cpuMilliseconds += books["cpuMilliseconds"].get<double>();
        }
    }
    result["cpuMilliseconds"] = cpuMilliseconds;  // of the plug-in processes, where the pictures are made
    json processes = json::array();
    for (const std::shared_ptr<Attached>& attached : all_) processes.push_back(attached->process->processId());
    result["waiting"] = gather.waiting;
    result["waitedFor"] = gather.waitedFor;
    result["instances"] = instances;
    result["screen"] = {{"x", GetSystemMetrics(SM_XVIRTUALSCREEN)}, {"y", GetSystemMetrics(SM_YVIRTUALSCREEN)},
                        {"width", GetSystemMetrics(SM_CXVIRTUALSCREEN)}, {"height", GetSystemMetrics(SM_CYVIRTUALSCREEN)}};
    result["processes"] = processes;
    result["unanswered"] = gather.asked.size();
    json reply{{"id", gather.requestId}, {"ok", true}, {"result", result}};
    replies->emplace_back(gather.connection, reply.dump(-1, ' ', false, json::error_handler_t::replace));
    gathers_.erase(found);
}

void PageWorkers::tick() {
    std::unique_lock<std::mutex> guard(lock_);
    const Clock::time_point now = Clock::now();
    for (const std::shared_ptr<Attached>& attached : all_) {
        if (!attached->ready && now - attached->started >= std::chrono::seconds(kWorkerStartSeconds)) {
            endIfStarted(*attached, now, "it did not start");
        }
    }
    for (auto& entry : pages_) {
        Page& page = entry.second;
        // A call waiting for its process to start has not reached the plug-in yet.
        if (!page.holding || !page.worker || page.worker->hung || !page.worker->ready) continue;
        // Heard from since the call began: an Alive frame says the thread serves its messages.
        const Clock::time_point from = std::max(page.since, page.worker->lastSign);
        const auto quiet = std::chrono::duration_cast<std::chrono::milliseconds>(now - from).count();
        if (quiet >= static_cast<long long>(settings_.hangSeconds) * 1000) {
            page.worker->hung = true;
            page.worker->endedByFront = true;
            page.worker->process->terminate(kHangReason);
        } else if (quiet >= kSlowSeconds * 1000 && !page.slowSent) {
            page.slowSent = true;
            outputs_.push(entry.first, slowEvent(page.instance, kSlowSeconds));
        }
    }
    std::vector<uint64_t> late;
    for (const auto& entry : gathers_) {
        if (now >= entry.second.deadline) late.push_back(entry.first);
    }
    std::vector<std::pair<uint64_t, std::string>> replies;
    for (uint64_t query : late) complete(query, &replies);
    guard.unlock();
    for (auto& reply : replies) {
        outputs_.reply(reply.first, std::move(reply.second), false);
        outputs_.finish(reply.first);
    }
}

bool PageWorkers::endIfStarted(Attached& attached, Clock::time_point now, const char* why) {
    if (attached.endedByFront) return true;
    // Ended by force while it is still being made, a process can be left half-made and never end
    // (seen under Wine on a loaded machine); one that has yet to send its first frame ends by
    // itself once it reads its closed ring, so it is given its start's time.
    if (!attached.ready && now - attached.started < std::chrono::seconds(kWorkerStartSeconds)) return false;
    attached.endedByFront = true;
    attached.process->terminate(why);
    return true;
}

void PageWorkers::stopAll() {
    std::unique_lock<std::mutex> guard(lock_);
    stopping_ = true;
    for (const std::shared_ptr<Attached>& attached : all_) {
        attached->ending = true;
        attached->process->closeInput();
    }
    const Clock::time_point endBy = Clock::now() + std::chrono::milliseconds(kWorkerEndMilliseconds);
    const Clock::time_point giveUp = endBy + std::chrono::seconds(kWorkerStartSeconds + 10);
    changed_.wait_until(guard, endBy, [this] { return all_.empty(); });
    while (!all_.empty() && Clock::now() < giveUp) {
        const Clock::time_point now = Clock::now();
        for (const std::shared_ptr<Attached>& attached : all_) endIfStarted(*attached, now, "the companion stopped");
        changed_.wait_for(guard, std::chrono::milliseconds(100), [this] { return all_.empty(); });
    }
}

size_t PageWorkers::instanceCount() const {
    std::lock_guard<std::mutex> guard(lock_);
    size_t count = 0;
    for (const std::shared_ptr<Attached>& attached : all_) {
        if (attached->connection && !attached->ending) count += attached->held.size();
    }
    return count;
}

size_t PageWorkers::processCount() const {
    std::lock_guard<std::mutex> guard(lock_);
    return all_.size();
}

std::string PageWorkers::finalBooks() const {
    std::lock_guard<std::mutex> guard(lock_);
    char line[256];
    std::snprintf(line, sizeof line,
                  "live host allocations %lld, object references %lld, misuse of host functions %lld, page listeners "
                  "%lld, controls alive %lld",
                  finalCounts_[0], finalCounts_[1], finalCounts_[2], finalCounts_[3], finalCounts_[4]);
    return line;
}

}  // namespace companion
