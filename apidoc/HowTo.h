// The reference's "How to" section: the tasks a page developer starts with, each
// with the calls, values and events it takes, and an excerpt of its runnable page
// under examples/ (the page API test finds every excerpt in its page).
#pragma once

namespace apidoc {

extern const char kHowTo[];

}  // namespace apidoc
