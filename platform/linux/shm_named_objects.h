#pragma once
// Named objects on Linux.
//
// One updater per machine: the instance guard and the updater mutex are held locks (see held_lock.h) in
// the machine's lock folder, one for all users, so that no copy of any user can probe a drive while
// another copy writes its firmware. Their file names carry the bytes of the Windows object name (the
// instance mapping's name is 18 bytes of code page 932) hex-encoded: "hlx-maplock-<hex>", "hlx-mutex-<hex>".
//
// The mapping is a POSIX shared-memory section beside its lock. The process that holds the lock is the
// running copy: CreateMapping reports AlreadyExists exactly when another holder is alive, and the new
// holder replaces any section left by a copy that crashed with a fresh, zero-filled one. The section only
// carries a window reference that means something to the running copy alone, so it is kept per user
// ("/hlx-<uid>-map-<hex>"): a section that a crashed copy of another user left behind, which no one else
// may remove from the shared folder, never stands in the way, and a copy of another user simply finds no
// window to bring forward.
//
// The mutex is a held lock alone, kept for the life of this object (the native set lives until the
// process ends). MutexExists is true while any holder has it, this process included, as on Windows.
//
// A start that these objects refuse is never silent on Linux: another updater that runs, or a guard that
// cannot be made at all (no lock folder, no shared memory, a read-only file system), is reported in one
// line on standard error before the program ends. The Windows program keeps its silent refusal.
//
// Windows: the Linux front end's window references mean something only inside its own process, so no
// other process can check or raise them. A non-zero reference read from the mapping was published by
// the copy that holds the mapping's lock, which is alive by construction, so IsWindow accepts every
// non-zero reference. BringToFront does nothing: there is no window manager call that this program may
// rely on, and the running copy's terminal is not ours to touch.

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/linux/held_lock.h"
#include "platform/linux/standard_error.h"
#include "platform/named_objects.h"

namespace hlx::platform {

inline constexpr char ANOTHER_UPDATER_RUNS_LINE[] = "Another firmware updater is running on this computer.";
// Followed by the object's path, ": " and the reason.
inline constexpr char GUARD_UNUSABLE_LINE[] = "The guard against a second firmware updater cannot be made: ";

enum class NamedObjectKind { Mapping, MappingLock, Mutex };

// The POSIX shared-memory name ("/hlx-<uid>-map-<hex of the bytes>") of the mapping's section.
std::string SectionName(const std::string& windowsName);
// The lock file of a mapping or a mutex in `lockFolder`: "<lockFolder>/hlx-<kind>-<hex of the bytes>".
std::string LockFilePath(const std::string& lockFolder, NamedObjectKind kind, const std::string& windowsName);

// Where the one-line reports go; the program writes them to standard error.
using LineReporter = std::function<void(const std::string& line)>;

class ShmNamedObjects final : public NamedObjects {
 public:
  explicit ShmNamedObjects(std::string lockFolder = MACHINE_LOCK_FOLDER, LineReporter report = ReportOnStandardError);
  ~ShmNamedObjects() override;
  ShmNamedObjects(const ShmNamedObjects&) = delete;
  ShmNamedObjects& operator=(const ShmNamedObjects&) = delete;

  MappingResult CreateMapping(const std::string& name, std::size_t size) override;
  bool ReadMapping(MappingRef mapping, std::size_t offset, void* out, std::size_t length) override;
  bool WriteMapping(MappingRef mapping, std::size_t offset, const void* data, std::size_t length) override;
  void CloseMapping(MappingRef mapping) override;

  // A mutex whose lock file cannot be used counts as existing: no updater runs unguarded.
  bool MutexExists(const std::string& name) override;
  MutexRef CreateOwnedMutex(const std::string& name) override;

  bool IsWindow(WindowRef window) override { return window != NO_WINDOW; }
  void BringToFront(WindowRef) override {}

 private:
  struct HeldMutex {
    int descriptor;
    std::string lockPath;
  };
  void ReportUnusable(const std::string& path, const std::string& failure) const;
  bool HoldsMutex(const std::string& lockPath);

  std::string lockFolder_;
  LineReporter report_;
  std::mutex heldMutexesLock_;
  std::vector<HeldMutex> heldMutexes_;
};

}  // namespace hlx::platform
