#pragma once
// Window references as the rest of the program passes them around: an opaque number, 0 for none.

#include <cstdint>

namespace hlx::platform {

using WindowRef = std::uintptr_t;
inline constexpr WindowRef NO_WINDOW = 0;

}  // namespace hlx::platform
