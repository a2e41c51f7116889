/*
 * Runs one scripted page session and checks that it gives back what it took. The constructor notes
 * the host's counts before it installs the page's objects, runPage and prompt feed code to the
 * engine, and finish tears everything down and compares the counts with the noted ones. The exit
 * code comes from that comparison and from the page's errors.
 */
#include "testhost/console/Session.h"

#include <cstdio>

#include "testhost/Host.h"
#include "testhost/console/Embeds.h"
#include "testhost/console/PageGlobals.h"
#include "testhost/console/PageObjects.h"
#include "testhost/console/PluginObjects.h"
#include "testhost/console/Timers.h"
#include "testhost/console/Transcript.h"

namespace console {

Session::Session(const SessionOptions& options) : engine_(new Engine()) {
    testhost::Host& host = testhost::Host::get();
    // Taken before the page objects are installed, so finish() reports only the difference: 5 live
    // allocations now and 5 at the end count as 0.
    baselineAllocations_ = host.liveAllocations();
    baselineReferences_ = host.liveObjectReferences();
    baselineMisuses_ = host.misuses().size();
    transcript::setEnabled(options.transcript);
    transcript::setShowJournal(options.journal);
    attachPageObjects(engine_.get());
    installPluginObjects(engine_->context());
    installPageGlobals(*engine_);
}

Session::~Session() {
    // A session nobody finished is still torn down and its books checked; the exit code is lost.
    if (!finished_) finish();
}

bool Session::runPage(const std::string& source, const std::string& fileName) {
    std::string error;
    if (!engine_->runProgram(source, fileName, &error)) {
        // Flushed first so that the page's own output comes before the error when both streams
        // share a console.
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
        // fgets gives at most 4095 characters at a time, so a line of 5000 is joined from two
        // reads. A last line without a newline still runs, and the next round then finds the input
        // ended.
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
        // Zero is passed as the time, and it runs after the result is printed, so listener output
        // follows the answer to the line.
        pump(*engine_, 0);  // what arrived meanwhile
    }
    std::fputs("\n", stdout);
}

int Session::finish() {
    finished_ = true;
    testhost::Host& host = testhost::Host::get();
    duk_context* context = engine_->context();
    // The order matters: instances go while the script context still exists, and the pump follows
    // so that what their end left queued is handled before the engine is dropped.
    destroyAllEmbedded(context);
    setAfterOutermostCall(nullptr);
    host.pump();
    dropTimers();
    // Has to be read before the reset below, which destroys the engine that holds the flag.
    const bool uncaught = pageFailed_ || engine_->hadUncaughtError();
    attachPageObjects(nullptr);  // objects the plug-in still holds no longer reach the page
    engine_.reset();
    host.clearWin32Calls();

    // Counted only after the engine is gone, as objects it still held would otherwise show up as
    // leaks.
    const int allocations = host.liveAllocations() - baselineAllocations_;
    const int references = host.liveObjectReferences() - baselineReferences_;
    const int misuses = static_cast<int>(host.misuses().size() - baselineMisuses_);
    transcript::line("books: live host allocations " + std::to_string(allocations) + ", object references " +
                     std::to_string(references) + ", misused host functions " + std::to_string(misuses));
    for (size_t i = baselineMisuses_; i < host.misuses().size(); ++i) transcript::line("  " + host.misuses()[i]);
    std::fflush(stdout);
    if (allocations || references || misuses) {
        std::fprintf(stderr,
                     "vantorhost: the host's books do not balance at exit: %d live allocations, %d object "
                     "references, %d misused host functions\n",
                     allocations, references, misuses);
        // A page error outranks unbalanced books in the exit code; the imbalance has been printed
        // by then.
        return uncaught ? kExitPageError : kExitUnbalanced;
    }
    return uncaught ? kExitPageError : kExitOk;
}

}  // namespace console
