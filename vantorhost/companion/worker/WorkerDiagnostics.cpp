// The faults a page may ask its plug-in process for with --diagnostics.
#include "vantorhost/companion/worker/WorkerDiagnostics.h"

#include <windows.h>

#include "vantorhost/core/StandInInterface.h"

namespace companion {

namespace {

// How long a `slow` request holds the window thread, as a call that takes its time does.
const DWORD kSlowMilliseconds = 20;

std::string switched(const Request& request, bool (*set)(const char*)) {
    if (request.name.empty()) return errorReply(request.id, Refusal::Malformed, "\"fault\" of this kind needs \"method\"");
    if (!set(request.name.c_str())) {
        return errorReply(request.id, Refusal::FalseAnswer, "the control library has no switch for this");
    }
    return okReply(request.id);
}

}  // namespace

std::string misbehave(const Request& request, WorkerLink& link) {
    const std::string& what = request.fault;
    // An access violation inside that member of the control library, at its next call.
    if (what == "access-violation") return switched(request, vantorhost::standin::setFault);
    // That member of the control library blocks for good at its next call.
    if (what == "hang") return switched(request, vantorhost::standin::setStall);
    if (what == "slow") {
        Sleep(kSlowMilliseconds);
        return okReply(request.id);
    }
    if (what == "oversize") {
        link.writeRaw(std::string("\xff\xff\xff\x7f", 4));
        return std::string();
    }
    if (what == "unknown-frame") {
        link.writeRaw(workerFrame(static_cast<WorkerFrame>('?'), "{}"));
        return std::string();
    }
    if (what == "bad-text") {
        link.writeRaw(workerFrame(WorkerFrame::Event, "{\"event\":\"\xC0\xAF\"}"));
        return std::string();
    }
    if (what == "stray-reply") {
        link.writeRaw(workerFrame(WorkerFrame::Reply, okReply(request.id)) + workerFrame(WorkerFrame::Reply, okReply(request.id)));
        return std::string();
    }
    if (what == "positions") {
        link.overstate();
        return std::string();
    }
    if (what == "close") {
        link.closeOutput();
        return std::string();
    }
    if (what == "flood") {
        const std::string frame = workerFrame(WorkerFrame::Event, "{\"event\":\"listener\",\"instance\":0,\"listener\":0,\"args\":[]}");
        std::string burst;
        for (int i = 0; i < 1024; ++i) burst += frame;
        while (link.writeRaw(burst)) {
        }
        return std::string();
    }
    return errorReply(request.id, Refusal::Malformed,
                      "\"fault\" is one of access-violation, hang, slow, oversize, unknown-frame, bad-text, stray-reply, "
                      "positions, close, flood");
}

}  // namespace companion
