// The dispatcher a plug-in commonly has: the identifier's text fetched from
// the host, a std::string made of it and looked up in a std::map of the names.
#pragma once

#include <map>
#include <string>

#include "platform/npapi.h"

namespace bench {

class StringKeyedDispatcher {
public:
    StringKeyedDispatcher();
    // With the text fetched as a browser hands it out (NPN_UTF8FromIdentifier,
    // a host block freed with NPN_MemFree): the row number, or -1.
    int find(NPIdentifier identifier) const;
    // With the text read where the host keeps it, as no browser offers: the
    // lookup's own cost, without the host's copy.
    int findInPlace(NPIdentifier identifier) const;

private:
    std::map<std::string, int> rows_;
};

}  // namespace bench
