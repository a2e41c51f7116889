// Why the plug-in refused a call, said by the host program: the plug-in answers only false, and
// calls no host function to say more. The reason follows from the name's own checks
// (CallChecks.inc, generated from the module's method table), made in the plug-in's order.
#pragma once

#include <cstdint>
#include <string>

#include "platform/npapi.h"

namespace vantorhost {

// The reason for a refused call of `name` with `count` arguments (or for a refused assignment of
// the property `name`, its one value as the argument): "it takes 2 arguments, 1 given",
// "argument 0 `channel` is a string, not a number", "argument 1 `port` is 70000, outside 0 to
// 65535", "the plug-in has no window yet", "the plug-in has no analysis object: ...". Empty when
// the checks do not tell (the browser's memory for a copy ran out, or the name is no script
// name). `hasWindow`: the host has given the instance its window.
std::string refusalReason(const std::string& name, const NPVariant* args, uint32_t count, bool hasWindow);

// "NAME refused: REASON", or "NAME answered false" when the checks do not tell.
std::string refusalText(const std::string& name, const NPVariant* args, uint32_t count, bool hasWindow);

}  // namespace vantorhost
