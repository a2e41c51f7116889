// Every line the console writes, put above the prompt's line while the prompt waits.
#include "vantorhost/console/Output.h"

namespace console::output {

namespace {

std::function<void()> hidePrompt;
std::function<void()> showPrompt;

}  // namespace

void write(std::FILE* stream, const std::string& text) {
    if (hidePrompt) hidePrompt();
    // Standard output and error reach one terminal in the order written.
    std::fflush(stream == stdout ? stderr : stdout);
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
    if (showPrompt) showPrompt();
}

void setPromptLine(std::function<void()> hide, std::function<void()> show) {
    hidePrompt = std::move(hide);
    showPrompt = std::move(show);
}

}  // namespace console::output
