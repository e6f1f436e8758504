#pragma once
// Conversions between Windows handles and the seams' integer references. Include after <windows.h>.

#include <cstdint>

namespace hlx::platform {

inline HANDLE HandleOf(std::intptr_t ref) { return reinterpret_cast<HANDLE>(ref); }
inline std::intptr_t RefOf(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }

}  // namespace hlx::platform
