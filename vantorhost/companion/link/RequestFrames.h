// A page's request as the front hands it to the page's plug-in process: read once from the page's
// JSON in the front, carried as a typed frame, read back in the plug-in process without JSON.
//
// The frame, little-endian: the kind (1 byte, Op), the id (8 bytes), the instance (8 bytes: the one
// named, an embed's number from the front, else 0), then the kind's fields in the order of
// link/RequestKindList.h, the instance left out: Integer 8 bytes; Flag and Choice 1 byte; Text its
// length (4 bytes) and its bytes; Value a byte of its kind and its payload; Values and Texts a count
// (4 bytes) and so many values or pairs of texts.
#pragma once

#include <string>

#include "vantorhost/companion/link/Protocol.h"

namespace companion {

std::string encodeRequest(const Request& request);

// False, saying why, for a frame that is not exactly one request of a kind this process serves
// (diagnostic kinds only with `diagnostics`) whose fields keep their bounds; `request` is then unusable.
bool decodeRequest(const std::string& frame, bool diagnostics, Request* request, std::string* why);

}  // namespace companion
