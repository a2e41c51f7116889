// The console's prompt: statements across lines, events and timers served while it waits, Ctrl+C and Ctrl+D.
#include "vantorhost/console/Prompt.h"

#include <cstring>

#include "vantorhost/console/Engine.h"
#include "vantorhost/console/Interrupt.h"
#include "vantorhost/console/Output.h"
#include "vantorhost/console/PromptInput.h"
#include "vantorhost/console/Timers.h"

namespace console {

namespace {

const char kPrompt[] = "> ";
const char kContinuation[] = "... ";
const char kLeaveHint[] = "(To leave, press Ctrl+C again or Ctrl+D, or type .exit)\n";
const char kInterrupted[] = "Interrupted by Ctrl+C\n";
const char kHelp[] =
    ".break    cancel the statement being typed (as Ctrl+C does)\n"
    ".exit     leave: the page's instances are destroyed and the books printed\n"
    ".help     this list\n"
    "\n"
    "A statement that is not complete goes on on the next line. Up and Down walk\n"
    "the history. Ctrl+C cancels the line or a running statement; Ctrl+C twice at\n"
    "an empty prompt, Ctrl+D at an empty line or the end of input leave.\n";

// Waits for the input while serving the window messages and the timers.
EditResult nextLine(Engine& engine, PromptInput& input, std::string* line) {
    while (true) {
        pump(engine, 0);
        // This Ctrl+C came as a signal, not as a key, so the editor never saw it. The text typed
        // so far is handed back so that runPrompt can tell a cancelled line from an empty prompt.
        if (interruptRequested()) {
            clearInterrupt();
            *line = input.typed();
            return EditResult::Cancelled;
        }
        const EditResult result = input.read(line);
        if (result != EditResult::Editing) return result;
        // The interrupt event stands second so that a null one can be left out by passing a count
        // of 1. The wait's result is not needed: whatever woke it, the next round pumps, checks
        // and reads again.
        HANDLE handles[] = {input.waitable(), interruptEvent()};
        MsgWaitForMultipleObjects(handles[1] ? 2 : 1, handles, FALSE, millisecondsToNextTimer(), QS_ALLINPUT);
    }
}

void evaluate(Engine& engine, PromptInput& input, const std::string& statement) {
    // An interrupt left from before would otherwise make an ordinary error of this statement look
    // like a Ctrl+C.
    clearInterrupt();
    input.suspend();
    std::string shown;
    const bool ran = engine.evaluate(statement, &shown);
    input.resume();
    if (!ran && (interruptRequested() || isInterruptError(shown.c_str()))) {
        clearInterrupt();
        output::write(stderr, kInterrupted);
        return;
    }
    output::write(ran ? stdout : stderr, shown + "\n");
}

// The brackets a source opens and does not close, outside texts and
// comments; below zero when it closes more than it opens.
int openBrackets(const std::string& source) {
    // For `f({a: "}"` the result is 2: the round and the curly bracket count, the one inside the
    // quotes does not.
    int open = 0;
    char quote = 0;
    for (size_t i = 0; i < source.size(); ++i) {
        const char c = source[i];
        if (quote) {
            if (c == '\\') ++i;
            else if (c == quote) quote = 0;
            continue;
        }
        if (c == '/' && i + 1 < source.size() && source[i + 1] == '/') {
            i = source.find('\n', i);
            if (i == std::string::npos) break;
        } else if (c == '/' && i + 1 < source.size() && source[i + 1] == '*') {
            const size_t close = source.find("*/", i + 2);
            if (close == std::string::npos) break;
            i = close + 1;
        } else if (c == '"' || c == '\'' || c == '`') {
            quote = c;
        } else if (c == '(' || c == '[' || c == '{') {
            ++open;
        } else if (c == ')' || c == ']' || c == '}') {
            --open;
        }
    }
    return open;
}

}  // namespace

// The source is compiled but not run, so asking has no effect on the page. The compile replaces
// the two pushed strings with one value, a function or an error, which the single pop removes. A
// negative bracket count answers false, since further lines cannot mend a surplus closer; the
// statement is then evaluated and shows its error.
bool continuesOnNextLine(Engine& engine, const std::string& source) {
    duk_context* context = engine.context();
    duk_push_lstring(context, source.data(), source.size());
    duk_push_string(context, "<input>");
    const bool compiled = duk_pcompile(context, DUK_COMPILE_EVAL) == 0;
    const std::string error = compiled ? std::string() : duk_safe_to_string(context, -1);
    duk_pop(context);
    if (compiled) return false;
    // The engine says "end of input" for every statement cut short; a text cannot go on past its line.
    return error.find("end of input") != std::string::npos && error.find("unterminated string") == std::string::npos &&
           openBrackets(source) >= 0;
}

void runPrompt(Engine& engine) {
    std::unique_ptr<PromptInput> input = PromptInput::forStandardInput();
    // Both callbacks hold a reference to the local input, so they must be taken back before this
    // function returns and destroys it.
    output::setPromptLine([&input] { input->hide(); }, [&input] { input->show(); });
    std::string statement;
    bool cancelledAtEmptyPrompt = false;
    while (true) {
        input->begin(statement.empty() ? kPrompt : kContinuation);
        std::string line;
        const EditResult result = nextLine(engine, *input, &line);
        input->end();
        // A statement still unfinished at the end of input is dropped, not evaluated.
        if (result == EditResult::EndOfInput) break;
        if (result == EditResult::Cancelled) {
            // This must be worked out before the statement is cleared. With `abc` typed, the first
            // Ctrl+C only cancels, the second shows the hint and the third leaves.
            const bool empty = statement.empty() && line.empty();
            statement.clear();
            if (empty && cancelledAtEmptyPrompt) break;
            if (empty) output::write(stdout, kLeaveHint);
            cancelledAtEmptyPrompt = empty;
            continue;
        }
        cancelledAtEmptyPrompt = false;
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
        if (statement.empty() && line.empty()) continue;
        if (line == ".exit") break;
        if (line == ".help") {
            output::write(stdout, kHelp);
            continue;
        }
        if (line == ".break") {
            statement.clear();
            continue;
        }
        // Blank lines inside a statement are kept as newlines. The commands above are compared
        // before this join, so they work in the middle of a statement too, and `.help` leaves what
        // was typed in place.
        statement += statement.empty() ? line : "\n" + line;
        if (continuesOnNextLine(engine, statement)) continue;
        const std::string complete = statement;
        statement.clear();
        evaluate(engine, *input, complete);
    }
    output::setPromptLine(nullptr, nullptr);
    output::write(stdout, "\n");
}

}  // namespace console
