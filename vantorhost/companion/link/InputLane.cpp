// Which requests take the input lane.
#include "vantorhost/companion/link/InputLane.h"

namespace companion {

bool takesInputLane(Op op) {
    return op == Op::Drawn || op == Op::Input;
}

}  // namespace companion
