/*
 * Prints a printf-style line to standard output, holding one lock from the text through the
 * newline to the flush, so lines from different threads cannot mix.
 */
#include "testhost/companion/Log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace companion {

void logLine(const char* format, ...) {
    static std::mutex* lock = new std::mutex();  // lives past every static destructor
    std::lock_guard<std::mutex> guard(*lock);
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace companion
