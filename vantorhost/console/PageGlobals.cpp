// What a page finds besides the plug-in: the vantor object, console.log and its kin, the timers.
#include "vantorhost/console/PageGlobals.h"

#include <cstdio>

#include "vantorhost/console/Collections.h"
#include "vantorhost/console/Device.h"
#include "vantorhost/console/Embeds.h"
#include "vantorhost/console/Engine.h"
#include "vantorhost/console/Output.h"
#include "vantorhost/console/ValuePrinter.h"
#include "vantorhost/console/PluginObjects.h"
#include "vantorhost/console/Timers.h"

namespace console {

namespace {

constexpr int kDefaultWidth = 400;
constexpr int kDefaultHeight = 300;
constexpr int kLargestSide = 16384;

// Set by installPageGlobals() and used by pumpFunction() without a null check; a second install
// redirects pump to the newer engine.
Engine* pageEngine = nullptr;

// The embed parameters of the object at `index`: each own property, its
// value as text. Answers false when `index` holds neither an object nor nothing.
bool readParameters(duk_context* context, duk_idx_t index, EmbedParameters* params) {
    // Undefined and null count as an empty parameter list, so embed() can be called without
    // arguments.
    if (duk_is_undefined(context, index) || duk_is_null(context, index)) return true;
    if (!duk_is_object(context, index)) return false;
    // The enumerator is pushed on top of the stack, so `index` must count from the bottom, as the
    // caller's 0 does; a negative index would now mean another value.
    duk_enum(context, index, DUK_ENUM_OWN_PROPERTIES_ONLY);
    while (duk_next(context, -1, 0)) {
        // The property read uses up this copy of the key and leaves the value in its place, so the
        // name is still at -2 and the value at -1.
        duk_dup_top(context);
        getPropertySafely(context, index);
        const char* name = duk_get_string(context, -2);
        // Gives text even when the value's own toString throws, so one odd parameter doesn't break
        // off the loop.
        const char* value = duk_safe_to_string(context, -1);
        params->emplace_back(name ? name : "", value ? value : "");
        duk_pop_2(context);
    }
    duk_pop(context);
    return true;
}

// A side of the window: the property `name` of the size object, else the default.
bool readSide(duk_context* context, duk_idx_t size, const char* name, int fallback, int* side) {
    *side = fallback;
    // No size object means the default side; any other non-object, such as the number 5, is
    // refused.
    if (!duk_is_object(context, size)) return duk_is_undefined(context, size) || duk_is_null(context, size);
    duk_get_prop_string(context, size, name);
    bool valid = true;
    if (!duk_is_undefined(context, -1)) {
        // Something that isn't a number fails the type test, and NaN fails the range test.
        // Fractions are cut after the check: 640.9 gives 640, while 0.5 is refused.
        const double asked = duk_get_number_default(context, -1, 0);
        valid = duk_is_number(context, -1) && asked >= 1 && asked <= kLargestSide;
        if (valid) *side = static_cast<int>(asked);
    }
    duk_pop(context);
    return valid;
}

// Pushes the plug-in object, or the error to throw (answering false).
bool embedFromPage(duk_context* context) {
    // Nothing is embedded until both sides and the parameters have passed, so a bad argument
    // leaves no half-made instance behind.
    int width = 0;
    int height = 0;
    if (!readSide(context, 1, "width", kDefaultWidth, &width) ||
        !readSide(context, 1, "height", kDefaultHeight, &height)) {
        pushPageError(context, DUK_ERR_TYPE_ERROR, "vantor.embed: the size must be {width, height}, each from 1 to 16384");
        return false;
    }
    EmbedParameters params;
    if (!readParameters(context, 0, &params)) {
        pushPageError(context, DUK_ERR_TYPE_ERROR, "vantor.embed: the parameters must be an object");
        return false;
    }
    std::string error;
    if (!embed(context, params, width, height, &error)) {
        pushPageError(context, DUK_ERR_ERROR, ("vantor.embed: " + error).c_str());
        return false;
    }
    return true;
}

duk_ret_t embedFunction(duk_context* context) {
    // Pads or cuts the stack to two values, so that a missing argument reads as undefined.
    duk_set_top(context, 2);
    // Thrown here rather than in embedFromPage() because duk_throw doesn't return and may jump
    // over destructors; by now the strings and the parameter list there have been destroyed.
    if (!embedFromPage(context)) duk_throw(context);
    return 1;
}

duk_ret_t destroyFunction(duk_context* context) {
    int instance = 0;
    if (!pluginObjectAt(context, 0, &instance) || !destroyEmbedded(context, instance)) {
        throwPageError(context, DUK_ERR_TYPE_ERROR, "vantor.destroy: not the object of a live embedded plug-in");
    }
    return 0;
}

duk_ret_t pumpFunction(duk_context* context) {
    const double asked = duk_get_number_default(context, 0, 0);
    // Converting a double outside the range of int is undefined, so the range is tested first.
    // Negative numbers, NaN and non-numbers become 0, and 15.7 becomes 15.
    pump(*pageEngine, asked > 0 && asked < 2147483647.0 ? static_cast<int>(asked) : 0);
    return 0;
}

// console.log(...values): one line, values apart by a space.
duk_ret_t writeLine(duk_context* context, FILE* stream) {
    output::write(stream, printArguments(context, 0, duk_get_top(context)) + '\n');
    return 0;
}

duk_ret_t logFunction(duk_context* context) {
    return writeLine(context, stdout);
}

duk_ret_t errorFunction(duk_context* context) {
    return writeLine(context, stderr);
}

}  // namespace

void installPageGlobals(Engine& engine) {
    pageEngine = &engine;
    duk_context* context = engine.context();
    installTimers(engine);
    installCollections(engine);
    rememberPrintingBuiltins(context);
    duk_push_global_object(context);

    duk_push_object(context);
    const duk_function_list_entry vantor[] = {
        {"embed", embedFunction, 2},
        {"destroy", destroyFunction, 1},
        {"pump", pumpFunction, 1},
        {nullptr, nullptr, 0},
    };
    // Reads entries up to the one with the null name, so that entry must stay last.
    duk_put_function_list(context, -1, vantor);
    installDeviceObject(context, -1);
    duk_put_prop_string(context, -2, "vantor");

    duk_push_object(context);
    const duk_function_list_entry consoleFunctions[] = {
        {"log", logFunction, DUK_VARARGS},   {"info", logFunction, DUK_VARARGS},
        {"debug", logFunction, DUK_VARARGS}, {"warn", errorFunction, DUK_VARARGS},
        {"error", errorFunction, DUK_VARARGS}, {nullptr, nullptr, 0},
    };
    duk_put_function_list(context, -1, consoleFunctions);
    duk_put_prop_string(context, -2, "console");

    // Pages written for a browser may reach the globals through window.
    duk_dup(context, -1);
    // window is the global object itself, not a copy: a global defined later is found through it
    // too.
    duk_put_prop_string(context, -2, "window");
    duk_pop(context);
}

}  // namespace console
