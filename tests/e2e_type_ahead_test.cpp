// Keys typed while the program's screen stands still (a slow drive search, the disc check's wait) answer
// nothing that comes after it: the disc warning that follows still waits for its own answer, and no update
// starts by them. On both terminal hosts: the line host on a pseudo-terminal, the full-screen host in tmux.

#include <memory>

#include "tests/e2e_terminal_program.h"
#include "tests/e2e_tmux_program.h"

namespace hlx::e2e {
namespace {

constexpr char DISC_WARNING[] = "A disc is in a drive.";
constexpr char NEW_VERSION[] = "1.03";
// A drive with a disc in it, whose image is worth writing: the disc warning follows the decision.
constexpr char DRIVE_WITH_DISC[] =
    R"({"letter": "E", "revision": "1.00", "date": "09/12/01", "medium": true, "received": "received"})";

// The user at one of the two terminals: what the program shows, and the keys typed ("" is Enter).
class User {
 public:
  virtual ~User() = default;
  virtual bool Sees(const std::string& text) = 0;
  // Waits until `path` exists (the drive holds its command), watching the screen meanwhile.
  virtual bool WaitsForFile(const fs::path& path) = 0;
  virtual void Presses(const std::string& key) = 0;
  virtual bool SeesTheProgramEndWell() = 0;
  virtual std::string Shown() = 0;
};

class UserAtLines final : public User {
 public:
  explicit UserAtLines(const fs::path& dir) : program_(dir, "") {}
  bool Sees(const std::string& text) override { return program_.WaitFor(text); }
  bool WaitsForFile(const fs::path& path) override { return program_.WaitForFile(path); }
  void Presses(const std::string& key) override { program_.Type(key); }
  bool SeesTheProgramEndWell() override { return program_.ExitCode() == 0; }
  std::string Shown() override { return program_.Screen(); }

 private:
  TerminalProgram program_;
};

class UserAtFullScreen final : public User {
 public:
  explicit UserAtFullScreen(const fs::path& dir) : program_(dir, 80, 24) {}
  bool Sees(const std::string& text) override { return program_.WaitFor(text); }
  bool WaitsForFile(const fs::path& path) override {
    const auto deadline = std::chrono::steady_clock::now() + HOLD_WAIT_LIMIT;
    while (!fs::exists(path)) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(TMUX_POLL_SLICE);
    }
    return true;
  }
  void Presses(const std::string& key) override { program_.Keys(key.empty() ? "Enter" : key); }
  bool SeesTheProgramEndWell() override { return program_.WaitFor("[exit 0]"); }
  std::string Shown() override { return program_.Screen(); }

 private:
  TmuxProgram program_;
};

struct StillScreen {
  const char* name;
  const char* heldCommand;  // what the drive holds while the keys are typed
};

struct TypeAheadCase {
  StillScreen stage;
  bool fullScreen;
};
void PrintTo(const TypeAheadCase& test, std::ostream* out) {
  *out << test.stage.name << (test.fullScreen ? " FullScreen" : " Lines");
}

constexpr StillScreen STAGES[] = {
    {"DriveSearch", R"("op": "3c", "buffer": "f1", "nth": 1)"},  // discovery's first command
    {"DiscCheck", R"("op": "51", "nth": 1)"},                    // the disc check's first command
};

std::vector<TypeAheadCase> TypeAheadTable() {
  std::vector<TypeAheadCase> table;
  for (const StillScreen& stage : STAGES)
    for (const bool fullScreen : {false, true}) table.push_back({stage, fullScreen});
  return table;
}

class TypeAheadTest : public ProgramTest, public ::testing::WithParamInterface<TypeAheadCase> {
 protected:
  std::unique_ptr<User> StartUser() {
    if (!GetParam().fullScreen) return std::make_unique<UserAtLines>(dir);
    return std::make_unique<UserAtFullScreen>(dir);
  }
};

TEST_P(TypeAheadTest, KeysTypedWhileTheScreenStandsStillAnswerNoBoxAndStartNoUpdate) {
  if (GetParam().fullScreen) {
    const std::string missing = MissingHelper(TMUX);
    ASSERT_TRUE(missing.empty()) << missing;
  }
  WriteSampleImages();
  WriteDrives(WithKeys(DRIVE_WITH_DISC, HoldingFault(GetParam().stage.heldCommand)));
  std::unique_ptr<User> user = StartUser();
  ASSERT_TRUE(user->Sees("Execute?")) << user->Shown();
  user->Presses("y");
  ASSERT_TRUE(user->WaitsForFile(dir / (std::string(HOLD_RELEASE_FILE) + ".held"))) << user->Shown();
  // OK for the disc warning to come, Update, and Enter: none of them may act.
  for (const char* key : {"o", "u", ""}) user->Presses(key);
  ReleaseHold();
  ASSERT_TRUE(user->Sees(DISC_WARNING)) << user->Shown();
  user->Presses("c");  // the warning's own answer, typed once it is shown
  ASSERT_TRUE(user->Sees(NEW_VERSION)) << user->Shown();
  user->Presses("q");
  EXPECT_TRUE(user->SeesTheProgramEndWell()) << user->Shown();
  for (const auto& line : ReadLines(dir / "trace.txt")) EXPECT_EQ(line.find(" 3b "), std::string::npos) << line;
}

INSTANTIATE_TEST_SUITE_P(Stages, TypeAheadTest, ::testing::ValuesIn(TypeAheadTable()));

}  // namespace
}  // namespace hlx::e2e
