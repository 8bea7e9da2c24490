#pragma once
// The X keysym of each W3C UI Events `code` name the accelerator grammar accepts.

#include <X11/X.h>

#include <string_view>

namespace tesmo::linux_platform {

// NoSymbol for a name that has no key on X.
KeySym keysym_for_code(std::string_view code);

}  // namespace tesmo::linux_platform
