#include "vantorhost/console/Session.h"

#include <cstdio>

#include "vantorhost/core/HostFunctions.h"
#include "vantorhost/core/PluginHost.h"
#include "vantorhost/console/Embeds.h"
#include "vantorhost/console/PageGlobals.h"
#include "vantorhost/console/PageObjects.h"
#include "vantorhost/console/PluginObjects.h"
#include "vantorhost/console/Timers.h"
#include "vantorhost/console/Transcript.h"

namespace console {

Session::Session(const SessionOptions& options) : engine_(new Engine()) {
    baselineAllocations_ = vantorhost::liveAllocations();
    baselineReferences_ = vantorhost::liveObjectReferences();
    baselineMisuses_ = vantorhost::hostAccounts().misuseCount;
    transcript::setEnabled(options.transcript);
    transcript::setShowJournal(options.journal);
    attachPageObjects(engine_.get());
    installPluginObjects(engine_->context());
    installPageGlobals(*engine_);
}

Session::~Session() {
    if (!finished_) finish();
}

bool Session::runPage(const std::string& source, const std::string& fileName) {
    std::string error;
    if (!engine_->runProgram(source, fileName, &error)) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", error.c_str());
        pageFailed_ = true;
        return false;
    }
    runUntilNoTimers(*engine_);
    return true;
}

void Session::prompt() {
    char buffer[4096];
    while (true) {
        std::fputs("> ", stdout);
        std::fflush(stdout);
        std::string line;
        bool ended = true;
        while (std::fgets(buffer, sizeof buffer, stdin)) {
            line += buffer;
            ended = false;
            if (!line.empty() && line.back() == '\n') break;
        }
        if (ended && line.empty()) break;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        if (line.empty()) continue;
        if (line == ".exit") break;
        std::string shown;
        const bool ran = engine_->evaluate(line, &shown);
        std::fflush(stdout);
        std::fprintf(ran ? stdout : stderr, "%s\n", shown.c_str());
        std::fflush(ran ? stdout : stderr);
        pump(*engine_, 0);  // what arrived meanwhile
    }
    std::fputs("\n", stdout);
}

int Session::finish() {
    finished_ = true;
    vantorhost::PluginHost& host = vantorhost::PluginHost::get();
    duk_context* context = engine_->context();
    destroyAllEmbedded(context);
    setAfterOutermostCall(nullptr);
    host.pump();
    dropTimers();
    const bool uncaught = pageFailed_ || engine_->hadUncaughtError();
    attachPageObjects(nullptr);  // objects the plug-in still holds no longer reach the page
    engine_.reset();

    const vantorhost::HostAccounts& accounts = vantorhost::hostAccounts();
    const int allocations = vantorhost::liveAllocations() - baselineAllocations_;
    const int references = vantorhost::liveObjectReferences() - baselineReferences_;
    const int misuses = static_cast<int>(accounts.misuseCount - baselineMisuses_);
    transcript::line("books: live host allocations " + std::to_string(allocations) + ", object references " +
                     std::to_string(references) + ", misused host functions " + std::to_string(misuses));
    for (size_t i = static_cast<size_t>(baselineMisuses_); i < accounts.misuses.size(); ++i) {
        transcript::line("  " + accounts.misuses[i]);
    }
    std::fflush(stdout);
    if (allocations || references || misuses) {
        std::fprintf(stderr,
                     "vantorhost: the host's books do not balance at exit: %d live allocations, %d object "
                     "references, %d misused host functions\n",
                     allocations, references, misuses);
        return uncaught ? kExitPageError : kExitUnbalanced;
    }
    return uncaught ? kExitPageError : kExitOk;
}

}  // namespace console
