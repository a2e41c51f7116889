// One run of the console: a page, or lines typed at the prompt, against the
// plug-in loaded by the test host; at the end what the page left is cleaned
// up as a browser cleans up, and the host's books must balance.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "vantorhost/console/Engine.h"
#include "vantorhost/core/PathRules.h"

namespace console {

// Exit codes of the console.
constexpr int kExitOk = 0;
constexpr int kExitPageError = 1;   // an uncaught error or a syntax error
constexpr int kExitMissing = 2;     // no page, device file or module
constexpr int kExitUnbalanced = 3;  // the host's books did not balance at exit

struct SessionOptions {
    bool transcript = true;
    bool journal = false;  // the control library's journal in the transcript
    const vantorhost::PathRules* paths = nullptr;  // --allow-folder; null: every path reaches the module
};

class Session {
public:
    explicit Session(const SessionOptions& options = SessionOptions());
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    Engine& engine() { return *engine_; }

    // Runs the page, then serves its timers until none is left. An uncaught
    // error is printed with file and line and ends the page: answers false;
    // so does Ctrl+C.
    bool runPage(const std::string& source, const std::string& fileName);
    // The prompt (Prompt.h), until the end of input, ".exit" or Ctrl+C twice.
    void prompt();

    // Destroys the objects the page left, gives back every reference the
    // page's values held, prints the books and answers the exit code.
    int finish();

private:
    std::unique_ptr<Engine> engine_;
    bool pageFailed_ = false;
    bool finished_ = false;
    int baselineAllocations_;
    int baselineReferences_;
    uint64_t baselineMisuses_;
};

}  // namespace console
