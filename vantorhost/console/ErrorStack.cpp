// The call stack of an Error as the console shows it, one "at name (file:line)" line per frame.
#include "vantorhost/console/ErrorStack.h"

#include <sstream>
#include <vector>

#include "vantorhost/console/ValuePrinter.h"

namespace console {

namespace {

const char kFramePrefix[] = "    at ";

// "name (place) flags" -> "name (place)"; a native frame is a method of the
// plug-in or a global of the console. Answers false for the engine's own frames.
bool frameText(const std::string& frame, std::string* shown, bool* pageCode) {
    // "add (page.js:3) strict" splits into the name "add", the place "page.js:3" and the flags "
    // strict". An empty place means a native frame, shown as "(native)".
    const size_t open = frame.find(" (");
    const size_t close = frame.find(')', open == std::string::npos ? 0 : open);
    if (open == std::string::npos || close == std::string::npos) return false;
    const std::string name = frame.substr(0, open);
    const std::string place = frame.substr(open + 2, close - open - 2);
    const std::string flags = frame.substr(close + 1);
    if (flags.find("internal") != std::string::npos) return false;
    *pageCode = !place.empty();
    *shown = kFramePrefix + name + (place.empty() ? " (native)" : " (" + place + ")");
    return true;
}

}  // namespace

std::string framesFromTraceback(const std::string& traceback) {
    std::istringstream lines(traceback);
    std::string line;
    std::string frames;
    int pageFrames = 0;
    while (std::getline(lines, line)) {
        // Skips what is not a frame, such as the error's message on the first line.
        if (line.compare(0, sizeof kFramePrefix - 1, kFramePrefix) != 0) continue;
        std::string shown;
        bool pageCode = false;
        if (!frameText(line.substr(sizeof kFramePrefix - 1), &shown, &pageCode)) continue;
        pageFrames += pageCode ? 1 : 0;
        frames += "\n" + shown;
    }
    // A single page frame would only repeat the place already given in the error's first line, so
    // at least two are needed; native frames do not count towards that.
    return pageFrames > 1 ? frames : std::string();
}

std::string stackFrames(duk_context* context, duk_idx_t index) {
    if (!duk_is_error(context, index)) return std::string();
    index = duk_normalize_index(context, index);
    duk_push_string(context, "stack");
    getPropertySafely(context, index);
    std::string traceback = duk_is_string(context, -1) ? duk_get_string(context, -1) : "";
    duk_pop(context);
    return framesFromTraceback(traceback);
}

}  // namespace console
