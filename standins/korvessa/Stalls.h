// Members that a test has made block, as a closed library whose call never returns (a login
// to a recorder that does not answer, a lock that is never given back).
#pragma once

namespace kvs {

// Blocks the calling thread for good, serving no messages, when a test asked for it for `function`.
void stallIfAsked(const char* function);
void clearStalls();

}  // namespace kvs
