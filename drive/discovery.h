#pragma once
// Drive discovery: finds the drives that carry the drive marker (and, over pass-through, the exact
// INQUIRY identity), records them in DriveTable and, for the main dialog, lists them. Each probe runs as
// a job through the worker of the dialog that discovers, behind the ScanJobs interface.

#include <cstddef>
#include <cstdint>
#include <string>

#include "drive/drive_entry.h"
#include "platform/clock.h"
#include "platform/passthrough.h"

namespace hlx {

// "1007ID61" followed by four blanks.
inline constexpr char DriveIdMarker[] = "1007ID61    ";
inline constexpr char TARGET_DRIVE_IDENTITY[] = "VORTANE BD-ROM  HLX-QV40";

inline constexpr char FIRST_SCANNED_LETTER = 'C';
inline constexpr char LAST_SCANNED_LETTER = 'Z';
inline constexpr int ASPI_TARGETS_PER_ADAPTER = 8;
inline constexpr platform::Milliseconds DISCOVERY_RETRY_DELAY{3500};

// Where discovery cuts the buffers before it reads them as text.
inline constexpr std::size_t DRIVE_INFO_TEXT_OFFSET = 16;
inline constexpr std::size_t DRIVE_INFO_END = 48;
inline constexpr std::size_t INQUIRY_LIST_TEXT_OFFSET = 8;
inline constexpr std::size_t INQUIRY_LIST_TEXT_END = 45;
inline constexpr std::size_t INQUIRY_CLEAR_LENGTH = 254;
inline constexpr std::size_t HA_IDENTIFIER_LENGTH = 16;

// The two discovery probes.
enum class ScanStep { DriveInfo, Inquiry };

// Runs discovery probes as jobs of the discovering dialog's worker.
class ScanJobs {
 public:
  virtual ~ScanJobs() = default;
  // Runs the probe scan-addressed and waits for it. True when the job ran and ended within its wait,
  // so that LastStatus and ReadBuffer hold its outcome.
  virtual bool Run(ScanStep step) = 0;
  // The same for the volume of `letter` (opened when DriveHandle is closed); false when it does not open.
  virtual bool RunForLetter(ScanStep step, char letter) = 0;
  // Closes DriveHandle, but never under a running job: then the close waits for that job's end.
  virtual void CloseDriveHandle() = 0;
};

// The main dialog's drive list; the automatic mode discovers without one.
class DriveListSink {
 public:
  virtual ~DriveListSink() = default;
  virtual void ResetList() = 0;
  virtual void AppendEntry(const std::string& text) = 0;
};

platform::VolumeRef OpenDriveVolume(char letter);
// Closes DriveHandle (when open) and sets it to none; always succeeds.
bool CloseDriveHandle();

// Whether DriveIdMarker occurs anywhere in the zero-terminated text.
bool HasDriveIdMarker(const char* text);

int ScanVolumeDrives(ScanJobs& jobs, DriveListSink* list);
int ScanAspiDrives(ScanJobs& jobs, DriveListSink* list);
// The scan that AccessMethod selects; without a chosen method (an unknown platform) it finds nothing.
int ScanDrives(ScanJobs& jobs, DriveListSink* list);
// Discovery at dialog start: the scan, and once more after DISCOVERY_RETRY_DELAY when it found nothing.
int DiscoverDrives(ScanJobs& jobs, DriveListSink* list);

}  // namespace hlx
