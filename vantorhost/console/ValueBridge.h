// Values across the bridge, converted as a browser converts them:
//   page to plug-in: undefined Void, null Null, booleans Bool, a number Int32
//   when it is integral, not -0 and within 32 bits, else Double; strings as
//   UTF-8; a plug-in object as itself; any other object (a function above
//   all) as a host object that calls back into the page;
//   plug-in to page: the same mapping backwards.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "duktape.h"
#include "platform/npapi.h"

namespace console {

// The arguments of one call into the plug-in: the strings and object
// references are the browser's and are given back when the call is over.
class CallArguments {
public:
    CallArguments(duk_context* context, duk_idx_t first, duk_idx_t count);
    ~CallArguments();
    CallArguments(const CallArguments&) = delete;
    CallArguments& operator=(const CallArguments&) = delete;

    const NPVariant* data() const { return values_.empty() ? nullptr : values_.data(); }
    uint32_t count() const { return static_cast<uint32_t>(values_.size()); }

private:
    std::vector<NPVariant> values_;
    std::deque<std::string> texts_;
    std::vector<NPObject*> references_;
};

// A value the page hands back to the plug-in (a listener's return value): a
// string in host memory, an object with one reference, both the plug-in's.
void toResult(duk_context* context, duk_idx_t index, NPVariant* result);

// Pushes the page value of `value` (the value stays the caller's; a plug-in
// object gets a page value of its own reference). `instance` numbers the
// embedded object a plug-in object came from.
void pushVariant(duk_context* context, const NPVariant& value, int instance);

// The number as a browser passes it: Int32 when exact, else Double.
NPVariant numberVariant(double number);

}  // namespace console
