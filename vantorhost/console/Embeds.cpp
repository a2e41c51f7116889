// The page's embedded objects, numbered in the order embedded: made, given a window, destroyed.
#include "vantorhost/console/Embeds.h"

#include <deque>
#include <memory>

#include "vantorhost/core/PluginHost.h"
#include "vantorhost/console/Output.h"
#include "vantorhost/console/ValuePrinter.h"
#include "vantorhost/console/PictureFile.h"
#include "vantorhost/console/PluginObjects.h"
#include "vantorhost/console/Transcript.h"

namespace console {

namespace {

// The record of an instance goes with NPP_Destroy; its number stays taken.
struct Embedded {
    // Keeps each object the page embeds at position number - 1. embed() appends an entry,
    // destroyEmbedded() ends one at once or after the outermost plug-in call, and
    // destroyAllEmbedded() ends the rest with the page. An ended entry stays with a null instance,
    // so the numbers behind it do not shift.
    std::unique_ptr<vantorhost::Instance> instance;
    // Set while a destroy waits for the outermost plug-in call to return; until then the object
    // still counts as alive.
    bool destroyPending = false;
    bool alive() const { return instance && !instance->destroyed; }
};

// Appending to a deque leaves references to its elements valid. It is never deleted, so no
// instance is torn down by static destructors at exit.
std::deque<Embedded>& embedded() {
    static std::deque<Embedded>* made = new std::deque<Embedded>();
    return *made;
}

std::string parameterText(const EmbedParameters& params) {
    std::string text;
    for (const auto& param : params) {
        text += (text.empty() ? "" : ", ") + param.first + ": " + quoted(param.second.data(), param.second.size());
    }
    return "{" + text + "}";
}

// Without a display Windows makes no window, and the plug-in starts only on its window.
void warnNoWindow(const std::string& name) {
    output::write(stderr, "vantorhost: " + name +
                              " has no window: Windows could not create one, as there is no display. Until it has one, "
                              "the plug-in's calls that need it answer -3. Under Wine, run the console through "
                              "tools/run.sh or cmake/wine-run.sh, whose prefix gives every window Wine's null display "
                              "driver, or set DISPLAY to an X display.\n");
}

// `number` must be in range; an entry that has already ended is left alone, so NPP_Destroy is not
// called twice.
void destroyNow(duk_context* context, int number) {
    Embedded& object = embedded()[static_cast<size_t>(number - 1)];
    object.destroyPending = false;
    if (!object.alive()) return;
    // As a browser does: the page's values let go first, then NPP_Destroy.
    dropPluginObjects(context, number);
    // Needs the window handle, so it runs while the record still exists.
    instanceEnding(number, object.instance->hwnd);
    const NPError result = vantorhost::PluginHost::get().destroy(*object.instance);
    // The record goes whatever NPP_Destroy answered; the result is only written to the transcript.
    object.instance.reset();
    transcript::line("#" + std::to_string(number) + " destroy: NPP_Destroy " + std::to_string(result));
}

}  // namespace

bool hasWindow(int number) {
    if (number < 1 || number > static_cast<int>(embedded().size())) return false;
    const Embedded& object = embedded()[static_cast<size_t>(number - 1)];
    return object.alive() && object.instance->window.window != nullptr;
}

bool embed(duk_context* context, const EmbedParameters& params, int width, int height, std::string* error) {
    vantorhost::PluginHost& host = vantorhost::PluginHost::get();
    // Appended before NPP_New runs, so a refused object uses up its number too: if #1 is refused,
    // the next is #2.
    embedded().push_back(Embedded{std::make_unique<vantorhost::Instance>()});
    vantorhost::Instance& instance = *embedded().back().instance;
    host.create(instance, params);
    const int number = static_cast<int>(embedded().size());
    const std::string name = "#" + std::to_string(number);
    if (instance.newResult != NPERR_NO_ERROR) {
        // Copied because reset() below frees the record it is read from.
        const NPError refused = instance.newResult;
        transcript::line(name + " embed " + parameterText(params) + ": NPP_New " + std::to_string(refused));
        embedded().back().instance.reset();
        if (error) *error = "NPP_New answered " + std::to_string(refused);
        return false;
    }
    // A failure here is only written to the transcript; the object stays alive and embed() still
    // answers true.
    const NPError attached = host.attach(instance, width, height);
    transcript::line(name + " embed " + parameterText(params) + " " + std::to_string(width) + " x " +
                     std::to_string(height) + ": NPP_New 0, NPP_SetWindow " + std::to_string(attached));
    if (!instance.hwnd) warnNoWindow(name);
    NPObject* script = host.scriptObject(instance);
    if (script) {
        pushPluginObject(context, script, number);
    } else {
        duk_push_null(context);
    }
    return true;
}

bool destroyEmbedded(duk_context* context, int number) {
    if (number < 1 || number > static_cast<int>(embedded().size())) return false;
    Embedded& object = embedded()[static_cast<size_t>(number - 1)];
    if (!object.alive()) return false;
    // Destroying now would end an instance whose own code may still be running further up the
    // stack.
    if (pluginCallsInProgress() > 0) {
        object.destroyPending = true;
        setAfterOutermostCall([context] {
            // Walks all entries, so one run covers every object whose destroy was put off during
            // the same call.
            for (size_t i = 0; i < embedded().size(); ++i) {
                if (embedded()[i].destroyPending) destroyNow(context, static_cast<int>(i + 1));
            }
        });
        return true;
    }
    destroyNow(context, number);
    return true;
}

void destroyAllEmbedded(duk_context* context) {
    for (size_t i = 0; i < embedded().size(); ++i) {
        if (!embedded()[i].alive()) continue;
        transcript::line("#" + std::to_string(i + 1) + " left alive by the page");
        destroyNow(context, static_cast<int>(i + 1));
    }
    // Comes after the loop, for values still left once each object has dropped its own; 0 is no
    // object's number, as they start at 1.
    dropPluginObjects(context, 0);
    // Numbering starts again at #1 after this.
    embedded().clear();
}

}  // namespace console
