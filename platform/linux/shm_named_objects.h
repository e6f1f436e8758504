#pragma once
// Named objects on Linux.
//
// Names: the bytes of a Windows object name (the instance mapping's name is 18 bytes of code page 932)
// are hex-encoded into a portable POSIX name, prefixed with "hlx-", the user id and the kind of object.
// Windows keeps names without a prefix in the session's own namespace; the user id gives each user
// their own set here in the same spirit, and keeps one user's objects from being opened by another.
//
// The mapping is a POSIX shared-memory object plus a held lock (see held_lock.h). The process that holds
// the lock is the running copy: CreateMapping reports AlreadyExists exactly when another holder is alive.
// A new holder replaces any section left by a copy that crashed with a fresh, zero-filled one.
//
// The mutex is a held lock alone, kept for the life of this object (the native set lives until the
// process ends). MutexExists is true while any holder has it, this process included, as on Windows.
//
// Windows: the Linux front end's window references mean something only inside its own process, so no
// other process can check or raise them. A non-zero reference read from the mapping was published by
// the copy that holds the mapping's lock, which is alive by construction, so IsWindow accepts every
// non-zero reference. BringToFront does nothing: there is no window manager call that this program may
// rely on, and the running copy's terminal is not ours to touch.

#include <mutex>
#include <string>
#include <vector>

#include "platform/named_objects.h"

namespace hlx::platform {

enum class NamedObjectKind { Mapping, MappingLock, Mutex };

// The POSIX shared-memory name ("/hlx-<uid>-<kind>-<hex of the bytes>") of a Windows object name.
std::string PosixObjectName(NamedObjectKind kind, const std::string& windowsName);

class ShmNamedObjects final : public NamedObjects {
 public:
  ShmNamedObjects() = default;
  ~ShmNamedObjects() override;
  ShmNamedObjects(const ShmNamedObjects&) = delete;
  ShmNamedObjects& operator=(const ShmNamedObjects&) = delete;

  MappingResult CreateMapping(const std::string& name, std::size_t size) override;
  bool ReadMapping(MappingRef mapping, std::size_t offset, void* out, std::size_t length) override;
  bool WriteMapping(MappingRef mapping, std::size_t offset, const void* data, std::size_t length) override;
  void CloseMapping(MappingRef mapping) override;

  bool MutexExists(const std::string& name) override;
  MutexRef CreateOwnedMutex(const std::string& name) override;

  bool IsWindow(WindowRef window) override { return window != NO_WINDOW; }
  void BringToFront(WindowRef) override {}

 private:
  struct HeldMutex {
    int descriptor;
    int holder;  // the process that took the hold
    std::string lockName;
  };
  std::mutex heldMutexesLock_;
  std::vector<HeldMutex> heldMutexes_;
};

}  // namespace hlx::platform
