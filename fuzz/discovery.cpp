// Discovery against drives and ASPI layers that answer anything: the drive information block, the INQUIRY
// data, the adapter names, statuses and sense bytes all come from the input, over pass-through volumes
// and over ASPI, through the real probe jobs and transport. Whatever the answers, discovery records at
// most a full table, lists only what it records, never lists text from beyond the fields it reads, and
// leaves no volume or completion event open.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <string>
#include <vector>

#include "drive/discovery.h"
#include "drive/scsi_transport.h"
#include "fuzz/scripted_drive.h"
#include "platform/platform.h"
#include "update/job_worker.h"

namespace hlx::fuzz {
namespace {

// One probe in this many outlives its wait.
constexpr int PROBE_OUTLIVES_WAIT_ONE_IN = 16;
constexpr std::size_t LISTED_TEXT_MAX = INQUIRY_LIST_TEXT_END - INQUIRY_LIST_TEXT_OFFSET;

// Runs each probe job on the calling thread, as the worker would, or lets it outlive its wait.
class InlineScanJobs final : public ScanJobs {
 public:
  InlineScanJobs(FuzzedDataProvider& input, JobOwner& owner) : input_(input), owner_(owner) {}

  bool Run(ScanStep step) override {
    // A probe that outlives its wait ends after discovery has moved on: its answer is never looked at.
    if (input_.remaining_bytes() > 0 && input_.ConsumeIntegralInRange(1, PROBE_OUTLIVES_WAIT_ONE_IN) == 1) return false;
    DriveJob job;
    job.code = step == ScanStep::DriveInfo ? JOB_SCAN_DRIVE_INFO : JOB_SCAN_INQUIRY;
    RunDriveJob(job, owner_);
    return true;
  }
  bool RunForLetter(ScanStep step, char letter) override {
    if (DriveHandle == platform::NO_VOLUME) DriveHandle = OpenDriveVolume(letter);
    return DriveHandle != platform::NO_VOLUME && Run(step);
  }
  void CloseDriveHandle() override { hlx::CloseDriveHandle(); }

 private:
  FuzzedDataProvider& input_;
  JobOwner& owner_;
};

class CheckingList final : public DriveListSink {
 public:
  void ResetList() override { entries.clear(); }
  void AppendEntry(const std::string& text) override {
    Require(text.find('\0') == std::string::npos, "a listed entry holds a zero byte");
    entries.push_back(text);
  }
  std::vector<std::string> entries;
};

bool StartsWith(const std::string& text, const std::string& start) { return text.compare(0, start.size(), start) == 0; }

// "<letter>: <INQUIRY text>", the text starting with the drive's identity.
void CheckVolumeEntry(const std::string& entry, std::size_t index) {
  const char letter = static_cast<char>(DriveTable[index].Letter);
  Require(letter >= FIRST_SCANNED_LETTER && letter <= LAST_SCANNED_LETTER, "a recorded letter outside C to Z");
  const std::string prefix = std::string{letter} + ": ";
  Require(StartsWith(entry, prefix), "an entry does not start with its drive letter");
  const std::string text = entry.substr(prefix.size());
  Require(StartsWith(text, TARGET_DRIVE_IDENTITY), "a listed drive without the drive's identity");
  Require(text.size() <= LISTED_TEXT_MAX, "a listed INQUIRY text longer than its fields");
}

// "<adapter name> <INQUIRY text>", the name at most its 16-byte field.
void CheckAspiEntry(const std::string& entry) {
  Require(entry.size() <= HA_IDENTIFIER_LENGTH + 1 + LISTED_TEXT_MAX, "a listed ASPI entry longer than its fields");
}

void CheckOutcome(int found, const CheckingList* list) {
  Require(found >= 0 && static_cast<std::size_t>(found) <= DRIVE_TABLE_SIZE, "more drives than the table holds");
  if (list == nullptr) return;
  Require(list->entries.size() == static_cast<std::size_t>(found), "the list and the table disagree");
  for (std::size_t i = 0; i < list->entries.size(); ++i) {
    if (AccessMethod == ACCESS_ASPI) {
      CheckAspiEntry(list->entries[i]);
    } else {
      CheckVolumeEntry(list->entries[i], i);
      Require(i == 0 || DriveTable[i - 1].Letter < DriveTable[i].Letter, "letters recorded out of order");
    }
  }
}

}  // namespace
}  // namespace hlx::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hlx;
  FuzzedDataProvider input(data, size);
  fuzz::ScriptedSystem system(input);
  system.PickAccessMethod();

  fuzz::CountingOwner owner;
  fuzz::InlineScanJobs jobs(input, owner);
  fuzz::CheckingList list;
  const bool withList = input.ConsumeBool();
  const int found = ScanDrives(jobs, withList ? &list : nullptr);
  fuzz::CheckOutcome(found, withList ? &list : nullptr);
  fuzz::Require(system.volumes.OpenVolumes() == 0 && DriveHandle == platform::NO_VOLUME, "a volume was left open");
  fuzz::Require(system.aspi.OnlyHeldEventOpen(), "an ASPI completion event was left open");
  fuzz::Require(owner.boxes == 0, "discovery showed a message box");
  return 0;
}
