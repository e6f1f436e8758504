#include "platform/win32/win32_seams.h"

#include <windows.h>

#include <algorithm>

#include "platform/win32/win32_handles.h"

namespace hlx::platform {

namespace {

constexpr const char* ASPI_MODULE = "wnaspi32";
constexpr const char* SUPPORT_INFO_NAME = "GetASPI32SupportInfo";
constexpr const char* SEND_COMMAND_NAME = "SendASPI32Command";
// WaitForSingleObject takes a 32-bit count in which the largest value means "for ever".
constexpr DWORD LONGEST_WAIT_MS = INFINITE - 1;

// What the seam reports when asked to use a layer that did not load.
constexpr std::uint32_t NO_LAYER = std::uint32_t{SS_NO_ASPI} << ASPI_SUPPORT_STATUS_SHIFT;

// GetProcAddress returns a generic function pointer; going through void(*)() (which GCC accepts as
// matching every function type) converts it to the entry's real type without a warning.
template <class Entry>
Entry EntryPoint(HMODULE module, const char* name) {
  const FARPROC address = GetProcAddress(module, name);
  return reinterpret_cast<Entry>(reinterpret_cast<void (*)()>(address));
}

DWORD WaitMsOf(Milliseconds timeout) {
  const auto ms = std::max<Milliseconds::rep>(timeout.count(), 0);
  return static_cast<DWORD>(std::min<std::uint64_t>(static_cast<std::uint64_t>(ms), LONGEST_WAIT_MS));
}

}  // namespace

bool Win32AspiLayer::Load() {
  if (loaded_) return true;
  // The module stays loaded for the life of the process, also when an entry point is missing.
  const HMODULE module = LoadLibraryA(ASPI_MODULE);
  if (module == nullptr) return false;
  supportInfo_ = EntryPoint<SupportInfoEntry>(module, SUPPORT_INFO_NAME);
  sendCommand_ = EntryPoint<SendCommandEntry>(module, SEND_COMMAND_NAME);
  loaded_ = supportInfo_ != nullptr && sendCommand_ != nullptr;
  return loaded_;
}

std::uint32_t Win32AspiLayer::GetSupportInfo() { return loaded_ ? supportInfo_() : NO_LAYER; }

std::uint32_t Win32AspiLayer::SendCommand(void* request) { return loaded_ ? sendCommand_(request) : NO_LAYER; }

AspiEvent Win32AspiLayer::CreateCompletionEvent() { return RefOf(CreateEventA(nullptr, FALSE, FALSE, nullptr)); }

bool Win32AspiLayer::WaitCompletionEvent(AspiEvent event, Milliseconds timeout) {
  return WaitForSingleObject(HandleOf(event), WaitMsOf(timeout)) == WAIT_OBJECT_0;
}

void Win32AspiLayer::CloseCompletionEvent(AspiEvent event) {
  if (event != 0) CloseHandle(HandleOf(event));
}

}  // namespace hlx::platform
