/* Set to non-zero, the running script fails with a RangeError at its next
   check, and so do the catch blocks it reaches, until it is zero again. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

extern volatile long vantorScriptInterrupt;

#ifdef __cplusplus
}
#endif
