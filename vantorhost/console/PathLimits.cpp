// The console's --allow-folder: the paths a page hands the plug-in held to the given folders.
#include "vantorhost/console/PathLimits.h"

#include <memory>

namespace console {

namespace {

std::unique_ptr<vantorhost::PathRules> limits;

}  // namespace

void limitPaths(const vantorhost::PathRules* rules) {
    // The rules are copied, so the caller's may go afterwards.
    limits.reset(rules ? new vantorhost::PathRules(*rules) : nullptr);
}

bool pathsAllowed(const std::string& method, const NPVariant* args, uint32_t count, std::string* reason) {
    if (!limits) return true;
    const vantorhost::TextArgument text = [args, count](size_t position, std::string* out) {
        if (position >= count || args[position].type != NPVariantType_String) return false;
        const NPString& string = args[position].value.stringValue;
        // NPString carries a length and needn't end in a zero, so the length decides. Positions
        // past the end and other types answer false above.
        out->assign(string.UTF8Characters ? string.UTF8Characters : "", string.UTF8Length);
        return true;
    };
    vantorhost::PathRefusal refusal;
    if (limits->allowsCall(method, text, &refusal)) return true;
    *reason = "argument " + std::to_string(refusal.argument) + " is refused by --allow-folder: " + refusal.why;
    return false;
}

}  // namespace console
