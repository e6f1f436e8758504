// The images that are checked are the images that are sent. Each image file is read once, when the update
// is approved, and the update opens no file; whatever happens to a file afterwards (replaced, overwritten,
// cut short, a FIFO in its place), the drive receives the bytes that were approved and checked.
// A file that cannot be read at the start is named, and nothing at all is sent. No row ever waits.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <ostream>

#include "tests/fifo_in_place.h"
#include "update_fixture.h"

namespace hlx::update_test {
namespace {

namespace fs = std::filesystem;
using tools::SampleImageKind;

// Far beyond a whole update against the simulated drive, even under a sanitizer.
constexpr std::chrono::seconds UPDATE_TIME_LIMIT{40};

// Where the block that a moment waits for lies.
constexpr std::uint32_t LOADER_SECOND_BLOCK = LOADER_BLOCK_SIZE;
constexpr std::uint32_t MAIN_BLOCK_101 = 100 * MAIN_BLOCK_SIZE;
// A cut that ends both images inside their data, after the header.
constexpr std::uintmax_t CUT_SIZE = 40000;
constexpr std::uint8_t OVERWRITTEN = 0x5A;

// When the file changes.
enum class Moment {
  BeforeTheUpdate,
  WhenTheOtherImageOpens,  // the main image is opened and read first, then the loader
  AfterTheCheck,           // as the tray is ejected: the header check has passed
  DuringTheLoader,         // before the loader's second block
  DuringTheMainImage,      // before the main image's 101st block
};

enum class Change {
  Remove,
  Replace,    // another image (built for another date) renamed into its place
  Overwrite,  // the same file written over from its start
  Cut,        // the same file cut to CUT_SIZE
  Fifo,       // a FIFO without a writer in its place
  Folder,
  Device,     // a link to /dev/null in its place
};

struct ImageChangeCase {
  const char* name;
  SampleImageKind image;
  Moment moment;
  Change change;
  // True: the update ends and the drive holds both images as they were checked. False: nothing is sent
  // and the one box names the file ("file open error" and its path).
  bool sent;
};
void PrintTo(const ImageChangeCase& test, std::ostream* out) { *out << test.name; }

std::uint32_t BufferOffset(const sim::Cdb& cdb) {
  constexpr unsigned BYTE_BITS = 8;
  return (std::uint32_t{cdb[3]} << (2 * BYTE_BITS)) | (std::uint32_t{cdb[4]} << BYTE_BITS) | cdb[5];
}

bool IsBlock(const sim::SimRequest& request, std::uint8_t bufferId, std::uint32_t offset) {
  return request.cdb[0] == sim::SIM_OP_WRITE_BUFFER && request.cdb[2] == bufferId && BufferOffset(request.cdb) == offset;
}

bool IsMoment(Moment moment, const sim::SimRequest& request) {
  switch (moment) {
    case Moment::AfterTheCheck: return request.cdb[0] == sim::SIM_OP_START_STOP_UNIT;
    case Moment::DuringTheLoader: return IsBlock(request, sim::SIM_BUFFER_LOADER, LOADER_SECOND_BLOCK);
    case Moment::DuringTheMainImage: return IsBlock(request, sim::SIM_BUFFER_MAIN, MAIN_BLOCK_101);
    default: return false;
  }
}

class ImageChangeFixture : public UpdateFixture {
 protected:
  ImageChangeFixture() { WriteDefaultImages(); }

  std::string PathOf(SampleImageKind kind) const {
    return kind == SampleImageKind::Main ? MainImagePath : LoaderImagePath;
  }

  void Apply(Change change, SampleImageKind kind, const test_support::FifoInPlace& fifo) {
    const std::string path = PathOf(kind);
    switch (change) {
      case Change::Remove: fs::remove(path); break;
      case Change::Replace: {
        tools::SampleImageFields fields;
        fields.date = "11/11/11";
        WriteFile(path + ".new", tools::BuildSampleImage(kind, fields));
        fs::rename(path + ".new", path);
        break;
      }
      case Change::Overwrite: {
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        const std::string bytes(DefaultImage(kind).size(), static_cast<char>(OVERWRITTEN));
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(file.good());
        break;
      }
      case Change::Cut: fs::resize_file(path, CUT_SIZE); break;
      case Change::Fifo:
        fs::remove(path);
        ASSERT_TRUE(fifo.Make());
        break;
      case Change::Folder:
        fs::remove(path);
        fs::create_directory(path);
        break;
      case Change::Device:
        fs::remove(path);
        fs::create_symlink("/dev/null", path);
        break;
    }
  }
};

class ImageChangeTest : public ImageChangeFixture, public ::testing::WithParamInterface<ImageChangeCase> {};

TEST_P(ImageChangeTest, SendsTheCheckedBytesOrNothing) {
  const ImageChangeCase& test = GetParam();
  const std::string path = PathOf(test.image);
  const test_support::FifoInPlace fifo(path);
  const auto apply = [&] { Apply(test.change, test.image, fifo); };
  switch (test.moment) {
    case Moment::BeforeTheUpdate: apply(); break;
    case Moment::WhenTheOtherImageOpens: {
      const std::size_t otherOpen = test.image == SampleImageKind::Main ? 1 : 0;
      files.onOpen = [&, otherOpen](std::size_t attempt) {
        if (attempt == otherOpen) apply();
      };
      break;
    }
    default:
      drive->SetRequestObserver([&](const sim::SimRequest& request) {
        if (IsMoment(test.moment, request)) apply();
      });
  }

  bool updated = false;
  ASSERT_TRUE(test_support::EndsWithin(UPDATE_TIME_LIMIT, [&] { updated = RunFirmwareUpdate(owner); },
                                       [&] { fifo.Unblock(); }))
      << "the update waited at " << path;

  if (test.sent) {
    EXPECT_TRUE(updated);
    EXPECT_TRUE(owner.Boxes().empty());
    EXPECT_EQ(drive->ReceivedLoader(), DefaultImage(SampleImageKind::Loader));
    EXPECT_EQ(drive->ReceivedMain(), DefaultImage(SampleImageKind::Main));
  } else {
    EXPECT_FALSE(updated);
    const std::vector<ShownBox> boxes = owner.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "file open error" + path);
    EXPECT_EQ(boxes[0].caption, CAPTION);
    EXPECT_EQ(boxes[0].type, STOP_BOX);
    EXPECT_EQ(world.Trace().Size(), 0u) << "a command was sent";
    EXPECT_TRUE(owner.Posts().empty());
  }
  EXPECT_EQ(files.OpenFiles(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ImageChangeTest,
    ::testing::Values(
        ImageChangeCase{"MainMissing", SampleImageKind::Main, Moment::BeforeTheUpdate, Change::Remove, false},
        ImageChangeCase{"LoaderMissing", SampleImageKind::Loader, Moment::BeforeTheUpdate, Change::Remove, false},
        ImageChangeCase{"MainIsAFifo", SampleImageKind::Main, Moment::BeforeTheUpdate, Change::Fifo, false},
        ImageChangeCase{"LoaderIsAFifo", SampleImageKind::Loader, Moment::BeforeTheUpdate, Change::Fifo, false},
        ImageChangeCase{"MainIsAFolder", SampleImageKind::Main, Moment::BeforeTheUpdate, Change::Folder, false},
        ImageChangeCase{"LoaderIsADevice", SampleImageKind::Loader, Moment::BeforeTheUpdate, Change::Device, false},
        ImageChangeCase{"LoaderRemovedWhileTheMainImageIsRead", SampleImageKind::Loader, Moment::WhenTheOtherImageOpens,
                        Change::Remove, false},
        ImageChangeCase{"MainRemovedOnceRead", SampleImageKind::Main, Moment::WhenTheOtherImageOpens, Change::Remove, true},
        ImageChangeCase{"MainReplacedAfterTheCheck", SampleImageKind::Main, Moment::AfterTheCheck, Change::Replace, true},
        ImageChangeCase{"LoaderOverwrittenAfterTheCheck", SampleImageKind::Loader, Moment::AfterTheCheck, Change::Overwrite,
                        true},
        ImageChangeCase{"LoaderCutDuringItsTransfer", SampleImageKind::Loader, Moment::DuringTheLoader, Change::Cut, true},
        ImageChangeCase{"MainOverwrittenDuringItsTransfer", SampleImageKind::Main, Moment::DuringTheMainImage,
                        Change::Overwrite, true},
        ImageChangeCase{"MainCutDuringItsTransfer", SampleImageKind::Main, Moment::DuringTheMainImage, Change::Cut, true},
        ImageChangeCase{"MainReplacedDuringItsTransfer", SampleImageKind::Main, Moment::DuringTheMainImage,
                        Change::Replace, true},
        ImageChangeCase{"AFifoInTheMainImagesPlaceDuringItsTransfer", SampleImageKind::Main, Moment::DuringTheMainImage,
                        Change::Fifo, true}),
    CaseName());

// The update writes the bytes that were approved and opens no file of its own: during the update the
// files are free for any other opener, and the only opens are the approval's.
TEST_F(ImageChangeFixture, TheUpdateHoldsNoFileAndOpensNone) {
  platform::Files& native = *platform::NativeSeams().files;
  std::size_t openDuringThePoll = 1;
  bool otherOpenerServed = false;
  drive->SetRequestObserver([&](const sim::SimRequest& request) {
    if (request.cdb[0] != sim::SIM_OP_TEST_UNIT_READY || !drive->IsRestarting()) return;
    openDuringThePoll = files.OpenFiles();
    const platform::FileRef main = native.OpenExclusive(MainImagePath);
    otherOpenerServed = main != platform::NO_FILE;
    native.Close(main);
  });
  EXPECT_TRUE(RunFirmwareUpdate(owner));
  EXPECT_EQ(openDuringThePoll, 0u);
  EXPECT_TRUE(otherOpenerServed);
  EXPECT_EQ(files.OpenFiles(), 0u);
  EXPECT_EQ(files.OpenAttempts(), (std::vector<std::string>{MainImagePath, LoaderImagePath}));
}

}  // namespace
}  // namespace hlx::update_test
