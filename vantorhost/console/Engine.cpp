// The page's script engine: one Duktape heap, its programs run with their file names.
#include "vantorhost/console/Engine.h"

#include <cstdio>
#include <cstdlib>

#include "vantorhost/console/ErrorStack.h"
#include "vantorhost/console/Output.h"
#include "vantorhost/console/ValuePrinter.h"

namespace console {

namespace {

// Duktape does not allow its fatal handler to return, hence the abort.
void fatal(void*, const char* message) {
    std::fprintf(stderr, "vantorhost: the script engine failed: %s\n", message ? message : "no reason given");
    std::fflush(stderr);
    std::abort();
}

// [ source fileName ] -> [ result-or-error ]; answers whether it ran through.
bool compileAndRun(duk_context* context, duk_uint_t flags) {
    // A syntax error is left on the stack just as a thrown value is, so callers treat both alike.
    if (duk_pcompile(context, flags) != 0) return false;
    return duk_pcall(context, 0) == DUK_EXEC_SUCCESS;
}

}  // namespace

Engine::Engine() : context_(duk_create_heap(nullptr, nullptr, nullptr, nullptr, fatal)) {
    if (!context_) fatal(nullptr, "no memory for the heap");
}

Engine::~Engine() {
    duk_destroy_heap(context_);
}

bool Engine::runProgram(const std::string& source, const std::string& fileName, std::string* error) {
    duk_push_lstring(context_, source.data(), source.size());
    duk_push_lstring(context_, fileName.data(), fileName.size());
    const bool ran = compileAndRun(context_, 0);
    if (!ran && error) *error = describeError(context_, -1);
    duk_pop(context_);
    return ran;
}

bool Engine::evaluate(const std::string& line, std::string* shown) {
    duk_push_lstring(context_, line.data(), line.size());
    duk_push_string(context_, "<input>");
    // Compiled as eval code, the line yields the value of its last statement; a program compiled
    // with flags 0 does not.
    const bool ran = compileAndRun(context_, DUK_COMPILE_EVAL);
    if (shown) *shown = ran ? printValue(context_, -1, true) : describeError(context_, -1);
    duk_pop(context_);
    return ran;
}

void Engine::reportUncaught(duk_idx_t index) {
    ++uncaughtErrors_;
    output::write(stderr, describeError(context_, index) + "\n");
}

std::string describeError(duk_context* context, duk_idx_t index) {
    // The pushes below would shift a negative index.
    index = duk_normalize_index(context, index);
    std::string where;
    if (duk_is_error(context, index)) {
        duk_push_string(context, "fileName");
        getPropertySafely(context, index);
        duk_push_string(context, "lineNumber");
        getPropertySafely(context, index);
        // With fileName "page.js" and lineNumber 12 the text starts "page.js:12: "; without a file
        // name the line is left out too.
        if (duk_is_string(context, -2)) {
            where = duk_get_string(context, -2);
            if (duk_is_number(context, -1)) where += ":" + std::to_string(duk_get_int(context, -1));
            where += ": ";
        }
        duk_pop_2(context);
        // duk_safe_to_string overwrites its slot with the string, and stackFrames still needs the
        // error itself, so a copy is converted.
        duk_dup(context, index);
        where += duk_safe_to_string(context, -1);
        duk_pop(context);
        return where + stackFrames(context, index);
    }
    // A thrown value that is not an Error carries no place.
    return "uncaught exception: " + printValue(context, index, true);
}

void pushPageError(duk_context* context, duk_errcode_t code, const char* message) {
    // No C file and line: the error then names the innermost page function.
    duk_push_error_object_raw(context, code, nullptr, 0, "%s", message);
}

void throwPageError(duk_context* context, duk_errcode_t code, const char* message) {
    pushPageError(context, code, message);
    duk_throw(context);
    std::abort();  // not reached: the engine unwinds to the innermost protected call
}

}  // namespace console
