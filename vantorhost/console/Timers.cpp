// setTimeout and setInterval, and the message loop that serves them with the plug-in's window messages.
#include "vantorhost/console/Timers.h"

#include <windows.h>

#include <algorithm>
#include <map>

#include "vantorhost/core/HostFunctions.h"
#include "vantorhost/core/PluginHost.h"
#include "vantorhost/core/Variants.h"
#include "vantorhost/console/Engine.h"
#include "vantorhost/console/Interrupt.h"

namespace console {

namespace {

const char kStashTimers[] = "\xFF" "timers";

struct Timer {
    // In GetTickCount64 milliseconds, the clock the loop compares it with.
    ULONGLONG due;
    int interval;  // 0: once
};

struct Timers {
    int nextId = 1;
    std::map<int, Timer> byId;
};

// Made on first use and not deleted, so no destructor runs for it at process exit.
Timers& timers() {
    static Timers* made = new Timers();
    return *made;
}

void pushStash(duk_context* context) {
    duk_push_global_stash(context);
    duk_get_prop_string(context, -1, kStashTimers);
    duk_remove(context, -2);
}

void forget(duk_context* context, int id) {
    timers().byId.erase(id);
    pushStash(context);
    duk_del_prop_index(context, -1, static_cast<duk_uarridx_t>(id));
    duk_pop(context);
}

// setTimeout(callback, ms, ...arguments) and setInterval alike.
duk_ret_t schedule(duk_context* context, bool repeat) {
    if (!duk_is_callable(context, 0)) throwPageError(context, DUK_ERR_TYPE_ERROR, "the first argument must be a function");
    const double asked = duk_get_number_default(context, 1, 0);
    // Negative, NaN and too large delays become 0, and fractions are cut: 1.9 gives 1.
    const int delay = asked > 0 && asked < 2147483647.0 ? static_cast<int>(asked) : 0;
    const int id = timers().nextId++;
    // [ callback, ...arguments ] kept in the stash until the timer is done.
    const duk_idx_t top = duk_get_top(context);
    duk_push_array(context);
    duk_dup(context, 0);
    duk_put_prop_index(context, -2, 0);
    // The delay at index 1 is left out: setTimeout(f, 50, "a", "b") stores [f, "a", "b"].
    for (duk_idx_t i = 2; i < top; ++i) {
        duk_dup(context, i);
        duk_put_prop_index(context, -2, static_cast<duk_uarridx_t>(i - 1));
    }
    pushStash(context);
    duk_swap_top(context, -2);
    duk_put_prop_index(context, -2, static_cast<duk_uarridx_t>(id));
    duk_pop(context);
    // An interval of 0 marks a one-shot timer, so a repeating one gets at least 1 ms.
    timers().byId[id] = Timer{GetTickCount64() + static_cast<ULONGLONG>(delay), repeat ? std::max(delay, 1) : 0};
    duk_push_int(context, id);
    return 1;
}

duk_ret_t setTimeoutFunction(duk_context* context) {
    return schedule(context, false);
}

duk_ret_t setIntervalFunction(duk_context* context) {
    return schedule(context, true);
}

// An id that is unknown or already done is in neither half, so clearing it changes nothing.
duk_ret_t clearFunction(duk_context* context) {
    if (duk_is_number(context, 0)) forget(context, duk_get_int(context, 0));
    return 0;
}

// The timer that falls due first (the one made first among equals), if any is due by `now`.
int dueTimer(ULONGLONG now) {
    // Ids start at 1, which leaves 0 free to mean none.
    int found = 0;
    ULONGLONG earliest = 0;
    for (const auto& entry : timers().byId) {
        if (entry.second.due <= now && (!found || entry.second.due < earliest)) {
            found = entry.first;
            earliest = entry.second.due;
        }
    }
    return found;
}

void runTimer(Engine& engine, int id) {
    duk_context* context = engine.context();
    Timer& timer = timers().byId[id];
    pushStash(context);
    duk_get_prop_index(context, -1, static_cast<duk_uarridx_t>(id));
    duk_remove(context, -2);
    if (timer.interval) {
        // Counted from the old due time, not from now: a 10 ms timer due at 1000 but run at 1035
        // is next due at 1010 and catches up. This comes before the call because the callback may
        // clear the timer, after which the reference is dead.
        timer.due += static_cast<ULONGLONG>(timer.interval);
    } else {
        forget(context, id);  // the arguments stay on the stack for the call
    }
    const duk_idx_t list = duk_get_top_index(context);
    const duk_size_t length = duk_get_length(context, list);
    for (duk_size_t i = 0; i < length; ++i) duk_get_prop_index(context, list, static_cast<duk_uarridx_t>(i));
    // Turns [ list callback a b ] into [ list callback undefined a b ], the order duk_pcall_method
    // expects.
    duk_push_undefined(context);  // `this`
    duk_insert(context, list + 2);
    if (duk_pcall_method(context, static_cast<duk_idx_t>(length > 0 ? length - 1 : 0)) != DUK_EXEC_SUCCESS) {
        engine.reportUncaught(-1);
    }
    duk_pop_2(context);
}

// With no timers the largest value comes back, so a minimum taken with a deadline yields the
// deadline.
ULONGLONG nextDue() {
    ULONGLONG earliest = ~0ULL;
    for (const auto& entry : timers().byId) earliest = std::min(earliest, entry.second.due);
    return earliest;
}

void serveUntil(Engine& engine, ULONGLONG deadline, bool untilNoTimers) {
    vantorhost::PluginHost& host = vantorhost::PluginHost::get();
    while (!interruptRequested()) {
        host.pump();
        const ULONGLONG now = GetTickCount64();
        if (int id = dueTimer(now)) {
            runTimer(engine, id);
            continue;
        }
        // Reached when no timer is due, so even a pump of 0 ms first runs what is due already.
        if (untilNoTimers ? timers().byId.empty() : now >= deadline) break;
        const ULONGLONG until = std::min(untilNoTimers ? nextDue() : deadline, nextDue());
        // The cap keeps the value within a DWORD: a timer 2500 ms away is awaited in steps of
        // 1000, 1000 and 500.
        const DWORD wait = static_cast<DWORD>(std::min<ULONGLONG>(until > now ? until - now : 0, 1000));
        HANDLE interrupt = interruptEvent();
        MsgWaitForMultipleObjects(interrupt ? 1 : 0, &interrupt, FALSE, wait, QS_ALLINPUT);
    }
}

}  // namespace

void installTimers(Engine& engine) {
    duk_context* context = engine.context();
    duk_push_global_stash(context);
    duk_push_object(context);
    duk_put_prop_string(context, -2, kStashTimers);
    duk_pop(context);
    const duk_function_list_entry functions[] = {
        {"setTimeout", setTimeoutFunction, DUK_VARARGS},
        {"setInterval", setIntervalFunction, DUK_VARARGS},
        {"clearTimeout", clearFunction, 1},
        {"clearInterval", clearFunction, 1},
        {nullptr, nullptr, 0},
    };
    duk_push_global_object(context);
    duk_put_function_list(context, -1, functions);
    duk_pop(context);
}

void pump(Engine& engine, int milliseconds) {
    serveUntil(engine, GetTickCount64() + static_cast<ULONGLONG>(std::max(milliseconds, 0)), false);
}

void runUntilNoTimers(Engine& engine) {
    serveUntil(engine, 0, true);
}

DWORD millisecondsToNextTimer() {
    if (timers().byId.empty()) return INFINITE;
    const ULONGLONG due = nextDue();
    const ULONGLONG now = GetTickCount64();
    // The cap also keeps a far timer from being read as INFINITE; an overdue one gives 0.
    return due > now ? static_cast<DWORD>(std::min<ULONGLONG>(due - now, 0x7FFFFFFF)) : 0;
}

int pendingTimers() {
    return static_cast<int>(timers().byId.size());
}

// Clears the C++ half alone; the next installTimers puts a fresh table in the stash, so ids can
// start at 1 again.
void dropTimers() {
    timers().byId.clear();
    timers().nextId = 1;
}

}  // namespace console
