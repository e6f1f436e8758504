#include "drive/discovery.h"

#include <cstring>

#include "drive/scsi_transport.h"

#include "platform/platform.h"

namespace hlx {

namespace {

const char* BufferText(std::size_t offset) { return reinterpret_cast<const char*>(ReadBuffer + offset); }

// Reads the drive information block through `run` and tells whether it carries the drive marker.
// Only a job that has ended is looked at: a probe still running owns ReadBuffer.
template <class RunStep>
bool CarriesDriveMarker(RunStep run) {
  std::memset(ReadBuffer, 0, DRIVE_INFO_END);
  if (!run(ScanStep::DriveInfo) || LastStatus != platform::SS_COMP) return false;
  ReadBuffer[DRIVE_INFO_END] = 0;  // nothing beyond the 48-byte block is searched
  return HasDriveIdMarker(BufferText(DRIVE_INFO_TEXT_OFFSET));
}

// Reads the INQUIRY data through `run`; its outcome is not judged, but a probe that has not ended is
// not read at all.
template <class RunStep>
bool ReadInquiryForList(RunStep run) {
  std::memset(ReadBuffer, 0, INQUIRY_CLEAR_LENGTH);
  if (!run(ScanStep::Inquiry)) return false;
  ReadBuffer[INQUIRY_LIST_TEXT_END] = 0;
  return true;
}

bool HasTargetIdentity() {
  return std::memcmp(ReadBuffer + INQUIRY_LIST_TEXT_OFFSET, TARGET_DRIVE_IDENTITY,
                     std::strlen(TARGET_DRIVE_IDENTITY)) == 0;
}

std::string AdapterName(const platform::SrbHaInquiry& inquiry) {
  const auto* name = reinterpret_cast<const char*>(inquiry.HA_Identifier);
  return std::string(name, strnlen(name, HA_IDENTIFIER_LENGTH));
}

bool TableFull(int found) { return found >= static_cast<int>(DRIVE_TABLE_SIZE); }

// Probes one drive letter; true when it holds a target drive (listed and recorded at `found`).
bool ProbeVolume(ScanJobs& jobs, char letter, DriveListSink* list, int found) {
  auto run = [&](ScanStep step) { return jobs.RunForLetter(step, letter); };
  if (!CarriesDriveMarker(run) || !ReadInquiryForList(run) || !HasTargetIdentity()) return false;
  if (list) list->AppendEntry(std::string{letter} + ": " + BufferText(INQUIRY_LIST_TEXT_OFFSET));
  DriveTable[static_cast<std::size_t>(found)].Letter = static_cast<std::uint8_t>(letter);
  return true;
}

// Probes ScanAddress; true when the device there carries the marker (listed and recorded at `found`).
bool ProbeAspiTarget(ScanJobs& jobs, const platform::SrbHaInquiry& adapter, DriveListSink* list, int found) {
  auto run = [&](ScanStep step) { return jobs.Run(step); };
  if (!CarriesDriveMarker(run) || !ReadInquiryForList(run)) return false;
  if (list) list->AppendEntry(AdapterName(adapter) + " " + BufferText(INQUIRY_LIST_TEXT_OFFSET));
  DriveEntry& entry = DriveTable[static_cast<std::size_t>(found)];
  entry.HaId = ScanAddress.HaId;
  entry.Target = ScanAddress.Target;
  entry.Lun = 0;
  return true;
}

}  // namespace

bool HasDriveIdMarker(const char* text) { return std::strstr(text, DriveIdMarker) != nullptr; }

int ScanVolumeDrives(ScanJobs& jobs, DriveListSink* list) {
  if (list) list->ResetList();
  int found = 0;
  for (char letter = FIRST_SCANNED_LETTER; letter <= LAST_SCANNED_LETTER && !TableFull(found); ++letter) {
    if (ProbeVolume(jobs, letter, list, found)) ++found;
    jobs.CloseDriveHandle();
  }
  return found;
}

int ScanAspiDrives(ScanJobs& jobs, DriveListSink* list) {
  if (list) list->ResetList();
  platform::AspiLayer& aspi = *platform::Seams().aspi;
  if (!aspi.IsLoaded()) return 0;  // the layer or an entry point is missing: no adapters
  const std::uint32_t support = aspi.GetSupportInfo();
  if (((support >> platform::ASPI_SUPPORT_STATUS_SHIFT) & platform::ASPI_SUPPORT_BYTE_MASK) != platform::SS_COMP) return 0;
  const auto adapters = static_cast<int>(support & platform::ASPI_SUPPORT_BYTE_MASK);

  platform::SrbHaInquiry adapter{};  // SC_HA_INQUIRY for adapter 0
  int found = 0;
  for (int ha = 0; ha < adapters; ++ha) {
    ScanAddress.HaId = static_cast<std::uint8_t>(ha);
    aspi.SendCommand(&adapter);
    for (int target = 0; target < ASPI_TARGETS_PER_ADAPTER; ++target) {
      if (TableFull(found)) return found;
      ScanAddress.Target = static_cast<std::uint8_t>(target);
      if (ProbeAspiTarget(jobs, adapter, list, found)) ++found;
    }
    ++adapter.SRB_HaId;
  }
  return found;
}

int ScanDrives(ScanJobs& jobs, DriveListSink* list) {
  switch (AccessMethod) {
    case ACCESS_ASPI:
      return ScanAspiDrives(jobs, list);
    case ACCESS_PASSTHROUGH:
      return ScanVolumeDrives(jobs, list);
    default:
      // A platform we do not know chose no way to the drive: nothing is probed, so no drive is ever
      // reached and each mode ends as it does when no drive is found.
      if (list) list->ResetList();
      return 0;
  }
}

int DiscoverDrives(ScanJobs& jobs, DriveListSink* list) {
  const int found = ScanDrives(jobs, list);
  if (found > 0) return found;
  platform::Seams().clock->Sleep(DISCOVERY_RETRY_DELAY);
  return ScanDrives(jobs, list);
}

}  // namespace hlx
