#pragma once
// Named-objects seam: the machine-wide instance mapping that carries the running copy's window,
// the updater mutex shared with other updaters, and bringing a window forward.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/handles.h"

namespace hlx::platform {

using MappingRef = std::intptr_t;
inline constexpr MappingRef NO_MAPPING = 0;
using MutexRef = std::intptr_t;
inline constexpr MutexRef NO_MUTEX = 0;

enum class MappingOutcome { Created, AlreadyExists, Failed };

struct MappingResult {
  MappingOutcome outcome = MappingOutcome::Failed;
  MappingRef mapping = NO_MAPPING;  // set for Created and AlreadyExists
};

class NamedObjects {
 public:
  virtual ~NamedObjects() = default;
  // Creates the named shared section of `size` bytes (zero-filled), or opens it when it exists already.
  // `name` is passed as bytes, unchanged, to the system.
  virtual MappingResult CreateMapping(const std::string& name, std::size_t size) = 0;
  // Maps a view, copies bytes out or in, and unmaps it; false when the view cannot be mapped.
  // A write is flushed before the view is unmapped.
  virtual bool ReadMapping(MappingRef mapping, std::size_t offset, void* out, std::size_t length) = 0;
  virtual bool WriteMapping(MappingRef mapping, std::size_t offset, const void* data, std::size_t length) = 0;
  // Releases this process's hold on the section; the section goes away with its last holder.
  virtual void CloseMapping(MappingRef mapping) = 0;

  // True when a mutex of that name exists (it could be opened with full access).
  virtual bool MutexExists(const std::string& name) = 0;
  // Creates the named mutex owned by the caller and keeps it until the process ends; NO_MUTEX on failure.
  virtual MutexRef CreateOwnedMutex(const std::string& name) = 0;

  virtual bool IsWindow(WindowRef window) = 0;
  virtual void BringToFront(WindowRef window) = 0;
};

}  // namespace hlx::platform
