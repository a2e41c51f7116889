// One run of the console: a page or the prompt, the page's leftovers cleaned up, the books checked.
#include "vantorhost/console/Session.h"

#include <cstdio>

#include "vantorhost/core/HostFunctions.h"
#include "vantorhost/core/PluginHost.h"
#include "vantorhost/console/Embeds.h"
#include "vantorhost/console/Interrupt.h"
#include "vantorhost/console/Output.h"
#include "vantorhost/console/PageGlobals.h"
#include "vantorhost/console/PageObjects.h"
#include "vantorhost/console/PathLimits.h"
#include "vantorhost/console/PluginObjects.h"
#include "vantorhost/console/Prompt.h"
#include "vantorhost/console/Timers.h"
#include "vantorhost/console/Transcript.h"

namespace console {

Session::Session(const SessionOptions& options) : engine_(new Engine()) {
    // The counts are process-wide, so the starting values are subtracted later. They are read
    // before the page objects are installed, so whatever those take and do not give back shows up
    // in the books.
    baselineAllocations_ = vantorhost::liveAllocations();
    baselineReferences_ = vantorhost::liveObjectReferences();
    baselineMisuses_ = vantorhost::hostAccounts().misuseCount;
    catchInterrupts();
    clearInterrupt();
    transcript::setEnabled(options.transcript);
    transcript::setShowJournal(options.journal);
    limitPaths(options.paths);
    attachPageObjects(engine_.get());
    installPluginObjects(engine_->context());
    installPageGlobals(*engine_);
}

// A session dropped without finish still cleans up and prints its books, but its exit code is
// lost.
Session::~Session() {
    if (!finished_) finish();
}

bool Session::runPage(const std::string& source, const std::string& fileName) {
    std::string error;
    const bool ran = engine_->runProgram(source, fileName, &error);
    // Timers are served only after a program that ran to its end. A Ctrl+C during them is caught
    // by the check below, so the answer can be false although the program itself ran.
    if (ran) runUntilNoTimers(*engine_);
    if (interruptRequested() || (!ran && isInterruptError(error.c_str()))) {
        // Ctrl+C: the page ends here and is cleaned up as when it throws.
        clearInterrupt();
        output::write(stderr, "vantorhost: the page was interrupted by Ctrl+C\n");
        pageFailed_ = true;
        return false;
    }
    if (!ran) {
        output::write(stderr, error + "\n");
        pageFailed_ = true;
    }
    return ran;
}

void Session::prompt() {
    runPrompt(*engine_);
}

// May run once only: it resets the engine, which a second run would need.
int Session::finish() {
    finished_ = true;
    vantorhost::PluginHost& host = vantorhost::PluginHost::get();
    duk_context* context = engine_->context();
    destroyAllEmbedded(context);
    setAfterOutermostCall(nullptr);
    host.pump();
    dropTimers();
    // Has to be read while the engine still exists.
    const bool uncaught = pageFailed_ || engine_->hadUncaughtError();
    attachPageObjects(nullptr);  // objects the plug-in still holds no longer reach the page
    engine_.reset();

    const vantorhost::HostAccounts& accounts = vantorhost::hostAccounts();
    // Taken after the teardown, so what was released there no longer counts. With 2 at the start
    // and 5 now, the difference is 3; a negative difference also counts as unbalanced.
    const int allocations = vantorhost::liveAllocations() - baselineAllocations_;
    const int references = vantorhost::liveObjectReferences() - baselineReferences_;
    const int misuses = static_cast<int>(accounts.misuseCount - baselineMisuses_);
    transcript::line("books: live host allocations " + std::to_string(allocations) + ", object references " +
                     std::to_string(references) + ", misused host functions " + std::to_string(misuses));
    // Starting at the baseline skips misuses from before this session: with a baseline of 2 and 5
    // entries, indexes 2 to 4 are listed.
    for (size_t i = static_cast<size_t>(baselineMisuses_); i < accounts.misuses.size(); ++i) {
        transcript::line("  " + accounts.misuses[i]);
    }
    std::fflush(stdout);
    if (allocations || references || misuses) {
        std::fprintf(stderr,
                     "vantorhost: the host's books do not balance at exit: %d live allocations, %d object "
                     "references, %d misused host functions\n",
                     allocations, references, misuses);
        // A page error outranks unbalanced books in the exit code, though the imbalance has been
        // printed by then.
        return uncaught ? kExitPageError : kExitUnbalanced;
    }
    return uncaught ? kExitPageError : kExitOk;
}

}  // namespace console
