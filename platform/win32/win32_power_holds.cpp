// The system's holds against sleep and shutdown on Windows. SetThreadExecutionState is in the kernel of
// every line we run on (Windows XP included) and is called directly; the shutdown reason came with
// Windows Vista, so its two calls are looked up in user32 at run time: the program still loads on XP,
// where a refused WM_QUERYENDSESSION alone keeps a shutdown off. Every call is made on the thread that
// owns the dialog's window, as both calls require (the awake state belongs to the calling thread, the
// reason to the window's thread).

#include "platform/win32/win32_seams.h"

#include <windows.h>

#include <string>

#include "platform/win32/win32_text.h"

namespace hlx::platform {

namespace {

constexpr const wchar_t* USER_LIBRARY = L"user32.dll";
constexpr const char* CREATE_REASON_ENTRY = "ShutdownBlockReasonCreate";
constexpr const char* DESTROY_REASON_ENTRY = "ShutdownBlockReasonDestroy";

using CreateReasonEntry = BOOL(WINAPI*)(HWND, LPCWSTR);
using DestroyReasonEntry = BOOL(WINAPI*)(HWND);

HWND WindowOf(WindowRef window) { return reinterpret_cast<HWND>(window); }

// user32 is loaded in every program with a window, so its handle is not counted up.
FARPROC UserEntry(const char* name) {
  const HMODULE user = GetModuleHandleW(USER_LIBRARY);
  return user == nullptr ? nullptr : GetProcAddress(user, name);
}

}  // namespace

void Win32PowerHolds::KeepSystemAwake(bool awake) {
  // ES_CONTINUOUS alone puts the thread's state back to what the system decides.
  SetThreadExecutionState(awake ? (ES_CONTINUOUS | ES_SYSTEM_REQUIRED) : ES_CONTINUOUS);
}

bool Win32PowerHolds::BlockShutdown(WindowRef window, const std::string& why) {
  const auto create = reinterpret_cast<CreateReasonEntry>(reinterpret_cast<void*>(UserEntry(CREATE_REASON_ENTRY)));
  if (create == nullptr) return false;
  const std::wstring reason = Utf16(why);
  return create(WindowOf(window), reason.c_str()) != FALSE;
}

void Win32PowerHolds::UnblockShutdown(WindowRef window) {
  const auto destroy = reinterpret_cast<DestroyReasonEntry>(reinterpret_cast<void*>(UserEntry(DESTROY_REASON_ENTRY)));
  // A window that is gone took its reason with it.
  if (destroy != nullptr) destroy(WindowOf(window));
}

}  // namespace hlx::platform
