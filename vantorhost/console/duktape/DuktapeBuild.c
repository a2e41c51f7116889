/* The script engine as Debian's duktape-dev ships it, compiled with one option
   that its configuration leaves out: a check, every 256k
   instructions (a few milliseconds), whether the running script is to be interrupted (Ctrl+C at
   the console). The configuration is read first, so that the option below
   stands when the engine's source includes it again. */
#define DUK_COMPILING_DUKTAPE /* as the engine's source defines it, so that it gets the same system headers */
#include "duk_config.h"

#include "vantorhost/console/duktape/Interruptible.h"

#define DUK_USE_INTERRUPT_COUNTER
#define DUK_USE_EXEC_TIMEOUT_CHECK(udata) ((void) (udata), vantorScriptInterrupt != 0)

volatile long vantorScriptInterrupt = 0;

#include "duktape.c"
