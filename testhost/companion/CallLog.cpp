/*
 * Turns a page's call into one line of text. Each argument goes through the test host's
 * Value::describe(), so both programs show values alike. describeCall asks secretArgument for the
 * position to hide before it starts, and the argument there is never turned into text.
 */
#include "testhost/companion/CallLog.h"

#include <cstdio>

#include "testhost/Host.h"

namespace companion {

namespace {

struct SecretRow {
    const char* method;
    int argument;
};

const SecretRow kSecrets[] = {{"LoginDevice", 3}, {"LoginDeviceEx", 3}, {"LoginDeviceSSL", 3}};

constexpr size_t kShownTextBytes = 64;

}  // namespace

// Positions count from 0, so 3 is the fourth argument. The name has to match exactly, case
// included.
int secretArgument(const std::string& method) {
    for (const SecretRow& row : kSecrets) {
        if (method == row.method) return row.argument;
    }
    return -1;
}

std::string describeValue(const WireValue& value) {
    switch (value.kind) {
        case WireValue::Kind::Void: return "Void";
        case WireValue::Kind::Null: return "Null";
        case WireValue::Kind::Bool: return testhost::Bool(value.boolean).describe();
        case WireValue::Kind::Int32: return testhost::Int(value.integer).describe();
        case WireValue::Kind::Double: return testhost::Dbl(value.number).describe();
        case WireValue::Kind::String:
            // 64 bytes show whole; of 65 the first 64 show, and the dots follow the closing
            // parenthesis.
            if (value.text.size() > kShownTextBytes) {
                return testhost::Str(value.text.substr(0, kShownTextBytes)).describe() + "...";
            }
            return testhost::Str(value.text).describe();
        case WireValue::Kind::Listener: return "<listener " + std::to_string(value.listener) + ">";
    }
    return "?";
}

std::string describeCall(const std::string& method, const std::vector<WireValue>& args) {
    const int secret = secretArgument(method);
    std::string line = method + "(";
    for (size_t i = 0; i < args.size(); ++i) {
        if (i) line += ", ";
        // A position of -1 matches no index, so nothing is masked: ConnectRealVideo with 0 and 1
        // gives ConnectRealVideo(Int32(0), Int32(1)).
        line += static_cast<int>(i) == secret ? "***" : describeValue(args[i]);
    }
    return line + ")";
}

}  // namespace companion
