// The one import of the compiler's thread library that Windows XP lacks, supplied by the program itself.
//
// Debian's build of winpthreads (behind std::thread and the timed waits) reads its time-outs from
// GetTickCount64, which Windows has only from Vista on: an EXE importing it does not load on XP. This
// object defines the import slot that winpthreads calls through, pointing at our monotonic clock, so the
// linker takes no GetTickCount64 from kernel32. Each program links it as an object (not from a library),
// so that the slot is defined before winpthreads asks for it. Code that called GetTickCount64 directly
// would still pull kernel32's entry and fail the link on the duplicate slot.

#include <windows.h>

#include "platform/win32/win32_monotonic.h"

namespace {

ULONGLONG WINAPI MonotonicTickCount() { return hlx::platform::MonotonicMilliseconds(); }

}  // namespace

#if defined(__x86_64__)
#define HLX_TICK_COUNT_SLOT "__imp_GetTickCount64"
#elif defined(__i386__)
#define HLX_TICK_COUNT_SLOT "__imp__GetTickCount64@0"
#else
#error "the import slot's name is known for i686 and x86_64 only"
#endif

// The slot under the name that kernel32's import library would give it.
extern "C" ULONGLONG(WINAPI* const hlxTickCountSlot)() __asm__(HLX_TICK_COUNT_SLOT);
extern "C" ULONGLONG(WINAPI* const hlxTickCountSlot)() = MonotonicTickCount;
