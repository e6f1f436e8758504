#pragma once
// The simulated target drive: answers the commands the updater sends (INQUIRY, the drive information
// block, the firmware buffers, the medium commands), restarts with the new firmware after an update, and
// misbehaves on request (faults). Both transports (sim_passthrough.h, sim_aspi.h) hand it requests; it is
// safe to use from a worker thread while the test thread queries it.

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/sim_firmware.h"
#include "sim/sim_types.h"

namespace hlx::sim {

class SimTrace;

// The 48-byte drive information block of READ BUFFER mode 2, buffer F1h.
inline constexpr std::size_t DRIVE_INFO_SIZE = 48;
using DriveInfoBlock = std::array<std::uint8_t, DRIVE_INFO_SIZE>;
inline constexpr std::size_t DRIVE_INFO_MARKER_OFFSET = 16;        // "1007ID61    " starts here
inline constexpr std::size_t DRIVE_INFO_SECOND_FIELD_OFFSET = 24;  // the second 8-character match field
inline constexpr std::size_t DRIVE_INFO_VERSION_OFFSET = 28;       // "0001" ends the second field
inline constexpr std::size_t DRIVE_INFO_STATE_BYTE = 32;
inline constexpr std::uint8_t DRIVE_STATE_READY = 'R';
inline constexpr std::uint8_t DRIVE_STATE_BLANK = ' ';
inline constexpr std::string_view DEFAULT_DRIVE_MARKER = "1007ID61    ";
inline constexpr std::string_view DEFAULT_DRIVE_INFO_VERSION = "0001";

// The block as the drive reports it out of the box, with the given state byte.
DriveInfoBlock DefaultDriveInfo(std::uint8_t stateByte = DRIVE_STATE_READY);

// INQUIRY data layout.
inline constexpr std::uint8_t PERIPHERAL_TYPE_CD_DVD = 0x05;
inline constexpr std::size_t INQUIRY_DATA_SIZE = 96;
inline constexpr std::size_t INQUIRY_VENDOR_OFFSET = 8;
inline constexpr std::size_t INQUIRY_VENDOR_SIZE = 8;
inline constexpr std::size_t INQUIRY_PRODUCT_OFFSET = 16;
inline constexpr std::size_t INQUIRY_PRODUCT_SIZE = 16;
inline constexpr std::size_t INQUIRY_REVISION_OFFSET = 32;
inline constexpr std::size_t INQUIRY_REVISION_SIZE = 4;
inline constexpr std::size_t INQUIRY_DATE_SEPARATOR_OFFSET = 36;  // a blank
inline constexpr std::size_t INQUIRY_DATE_OFFSET = 37;
inline constexpr std::size_t INQUIRY_DATE_SIZE = 8;  // "YY/MM/DD"

inline constexpr std::string_view DEFAULT_VENDOR = "VORTANE ";
inline constexpr std::string_view DEFAULT_PRODUCT = "BD-ROM  HLX-QV40";
inline constexpr std::string_view DEFAULT_REVISION = "1.00";
inline constexpr std::string_view DEFAULT_DATE = "09/12/01";
inline constexpr unsigned DEFAULT_BUSY_POLLS = 3;

// How the drive answers INQUIRY from a given INQUIRY on: as another drive in its place, or one whose
// firmware was changed behind the program's back. An empty text keeps the field as it was.
struct LaterAnswer {
  unsigned afterInquiries = 0;  // this many INQUIRY commands are answered as before
  std::string product;
  std::string revision;
  std::string date;
};

// The firmware the drive runs once it is back after the restart that ends an update.
enum class FirmwareAfterRestart {
  Received,  // the revision and date of the main image it received: the update took
  Kept,      // its revision and date from before: the image was received but not taken
  Other,     // another revision and date (DriveConfig::otherFirmware)
};

// How the drive starts out. Texts are padded with blanks or cut to their field's size.
struct DriveConfig {
  std::string vendor{DEFAULT_VENDOR};
  std::string product{DEFAULT_PRODUCT};
  std::string revision{DEFAULT_REVISION};
  std::string date{DEFAULT_DATE};
  DriveInfoBlock driveInfo = DefaultDriveInfo();  // the whole block; its byte 32 is the state byte
  bool medium = false;  // no disc in the drive out of the box
  // TEST UNIT READY or INQUIRY commands answered "not ready, offline" after the firmware restart.
  unsigned busyPolls = DEFAULT_BUSY_POLLS;
  FirmwareAfterRestart afterRestart = FirmwareAfterRestart::Received;
  FirmwareImage otherFirmware;  // what it reports after the restart with FirmwareAfterRestart::Other
  std::vector<Fault> faults;
  // Folder into which WriteReceivedImages puts loader.bin and main.bin; empty = none.
  std::string receivedFolder;
  std::optional<LaterAnswer> later;
};

class SimDrive {
 public:
  explicit SimDrive(DriveConfig config = {});
  SimDrive(const SimDrive&) = delete;
  SimDrive& operator=(const SimDrive&) = delete;

  // Carries one request through the faults and the drive model, appends it to the trace (if attached) as
  // sent to `target`, and returns its outcome. A Hold fault blocks the calling thread here.
  SimResult Submit(const SimRequest& request, std::string_view target);

  // Every command is appended to this trace; nullptr (the default) keeps none.
  void AttachTrace(SimTrace* trace);

  // --- faults and held requests ---
  void AddFault(const Fault& fault);
  void ClearFaults();
  // True while a request is blocked by a Hold fault (safe from any thread; hand it to the virtual clock).
  bool IsHolding() const;
  // Lets one held request (or the next one to be held) go on.
  void Release();
  // Lets every held request, now and later, go on (for tear-down).
  void ReleaseAll();
  // Waits up to `timeout` of real time until a request is held; true when one is.
  bool WaitUntilHolding(std::chrono::milliseconds timeout) const;
  // Called on the sending thread with every request before the drive takes it (before faults and holds),
  // outside the drive's lock: lets a test change the drive or the world at an exact point of a sequence.
  void SetRequestObserver(std::function<void(const SimRequest&)> observer);

  // --- the drive's state, for tests ---
  std::string Revision() const;
  std::string Date() const;
  bool HasMedium() const;
  void SetMedium(bool present);
  void SetStateByte(std::uint8_t state);
  DriveInfoBlock DriveInfo() const;
  void SetBusyPolls(unsigned polls);
  void SetFirmwareAfterRestart(FirmwareAfterRestart kind, FirmwareImage other = {});
  bool IsRestarting() const;  // answering "not ready, offline" after the firmware restart
  unsigned RestartCount() const;
  std::optional<IdentityBlock> LastIdentityBlock() const;
  unsigned IdentityBlockCount() const;
  std::vector<std::uint8_t> ReceivedLoader() const;  // the bytes received so far, in order
  std::vector<std::uint8_t> ReceivedMain() const;
  bool LoaderComplete() const;
  bool MainComplete() const;  // the whole main image arrived (until the restart consumes it)
  const std::string& ReceivedFolder() const { return receivedFolder_; }
  // Writes loader.bin and main.bin (each only when any of it arrived) into `folder`, creating it.
  bool WriteReceivedImages(const std::string& folder, std::string* error = nullptr) const;

 private:
  enum class FaultVerdict { None, Fail, Refuse, Hold };
  struct ArmedFault {
    Fault fault;
    unsigned seen = 0;
  };
  struct Verdict {
    FaultVerdict kind = FaultVerdict::None;
    Sense sense{};
    std::uint32_t refusal = platform::PASSTHROUGH_OK;
    std::string releaseFile;  // Hold: the file that lets the request go on; empty = the test releases it
  };

  Verdict JudgeFaults(const SimRequest& request);
  bool HoldsUnreleasedRequest() const;  // with mutex_ held
  void WaitForRelease(std::unique_lock<std::mutex>& lock);
  void WaitForReleaseFile(std::unique_lock<std::mutex>& lock, const std::string& file);
  SimResult RunCommand(const SimRequest& request);
  void Record(const SimRequest& request, std::string_view target, const SimResult& result) const;

  // Command handlers (sim_drive_commands.cpp); each runs with the drive's lock held.
  SimResult TestUnitReady();
  SimResult Inquiry(const SimRequest& request);
  SimResult StartStopUnit(const SimRequest& request);
  SimResult ReadBufferCommand(const SimRequest& request);
  SimResult WriteBufferCommand(const SimRequest& request);
  SimResult ReadToc(const SimRequest& request);
  SimResult GetEventStatus(const SimRequest& request);
  SimResult ReadDiscInfo(const SimRequest& request);
  SimResult ReadTrackInfo(const SimRequest& request);
  SimResult AnswerWhileRestarting(const SimRequest& request);
  void TakeLaterAnswerWhenDue();
  void BeginRestart();
  FirmwareImage FirmwareToRunAfterRestart() const;
  void FinishRestart();

  mutable std::mutex mutex_;
  mutable std::condition_variable holdChanged_;
  SimTrace* trace_ = nullptr;

  std::string vendor_;
  std::string product_;
  std::string revision_;
  std::string date_;
  DriveInfoBlock driveInfo_{};
  bool medium_ = false;
  bool trayOpen_ = false;
  unsigned busyPolls_ = 0;
  unsigned pollsLeft_ = 0;
  bool restarting_ = false;
  unsigned restarts_ = 0;
  FirmwareImage pendingFirmware_;  // revision and date the drive takes on when it comes back
  FirmwareAfterRestart afterRestart_ = FirmwareAfterRestart::Received;
  FirmwareImage otherFirmware_;
  FirmwareReceiver firmware_;
  std::string receivedFolder_;
  std::optional<LaterAnswer> later_;
  unsigned inquiriesAnswered_ = 0;

  std::vector<ArmedFault> faults_;
  unsigned held_ = 0;
  unsigned releasePermits_ = 0;
  bool releaseAll_ = false;
  std::function<void(const SimRequest&)> observer_;
};

}  // namespace hlx::sim
