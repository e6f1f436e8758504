#include "platform/linux/shm_named_objects.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/linux/held_lock.h"

namespace hlx::platform {

namespace {

constexpr mode_t OWNER_ONLY = 0600;
constexpr const char* NAME_PREFIX = "hlx-";
// Where the system keeps POSIX shared-memory objects, for naming a section in a report.
constexpr const char* SHARED_MEMORY_FOLDER = "/dev/shm";
constexpr const char* HEX_DIGITS = "0123456789abcdef";
constexpr unsigned HIGH_NIBBLE_SHIFT = 4;
constexpr unsigned NIBBLE_MASK = 0x0F;

// One open section, as a MappingRef points at it.
struct ShmMapping {
  int section = -1;    // the shared-memory object; -1 when it could not be opened
  int lock = -1;       // the hold of the running copy; -1 for a copy that found another one running
  std::string sectionName;
};

const char* KindTag(NamedObjectKind kind) {
  switch (kind) {
    case NamedObjectKind::Mapping:
      return "map";
    case NamedObjectKind::MappingLock:
      return "maplock";
    case NamedObjectKind::Mutex:
      return "mutex";
  }
  return "";
}

std::string HexOf(const std::string& bytes) {
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    hex += HEX_DIGITS[byte >> HIGH_NIBBLE_SHIFT];
    hex += HEX_DIGITS[byte & NIBBLE_MASK];
  }
  return hex;
}

ShmMapping* MappingOf(MappingRef ref) { return reinterpret_cast<ShmMapping*>(ref); }

MappingRef RefOf(ShmMapping* mapping) { return reinterpret_cast<MappingRef>(mapping); }

// The running copy's section: whatever a crashed copy left under the name goes, and a fresh section,
// zero-filled by the system, takes its place. -1 with errno set when it cannot be made.
int CreateFreshSection(const std::string& name, std::size_t size) {
  ::shm_unlink(name.c_str());
  const int section = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, OWNER_ONLY);
  if (section < 0) return -1;
  if (::ftruncate(section, static_cast<off_t>(size)) != 0) {
    const int error = errno;
    ::close(section);
    ::shm_unlink(name.c_str());
    errno = error;
    return -1;
  }
  return section;
}

std::size_t SectionSize(int section) {
  struct stat status {};
  if (::fstat(section, &status) != 0 || status.st_size < 0) return 0;
  return static_cast<std::size_t>(status.st_size);
}

// Maps the whole section, hands the view to `use` and unmaps it; false when the range does not lie
// inside the section or the view cannot be mapped (a copy that found the section still empty).
template <class Use>
bool WithView(MappingRef ref, int protection, std::size_t offset, std::size_t length, Use use) {
  const ShmMapping* mapping = MappingOf(ref);
  if (mapping == nullptr || mapping->section < 0) return false;
  const std::size_t size = SectionSize(mapping->section);
  if (size == 0 || offset > size || length > size - offset) return false;
  void* view = ::mmap(nullptr, size, protection, MAP_SHARED, mapping->section, 0);
  if (view == MAP_FAILED) return false;
  use(static_cast<unsigned char*>(view), size);
  ::munmap(view, size);
  return true;
}

}  // namespace

std::string SectionName(const std::string& windowsName) {
  return "/" + std::string(NAME_PREFIX) + std::to_string(::geteuid()) + "-" + KindTag(NamedObjectKind::Mapping) +
         "-" + HexOf(windowsName);
}

std::string LockFilePath(const std::string& lockFolder, NamedObjectKind kind, const std::string& windowsName) {
  return lockFolder + "/" + NAME_PREFIX + KindTag(kind) + "-" + HexOf(windowsName);
}

ShmNamedObjects::ShmNamedObjects(std::string lockFolder, LineReporter report)
    : lockFolder_(std::move(lockFolder)), report_(std::move(report)) {}

ShmNamedObjects::~ShmNamedObjects() {
  std::lock_guard guard(heldMutexesLock_);
  // A child forked from this process closes only its own copies: the parent's holds stay.
  for (const HeldMutex& held : heldMutexes_) ReleaseLock(held.descriptor);
}

void ShmNamedObjects::ReportUnusable(const std::string& path, const std::string& failure) const {
  report_(GUARD_UNUSABLE_LINE + path + ": " + failure);
}

MappingResult ShmNamedObjects::CreateMapping(const std::string& name, std::size_t size) {
  auto mapping = std::make_unique<ShmMapping>();
  mapping->sectionName = SectionName(name);
  const std::string lockPath = LockFilePath(lockFolder_, NamedObjectKind::MappingLock, name);
  const LockAttempt attempt = TryHoldLock(lockPath);
  if (attempt.outcome == LockOutcome::Held) {
    mapping->section = CreateFreshSection(mapping->sectionName, size);
    if (mapping->section < 0) {
      ReportUnusable(SHARED_MEMORY_FOLDER + mapping->sectionName, std::strerror(errno));
      ReleaseLock(attempt.descriptor);
      return {};
    }
    mapping->lock = attempt.descriptor;
    return {MappingOutcome::Created, RefOf(mapping.release())};
  }
  if (attempt.outcome == LockOutcome::HeldElsewhere) {
    report_(ANOTHER_UPDATER_RUNS_LINE);
    // The running copy may still be creating its section, or belong to another user; the reads then
    // fail, as a view that cannot be mapped does on Windows.
    mapping->section = ::shm_open(mapping->sectionName.c_str(), O_RDWR | O_CLOEXEC, 0);
    return {MappingOutcome::AlreadyExists, RefOf(mapping.release())};
  }
  ReportUnusable(lockPath, attempt.failure);
  return {};
}

bool ShmNamedObjects::ReadMapping(MappingRef mapping, std::size_t offset, void* out, std::size_t length) {
  return WithView(mapping, PROT_READ, offset, length,
                  [&](const unsigned char* view, std::size_t) { std::memcpy(out, view + offset, length); });
}

bool ShmNamedObjects::WriteMapping(MappingRef mapping, std::size_t offset, const void* data, std::size_t length) {
  return WithView(mapping, PROT_READ | PROT_WRITE, offset, length, [&](unsigned char* view, std::size_t size) {
    std::memcpy(view + offset, data, length);
    ::msync(view, size, MS_SYNC);
  });
}

void ShmNamedObjects::CloseMapping(MappingRef ref) {
  ShmMapping* mapping = MappingOf(ref);
  if (mapping == nullptr) return;
  const std::unique_ptr<ShmMapping> owned(mapping);
  if (mapping->section >= 0) ::close(mapping->section);
  if (mapping->lock >= 0) {
    // The section's name goes before the lock does, so it can never remove a later holder's section.
    ::shm_unlink(mapping->sectionName.c_str());
    ReleaseLock(mapping->lock);
  }
}

bool ShmNamedObjects::HoldsMutex(const std::string& lockPath) {
  std::lock_guard guard(heldMutexesLock_);
  for (const HeldMutex& held : heldMutexes_) {
    if (held.lockPath == lockPath) return true;
  }
  return false;
}

bool ShmNamedObjects::MutexExists(const std::string& name) {
  const std::string lockPath = LockFilePath(lockFolder_, NamedObjectKind::Mutex, name);
  if (HoldsMutex(lockPath)) return true;
  const LockProbe probe = ProbeLock(lockPath);
  switch (probe.state) {
    case LockState::Free:
      return false;
    case LockState::Taken:
      report_(ANOTHER_UPDATER_RUNS_LINE);
      return true;
    case LockState::Unusable:
      ReportUnusable(lockPath, probe.failure);
      return true;
  }
  return true;
}

MutexRef ShmNamedObjects::CreateOwnedMutex(const std::string& name) {
  const std::string lockPath = LockFilePath(lockFolder_, NamedObjectKind::Mutex, name);
  const LockAttempt attempt = TryHoldLock(lockPath);
  // Held by someone else, the mutex cannot be owned by this copy.
  if (attempt.outcome == LockOutcome::HeldElsewhere) report_(ANOTHER_UPDATER_RUNS_LINE);
  if (attempt.outcome == LockOutcome::Failed) ReportUnusable(lockPath, attempt.failure);
  if (attempt.outcome != LockOutcome::Held) return NO_MUTEX;
  std::lock_guard guard(heldMutexesLock_);
  heldMutexes_.push_back({attempt.descriptor, lockPath});
  return static_cast<MutexRef>(heldMutexes_.size());
}

}  // namespace hlx::platform
