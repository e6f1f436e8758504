// The built program over the real pass-through, started by a user who may not open the drive's node:
// the node is named in one line before "Target is not found", and nothing else is said about it.

#include "tests/e2e_program.h"

namespace hlx::e2e {
namespace {

constexpr char NODE[] = "node";
constexpr char PERMISSION_LINE[] =
    "node: permission denied: this user may not open the drive's node (try a member of its group, or root)";
constexpr char NOT_FOUND_TEXT[] = "Target is not found";

using PermissionTest = ProgramTest;

TEST_F(PermissionTest, NodeThatThisUserMayNotOpenIsNamedBeforeNotFound) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to start the program as another user";
  const std::optional<RunAs> other = OtherUser();
  if (!other) GTEST_SKIP() << "this system has no user " << OTHER_USER;
  fs::permissions(dir, fs::perms::all);
  std::ofstream(dir / NODE) << "";
  fs::permissions(dir / NODE, fs::perms::owner_read | fs::perms::owner_write);  // root's alone

  const std::string user = std::to_string(other->uid);
  const std::string group = std::to_string(other->gid);
  EXPECT_EQ(Run("HLX_DEVICE_C=" + std::string(NODE) + " setpriv --reuid=" + user + " --regid=" + group +
                " --clear-groups " + HLX_PROGRAM_PATH + " /au </dev/null 2>stderr.txt"),
            1);
  const std::vector<std::string> lines = ReadLines(dir / "stderr.txt");
  auto lineWith = [&](const char* text) {
    return std::find_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; });
  };
  const auto named = lineWith(PERMISSION_LINE);
  const auto notFound = lineWith(NOT_FOUND_TEXT);
  ASSERT_NE(named, lines.end()) << ReadFile(dir / "stderr.txt");
  ASSERT_NE(notFound, lines.end()) << ReadFile(dir / "stderr.txt");
  EXPECT_LT(named, notFound);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) { return line.find(PERMISSION_LINE) != std::string::npos; }),
            1)
      << "once, though discovery ran twice";
}

}  // namespace
}  // namespace hlx::e2e
