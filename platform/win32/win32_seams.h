#pragma once
// The Windows implementations of the seams. Declared without any Windows header, so that this header
// can come first in every backend file: several seam headers define names (VER_PLATFORM_WIN32_NT,
// SCSI_IOCTL_DATA_IN, ...) that <windows.h> turns into macros, so our headers must be read before it.
// Handles are kept as the seams' integer references.

#include "platform/aspi.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/named_objects.h"
#include "platform/passthrough.h"
#include "platform/power_holds.h"
#include "platform/session.h"
#include "platform/system_facts.h"

namespace hlx::platform {

class Win32Clock final : public Clock {
 public:
  std::uint64_t NowMs() override;
  void Sleep(Milliseconds duration) override;
  bool WaitFor(const CompletionSignal& signal, Milliseconds timeout) override;
};

class Win32PassThroughVolumes final : public PassThroughVolumes {
 public:
  VolumeRef Open(char letter) override;
  void Close(VolumeRef volume) override;
  std::uint32_t Execute(VolumeRef volume, PassThroughRequestBlock& block) override;
};

class Win32AspiLayer final : public AspiLayer {
 public:
  bool Load() override;
  bool IsLoaded() const override { return loaded_; }
  std::uint32_t GetSupportInfo() override;
  std::uint32_t SendCommand(void* request) override;
  AspiEvent CreateCompletionEvent() override;
  bool WaitCompletionEvent(AspiEvent event, Milliseconds timeout) override;
  void CloseCompletionEvent(AspiEvent event) override;

  // The layer's two entry points, with the C calling convention of the published ASPI for Win32 interface.
  using SupportInfoEntry = std::uint32_t(__cdecl*)();
  using SendCommandEntry = std::uint32_t(__cdecl*)(void*);

 private:
  bool loaded_ = false;
  SupportInfoEntry supportInfo_ = nullptr;
  SendCommandEntry sendCommand_ = nullptr;
};

class Win32SystemFacts final : public SystemFacts {
 public:
  int PlatformId() override;
  unsigned OemCodePage() override;
  std::uint16_t ResourceLanguage() override;
};

class Win32Files final : public Files {
 public:
  FileRef OpenExclusive(const std::string& path) override;
  std::int64_t ReadAt(FileRef file, std::uint64_t offset, void* buffer, std::size_t length) override;
  void Close(FileRef file) override;
  std::string CurrentDirectory() override;
  char DirectorySeparator() const override { return '\\'; }
};

class Win32NamedObjects final : public NamedObjects {
 public:
  MappingResult CreateMapping(const std::string& name, std::size_t size) override;
  bool ReadMapping(MappingRef mapping, std::size_t offset, void* out, std::size_t length) override;
  bool WriteMapping(MappingRef mapping, std::size_t offset, const void* data, std::size_t length) override;
  void CloseMapping(MappingRef mapping) override;
  bool MutexExists(const std::string& name) override;
  MutexRef CreateOwnedMutex(const std::string& name) override;
  bool IsWindow(WindowRef window) override;
  void BringToFront(WindowRef window) override;
};

// The screen-saver switch and the restart; the run's holds are HeldSession's over Win32PowerHolds.
class Win32Session final : public Session {
 public:
  bool QueryScreenSaverActive(std::int32_t& active) override;
  void SetScreenSaverActive(bool active) override;
  void RequestRestart(RestartKind kind) override;
};

class Win32PowerHolds final : public PowerHolds {
 public:
  void KeepSystemAwake(bool awake) override;
  bool BlockShutdown(WindowRef window, const std::string& why) override;
  void UnblockShutdown(WindowRef window) override;
};

}  // namespace hlx::platform
