#pragma once
// The fixture of the update tests: a simulated drive behind the pass-through seam, the virtual clock, the
// real files of this platform in a scratch directory (seen through a recorder that notes every open and
// close), an owner that records posts and message boxes, and the sample image pair written for the drive.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "drive/discovery.h"
#include "drive/scsi_transport.h"
#include "platform/fake/virtual_clock.h"
#include "platform/platform.h"
#include "sim/sim.h"
#include "tools/sample_images.h"
#include "update/firmware_files.h"
#include "update/firmware_transfer.h"
#include "tests/recording_owner.h"
#include "update/image_file.h"
#include "update/job_worker.h"
#include "update/update_decision.h"

namespace hlx::update_test {

inline constexpr char DRIVE_LETTER = 'E';
inline constexpr char OTHER_DRIVE_LETTER = 'F';
inline constexpr char CAPTION[] = "firmware updater";
inline constexpr unsigned STOP_BOX = win::MB_ICONHAND | win::MB_OK;

using test_support::RecordingOwner;
using test_support::ShownBox;

// Names a parameterised case after its `name` field.
struct CaseName {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& test) const {
    return test.param.name;
  }
};

// The platform's files, with every open attempt and every file still open noted; the current directory
// can be set by the test.
class RecordingFiles final : public platform::Files {
 public:
  explicit RecordingFiles(platform::Files& real) : real_(real) {}

  platform::FileRef OpenExclusive(const std::string& path) override {
    const platform::FileRef file = real_.OpenExclusive(path);
    std::size_t attempt = 0;
    {
      std::lock_guard lock(mutex_);
      attempt = attempts_.size();
      attempts_.push_back(path);
      if (file != platform::NO_FILE) open_.insert(file);
    }
    if (onOpen) onOpen(attempt);
    return file;
  }
  std::int64_t ReadAt(platform::FileRef file, std::uint64_t offset, void* buffer, std::size_t length) override {
    return real_.ReadAt(file, offset, buffer, length);
  }
  void Close(platform::FileRef file) override {
    {
      std::lock_guard lock(mutex_);
      open_.erase(file);
    }
    real_.Close(file);
  }
  std::string CurrentDirectory() override { return currentDirectory.empty() ? real_.CurrentDirectory() : currentDirectory; }
  char DirectorySeparator() const override { return real_.DirectorySeparator(); }

  std::vector<std::string> OpenAttempts() const {
    std::lock_guard lock(mutex_);
    return attempts_;
  }
  std::size_t OpenFiles() const {
    std::lock_guard lock(mutex_);
    return open_.size();
  }

  std::string currentDirectory;
  // Called on the opening thread after each open attempt, with its index from 0.
  std::function<void(std::size_t)> onOpen;

 private:
  platform::Files& real_;
  mutable std::mutex mutex_;
  std::vector<std::string> attempts_;
  std::set<platform::FileRef> open_;
};

// A fresh directory under the system's temporary directory, removed with its content at the end.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    std::random_device seed;
    for (;;) {
      path_ = std::filesystem::temp_directory_path() / ("hlx-update-test-" + std::to_string(seed()));
      if (std::filesystem::create_directory(path_)) break;
    }
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  std::string PathOf(const std::string& name) const { return (path_ / name).string(); }
  std::string Path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

// The sample images for the drive's defaults, built once for the whole suite.
inline const tools::ImageBytes& DefaultImage(tools::SampleImageKind kind) {
  static const tools::ImageBytes main = tools::BuildSampleImage(tools::SampleImageKind::Main, {});
  static const tools::ImageBytes loader = tools::BuildSampleImage(tools::SampleImageKind::Loader, {});
  return kind == tools::SampleImageKind::Main ? main : loader;
}

class UpdateFixture : public ::testing::Test {
 protected:
  UpdateFixture() {
    platform::Platform seams;
    seams.clock = &clock;
    seams.files = &files;
    world.FillSeams(seams);
    scoped_ = std::make_unique<platform::ScopedSeams>(seams);
    clock.SetStallProbe(world.StallProbe());
    ResetTransportState();
    EXPECT_TRUE(AllocateTransferBuffers());
    AccessMethod = ACCESS_PASSTHROUGH;
    UseDrive(world.AddVolumeDrive(DRIVE_LETTER), DRIVE_LETTER);
    MainImagePath = scratch.PathOf(MAIN_IMAGE_NAME);
    LoaderImagePath = scratch.PathOf(LOADER_IMAGE_NAME);
  }
  ~UpdateFixture() override {
    world.ReleaseAllHolds();
    CloseDriveHandle();
    ResetTransportState();
  }

  // Sends the update's commands to `target` from now on.
  void UseDrive(sim::SimDrive& target, char letter) {
    CloseDriveHandle();
    drive = &target;
    DriveHandle = OpenDriveVolume(letter);
    ASSERT_NE(DriveHandle, platform::NO_VOLUME);
  }

  void WriteFile(const std::string& path, const tools::ImageBytes& bytes) {
    std::string error;
    ASSERT_TRUE(tools::WriteImageFile(path, bytes, error)) << error;
  }
  void WriteImage(tools::SampleImageKind kind, const tools::ImageBytes& bytes) {
    WriteFile(kind == tools::SampleImageKind::Main ? MainImagePath : LoaderImagePath, bytes);
  }
  void WriteDefaultImages() {
    WriteImage(tools::SampleImageKind::Main, DefaultImage(tools::SampleImageKind::Main));
    WriteImage(tools::SampleImageKind::Loader, DefaultImage(tools::SampleImageKind::Loader));
  }

  // Both images read as a decision that offered the update approves them, for the drive's defaults.
  std::shared_ptr<const ApprovedUpdate> ApprovedImages() {
    auto approved = std::make_shared<ApprovedUpdate>();
    approved->mainPath = MainImagePath;
    approved->loaderPath = LoaderImagePath;
    approved->driveIdentity = DRIVE_IDENTITY;
    const FirmwareImage main(MainImagePath, MAIN_IMAGE_SIZE);
    approved->mainRead = main.IsRead();
    approved->main.assign(main.Bytes().begin(), main.Bytes().end());
    ImageFirmwareVersion(main.Bytes(), approved->image);
    if (!main.IsRead()) return approved;  // the loader is not opened after a main image that did not open
    const FirmwareImage loader(LoaderImagePath, LOADER_IMAGE_SIZE);
    approved->loaderRead = loader.IsRead();
    approved->loader.assign(loader.Bytes().begin(), loader.Bytes().end());
    return approved;
  }
  // The update with the images as they are now approved.
  bool RunFirmwareUpdate(JobOwner& jobOwner) { return hlx::RunFirmwareUpdate(jobOwner, *ApprovedImages()); }

  // Reads both images as the update does and runs the header check on their bytes.
  bool CheckWrittenImages() {
    const FirmwareImage main(MainImagePath, MAIN_IMAGE_SIZE);
    const FirmwareImage loader(LoaderImagePath, LOADER_IMAGE_SIZE);
    return main.IsRead() && loader.IsRead() && CheckImageHeaders(owner, main, loader);
  }

  // The traced commands without their target and outcome: "<12 command bytes> <direction> <length>".
  std::vector<std::string> TracedCommands() {
    std::vector<std::string> commands;
    for (std::string line : world.Trace().Lines()) {
      line.erase(0, line.find(' ') + 1);
      line.erase(line.rfind(' '));
      line.erase(line.rfind(' '));
      commands.push_back(line);
    }
    return commands;
  }
  std::string LastTraceLine() {
    const auto lines = world.Trace().Lines();
    return lines.empty() ? std::string() : lines.back();
  }

  std::string MainImagePath;
  std::string LoaderImagePath;
  platform::fake::VirtualClock clock;
  sim::SimWorld world;
  sim::SimDrive* drive = nullptr;
  RecordingOwner owner;
  RecordingFiles files{*platform::NativeSeams().files};
  ScratchDirectory scratch;

 private:
  std::unique_ptr<platform::ScopedSeams> scoped_;
};

}  // namespace hlx::update_test
