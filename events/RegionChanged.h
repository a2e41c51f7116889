// The region-changed callback the control library calls directly, with the
// instance as the user value given at registration.
#pragma once

#include <windows.h>

#include <cstdint>

// The listener receives six Int32 values: value1 sign-extended, value2 to
// value5, and the user value.
constexpr uint32_t kRegionChangedArguments = 6;

void CALLBACK onRegionChanged(short value1, long value2, long value3, long value4, long value5, long user);
