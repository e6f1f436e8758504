// The drive's node held for the update alone, against the kernel itself: a loop device that is attached
// to nothing stands in for the drive's block node (the kernel claims both the same way).

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/linux/exclusive_node.h"
#include "platform/linux/sg_passthrough.h"

namespace hlx::platform {
namespace {

// Only loop0 through loop7 are tried; when every one of them is attached or held, each fixture
// test skips instead of failing.
constexpr int LOOP_DEVICES = 8;
constexpr char DRIVE_LETTER = 'E';
// Read-only and non-blocking, so opening the node neither needs write access nor waits on the
// device.
constexpr int PLAIN_FLAGS = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
// On Linux, O_EXCL on a block device asks the kernel for an exclusive claim; the open fails with
// EBUSY while anyone else holds one.
constexpr int EXCLUSIVE_FLAGS = PLAIN_FLAGS | O_EXCL;

// A loop device that is attached to no file and that nothing holds.
std::optional<std::string> FreeLoopDevice() {
  for (int index = 0; index < LOOP_DEVICES; ++index) {
    const std::string name = "loop" + std::to_string(index);
    // A loop device with a backing_file entry in sysfs is attached to a file, so it is passed
    // over.
    if (std::filesystem::exists("/sys/block/" + name + "/loop/backing_file")) continue;
    const std::string node = "/dev/" + name;
    // The exclusive probe proves nothing holds the node now; it is closed at once so the test
    // starts with the node unclaimed.
    const int probe = ::open(node.c_str(), EXCLUSIVE_FLAGS);
    if (probe < 0) continue;
    ::close(probe);
    return node;
  }
  return std::nullopt;
}

// Whether some other program could open `node` for itself alone right now.
bool OthersCanClaim(const std::string& node) {
  // The claim is given back at once, so asking never leaves the node held; on failure nothing is
  // closed, which leaves errno from the open for the caller.
  const int other = ::open(node.c_str(), EXCLUSIVE_FLAGS);
  if (other < 0) return false;
  ::close(other);
  return true;
}

class ExclusiveNodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::optional<std::string> found = FreeLoopDevice();
    // Skipping in SetUp also skips the test body, so node is only read when a device was found.
    if (!found) GTEST_SKIP() << "no free loop device here to stand in for a drive's block node";
    node = *found;
  }
  // Only the drive-letter test sets this variable, but clearing it after every test keeps one
  // test's override out of the next.
  void TearDown() override { ::unsetenv(DeviceOverrideVariable(DRIVE_LETTER).c_str()); }

  std::string node;
};

TEST_F(ExclusiveNodeTest, AHeldNodeKeepsOtherExclusiveOpenersAwayButNotPlainOnesUntilItIsLetGo) {
  const int volume = ::open(node.c_str(), PLAIN_FLAGS);
  ASSERT_GE(volume, 0);
  // The hold gets its own descriptor, separate from volume, so the claim can be let go while the
  // volume stays open.
  const ExclusiveHold hold = HoldNodeExclusively(volume);
  ASSERT_TRUE(hold.held) << hold.failure;
  ASSERT_GE(hold.descriptor, 0);
  EXPECT_EQ(hold.node, node);

  // Clearing errno first proves the EBUSY below comes from the refused exclusive open inside
  // OthersCanClaim.
  errno = 0;
  EXPECT_FALSE(OthersCanClaim(node));
  EXPECT_EQ(errno, EBUSY);
  // A plain open asks for no claim, so the kernel lets it through even while the node is held.
  const int looking = ::open(node.c_str(), PLAIN_FLAGS);
  EXPECT_GE(looking, 0) << "a plain open still works";
  ::close(looking);

  ::close(hold.descriptor);
  // volume is still open here, so closing hold.descriptor alone is what gives the claim back.
  EXPECT_TRUE(OthersCanClaim(node));
  ::close(volume);
}

TEST_F(ExclusiveNodeTest, ANodeThatAnotherProgramHoldsIsRefusedAndNamed) {
  const int other = ::open(node.c_str(), EXCLUSIVE_FLAGS);
  ASSERT_GE(other, 0);
  const int volume = ::open(node.c_str(), PLAIN_FLAGS);
  ASSERT_GE(volume, 0);
  // The other descriptor already holds the claim, so this hold is refused and gets no descriptor,
  // which is -1.
  const ExclusiveHold hold = HoldNodeExclusively(volume);
  EXPECT_FALSE(hold.held);
  EXPECT_EQ(hold.descriptor, -1);
  // The line carries the node path and the system's text for EBUSY.
  EXPECT_EQ(DriveInUseLine(hold), "The drive " + node +
                                      " cannot be kept for the update alone: Device or resource busy (mounted, or in "
                                      "use by another program). No firmware was written to it.");
  ::close(volume);
  ::close(other);
}

TEST_F(ExclusiveNodeTest, TheVolumeOfADriveLetterHoldsItsNodeUntilTheVolumeCloses) {
  ::setenv(DeviceOverrideVariable(DRIVE_LETTER).c_str(), node.c_str(), 1);
  SgPassThroughVolumes volumes;
  const VolumeRef volume = volumes.Open(DRIVE_LETTER);
  ASSERT_NE(volume, NO_VOLUME);
  EXPECT_TRUE(volumes.HoldExclusive(volume));
  EXPECT_FALSE(OthersCanClaim(node));
  // Closing the volume also gives back its claim; no separate release call is made.
  volumes.Close(volume);
  EXPECT_TRUE(OthersCanClaim(node));

  // Held by another program, the drive is refused with one line that names it.
  const int other = ::open(node.c_str(), EXCLUSIVE_FLAGS);
  ASSERT_GE(other, 0);
  const VolumeRef refused = volumes.Open(DRIVE_LETTER);
  ASSERT_NE(refused, NO_VOLUME);
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(volumes.HoldExclusive(refused));
  // Position 0 means the refusal line is the first thing written to standard error.
  EXPECT_EQ(::testing::internal::GetCapturedStderr().find("The drive " + node + " cannot be kept"), 0u);
  volumes.Close(refused);
  ::close(other);
}

// Without the fixture, no loop device is needed.
TEST(ExclusiveNode, ANodeWithoutABlockDeviceBehindItHasNothingToHold) {
  const int volume = ::open("/dev/null", PLAIN_FLAGS);
  ASSERT_GE(volume, 0);
  const ExclusiveHold hold = HoldNodeExclusively(volume);
  // /dev/null is not a block device, so there is no claim to take: the call succeeds with no
  // descriptor (-1).
  EXPECT_TRUE(hold.held);
  EXPECT_EQ(hold.descriptor, -1);
  ::close(volume);
}

}  // namespace
}  // namespace hlx::platform
