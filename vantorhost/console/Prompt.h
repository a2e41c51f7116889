// The console's prompt, as Node's: a statement that is not complete yet goes
// on on the next line after "... "; events and timers are served while it
// waits; Ctrl+C cancels the line being typed or the statement running, and a
// second Ctrl+C at an empty prompt leaves, as do Ctrl+D at an empty line, the
// end of input and ".exit". ".help" lists the commands.
#pragma once

#include <string>

namespace console {

class Engine;

void runPrompt(Engine& engine);

// Whether `source` is a statement cut short (an open block, bracket or
// comment, an operator at its end), which the next line continues.
bool continuesOnNextLine(Engine& engine, const std::string& source);

}  // namespace console
