// The Linux files backend: exclusive opens (in this process and across processes), only of regular files
// and never waiting, reads at offsets, and the current directory however long it is.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/linux/posix_files.h"
#include "tests/fifo_in_place.h"
#include "tests/platform_child_process.h"

namespace hlx::platform {
namespace {

namespace fs = std::filesystem;
using test_support::ChildProcess;

constexpr char CONTENT[] = "0123456789";
// sizeof counts the terminating null, so the content is 10 bytes.
constexpr std::size_t CONTENT_SIZE = sizeof(CONTENT) - 1;

class PosixFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "hlx-files-XXXXXX").string();
    // mkdtemp replaces the X characters in the buffer in place, so pattern then names the new
    // directory.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
    // The temporary ofstream is flushed and closed at the end of the statement, so the image holds
    // its 10 bytes before any test opens it.
    std::ofstream(Image(), std::ios::binary) << CONTENT;
  }
  void TearDown() override { fs::remove_all(directory_); }

  std::string Image() const { return (directory_ / "S1007611.103").string(); }

  fs::path directory_;
  PosixFiles files_;
};

// One exclusive open shuts out both a second open in this process and an open from a child
// process.
TEST_F(PosixFilesTest, AnOpenImageRefusesEveryOtherOpenerUntilItIsClosed) {
  const FileRef first = files_.OpenExclusive(Image());
  ASSERT_NE(first, NO_FILE);
  EXPECT_EQ(files_.OpenExclusive(Image()), NO_FILE);
  // The child's step passes only when its own open of the held image is refused.
  ChildProcess other([&] { return files_.OpenExclusive(Image()) == NO_FILE; });
  ASSERT_TRUE(other.Started());
  EXPECT_TRUE(other.WaitReady()) << "another process opened the held file";
  EXPECT_EQ(other.Finish(), ChildProcess::STEP_PASSED);

  files_.Close(first);
  // Once the first handle is closed, the image opens again.
  const FileRef again = files_.OpenExclusive(Image());
  EXPECT_NE(again, NO_FILE);
  files_.Close(again);
}

TEST_F(PosixFilesTest, ReadsAtOffsetsAndComesUpShortAtTheEnd) {
  const FileRef file = files_.OpenExclusive(Image());
  ASSERT_NE(file, NO_FILE);
  char buffer[16] = {};
  // A read that fits returns its full count: 3 bytes from offset 2 give "234".
  ASSERT_EQ(files_.ReadAt(file, 2, buffer, 3), 3);
  EXPECT_EQ(std::string(buffer, 3), "234");
  // A read past the end comes up short: 8 bytes asked at offset 6 of 10 return the 4 that are
  // left.
  EXPECT_EQ(files_.ReadAt(file, 6, buffer, 8), 4);
  EXPECT_EQ(std::string(buffer, 4), "6789");
  // At the end of the file, or beyond it, the read returns 0 rather than an error.
  EXPECT_EQ(files_.ReadAt(file, CONTENT_SIZE, buffer, 8), 0);
  EXPECT_EQ(files_.ReadAt(file, CONTENT_SIZE + 100, buffer, 8), 0);
  files_.Close(file);
  // A read on NO_FILE returns -1.
  EXPECT_EQ(files_.ReadAt(NO_FILE, 0, buffer, 1), -1);
}

TEST_F(PosixFilesTest, MissingFilesAndDirectoriesDoNotOpen) {
  EXPECT_EQ(files_.OpenExclusive((directory_ / "S1007610.103").string()), NO_FILE);
  EXPECT_EQ(files_.OpenExclusive(directory_.string()), NO_FILE);
}

// Nothing but a regular file opens, and the open never waits: a FIFO without a writer would keep a plain
// open (and then every read) waiting for ever.
TEST_F(PosixFilesTest, FifosAndDevicesAreRefusedWithoutWaiting) {
  const std::string fifo = (directory_ / "fifo").string();
  const hlx::test_support::FifoInPlace inPlace(fifo);
  ASSERT_TRUE(inPlace.Make());
  const std::string device = (directory_ / "device").string();
  // The symlink makes /dev/null reachable under a path inside the test directory.
  fs::create_symlink("/dev/null", device);
  const std::string linkToImage = (directory_ / "link").string();
  fs::create_symlink(Image(), linkToImage);

  // The three results are gathered inside the timed call and checked after it.
  FileRef opened[3] = {};
  EXPECT_TRUE(hlx::test_support::EndsWithin(
      std::chrono::seconds(10),
      [&] {
        opened[0] = files_.OpenExclusive(fifo);
        opened[1] = files_.OpenExclusive(device);
        opened[2] = files_.OpenExclusive(linkToImage);
      },
      [&] { inPlace.Unblock(); }))
      << "the open of a FIFO waited for a writer";
  EXPECT_EQ(opened[0], NO_FILE);
  EXPECT_EQ(opened[1], NO_FILE);
  // The link is followed, and the regular file behind it is opened.
  ASSERT_NE(opened[2], NO_FILE) << "a link to a regular file is that file";
  char buffer[CONTENT_SIZE] = {};
  EXPECT_EQ(files_.ReadAt(opened[2], 0, buffer, CONTENT_SIZE), static_cast<std::int64_t>(CONTENT_SIZE));
  for (const FileRef file : opened) files_.Close(file);
}

// Changes the current directory for one test and goes back afterwards.
class ScopedDirectory {
 public:
  // The old directory is saved before the change, so the destructor can go back to it.
  explicit ScopedDirectory(const fs::path& to) : previous_(fs::current_path()) { fs::current_path(to); }
  ~ScopedDirectory() { fs::current_path(previous_); }

 private:
  fs::path previous_;
};

TEST_F(PosixFilesTest, CurrentDirectoryIsWholeEvenBeyondTheFirstBuffer) {
  // canonical resolves any links in the temporary path, so it can be compared with the directory
  // the process reports.
  fs::path deep = fs::canonical(directory_);
  const std::string component(100, 'd');
  while (deep.string().size() <= 1500) deep /= component;
  fs::create_directories(deep);
  const ScopedDirectory inside(deep);
  EXPECT_EQ(files_.CurrentDirectory(), deep.string());
  EXPECT_EQ(files_.DirectorySeparator(), '/');
}

TEST_F(PosixFilesTest, TheRootKeepsItsSeparator) {
  const ScopedDirectory inside("/");
  // The root comes back as "/", not as an empty string with its trailing separator cut off.
  EXPECT_EQ(files_.CurrentDirectory(), "/");
}

}  // namespace
}  // namespace hlx::platform
