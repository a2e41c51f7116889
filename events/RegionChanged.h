// The region-changed callback the control library calls directly, with the
// instance as the user value given at registration.
#pragma once

#include <windows.h>

void CALLBACK onRegionChanged(short value1, long value2, long value3, long value4, long value5, long user);
