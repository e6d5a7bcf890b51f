// Built where Xlib is missing: the lamps are never known and the panel shows INS or OVR alone.
#include "KeyboardState.h"

namespace platform {

std::optional<LockState> readLockState() {
    return std::nullopt;
}

} // namespace platform
