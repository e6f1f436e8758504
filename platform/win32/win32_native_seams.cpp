// The Windows set of seams. The window host is installed by the front end.

#include "platform/platform.h"
#include "platform/win32/win32_seams.h"

namespace hlx::platform {

Platform NativeSeams() {
  static Win32Clock clock;
  static Win32PassThroughVolumes volumes;
  static Win32AspiLayer aspi;
  static Win32SystemFacts facts;
  static Win32Files files;
  static Win32NamedObjects namedObjects;
  static Win32Session session;
  Platform seams;
  seams.clock = &clock;
  seams.volumes = &volumes;
  seams.aspi = &aspi;
  seams.facts = &facts;
  seams.files = &files;
  seams.namedObjects = &namedObjects;
  seams.session = &session;
  return seams;
}

}  // namespace hlx::platform
