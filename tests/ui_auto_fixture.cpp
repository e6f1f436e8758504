/*
 * Sets up and tears down each automatic-mode test and finds the text ids behind the message boxes
 * it showed. InstallHeadlessSeams starts from the world's own seams and puts the fixture's fakes
 * over them. The constructor creates a fresh scratch directory, makes it the current directory,
 * and then installs the seams. The destructor releases held requests, resets the transport, goes
 * back to the earlier directory, and deletes the scratch. BoxIds matches each shown box against
 * every text by its leading part.
 */
#include "tests/ui_auto_fixture.h"

#include <unistd.h>

#include "app/dialog_modes.h"
#include "app/updater_app.h"
#include "resources/texts.h"
#include "ui/progress_dialog.h"

namespace hlx::ui_test {

std::unique_ptr<platform::ScopedSeams> InstallHeadlessSeams(const HeadlessRun& run) {
  platform::Platform seams;
  // The world fills its seams first, and the fakes then replace the ones they cover. Files stay
  // native because the sample images are real files in the scratch directory.
  run.world.FillSeams(seams);
  seams.volumes = &run.volumes;
  seams.clock = &run.clock;
  seams.host = &run.host;
  seams.namedObjects = &run.named;
  seams.session = &run.session;
  seams.files = platform::NativeSeams().files;
  // The seams stay installed for as long as the returned object lives. The stall probe and the
  // transport reset come after installation.
  auto scoped = std::make_unique<platform::ScopedSeams>(seams);
  run.clock.SetStallProbe(run.world.StallProbe());
  ResetTransportState();
  return scoped;
}

AutoModeFixture::AutoModeFixture() {
  scratch = std::filesystem::temp_directory_path() /
            ("hlx-auto-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
  // Anything left by an earlier run with the same process id and test name is removed first.
  std::filesystem::remove_all(scratch);
  std::filesystem::create_directories(scratch);
  previousDirectory_ = std::filesystem::current_path();
  // The program runs with the scratch directory as its current directory.
  std::filesystem::current_path(scratch);

  seams_ = InstallHeadlessSeams({world, volumes, clock, host, named, session});
}

AutoModeFixture::~AutoModeFixture() {
  world.ReleaseAllHolds();
  ResetTransportState();
  // The previous directory is restored before the scratch directory is removed.
  std::filesystem::current_path(previousDirectory_);
  std::filesystem::remove_all(scratch);
}

void AutoModeFixture::WriteImages(const tools::SampleImageFields& fields) {
  std::string error;
  ASSERT_TRUE(tools::WriteSampleImages(scratch.string(), fields, error)) << error;
}

std::string AutoModeFixture::ImagePath(tools::SampleImageKind kind) const {
  return (scratch / tools::SampleImageName(kind)).string();
}

int AutoModeFixture::RunAutomaticMode() {
  DialogModes modes;
  // The /au argument on the command line selects automatic mode.
  CUpdaterApp app(modes, "uphlxqv40ze_gui /au");
  return app.Run();
}

std::vector<int> AutoModeFixture::BoxIds() const {
  std::vector<int> ids;
  for (const auto& box : host.Boxes()) {
    int best = 0;
    std::size_t bestLength = 0;
    // The longest matching text wins, and because of >= a later id of equal length replaces an
    // earlier one. A box that matches no text gets 0.
    for (int id = FIRST_TEXT_ID; id <= LAST_TEXT_ID; ++id) {
      // A text with placeholders counts by its part before the first one.
      std::string text = LoadText(id);
      // A text without '%' stays whole, since find returns npos and substr then keeps everything.
      text = text.substr(0, text.find('%'));
      // Of two equal texts the later id counts (119 over 111, which no flow shows).
      if (!text.empty() && box.text.rfind(text, 0) == 0 && text.size() >= bestLength) {
        best = id;
        bestLength = text.size();
      }
    }
    ids.push_back(best);
  }
  return ids;
}

}  // namespace hlx::ui_test
