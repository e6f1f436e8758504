#pragma once
// A set of simulated drives with the seams that reach them: the pass-through volumes (by letter), the
// ASPI host adapters, the system facts, and one trace for all. Tests build one by hand; the program
// loads one from the file named by HLX_SIM_DRIVES (sim_json.h).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/system_facts.h"
#include "sim/sim_aspi.h"
#include "sim/sim_drive.h"
#include "sim/sim_passthrough.h"
#include "sim/sim_session.h"
#include "sim/sim_trace.h"

namespace hlx::sim {

inline constexpr unsigned DEFAULT_OEM_CODE_PAGE = 437;

class SimSystemFacts final : public platform::SystemFacts {
 public:
  int PlatformId() override { return platformId; }
  unsigned OemCodePage() override { return oemCodePage; }
  std::uint16_t ResourceLanguage() override { return language; }

  int platformId = platform::VER_PLATFORM_WIN32_NT;
  unsigned oemCodePage = DEFAULT_OEM_CODE_PAGE;
  std::uint16_t language = platform::LANG_ID_ENGLISH_US;
  // Whether the drive file named the language (and with it the code page): a program may otherwise let
  // the simulated system speak the language of the system it runs on.
  bool languageNamed = false;
};

struct AspiPlacement {
  std::uint8_t adapter = 0;
  std::uint8_t target = 0;
};

// Where a drive can be reached: by letter (pass-through), at an ASPI address, or both.
struct DrivePlacement {
  std::optional<char> letter;
  bool volumeOpens = true;
  std::optional<AspiPlacement> aspi;
  // The drive leaves the system when it restarts after the main image and comes back as a new device:
  // volumes opened before then fail as a device that is not connected, and the letter opens again after
  // this many refused opens. Without a value the drive stays (its volumes keep working).
  std::optional<unsigned> leavesAtRestart = std::nullopt;
};

class SimWorld {
 public:
  SimWorld();
  ~SimWorld();
  SimWorld(const SimWorld&) = delete;
  SimWorld& operator=(const SimWorld&) = delete;

  SimDrive& AddDrive(DriveConfig config, const DrivePlacement& placement);
  SimDrive& AddVolumeDrive(char letter, DriveConfig config = {});
  SimDrive& AddAspiDrive(std::uint8_t adapter, std::uint8_t target, DriveConfig config = {});

  SimPassThroughVolumes& Volumes() { return volumes_; }
  SimAspiLayer& Aspi() { return aspi_; }
  SimSystemFacts& Facts() { return facts_; }
  SimTrace& Trace() { return trace_; }
  // The session of a simulated program run; FillSeams leaves the session seam alone, for tests that record it.
  SimSession& Session() { return session_; }
  const std::vector<std::unique_ptr<SimDrive>>& Drives() const { return drives_; }
  SimDrive* DriveAt(char letter) const { return volumes_.DriveAt(letter); }

  // Fills the volumes, ASPI and system-facts seams of `seams` with this world's; the rest stays.
  void FillSeams(platform::Platform& seams);

  // True while any drive holds a request; StallProbe wraps it for VirtualClock::SetStallProbe.
  bool IsHoldingRequest() const;
  std::function<bool()> StallProbe() const;
  void ReleaseAllHolds();

  // Writes each drive's received images into its received folder (drives without one are skipped).
  // False, with the first error in `error`, when a file could not be written.
  bool WriteReceivedImages(std::string* error = nullptr) const;

 private:
  std::vector<std::unique_ptr<SimDrive>> drives_;
  SimPassThroughVolumes volumes_;
  SimAspiLayer aspi_;
  SimSystemFacts facts_;
  SimTrace trace_;
  SimSession session_;
};

}  // namespace hlx::sim
