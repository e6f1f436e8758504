// The session on Windows. RequestRestart really restarts the machine: it is built, and no test ever
// calls it (the tests and the simulation use recording doubles).

#include "platform/win32/win32_seams.h"

#include <windows.h>

namespace hlx::platform {

namespace {

constexpr UINT FORCED_RESTART = EWX_REBOOT | EWX_FORCE;
static_assert(FORCED_RESTART == 6, "forced restart flags");
constexpr DWORD NO_REASON = 0;
constexpr const char* SHUTDOWN_PRIVILEGE = "SeShutdownPrivilege";
static_assert(sizeof(BOOL) == sizeof(std::int32_t), "the screen-saver switch is a 32-bit boolean");

// The NT line lets a process shut the machine down only with the shutdown privilege enabled in its
// token. No result is examined: if the privilege cannot be had, the restart request itself fails.
void EnableShutdownPrivilege() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token)) return;
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  if (LookupPrivilegeValueA(nullptr, SHUTDOWN_PRIVILEGE, &privileges.Privileges[0].Luid)) {
    AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
  }
  // The change belongs to the process's token, not to this handle of it.
  CloseHandle(token);
}

}  // namespace

bool Win32Session::QueryScreenSaverActive(std::int32_t& active) {
  return SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &active, SPIF_UPDATEINIFILE) != FALSE;
}

void Win32Session::SetScreenSaverActive(bool active) {
  SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, active ? TRUE : FALSE, nullptr, SPIF_SENDWININICHANGE);
}

void Win32Session::RequestRestart(RestartKind kind) {
  if (kind == RestartKind::WithShutdownPrivilege) EnableShutdownPrivilege();
  ExitWindowsEx(FORCED_RESTART, NO_REASON);
}

}  // namespace hlx::platform
