// hlx-tcmu-drive: the simulated drive as a SCSI device of the Linux kernel. It serves the command ring
// of a target_core_user device, so that every command sent to that device (through sr, sg or any other
// driver in front of it) is answered by the first drive of a drive file, as the program's in-process
// seam would answer it, with the file's trace and received images.
//
//   hlx-tcmu-drive DRIVE-FILE [--uio /dev/uioN]
//
// Paths in the drive file are relative to the current folder. It serves until SIGTERM or SIGINT, then
// writes the images the drive received and ends with 0.

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>

#include "sim/sim_json.h"
#include "tools/tcmu_drive/tcmu_command_path.h"
#include "tools/tcmu_drive/tcmu_ring.h"
#include "tools/tcmu_drive/uio_device.h"

namespace {

constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

constexpr char USAGE[] =
    "usage: hlx-tcmu-drive DRIVE-FILE [--uio /dev/uioN]\n"
    "Answers the commands of a target_core_user device with the first drive of DRIVE-FILE (a drive file of\n"
    "HLX_SIM_DRIVES), on the first tcm-user uio device unless one is named; ends on SIGTERM or SIGINT.\n";

struct Options {
  std::string driveFile;
  std::string uioNode;
};

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--uio" && i + 1 < argc) {
      options.uioNode = argv[++i];
    } else if (options.driveFile.empty() && !argument.starts_with("-")) {
      options.driveFile = argv[i];
    } else {
      return false;
    }
  }
  return !options.driveFile.empty();
}

void Report(const std::string& message) { std::fprintf(stderr, "hlx-tcmu-drive: %s\n", message.c_str()); }

int Fail(const std::string& message) {
  Report(message);
  return EXIT_FAILED;
}

bool Stop(const std::string& message) {
  Report(message);
  return false;
}

// The letter at which the drive file places its first drive: the trace's target field.
char LetterOf(const hlx::sim::SimWorld& world, const hlx::sim::SimDrive& drive) {
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if (world.DriveAt(letter) == &drive) return letter;
  }
  return 0;
}

// SIGTERM and SIGINT arrive as readable data on a descriptor, so that the wait for commands and the
// wait for the end are one poll and no signal is lost between them.
int EndSignalDescriptor() {
  sigset_t endSignals;
  sigemptyset(&endSignals);
  sigaddset(&endSignals, SIGTERM);
  sigaddset(&endSignals, SIGINT);
  if (sigprocmask(SIG_BLOCK, &endSignals, nullptr) != 0) return -1;
  return signalfd(-1, &endSignals, SFD_CLOEXEC);
}

enum class Wake { Commands, End, Error };

Wake WaitForCommandsOrEnd(const hlx::tcmu::UioDevice& device, int endSignals) {
  pollfd waits[] = {{device.Descriptor(), POLLIN, 0}, {endSignals, POLLIN, 0}};
  for (;;) {
    if (::poll(waits, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return Wake::Error;
    }
    if (waits[1].revents != 0) return Wake::End;
    if (waits[0].revents & POLLIN) return Wake::Commands;
    if (waits[0].revents != 0) return Wake::Error;
  }
}

// Serves until an end signal; false when the device or its ring fails.
bool Serve(hlx::tcmu::UioDevice& device, hlx::sim::SimDrive& drive, char letter, int endSignals) {
  hlx::tcmu::CommandRing ring(device.Area());
  const std::string target(1, letter);
  const hlx::tcmu::CommandHandler answer = [&](std::span<const std::uint8_t> cdb,
                                               std::span<const hlx::tcmu::DataSegment> data) {
    return hlx::tcmu::ServeCommand(drive, target, cdb, data);
  };
  // Commands queued while no handler ran (one that ended before this one) are answered first.
  for (;;) {
    if (ring.ServePending(answer) < 0) return Stop("the command ring is broken");
    if (!device.NotifyAnswered()) return Stop("cannot notify the kernel");
    switch (WaitForCommandsOrEnd(device, endSignals)) {
      case Wake::End: return true;
      case Wake::Error: return Stop("waiting for commands failed");
      case Wake::Commands:
        if (!device.TakeWakeUp()) return Stop("cannot take the kernel's wake-up");
        break;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fputs(USAGE, stderr);
    return EXIT_USAGE;
  }
  const int endSignals = EndSignalDescriptor();
  if (endSignals < 0) return Fail("cannot take SIGTERM and SIGINT");

  const hlx::sim::LoadedWorld loaded = hlx::sim::LoadWorldFromFile(options.driveFile);
  if (!loaded.world) return Fail(loaded.error);
  const auto& drives = loaded.world->Drives();
  if (drives.empty()) return Fail(options.driveFile + ": the drive file has no drive");
  hlx::sim::SimDrive& drive = *drives.front();
  const char letter = LetterOf(*loaded.world, drive);
  if (letter == 0) return Fail(options.driveFile + ": the first drive has no letter");

  std::string error;
  const std::string node = options.uioNode.empty() ? hlx::tcmu::FindTcmuUioNode(error) : options.uioNode;
  if (node.empty()) return Fail(error);
  const auto device = hlx::tcmu::UioDevice::Open(node, error);
  if (!device) return Fail(error);
  const std::string layoutProblem = hlx::tcmu::CommandRing(device->Area()).CheckLayout();
  if (!layoutProblem.empty()) return Fail(node + ": " + layoutProblem);

  std::fprintf(stderr, "hlx-tcmu-drive: serving drive %c on %s\n", letter, node.c_str());
  const bool served = Serve(*device, drive, letter, endSignals);
  if (!loaded.world->WriteReceivedImages(&error)) return Fail(error);
  return served ? EXIT_OK : EXIT_FAILED;
}
