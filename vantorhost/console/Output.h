// Every line the console writes goes through here, so that a line that comes
// while the prompt waits (an event, a timer's output) is written above the
// prompt's line instead of into it.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace console::output {

// `text` to `stream` (stdout or stderr), whole, zero bytes included.
void write(std::FILE* stream, const std::string& text);

// While a prompt's line is shown: `hide` takes it off the screen before
// anything else is written, `show` puts it back afterwards. Empty functions:
// no prompt is shown.
void setPromptLine(std::function<void()> hide, std::function<void()> show);

}  // namespace console::output
