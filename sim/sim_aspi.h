#pragma once
// The ASPI seam over simulated host adapters. Each adapter has an identifier text (at most 16 characters)
// and targets 0 to 7, LUN 0, that may hold drives. SC_EXEC_SCSI_CMD requests are carried out before
// SendCommand returns SS_PENDING, with their completion event already signalled; a request to an empty
// address answers SS_NO_DEVICE at once and a request refused by a fault answers SS_ERR at once, neither
// signalling anything. Sense bytes are written into SenseArea only on a check condition, so a request
// that fails otherwise leaves the previous sense in place, as the real layer does. An abort
// (SC_ABORT_SRB) always succeeds, since no request is ever left pending.

#include <array>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/aspi.h"
#include "sim/sim_drive.h"

namespace hlx::sim {

inline constexpr std::size_t ASPI_TARGETS_PER_ADAPTER = 8;
inline constexpr std::size_t ASPI_IDENTIFIER_SIZE = 16;
inline constexpr std::uint8_t ASPI_HOST_SCSI_ID = 7;

class SimAspiLayer final : public platform::AspiLayer {
 public:
  // Adds a host adapter and returns its number.
  std::uint8_t AddAdapter(std::string identifier);
  // Puts `drive` at (adapter, target, LUN 0), adding adapters up to `adapter` as needed.
  void Attach(std::uint8_t adapter, std::uint8_t target, SimDrive& drive);
  // Load fails (false) when set; nothing else may then be called by the program.
  void SetLoadFails(bool fails);
  // The status that GetSupportInfo reports in bits 8 to 15 (SS_COMP unless set; e.g. SS_NO_ASPI).
  void SetSupportStatus(std::uint8_t status);
  std::size_t AdapterCount() const;
  SimDrive* DriveAt(std::uint8_t adapter, std::uint8_t target) const;

  bool Load() override;
  bool IsLoaded() const override;
  std::uint32_t GetSupportInfo() override;
  std::uint32_t SendCommand(void* request) override;
  platform::AspiEvent CreateCompletionEvent() override;
  // Every request completes inside SendCommand, so an event that is not signalled now never will be:
  // the wait then reports the time-out at once instead of blocking.
  bool WaitCompletionEvent(platform::AspiEvent event, platform::Milliseconds timeout) override;
  void CloseCompletionEvent(platform::AspiEvent event) override;

  // Events created and not closed yet.
  std::size_t OpenEventCount() const;

 private:
  struct Adapter {
    std::string identifier;
    std::array<SimDrive*, ASPI_TARGETS_PER_ADAPTER> targets{};
  };
  std::uint32_t InquireAdapter(platform::SrbHaInquiry& srb);
  std::uint32_t ExecuteScsi(platform::SrbExecScsiCmd& srb);
  void Signal(platform::AspiEvent event);

  mutable std::mutex mutex_;
  std::vector<Adapter> adapters_;
  bool loadFails_ = false;
  bool loaded_ = false;
  std::uint8_t supportStatus_ = platform::SS_COMP;
  std::map<platform::AspiEvent, bool> events_;  // event -> signalled
  platform::AspiEvent nextEvent_ = 1;
};

}  // namespace hlx::sim
