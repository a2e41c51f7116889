// The page's script engine: one Duktape heap, the page's programs compiled
// with their file names, and uncaught errors reported with file and line.
#pragma once

#include <string>

#include "duktape.h"

namespace console {

class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    duk_context* context() const { return context_; }

    // Compiles and runs `source` as the program `fileName`. An uncaught error
    // or a syntax error answers false with the error as describeError gives it.
    bool runProgram(const std::string& source, const std::string& fileName, std::string* error);
    // One line typed at the prompt: answers true with its value as the prompt
    // shows it, or false with the error.
    bool evaluate(const std::string& line, std::string* shown);

    // An error raised in a callback (listener, timer) that no page code caught:
    // reported at once on stderr; the page goes on, and the run fails at exit.
    void reportUncaught(duk_idx_t index);
    bool hadUncaughtError() const { return uncaughtErrors_ > 0; }
    void countUncaughtError() { ++uncaughtErrors_; }

private:
    duk_context* context_;
    int uncaughtErrors_ = 0;
};

// The value at `index` as an uncaught error: "file:line: Name: message" for an
// Error, with the file and line of the page code that raised it, then the
// frames of its stack when it was raised inside a page function.
std::string describeError(duk_context* context, duk_idx_t index);

// An Error of `code` blamed on the calling page code (not on this C++
// source), as errors raised by the browser's bindings are: pushed, or thrown.
void pushPageError(duk_context* context, duk_errcode_t code, const char* message);
[[noreturn]] void throwPageError(duk_context* context, duk_errcode_t code, const char* message);

}  // namespace console
