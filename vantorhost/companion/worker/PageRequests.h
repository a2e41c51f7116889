// The UI thread's side: serves the pages' requests on the plug-in, in the
// order each page sent them, and destroys a page's instances when it goes.
// Every call into the plug-in happens here.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <map>
#include <memory>

#include "vantorhost/companion/link/Job.h"
#include "vantorhost/companion/worker/InstanceTable.h"
#include "vantorhost/companion/worker/PageListener.h"
#include "vantorhost/companion/worker/PictureStreams.h"
#include "vantorhost/core/PluginHost.h"

namespace companion {

class PageRequests {
public:
    // Answers a request (and ends it); `refused` when the page asked for what it may not.
    using Reply = std::function<void(uint64_t connection, std::string frame, bool refused)>;
    using Send = std::function<void(uint64_t connection, std::string frame)>;
    // Does the diagnostic fault asked for; the reply to send, or empty when the fault is to be the answer.
    using Misbehave = std::function<std::string(const Request& request)>;

    // `push` sends an event, `sendBinary` a picture frame (from the encoding thread). `diagnostics`
    // admits the diagnostic operations and keeps the stand-in's journal for the books. One connection
    // holds at most `instancesPerPage` instances.
    PageRequests(vantorhost::PluginHost& host, bool diagnostics, int instancesPerPage, Reply reply, Send push,
                 Send sendBinary, Misbehave misbehave);
    ~PageRequests();

    void handle(Job& job);
    // From any thread: a `drawn` for a picture in the page of one of the connection's instances is
    // taken by its stream, and true; false, with nothing done, for any other.
    bool takeDrawn(uint64_t connection, const Request& request);
    void destroyAll();
    // Between two requests: the pictures in the page that are due are captured.
    void captureDue() { pictures_.captureDue(); }
    // The virtual screen changed: every window is clamped to it again.
    void screenChanged();
    size_t instanceCount() const { return instances_.size(); }
    std::vector<int64_t> instanceIds() const { return instances_.allIds(); }
    // The diagnostic books as a JSON object; `mine` marks the instances of `connection`.
    std::string booksJson(uint64_t connection, size_t waiting, uint64_t waitedFor) const;

private:
    // The handlers of link/RequestKindList.h: those of a kind that names an instance take it, once found.
    using Handler = void (PageRequests::*)(uint64_t connection, const Request& request);
    using InstanceHandler = void (PageRequests::*)(uint64_t connection, HostedInstance& hosted, const Request& request);
    void serve(uint64_t connection, const Request& request, Handler handler);
    void serve(uint64_t connection, const Request& request, InstanceHandler handler);

    void embed(uint64_t connection, const Request& request);
    // Refuses the embed with no-slot and answers false when the connection may have no more.
    bool admitted(uint64_t connection, const Request& request);
    void call(uint64_t connection, HostedInstance& hosted, const Request& request);
    void set(uint64_t connection, HostedInstance& hosted, const Request& request);
    void place(uint64_t connection, HostedInstance& hosted, const Request& request);
    void drawn(uint64_t connection, HostedInstance& hosted, const Request& request);
    void input(uint64_t connection, HostedInstance& hosted, const Request& request);
    // False (refused) when a picture in the page of this size would not fit on the virtual screen.
    bool pictureFits(uint64_t connection, const Request& request, int width, int height);
    // Diagnostics: the stand-in's journal from line `request.from` on.
    void journal(uint64_t connection, const Request& request);
    void notify(uint64_t connection, HostedInstance& hosted, const Request& request);
    void fault(uint64_t connection, const Request& request);
    void destroyRequested(uint64_t connection, HostedInstance& hosted, const Request& request);
    void destroy(int64_t id);
    // The page of a connection, as its listeners know it; made on first use.
    std::shared_ptr<PageChannel> page(uint64_t connection);
    void closePage(uint64_t connection);
    // The variants of `values`, listeners made for them into `made`; false when
    // the host could not make one.
    bool variants(HostedInstance& hosted, const std::vector<WireValue>& values, std::vector<NPVariant>* out,
                  std::vector<NPObject*>* made);
    void refuse(uint64_t connection, const Request& request, Refusal refusal, const std::string& message);

    vantorhost::PluginHost& host_;
    bool diagnostics_;
    Reply reply_;
    Send push_;
    Misbehave misbehave_;
    InstanceTable instances_;
    std::map<uint64_t, std::shared_ptr<PageChannel>> pages_;
    PictureStreams pictures_;
};

}  // namespace companion
