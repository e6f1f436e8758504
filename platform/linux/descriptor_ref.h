#pragma once
// Descriptors travel through the seams as references in which 0 means "none". Descriptor 0 is a valid
// descriptor (a process may start with standard input closed), so a reference is the descriptor plus one.

#include <cstdint>

namespace hlx::platform {

inline std::intptr_t RefFromDescriptor(int descriptor) { return static_cast<std::intptr_t>(descriptor) + 1; }
inline int DescriptorFromRef(std::intptr_t ref) { return static_cast<int>(ref - 1); }

}  // namespace hlx::platform
