// Short names for the script values that tests pass, as a page would write them.
#pragma once

#include <cstdint>
#include <string>

#include "testhost/Host.h"

inline NPVariant I(int32_t value) { return testhost::intValue(value); }
inline NPVariant D(double value) { return testhost::doubleValue(value); }
inline NPVariant S(const std::string& bytes) { return testhost::stringValue(bytes); }
inline NPVariant B(bool value) { return testhost::boolValue(value); }
