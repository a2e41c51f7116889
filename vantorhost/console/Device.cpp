// The page's vantor.device: the stand-in's simulated device, triggered and described from the page.
#include "vantorhost/console/Device.h"

#include <vector>

#include "vantorhost/core/StandInInterface.h"
#include "vantorhost/console/Engine.h"
#include "vantorhost/console/Transcript.h"

namespace console {

namespace {

// The events the device reports when told, each a method of vantor.device.
const char* const kEvents[] = {
    "disconnect", "reconnect", "diskFull", "talk", "resolutionChange", "deviceInfo", "playbackFailed",
};

// The leading 0xFF byte makes this a hidden key in Duktape, out of reach of ordinary page code.
// The literal is in two parts because the d and e that follow are hex digits and would be read as
// part of the escape.
const char kEventName[] = "\xFF" "deviceEvent";

// Pushes the JSON text of the arguments object at `index`, or undefined for none.
void pushArgumentsText(duk_context* context, duk_idx_t index) {
    if (duk_is_undefined(context, index) || duk_is_null(context, index)) {
        duk_push_undefined(context);
        return;
    }
    if (!duk_is_object(context, index) || duk_is_function(context, index)) {
        throwPageError(context, DUK_ERR_TYPE_ERROR, "the device event's arguments must be an object");
    }
    // Encoding replaces the value in its stack slot, so a copy is encoded and the page's own
    // object stays as it was.
    duk_dup(context, index);
    duk_json_encode(context, -1);
}

// Answers null, or the message to throw.
const char* trigger(const char* event, const char* arguments) {
    // Failures are returned as fixed texts, so the strings built for the transcript are gone
    // before the caller throws.
    if (!vantorhost::standin::deviceAvailable()) {
        return "vantor.device: the control library beside the module has no simulated device";
    }
    const int answer = vantorhost::standin::triggerDevice(event, arguments);
    transcript::line(std::string("device ") + event + "(" + (arguments ? arguments : "") + ") -> " +
                     std::to_string(answer));
    if (!answer) return "vantor.device: the device refused the event (unknown event, wrong arguments or no device)";
    return nullptr;
}

// [ event arguments ] -> triggers; the texts stay on the stack during the call.
duk_ret_t triggerOnStack(duk_context* context, duk_idx_t eventIndex, duk_idx_t argumentsIndex) {
    pushArgumentsText(context, argumentsIndex);
    // For undefined duk_get_string gives null, which is how an event without arguments reaches
    // trigger.
    const char* failure = trigger(duk_get_string(context, eventIndex), duk_get_string(context, -1));
    if (failure) throwPageError(context, DUK_ERR_ERROR, failure);
    duk_push_true(context);
    return 1;
}

// The name is not checked against kEvents: an unknown one goes to the device, whose answer 0
// becomes the error.
duk_ret_t triggerFunction(duk_context* context) {
    if (!duk_is_string(context, 0)) throwPageError(context, DUK_ERR_TYPE_ERROR, "the event name must be a string");
    return triggerOnStack(context, 0, 1);
}

duk_ret_t eventFunction(duk_context* context) {
    duk_set_top(context, 1);
    // One C function serves all the event methods; the function object being called tells which
    // event is meant.
    duk_push_current_function(context);
    duk_get_prop_string(context, -1, kEventName);
    duk_remove(context, -2);  // [ arguments event ]
    return triggerOnStack(context, 1, 0);
}

duk_ret_t describeFunction(duk_context* context) {
    std::string json;
    if (!vantorhost::standin::describeDevice(&json)) {
        duk_push_null(context);
        return 1;
    }
    duk_push_lstring(context, json.data(), static_cast<duk_size_t>(json.size()));
    duk_json_decode(context, -1);
    return 1;
}

}  // namespace

void installDeviceObject(duk_context* context, duk_idx_t vantor) {
    // A negative index would point at something else after the next push, so it is made absolute
    // first.
    vantor = duk_normalize_index(context, vantor);
    if (!vantorhost::standin::deviceAvailable()) {
        // As in a browser page: there is no device to steer.
        duk_push_null(context);
        duk_put_prop_string(context, vantor, "device");
        return;
    }
    duk_push_object(context);
    duk_push_c_function(context, triggerFunction, 2);
    duk_put_prop_string(context, -2, "trigger");
    duk_push_c_function(context, describeFunction, 0);
    duk_put_prop_string(context, -2, "describe");
    for (const char* event : kEvents) {
        duk_push_c_function(context, eventFunction, 1);
        duk_push_string(context, event);
        // Takes the name off the stack and leaves the function on top, ready to be stored as the
        // device's method.
        duk_put_prop_string(context, -2, kEventName);
        duk_put_prop_string(context, -2, event);
    }
    duk_put_prop_string(context, vantor, "device");
}

}  // namespace console
