// The host's storage behind stringValue().
#pragma once

namespace testhost::detail {

// Drops the bytes of every string value handed out so far.
void dropKeptBytes();

}  // namespace testhost::detail
