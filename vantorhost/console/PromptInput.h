// Where the prompt's lines come from: a terminal, edited key by key with a
// history, or a pipe or file, read line by line on a thread of its own. Both
// are waited for together with the window messages and the timers, so that
// events and timers are served while the prompt waits.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "vantorhost/console/LineEditor.h"

namespace console {

class PromptInput {
public:
    virtual ~PromptInput() = default;

    static std::unique_ptr<PromptInput> forStandardInput();

    // Signalled when there may be something to read.
    virtual HANDLE waitable() = 0;
    // A new line after `prompt`, which is shown.
    virtual void begin(const std::string& prompt) = 0;
    // Takes what has come without waiting: Editing while the line goes on.
    virtual EditResult read(std::string* line) = 0;
    // What has been typed of the line so far (a Ctrl+C that came as a signal cancels it).
    virtual std::string typed() const { return std::string(); }
    // The line is done (entered or cancelled): the next output starts on a line of its own.
    virtual void end() = 0;
    // Around other output while the line is being typed.
    virtual void hide() = 0;
    virtual void show() = 0;
    // Around running what was entered: the terminal as the program found it (Ctrl+C then
    // interrupts the script), then back to the prompt's own keys.
    virtual void suspend() {}
    virtual void resume() {}
};

}  // namespace console
