#include "platform/win32/win32_seams.h"

#include <windows.h>

#include <cstring>
#include <limits>

#include "platform/win32/win32_handles.h"

namespace hlx::platform {

namespace {

constexpr DWORD NO_HIGH_SIZE = 0;
constexpr DWORD WHOLE_SECTION = 0;  // a view length of 0 maps the whole section

HWND WindowOf(WindowRef window) { return reinterpret_cast<HWND>(window); }

// Maps the whole section with `access`, hands the view to `use` and unmaps it; false when the view
// cannot be mapped or the range lies beyond it.
template <class Use>
bool WithView(MappingRef mapping, DWORD access, std::size_t offset, std::size_t length, Use use) {
  void* view = MapViewOfFile(HandleOf(mapping), access, 0, 0, WHOLE_SECTION);
  if (view == nullptr) return false;
  MEMORY_BASIC_INFORMATION region{};
  const bool fits = VirtualQuery(view, &region, sizeof(region)) != 0 && offset <= region.RegionSize &&
                    length <= region.RegionSize - offset;
  if (fits) use(static_cast<unsigned char*>(view));
  UnmapViewOfFile(view);
  return fits;
}

}  // namespace

MappingResult Win32NamedObjects::CreateMapping(const std::string& name, std::size_t size) {
  if (size > std::numeric_limits<DWORD>::max()) return {};
  const HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, NO_HIGH_SIZE,
                                            static_cast<DWORD>(size), name.c_str());
  if (mapping == nullptr) return {};
  // Read at once: the next system call may overwrite the last error.
  const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
  return {existed ? MappingOutcome::AlreadyExists : MappingOutcome::Created, RefOf(mapping)};
}

bool Win32NamedObjects::ReadMapping(MappingRef mapping, std::size_t offset, void* out, std::size_t length) {
  return WithView(mapping, FILE_MAP_READ, offset, length,
                  [&](const unsigned char* view) { std::memcpy(out, view + offset, length); });
}

bool Win32NamedObjects::WriteMapping(MappingRef mapping, std::size_t offset, const void* data, std::size_t length) {
  return WithView(mapping, FILE_MAP_ALL_ACCESS, offset, length, [&](unsigned char* view) {
    std::memcpy(view + offset, data, length);
    FlushViewOfFile(view + offset, length);
  });
}

void Win32NamedObjects::CloseMapping(MappingRef mapping) {
  if (mapping != NO_MAPPING) CloseHandle(HandleOf(mapping));
}

bool Win32NamedObjects::MutexExists(const std::string& name) {
  const HANDLE mutex = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, name.c_str());
  if (mutex == nullptr) return false;
  CloseHandle(mutex);
  return true;
}

// Never closed: the system releases the mutex when the process ends. A mutex that another copy created
// after this one looked for it is opened, not owned: that counts as a failure.
MutexRef Win32NamedObjects::CreateOwnedMutex(const std::string& name) {
  const HANDLE mutex = CreateMutexA(nullptr, TRUE, name.c_str());
  if (mutex == nullptr) return NO_MUTEX;
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return NO_MUTEX;
  }
  return RefOf(mutex);
}

bool Win32NamedObjects::IsWindow(WindowRef window) { return ::IsWindow(WindowOf(window)) != FALSE; }

void Win32NamedObjects::BringToFront(WindowRef window) { SetForegroundWindow(WindowOf(window)); }

}  // namespace hlx::platform
