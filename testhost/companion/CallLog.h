// The companion's log lines for page calls. Passwords are never written:
// argument 3 of the login methods shows as ***, as in the console.
#pragma once

#include <string>
#include <vector>

#include "testhost/companion/Protocol.h"

namespace companion {

// The argument position that holds a password for this method, or -1.
int secretArgument(const std::string& method);

// "LoginDevice(\"192.0.2.10\", 37777, \"admin\", ***)"; texts are cut to a
// readable length and shown with the bytes outside printable ASCII escaped.
std::string describeCall(const std::string& method, const std::vector<WireValue>& args);
std::string describeValue(const WireValue& value);

}  // namespace companion
