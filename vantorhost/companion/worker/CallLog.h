// The companion's log lines for page calls. They say what happened, not what
// was said: method names and value types, never the contents of a text. With
// --diagnostics, values are shown too (cut to a readable length), and the
// password arguments still show as ***.
#pragma once

#include <string>
#include <vector>

#include "platform/npapi.h"
#include "vantorhost/companion/link/Protocol.h"

namespace companion {

// "LoginDeviceEx(String, Int32, String, String, Int32)"; with `values`,
// "LoginDeviceEx(String(\"192.0.2.10\"), Int32(37777), String(\"admin\"), ***, Int32(0))".
std::string describeCall(const std::string& method, const std::vector<WireValue>& args, bool values);
std::string describeValue(const WireValue& value, bool values);
// What the plug-in answered: its type ("String", "Int32"), or with `values` the value too.
std::string describeResult(const NPVariant& result, bool values);

}  // namespace companion
