// The Windows set of seams: the set without a session (win32_sessionless_seams.cpp) and the session that
// really restarts the machine, its runs held by the system's power holds. Kept apart so that a program
// built on the sessionless set alone (the test program with simulated drives) does not even contain the
// restart.

#include "platform/platform.h"
#include "platform/win32/win32_seams.h"

namespace hlx::platform {

Platform NativeSeams() {
  static Win32Session restart;
  static Win32PowerHolds holds;
  static HeldSession session(holds, restart);
  Platform seams = NativeSeamsWithoutSession();
  seams.session = &session;
  return seams;
}

}  // namespace hlx::platform
