// Serves a page's requests on the plug-in in the plug-in process, on its window thread.
#include "vantorhost/companion/worker/PageRequests.h"

#include <cstdio>

#include <cstring>

#include <nlohmann/json.hpp>

#include "events/NotifyCodes.h"
#include "events/NotifyRecords.h"
#include "vantorhost/companion/common/Log.h"
#include "vantorhost/companion/worker/CallLog.h"
#include "vantorhost/companion/worker/PointerDelivery.h"
#include "vantorhost/core/HostFunctions.h"
#include "vantorhost/core/RefusalReasons.h"
#include "vantorhost/core/StandInInterface.h"
#include "vantorhost/core/Variants.h"

namespace companion {

namespace {

namespace standin = vantorhost::standin;

unsigned long long number(uint64_t value) {
    return static_cast<unsigned long long>(value);
}


void putInt32(std::vector<uint8_t>& record, size_t offset, int32_t value) {
    std::memcpy(record.data() + offset, &value, sizeof value);
}

// StateChanged(sequence, 1, 0): the sequence number lets the page check order and loss.
std::vector<uint8_t> statusRecord(int32_t sequence) {
    std::vector<uint8_t> record(kStatusRecordSize);
    putInt32(record, kStateChangedLoginIdOffset, sequence);
    putInt32(record, kStateChangedStateOffset, 1);
    putInt32(record, kStatusSubCodeOffset, kStatusStateChanged);
    putInt32(record, kStateChangedValueOffset, 0);
    return record;
}

}  // namespace

PageRequests::PageRequests(vantorhost::PluginHost& host, bool diagnostics, int instancesPerPage, Reply reply,
                           Send push, Send sendBinary, Misbehave misbehave)
    : host_(host),
      diagnostics_(diagnostics),
      reply_(std::move(reply)),
      push_(std::move(push)),
      misbehave_(std::move(misbehave)),
      instances_(instancesPerPage),
      pictures_(std::move(sendBinary)) {
    // The stand-in's journal of calls is for the diagnostic books only: a companion runs for weeks.
    standin::setJournalEnabled(diagnostics_);
}

PageRequests::~PageRequests() {
    destroyAll();
    for (auto& entry : pages_) entry.second->open = false;
}

std::shared_ptr<PageChannel> PageRequests::page(uint64_t connection) {
    std::shared_ptr<PageChannel>& channel = pages_[connection];
    if (!channel) {
        channel = std::make_shared<PageChannel>();
        channel->connection = connection;
        channel->send = push_;
    }
    return channel;
}

void PageRequests::closePage(uint64_t connection) {
    auto found = pages_.find(connection);
    if (found == pages_.end()) return;
    found->second->open = false;
    pages_.erase(found);
}

void PageRequests::refuse(uint64_t connection, const Request& request, Refusal refusal, const std::string& message) {
    logLine("connection %llu: %s refused: %s", number(connection), opName(request.op), refusalCode(refusal));
    reply_(connection, errorReply(request.id, refusal, message), refusal == Refusal::UnknownInstance);
}

void PageRequests::handle(Job& job) {
    if (job.kind == Job::Kind::Closed) {
        for (int64_t id : instances_.idsOf(job.connection)) destroy(id);
        closePage(job.connection);
        return;
    }
    const Request& request = job.request;
    switch (request.op) {
#define VANTOR_WORKER_Worker(Kind, handler) \
    case Op::Kind: serve(job.connection, request, &PageRequests::handler); return;
#define VANTOR_WORKER_Front(Kind, handler)
#define VANTOR_WORKER_Network(Kind, handler)
#define VANTOR_REQUEST(Kind, wire, access, side, lane, handler, does, result, fields) VANTOR_WORKER_##side(Kind, handler)
#include "vantorhost/companion/link/RequestKindList.h"
#undef VANTOR_WORKER_Worker
#undef VANTOR_WORKER_Front
#undef VANTOR_WORKER_Network
        default: return;  // the front serves these itself
    }
}

void PageRequests::serve(uint64_t connection, const Request& request, Handler handler) {
    (this->*handler)(connection, request);
}

void PageRequests::serve(uint64_t connection, const Request& request, InstanceHandler handler) {
    HostedInstance* hosted = instances_.find(connection, request.instance);
    if (!hosted) {
        refuse(connection, request, Refusal::UnknownInstance, "no such instance on this connection");
        return;
    }
    (this->*handler)(connection, *hosted, request);
}

void PageRequests::destroyRequested(uint64_t connection, HostedInstance& hosted, const Request& request) {
    const int64_t id = hosted.id;
    destroy(id);
    logLine("connection %llu: instance %lld destroyed", number(connection), static_cast<long long>(id));
    reply_(connection, okReply(request.id), false);
}

void PageRequests::fault(uint64_t connection, const Request& request) {
    const std::string reply = misbehave_(request);
    if (!reply.empty()) reply_(connection, reply, false);
}

bool PageRequests::admitted(uint64_t connection, const Request& request) {
    switch (instances_.admit(connection)) {
        case Admission::Admitted: return true;
        case Admission::PageFull:
            refuse(connection, request, Refusal::NoSlot,
                   "this page holds " + std::to_string(instances_.perPage()) +
                       " instances, the most one page may (--instances-per-page); destroy one first");
            return false;
        case Admission::ModuleFull:
            refuse(connection, request, Refusal::NoSlot,
                   "all " + std::to_string(InstanceTable::moduleSlots()) +
                       " instance slots of this page's plug-in process are in use; try again when one is destroyed");
            return false;
    }
    return false;
}

bool PageRequests::pictureFits(uint64_t connection, const Request& request, int width, int height) {
    const int screenWidth = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    if (width <= screenWidth && height <= screenHeight) return true;
    refuse(connection, request, Refusal::PictureTooLarge,
           "a picture in the page is at most " + std::to_string(screenWidth) + " x " + std::to_string(screenHeight) +
               " pixels, the virtual screen");
    return false;
}

void PageRequests::embed(uint64_t connection, const Request& request) {
    const bool inPage = request.picture == PictureMode::Page;
    if (inPage && !pictureFits(connection, request, request.width, request.height)) return;
    if (!admitted(connection, request)) return;
    HostedInstance& hosted = instances_.add(connection, request.instance);
    vantorhost::Instance& instance = hosted.instance;
    host_.create(instance, request.params);
    if (instance.newResult != NPERR_NO_ERROR) {
        const std::string reason = "the plug-in refused the instance (NPP_New answered " +
                                   std::to_string(instance.newResult) + ")";
        instances_.remove(hosted.id);
        refuse(connection, request, Refusal::EmbedRefused, reason);
        return;
    }
    if (!hosted.overlay.create(request.width, request.height, request.picture)) {
        host_.destroy(instance);
        instances_.remove(hosted.id);
        refuse(connection, request, Refusal::EmbedRefused, "the companion could not make a window");
        return;
    }
    instance.hwnd = hosted.overlay.pluginWindow();
    const NPError attached = host_.setWindow(instance, hosted.overlay.npWindow());
    if (attached != NPERR_NO_ERROR) {
        destroy(hosted.id);
        refuse(connection, request, Refusal::EmbedRefused,
               "the plug-in refused the window (NPP_SetWindow answered " + std::to_string(attached) + ")");
        return;
    }
    hosted.script = host_.scriptObject(instance);
    if (!hosted.script) {
        destroy(hosted.id);
        refuse(connection, request, Refusal::EmbedRefused, "the plug-in gave no script object");
        return;
    }
    if (inPage) pictures_.add(hosted.id, connection, hosted.overlay.pluginWindow(), request.fps);
    logLine("connection %llu: instance %lld embedded (%d x %d, %u parameters, picture %s)", number(connection),
            static_cast<long long>(hosted.id), request.width, request.height,
            static_cast<unsigned>(request.params.size()), inPage ? "in the page" : "in a window");
    reply_(connection, instanceReply(request.id, hosted.id), false);
}

bool PageRequests::variants(HostedInstance& hosted, const std::vector<WireValue>& values, std::vector<NPVariant>* out,
                            std::vector<NPObject*>* made) {
    for (const WireValue& value : values) {
        if (value.kind != WireValue::Kind::Listener) {
            out->push_back(toVariant(value));
            continue;
        }
        PageListener* listener =
            makePageListener(host_.hostTable(), &hosted.instance.npp, page(hosted.connection), hosted.id, value.listener);
        if (!listener) return false;
        made->push_back(listener);
        out->push_back(vantorhost::objectValue(listener));
    }
    return true;
}

void PageRequests::call(uint64_t connection, HostedInstance& hosted, const Request& request) {
    // Only a name someone has asked the host for can be one of the plug-in's; asking for a new
    // one would intern it for the life of the process.
    if (!vantorhost::knownIdentifier(request.name) || !host_.hasMethod(hosted.script, request.name.c_str())) {
        refuse(connection, request, Refusal::UnknownName, "the plug-in has no method of that name");
        return;
    }
    std::vector<NPVariant> args;
    std::vector<NPObject*> listeners;
    bool served = false;
    NPVariant result = vantorhost::voidValue();
    const bool made = variants(hosted, request.args, &args, &listeners);
    if (made) {
        served = host_.invoke(hosted.script, request.name.c_str(), args.data(), static_cast<uint32_t>(args.size()),
                              &result);
    }
    // As a browser drops its argument references after the call: the plug-in retained what it keeps.
    for (NPObject* listener : listeners) host_.release(listener);
    logLine("connection %llu: instance %lld %s -> %s", number(connection), static_cast<long long>(hosted.id),
            describeCall(request.name, request.args, diagnostics_).c_str(),
            served ? describeResult(result, diagnostics_).c_str() : "false (refused)");
    if (!served) {
        // Why, as far as the name's checks tell; the log line above keeps to the call's shape.
        const std::string refusal =
            made ? vantorhost::refusalText(request.name, args.data(), static_cast<uint32_t>(args.size()),
                                           hosted.overlay.pluginWindow() != nullptr)
                 : request.name + " answered false";
        reply_(connection, errorReply(request.id, Refusal::FalseAnswer, refusal), false);
        return;
    }
    std::string frame = valueReply(request.id, result);
    host_.releaseVariant(&result);
    reply_(connection, std::move(frame), false);
}

void PageRequests::set(uint64_t connection, HostedInstance& hosted, const Request& request) {
    if (!vantorhost::knownIdentifier(request.name) || !host_.hasProperty(hosted.script, request.name.c_str())) {
        refuse(connection, request, Refusal::UnknownName, "the plug-in has no property of that name");
        return;
    }
    std::vector<NPVariant> value;
    std::vector<NPObject*> listeners;
    bool assigned = false;
    const bool made = variants(hosted, {request.value}, &value, &listeners);
    if (made) {
        assigned = host_.setProperty(hosted.script, request.name.c_str(), value[0]);
    }
    for (NPObject* listener : listeners) host_.release(listener);
    logLine("connection %llu: instance %lld %s = %s -> %s", number(connection), static_cast<long long>(hosted.id),
            request.name.c_str(), describeValue(request.value, diagnostics_).c_str(), assigned ? "true" : "false (refused)");
    if (!assigned) {
        const std::string refusal =
            made ? vantorhost::refusalText(request.name, value.data(), 1, hosted.overlay.pluginWindow() != nullptr)
                 : request.name + " answered false";
        reply_(connection, errorReply(request.id, Refusal::FalseAnswer, "assigning " + refusal), false);
        return;
    }
    reply_(connection, okReply(request.id), false);
}

void PageRequests::place(uint64_t connection, HostedInstance& hosted, const Request& request) {
    const bool inPage = hosted.overlay.mode() == PictureMode::Page;
    if (inPage && !pictureFits(connection, request, request.rect.width, request.rect.height)) return;
    if (hosted.overlay.place(request.rect, request.visible)) {
        // A browser tells the plug-in of every new size of its window.
        host_.setWindow(hosted.instance, hosted.overlay.npWindow());
    }
    if (inPage) pictures_.show(hosted.id, request.visible && request.rect.width > 0 && request.rect.height > 0);
    reply_(connection, okReply(request.id), false);
}

void PageRequests::drawn(uint64_t connection, HostedInstance& hosted, const Request& request) {
    if (!pictures_.drawn(hosted.id, connection, request.sequence)) {
        refuse(connection, request, Refusal::NoPicture, "the instance's picture is not drawn in the page");
        return;
    }
    reply_(connection, okReply(request.id), false);
}

bool PageRequests::takeDrawn(uint64_t connection, const Request& request) {
    return request.op == Op::Drawn && pictures_.drawn(request.instance, connection, request.sequence);
}

void PageRequests::input(uint64_t connection, HostedInstance& hosted, const Request& request) {
    if (hosted.overlay.mode() != PictureMode::Page) {
        refuse(connection, request, Refusal::NoPicture, "the instance's picture is not drawn in the page");
        return;
    }
    deliverPointer(hosted.overlay.pluginWindow(), request.input, &hosted.pointerCapture);
    reply_(connection, okReply(request.id), false);
}

void PageRequests::screenChanged() {
    for (const auto& entry : instances_.all()) {
        HostedInstance& hosted = *entry.second;
        if (hosted.overlay.replace()) host_.setWindow(hosted.instance, hosted.overlay.npWindow());
    }
    logLine("the screen is now %d x %d at (%d, %d): %u windows placed again", GetSystemMetrics(SM_CXVIRTUALSCREEN),
            GetSystemMetrics(SM_CYVIRTUALSCREEN), GetSystemMetrics(SM_XVIRTUALSCREEN),
            GetSystemMetrics(SM_YVIRTUALSCREEN), static_cast<unsigned>(instances_.size()));
}

std::string PageRequests::booksJson(uint64_t connection, size_t waiting, uint64_t waitedFor) const {
    std::string instances = "[";
    for (const auto& entry : instances_.all()) {
        const HostedInstance& hosted = *entry.second;
        const RECT rect = hosted.overlay.screenRect();
        char line[256];
        std::snprintf(line, sizeof line,
                      "%s{\"instance\":%lld,\"mine\":%s,\"visible\":%s,\"rect\":{\"x\":%ld,\"y\":%ld,\"width\":%ld,"
                      "\"height\":%ld}",
                      instances.size() > 1 ? "," : "", static_cast<long long>(hosted.id),
                      hosted.connection == connection ? "true" : "false", hosted.overlay.visible() ? "true" : "false",
                      rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
        instances += line;
        PictureCounts counts;
        if (pictures_.counts(hosted.id, &counts)) {
            std::snprintf(line, sizeof line,
                          ",\"picture\":{\"fps\":%d,\"showing\":%s,\"captured\":%llu,\"sent\":%llu,"
                          "\"unacknowledged\":%u}",
                          counts.fps, counts.visible ? "true" : "false", number(counts.captured), number(counts.sent),
                          static_cast<unsigned>(counts.unacknowledged));
            instances += line;
        }
        instances += "}";
    }
    instances += "]";
    char counts[448];
    std::snprintf(counts, sizeof counts,
                  "{\"liveAllocations\":%d,\"objectReferences\":%d,\"misuses\":%u,\"listeners\":%d,"
                  "\"controls\":%d,\"journal\":%d,\"waiting\":%u,\"waitedFor\":%llu,\"instances\":",
                  vantorhost::liveAllocations(), vantorhost::liveObjectReferences(),
                  static_cast<unsigned>(vantorhost::hostAccounts().misuseCount), livePageListeners(),
                  standin::liveControls(), standin::journalCount(),
                  static_cast<unsigned>(waiting), number(waitedFor));
    FILETIME created, exited, kernel, user;
    double cpuMilliseconds = 0;
    if (GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) {
        const auto ticks = [](const FILETIME& time) { return (uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime; };
        cpuMilliseconds = static_cast<double>(ticks(kernel) + ticks(user)) / 10000.0;
    }
    char screen[224];
    std::snprintf(screen, sizeof screen, ",\"cpuMilliseconds\":%.1f,\"screen\":{\"x\":%d,\"y\":%d,\"width\":%d,\"height\":%d}}",
                  cpuMilliseconds,
                  GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                  GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN));
    return std::string(counts) + instances + screen;
}

void PageRequests::journal(uint64_t connection, const Request& request) {
    nlohmann::json lines = nlohmann::json::array();
    const int count = standin::journalCount();
    for (int i = request.from; i < count && i < request.from + kMostJournalLines; ++i) {
        lines.push_back(standin::journalLine(i));
    }
    const nlohmann::json result{{"count", count}, {"lines", lines}};
    reply_(connection, textReply(request.id, result.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)), false);
}

void PageRequests::notify(uint64_t connection, HostedInstance& hosted, const Request& request) {
    const int control = standin::controlOfWindow(hosted.instance.hwnd);
    int posted = 0;
    for (int i = 0; control && i < request.count; ++i) {
        if (standin::postNotify(control, kNotifyStatus, statusRecord(i))) ++posted;
    }
    if (!posted) {
        reply_(connection, errorReply(request.id, Refusal::FalseAnswer, "the instance has no started control"), false);
        return;
    }
    reply_(connection, textReply(request.id, "{\"posted\":" + std::to_string(posted) + "}"), false);
}

void PageRequests::destroy(int64_t id) {
    for (const auto& entry : instances_.all()) {
        if (entry.first != id) continue;
        HostedInstance& hosted = *entry.second;
        pictures_.remove(id);  // before anything else: no frame of it leaves from now on
        if (!hosted.instance.destroyed) host_.destroy(hosted.instance);
        // After NPP_Destroy: the plug-in has given back its own reference by now.
        if (hosted.script) host_.release(hosted.script);
        hosted.script = nullptr;
        hosted.overlay.destroy();
        instances_.remove(id);
        return;
    }
}

void PageRequests::destroyAll() {
    for (int64_t id : instances_.allIds()) destroy(id);
}

}  // namespace companion
