// Members that a test has made fault, as a closed library that reads through a
// bad pointer now and then.
#pragma once

namespace kvs {

// Faults (an access violation) when a test asked for it for `function`.
void faultIfAsked(const char* function);
void clearFaults();

}  // namespace kvs
