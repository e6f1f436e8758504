// The Linux named objects: the instance mapping and the updater mutex as other processes see them,
// including copies that crashed. Every name carries this test run's process id, so parallel runs never meet.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "platform/linux/shm_named_objects.h"
#include "tests/platform_child_process.h"

namespace hlx::platform {
namespace {

using test_support::ChildProcess;

constexpr std::size_t INSTANCE_MAPPING_SIZE = 10;
constexpr std::uint32_t PUBLISHED_WINDOW = 0x12345678;

// A unique Windows-style name for one test: the code page 932 bytes of a katakana, a slash and a
// backslash (bytes a POSIX name may not carry as they are), then the test's own tag and the process id.
std::string UniqueName(const std::string& tag) {
  return std::string("\x83\x94/\\") + tag + "-" + std::to_string(::getpid());
}

bool NameExists(const std::string& posixName) {
  const int descriptor = ::shm_open(posixName.c_str(), O_RDONLY, 0);
  if (descriptor < 0) return false;
  ::close(descriptor);
  return true;
}

std::uint32_t ReadWindow(NamedObjects& objects, MappingRef mapping) {
  std::uint32_t window = 0xFFFFFFFF;
  EXPECT_TRUE(objects.ReadMapping(mapping, 0, &window, sizeof(window)));
  return window;
}

// A child that creates the mapping, publishes a window in it and holds it until finished or killed.
bool CreateAndPublish(const std::string& name) {
  static ShmNamedObjects objects;  // kept alive in the child; the child ends with _exit
  const MappingResult created = objects.CreateMapping(name, INSTANCE_MAPPING_SIZE);
  return created.outcome == MappingOutcome::Created &&
         objects.WriteMapping(created.mapping, 0, &PUBLISHED_WINDOW, sizeof(PUBLISHED_WINDOW));
}

TEST(ShmNamedObjects, PosixNamesAreFlatAndTellObjectsApart) {
  const std::string name = "\x83\x94\x83\x48/x";
  const std::string mapping = PosixObjectName(NamedObjectKind::Mapping, name);
  EXPECT_EQ(mapping.rfind('/'), 0u) << mapping;
  EXPECT_EQ(mapping.find_first_not_of("/-0123456789abcdefhlxmputk"), std::string::npos) << mapping;
  EXPECT_NE(mapping, PosixObjectName(NamedObjectKind::MappingLock, name));
  EXPECT_NE(mapping, PosixObjectName(NamedObjectKind::Mutex, name));
  EXPECT_NE(mapping, PosixObjectName(NamedObjectKind::Mapping, "\x83\x94\x83\x48/y"));
}

TEST(ShmNamedObjects, ASecondCopyInAnotherProcessFindsTheRunningCopysWindow) {
  const std::string name = UniqueName("second-copy");
  ChildProcess running([&] { return CreateAndPublish(name); });
  ASSERT_TRUE(running.Started());
  ASSERT_TRUE(running.WaitReady());

  ShmNamedObjects objects;
  const MappingResult second = objects.CreateMapping(name, INSTANCE_MAPPING_SIZE);
  ASSERT_EQ(second.outcome, MappingOutcome::AlreadyExists);
  const std::uint32_t window = ReadWindow(objects, second.mapping);
  EXPECT_EQ(window, PUBLISHED_WINDOW);
  EXPECT_TRUE(objects.IsWindow(window));
  objects.CloseMapping(second.mapping);
  EXPECT_EQ(running.Finish(), ChildProcess::STEP_PASSED);

  // The section went with the copy that created it: the next start creates it anew, empty.
  const MappingResult later = objects.CreateMapping(name, INSTANCE_MAPPING_SIZE);
  ASSERT_EQ(later.outcome, MappingOutcome::Created);
  EXPECT_EQ(ReadWindow(objects, later.mapping), 0u);
  EXPECT_FALSE(objects.IsWindow(0));
  objects.CloseMapping(later.mapping);
}

TEST(ShmNamedObjects, ACopyThatCrashedDoesNotBlockTheNextStart) {
  const std::string name = UniqueName("crashed-copy");
  ChildProcess crashing([&] { return CreateAndPublish(name); });
  ASSERT_TRUE(crashing.Started());
  ASSERT_TRUE(crashing.WaitReady());
  crashing.Kill();

  ShmNamedObjects objects;
  const MappingResult next = objects.CreateMapping(name, INSTANCE_MAPPING_SIZE);
  ASSERT_EQ(next.outcome, MappingOutcome::Created);
  // The dead copy's window must not be offered to anyone.
  EXPECT_EQ(ReadWindow(objects, next.mapping), 0u);
  objects.CloseMapping(next.mapping);
}

TEST(ShmNamedObjects, WithinOneProcessTheMappingExistsTooAndLeavesNothingBehind) {
  const std::string name = UniqueName("same-process");
  ShmNamedObjects objects;
  const MappingResult first = objects.CreateMapping(name, INSTANCE_MAPPING_SIZE);
  ASSERT_EQ(first.outcome, MappingOutcome::Created);
  ASSERT_TRUE(objects.WriteMapping(first.mapping, 0, &PUBLISHED_WINDOW, sizeof(PUBLISHED_WINDOW)));
  const MappingResult second = objects.CreateMapping(name, INSTANCE_MAPPING_SIZE);
  ASSERT_EQ(second.outcome, MappingOutcome::AlreadyExists);
  EXPECT_EQ(ReadWindow(objects, second.mapping), PUBLISHED_WINDOW);

  std::uint32_t beyond = 0;
  EXPECT_FALSE(objects.ReadMapping(first.mapping, INSTANCE_MAPPING_SIZE - 2, &beyond, sizeof(beyond)));
  EXPECT_FALSE(objects.WriteMapping(first.mapping, INSTANCE_MAPPING_SIZE + 1, &beyond, 1));

  objects.CloseMapping(second.mapping);
  objects.CloseMapping(first.mapping);
  EXPECT_FALSE(NameExists(PosixObjectName(NamedObjectKind::Mapping, name)));
  EXPECT_FALSE(NameExists(PosixObjectName(NamedObjectKind::MappingLock, name)));
}

TEST(ShmNamedObjects, AMutexHeldInAnotherProcessExistsUntilThatProcessEnds) {
  const std::string name = UniqueName("mutex");
  ShmNamedObjects objects;
  EXPECT_FALSE(objects.MutexExists(name));
  ChildProcess holder([&] {
    static ShmNamedObjects childObjects;
    return childObjects.CreateOwnedMutex(name) != NO_MUTEX;
  });
  ASSERT_TRUE(holder.Started());
  ASSERT_TRUE(holder.WaitReady());
  EXPECT_TRUE(objects.MutexExists(name));
  EXPECT_EQ(objects.CreateOwnedMutex(name), NO_MUTEX);
  EXPECT_EQ(holder.Finish(), ChildProcess::STEP_PASSED);

  EXPECT_FALSE(objects.MutexExists(name));
  EXPECT_NE(objects.CreateOwnedMutex(name), NO_MUTEX);
  // As on Windows, the holder itself sees its own mutex.
  EXPECT_TRUE(objects.MutexExists(name));
}

TEST(ShmNamedObjects, AMutexOfAKilledProcessIsFree) {
  const std::string name = UniqueName("killed-mutex");
  ChildProcess holder([&] {
    static ShmNamedObjects childObjects;
    return childObjects.CreateOwnedMutex(name) != NO_MUTEX;
  });
  ASSERT_TRUE(holder.Started());
  ASSERT_TRUE(holder.WaitReady());
  holder.Kill();

  ShmNamedObjects objects;
  EXPECT_FALSE(objects.MutexExists(name));
  EXPECT_NE(objects.CreateOwnedMutex(name), NO_MUTEX);
}

TEST(ShmNamedObjects, MutexesGoAwayWithTheirOwner) {
  const std::string name = UniqueName("owner-ends");
  {
    ShmNamedObjects owner;
    ASSERT_NE(owner.CreateOwnedMutex(name), NO_MUTEX);
  }
  EXPECT_FALSE(NameExists(PosixObjectName(NamedObjectKind::Mutex, name)));
  ShmNamedObjects objects;
  EXPECT_FALSE(objects.MutexExists(name));
}

}  // namespace
}  // namespace hlx::platform
