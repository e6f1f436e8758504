// The Linux named objects: the instance mapping and the updater mutex as other processes and other users
// see them, including copies that crashed, and the one line that a refused start or an unusable guard
// writes. Every test keeps its locks in a lock folder of its own (shared by all users, as /run/lock is),
// and every name carries this test run's process id, so parallel runs never meet.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/linux/shm_named_objects.h"
#include "tests/platform_child_process.h"

namespace hlx::platform {
namespace {

using test_support::ChildProcess;

constexpr std::size_t INSTANCE_MAPPING_SIZE = 10;
constexpr std::uint32_t PUBLISHED_WINDOW = 0x12345678;
constexpr mode_t SHARED_STICKY_FOLDER = 01777;  // as /run/lock: everyone creates, only owners remove
constexpr mode_t ALL_MODE_BITS = 07777;
constexpr mode_t STRICT_UMASK = 077;
constexpr mode_t READABLE_BY_ALL = 0644;
constexpr char OTHER_USER[] = "nobody";

// A unique Windows-style name for one test: the code page 932 bytes of a katakana, a slash and a
// backslash (bytes a file name may not carry as they are), then the test's own tag and the process id.
std::string UniqueName(const std::string& tag) {
  return std::string("\x83\x94/\\") + tag + "-" + std::to_string(::getpid());
}

bool SectionExists(const std::string& windowsName) {
  const int descriptor = ::shm_open(SectionName(windowsName).c_str(), O_RDONLY, 0);
  if (descriptor < 0) return false;
  ::close(descriptor);
  return true;
}

// A lock folder for one test, open to every user like the machine's own.
class LockFolder {
 public:
  LockFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "hlx-locks-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    std::filesystem::permissions(path_, static_cast<std::filesystem::perms>(SHARED_STICKY_FOLDER));
  }
  ~LockFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  LockFolder(const LockFolder&) = delete;
  LockFolder& operator=(const LockFolder&) = delete;

  const std::string& Path() const { return path_; }
  std::string LockOf(NamedObjectKind kind, const std::string& name) const { return LockFilePath(path_, kind, name); }

 private:
  std::string path_;
};

// Named objects over a lock folder, with every reported line kept.
struct Objects {
  explicit Objects(const std::string& folder)
      : objects(folder, [this](const std::string& line) { lines.push_back(line); }) {}
  std::vector<std::string> lines;
  ShmNamedObjects objects;
};

std::uint32_t ReadWindow(NamedObjects& objects, MappingRef mapping) {
  std::uint32_t window = 0xFFFFFFFF;
  EXPECT_TRUE(objects.ReadMapping(mapping, 0, &window, sizeof(window)));
  return window;
}

// A child that creates the mapping, publishes a window in it and holds it until finished or killed.
bool CreateAndPublish(const std::string& folder, const std::string& name) {
  static Objects held(folder);  // kept alive in the child; the child ends with _exit
  const MappingResult created = held.objects.CreateMapping(name, INSTANCE_MAPPING_SIZE);
  return created.outcome == MappingOutcome::Created &&
         held.objects.WriteMapping(created.mapping, 0, &PUBLISHED_WINDOW, sizeof(PUBLISHED_WINDOW));
}

bool BecomeOtherUser() {
  const passwd* user = ::getpwnam(OTHER_USER);
  return user != nullptr && ::setgroups(0, nullptr) == 0 && ::setgid(user->pw_gid) == 0 &&
         ::setuid(user->pw_uid) == 0 && ::geteuid() == user->pw_uid;
}

class ShmNamedObjectsTest : public ::testing::Test {
 protected:
  LockFolder folder;
};

TEST(ShmNamedObjectNames, SectionsAreFlatAndPerUserWhileLocksAreOnePerMachine) {
  const std::string name = "\x83\x94\x83\x48/x";
  const std::string section = SectionName(name);
  EXPECT_EQ(section.rfind('/'), 0u) << section;
  EXPECT_EQ(section.find_first_not_of("/-0123456789abcdefhlxmap"), std::string::npos) << section;
  EXPECT_NE(section.find("-" + std::to_string(::geteuid()) + "-"), std::string::npos) << section;

  const std::string mappingLock = LockFilePath("/run/lock", NamedObjectKind::MappingLock, name);
  EXPECT_EQ(mappingLock, "/run/lock/hlx-maplock-83948348" + std::string("2f78"));
  EXPECT_EQ(LockFilePath("/run/lock", NamedObjectKind::Mutex, name), "/run/lock/hlx-mutex-839483482f78");
  EXPECT_NE(mappingLock, LockFilePath("/run/lock", NamedObjectKind::MappingLock, "\x83\x94\x83\x48/y"));
}

TEST_F(ShmNamedObjectsTest, ASecondCopyInAnotherProcessIsToldThatAnotherUpdaterRunsAndFindsItsWindow) {
  const std::string name = UniqueName("second-copy");
  ChildProcess running([&] { return CreateAndPublish(folder.Path(), name); });
  ASSERT_TRUE(running.Started());
  ASSERT_TRUE(running.WaitReady());

  Objects second(folder.Path());
  const MappingResult refused = second.objects.CreateMapping(name, INSTANCE_MAPPING_SIZE);
  ASSERT_EQ(refused.outcome, MappingOutcome::AlreadyExists);
  EXPECT_EQ(second.lines, std::vector<std::string>{ANOTHER_UPDATER_RUNS_LINE});
  const std::uint32_t window = ReadWindow(second.objects, refused.mapping);
  EXPECT_EQ(window, PUBLISHED_WINDOW);
  EXPECT_TRUE(second.objects.IsWindow(window));
  second.objects.CloseMapping(refused.mapping);
  EXPECT_EQ(running.Finish(), ChildProcess::STEP_PASSED);

  // The section went with the copy that created it: the next start creates it anew, empty.
  Objects later(folder.Path());
  const MappingResult created = later.objects.CreateMapping(name, INSTANCE_MAPPING_SIZE);
  ASSERT_EQ(created.outcome, MappingOutcome::Created);
  EXPECT_EQ(ReadWindow(later.objects, created.mapping), 0u);
  EXPECT_FALSE(later.objects.IsWindow(0));
  EXPECT_TRUE(later.lines.empty());
  later.objects.CloseMapping(created.mapping);
}

TEST_F(ShmNamedObjectsTest, ACopyThatCrashedDoesNotBlockTheNextStart) {
  const std::string name = UniqueName("crashed-copy");
  ChildProcess crashing([&] { return CreateAndPublish(folder.Path(), name); });
  ASSERT_TRUE(crashing.Started());
  ASSERT_TRUE(crashing.WaitReady());
  crashing.Kill();

  Objects next(folder.Path());
  const MappingResult created = next.objects.CreateMapping(name, INSTANCE_MAPPING_SIZE);
  ASSERT_EQ(created.outcome, MappingOutcome::Created);
  // The dead copy's window must not be offered to anyone.
  EXPECT_EQ(ReadWindow(next.objects, created.mapping), 0u);
  next.objects.CloseMapping(created.mapping);
}

TEST_F(ShmNamedObjectsTest, WithinOneProcessTheMappingExistsTooAndItsLockIsFreeAfterwards) {
  const std::string name = UniqueName("same-process");
  Objects objects(folder.Path());
  const MappingResult first = objects.objects.CreateMapping(name, INSTANCE_MAPPING_SIZE);
  ASSERT_EQ(first.outcome, MappingOutcome::Created);
  ASSERT_TRUE(objects.objects.WriteMapping(first.mapping, 0, &PUBLISHED_WINDOW, sizeof(PUBLISHED_WINDOW)));
  const MappingResult second = objects.objects.CreateMapping(name, INSTANCE_MAPPING_SIZE);
  ASSERT_EQ(second.outcome, MappingOutcome::AlreadyExists);
  EXPECT_EQ(ReadWindow(objects.objects, second.mapping), PUBLISHED_WINDOW);

  std::uint32_t beyond = 0;
  EXPECT_FALSE(objects.objects.ReadMapping(first.mapping, INSTANCE_MAPPING_SIZE - 2, &beyond, sizeof(beyond)));
  EXPECT_FALSE(objects.objects.WriteMapping(first.mapping, INSTANCE_MAPPING_SIZE + 1, &beyond, 1));

  objects.objects.CloseMapping(second.mapping);
  objects.objects.CloseMapping(first.mapping);
  EXPECT_FALSE(SectionExists(name));
  // The lock file stays for the next start, free.
  EXPECT_EQ(ProbeLock(folder.LockOf(NamedObjectKind::MappingLock, name)).state, LockState::Free);
  EXPECT_TRUE(std::filesystem::is_regular_file(folder.LockOf(NamedObjectKind::MappingLock, name)));
}

TEST_F(ShmNamedObjectsTest, AMutexHeldInAnotherProcessExistsUntilThatProcessEnds) {
  const std::string name = UniqueName("mutex");
  Objects objects(folder.Path());
  EXPECT_FALSE(objects.objects.MutexExists(name));
  ChildProcess holder([&] {
    static Objects childObjects(folder.Path());
    return childObjects.objects.CreateOwnedMutex(name) != NO_MUTEX;
  });
  ASSERT_TRUE(holder.Started());
  ASSERT_TRUE(holder.WaitReady());
  EXPECT_TRUE(objects.objects.MutexExists(name));
  EXPECT_EQ(objects.objects.CreateOwnedMutex(name), NO_MUTEX);
  EXPECT_EQ(objects.lines, std::vector<std::string>(2, ANOTHER_UPDATER_RUNS_LINE));
  EXPECT_EQ(holder.Finish(), ChildProcess::STEP_PASSED);

  EXPECT_FALSE(objects.objects.MutexExists(name));
  EXPECT_NE(objects.objects.CreateOwnedMutex(name), NO_MUTEX);
  // As on Windows, the holder itself sees its own mutex, and is told nothing about it.
  EXPECT_TRUE(objects.objects.MutexExists(name));
  EXPECT_EQ(objects.lines.size(), 2u);
}

TEST_F(ShmNamedObjectsTest, AMutexOfAKilledProcessIsFree) {
  const std::string name = UniqueName("killed-mutex");
  ChildProcess holder([&] {
    static Objects childObjects(folder.Path());
    return childObjects.objects.CreateOwnedMutex(name) != NO_MUTEX;
  });
  ASSERT_TRUE(holder.Started());
  ASSERT_TRUE(holder.WaitReady());
  holder.Kill();

  Objects objects(folder.Path());
  EXPECT_FALSE(objects.objects.MutexExists(name));
  EXPECT_NE(objects.objects.CreateOwnedMutex(name), NO_MUTEX);
}

TEST_F(ShmNamedObjectsTest, MutexesGoAwayWithTheirOwner) {
  const std::string name = UniqueName("owner-ends");
  {
    Objects owner(folder.Path());
    ASSERT_NE(owner.objects.CreateOwnedMutex(name), NO_MUTEX);
  }
  Objects objects(folder.Path());
  EXPECT_FALSE(objects.objects.MutexExists(name));
  EXPECT_NE(objects.objects.CreateOwnedMutex(name), NO_MUTEX);
}

// Root makes the lock files under a umask that leaves nothing for others; another user must still be
// refused while root's copy runs, and must get the guards once it has ended.
class OtherUserTest : public ShmNamedObjectsTest {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run a second copy as the user " << OTHER_USER;
    if (::getpwnam(OTHER_USER) == nullptr) GTEST_SKIP() << "this system has no user " << OTHER_USER;
  }
  // Root's copy takes both guards under the strict umask; its mapping, or Failed.
  MappingResult TakeGuardsAsRoot(Objects& root, const std::string& name) {
    const mode_t previousMask = ::umask(STRICT_UMASK);
    MappingResult created = root.objects.CreateMapping(name, INSTANCE_MAPPING_SIZE);
    if (root.objects.CreateOwnedMutex(name) == NO_MUTEX) created.outcome = MappingOutcome::Failed;
    ::umask(previousMask);
    return created;
  }
};

TEST_F(OtherUserTest, AnotherUserIsRefusedWhileRootsCopyRuns) {
  const std::string name = UniqueName("two-users");
  Objects root(folder.Path());
  const MappingResult created = TakeGuardsAsRoot(root, name);
  ASSERT_EQ(created.outcome, MappingOutcome::Created);
  for (const auto kind : {NamedObjectKind::MappingLock, NamedObjectKind::Mutex}) {
    const auto perms = std::filesystem::status(folder.LockOf(kind, name)).permissions();
    EXPECT_EQ(static_cast<mode_t>(perms), READABLE_BY_ALL);
  }

  ChildProcess refused([&] {
    static Objects other(folder.Path());
    if (!BecomeOtherUser()) return false;
    const MappingResult attempt = other.objects.CreateMapping(name, INSTANCE_MAPPING_SIZE);
    return attempt.outcome == MappingOutcome::AlreadyExists && other.objects.MutexExists(name) &&
           other.lines == std::vector<std::string>(2, ANOTHER_UPDATER_RUNS_LINE);
  });
  ASSERT_TRUE(refused.Started());
  EXPECT_TRUE(refused.WaitReady());
  EXPECT_EQ(refused.Finish(), ChildProcess::STEP_PASSED);
  root.objects.CloseMapping(created.mapping);
}

TEST_F(OtherUserTest, AnotherUserTakesTheGuardsThatRootMadeOnceRootsCopyHasEnded) {
  const std::string name = UniqueName("after-root");
  {
    Objects root(folder.Path());
    const MappingResult created = TakeGuardsAsRoot(root, name);
    ASSERT_EQ(created.outcome, MappingOutcome::Created);
    root.objects.CloseMapping(created.mapping);
  }

  ChildProcess other([&] {
    static Objects objects(folder.Path());
    if (!BecomeOtherUser()) return false;
    const MappingResult created = objects.objects.CreateMapping(name, INSTANCE_MAPPING_SIZE);
    return created.outcome == MappingOutcome::Created && !objects.objects.MutexExists(name) &&
           objects.objects.CreateOwnedMutex(name) != NO_MUTEX && objects.lines.empty();
  });
  ASSERT_TRUE(other.Started());
  EXPECT_TRUE(other.WaitReady());
  EXPECT_EQ(other.Finish(), ChildProcess::STEP_PASSED);
}

// A system without its lock folder (a rescue shell, a minimal container): the folder is made as the system
// makes it, open to every user whatever the creator's umask, and the guard works.
TEST_F(ShmNamedObjectsTest, AMissingLockFolderIsMadeOpenToEveryUser) {
  const std::string missing = folder.Path() + "/lock";
  const mode_t previous = ::umask(STRICT_UMASK);
  Objects objects(missing);
  const MutexRef mutex = objects.objects.CreateOwnedMutex(UniqueName("made"));
  ::umask(previous);
  EXPECT_NE(mutex, NO_MUTEX);
  EXPECT_TRUE(objects.lines.empty());
  struct stat status {};
  ASSERT_EQ(::stat(missing.c_str(), &status), 0);
  EXPECT_TRUE(S_ISDIR(status.st_mode));
  EXPECT_EQ(status.st_mode & ALL_MODE_BITS, SHARED_STICKY_FOLDER);
}

// What may already lie under a lock file's name; each is refused without waiting and without touching
// anything behind it.
enum class Planted { NoFolder, SymbolicLink, Fifo, Folder, HardLink };

struct PlantedCase {
  const char* name;
  Planted planted;
  const char* reason;  // the end of the reported line
};
void PrintTo(const PlantedCase& test, std::ostream* out) { *out << test.name; }

class UnusableGuardTest : public ShmNamedObjectsTest, public ::testing::WithParamInterface<PlantedCase> {
 protected:
  // Puts the planted thing under the lock file's name (or takes the folder away); returns the file that
  // a link points at, which must stay as it is.
  std::string Plant(const std::string& lockPath) {
    const std::string target = folder.Path() + "/target";
    std::ofstream(target) << "not a lock";
    switch (GetParam().planted) {
      case Planted::NoFolder:
        return {};
      case Planted::SymbolicLink:
        std::filesystem::create_symlink(target, lockPath);
        break;
      case Planted::Fifo:
        EXPECT_EQ(::mkfifo(lockPath.c_str(), READABLE_BY_ALL), 0);
        break;
      case Planted::Folder:
        std::filesystem::create_directory(lockPath);
        break;
      case Planted::HardLink:
        std::filesystem::create_hard_link(target, lockPath);
        break;
    }
    return target;
  }
  // A lock folder whose parent is missing too: the updater makes a missing lock folder, never its parents.
  std::string Folder() const {
    return GetParam().planted == Planted::NoFolder ? folder.Path() + "/missing/lock" : folder.Path();
  }
};

TEST_P(UnusableGuardTest, IsNamedInOneLineAndRefusesTheStart) {
  const std::string name = UniqueName("planted");
  for (const auto kind : {NamedObjectKind::MappingLock, NamedObjectKind::Mutex}) {
    const std::string lockPath = LockFilePath(Folder(), kind, name);
    const std::string target = Plant(lockPath);
    Objects objects(Folder());
    const std::string line = std::string(GUARD_UNUSABLE_LINE) + lockPath + ": " + GetParam().reason;
    if (kind == NamedObjectKind::MappingLock) {
      EXPECT_EQ(objects.objects.CreateMapping(name, INSTANCE_MAPPING_SIZE).outcome, MappingOutcome::Failed);
      EXPECT_EQ(objects.lines, std::vector<std::string>{line});
    } else {
      EXPECT_TRUE(objects.objects.MutexExists(name));
      EXPECT_EQ(objects.objects.CreateOwnedMutex(name), NO_MUTEX);
      EXPECT_EQ(objects.lines, std::vector<std::string>(2, line));
    }
    if (!target.empty()) {
      std::ifstream in(target);
      std::string content;
      std::getline(in, content);
      EXPECT_EQ(content, "not a lock");
    }
  }
  EXPECT_FALSE(SectionExists(name));
}

INSTANTIATE_TEST_SUITE_P(Planted, UnusableGuardTest,
                         ::testing::Values(PlantedCase{"NoLockFolder", Planted::NoFolder, "No such file or directory"},
                                           PlantedCase{"SymbolicLink", Planted::SymbolicLink,
                                                       "Too many levels of symbolic links"},
                                           PlantedCase{"Fifo", Planted::Fifo, "not a plain file of its own"},
                                           PlantedCase{"Folder", Planted::Folder, "not a plain file of its own"},
                                           PlantedCase{"HardLink", Planted::HardLink, "not a plain file of its own"}));

}  // namespace
}  // namespace hlx::platform
