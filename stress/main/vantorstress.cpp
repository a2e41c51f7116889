// The long runs: random page traffic, instance churn and a notification storm
// at full size, through the test host.
//
//   vantorstress fuzz [CALLS] [SEED]      default 1000000 calls, seed 1
//   vantorstress churn [CYCLES] [SEED]    default 10000 cycles
//   vantorstress storm [COUNT] [SEED]     default 1000000 notifications
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "standins/korvessa/KorvessaTestApi.h"
#include "stress/Books.h"
#include "stress/Churn.h"
#include "stress/PageFuzzer.h"
#include "stress/Storm.h"
#include "testhost/Host.h"

namespace {

// Base 0 reads the usual C prefixes: 0x10 is 16 and 010 is 8. The fallback covers only a missing
// argument; text without digits gives 0.
unsigned long long argument(int argc, char** argv, int index, unsigned long long fallback) {
    return argc > index ? std::strtoull(argv[index], nullptr, 0) : fallback;
}

}  // namespace

// Loads the module, runs the one mode named by the first argument, prints a summary to stdout and
// a failure report to stderr. Exit code 0 means the run passed, 1 that it failed and 2 that no run
// took place, because the module did not load or the mode is unknown.
int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    testhost::Host& host = testhost::Host::get();
    std::string reason;
    // Host::get() has already tried this load and dropped its error, so it is asked again here for
    // the reason.
    if (!host.load(std::string(), &reason)) {
        std::fprintf(stderr, "vantorstress: the host could not load the module: %s\n", reason.c_str());
        return 2;
    }
    // fuzzPage and stormNotifications require that no instance is alive when they start.
    host.reset();
    KvsReset();
    bool passed = false;
    if (what == "fuzz") {
        const unsigned long long calls = argument(argc, argv, 2, 1000000), seed = argument(argc, argv, 3, 1);
        // These figures are only printed; the verdict comes from the outcome alone.
        const stress::ProcessFigures before = stress::processFigures();
        const stress::FuzzOutcome outcome = stress::fuzzPage(host, calls, seed);
        const stress::ProcessFigures after = stress::processFigures();
        std::printf("fuzz: seed %llu, %s; private bytes %zu -> %zu, handles %lu -> %lu, windows %lu -> %lu\n", seed,
                    stress::describe(outcome.figures).c_str(), before.privateBytes, after.privateBytes,
                    before.handles, after.handles, before.windows, after.windows);
        if (!outcome.passed) std::fprintf(stderr, "%s", outcome.report.c_str());
        passed = outcome.passed;
    } else if (what == "churn") {
        const unsigned long long cycles = argument(argc, argv, 2, 10000), seed = argument(argc, argv, 3, 1);
        const stress::ProcessFigures before = stress::processFigures();
        const stress::ChurnOutcome outcome = stress::churnInstances(host, cycles, seed);
        const stress::ProcessFigures after = stress::processFigures();
        std::printf("churn: seed %llu, handles %lu -> %lu, windows %lu -> %lu, private bytes %zu -> %zu; %llu cycles, "
                    "at most %d alive, %llu refused, analysis library loaded %llu and unloaded %llu times\n",
                    seed, before.handles, after.handles, before.windows, after.windows, before.privateBytes,
                    after.privateBytes, static_cast<unsigned long long>(outcome.cycles), outcome.mostLive,
                    static_cast<unsigned long long>(outcome.refused),
                    static_cast<unsigned long long>(outcome.libraryLoads),
                    static_cast<unsigned long long>(outcome.libraryUnloads));
        if (!outcome.passed) std::fprintf(stderr, "%s\n", outcome.report.c_str());
        passed = outcome.passed;
    } else if (what == "storm") {
        const unsigned long long count = argument(argc, argv, 2, 1000000), seed = argument(argc, argv, 3, 1);
        // The storm takes its own figures, the first after its warm-up, so none are read around
        // the call. The bound is printed beside them for comparison.
        const stress::StormOutcome outcome = stress::stormNotifications(host, count, seed);
        // uint64_t may be a different type from unsigned long long, so the counters are cast to
        // match %llu.
        std::printf("storm: seed %llu, %llu notifications, %llu listener calls in %.1f s; private bytes %zu -> %zu "
                    "(bound +%zu), handles %lu -> %lu, windows %lu -> %lu\n",
                    seed, static_cast<unsigned long long>(outcome.notifications),
                    static_cast<unsigned long long>(outcome.listenerCalls), outcome.seconds,
                    outcome.privateBytesBefore, outcome.privateBytesAfter, stress::kStormPrivateBytesBound,
                    outcome.handlesBefore, outcome.handlesAfter, outcome.windowsBefore, outcome.windowsAfter);
        if (!outcome.passed) std::fprintf(stderr, "%s\n", outcome.report.c_str());
        passed = outcome.passed;
    } else {
        // Also reached without arguments, since `what` is then empty.
        std::fprintf(stderr, "usage: vantorstress fuzz|churn|storm [COUNT] [SEED]\n");
        return 2;
    }
    // Flushed before teardown, so the summary is out even if destroying instances or shutting the
    // module down ends the process.
    std::fflush(stdout);
    // Instances go before shutdown, while the module can still serve their destruction.
    host.reset();
    host.shutdown();
    return passed ? 0 : 1;
}
