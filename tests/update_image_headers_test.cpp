// The header check of both images against the drive, on the bytes read before the drive is asked anything:
// nothing goes to the drive after it refuses an image.

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

#include "update_fixture.h"

namespace hlx::update_test {
namespace {

using tools::SampleImageFields;
using tools::SampleImageKind;

constexpr char INCOMPATIBLE[] = "imcompatible firmware file";

class ImageHeaderTest : public UpdateFixture {
 protected:
  // Each test starts from a matching default pair of images; a test overwrites at most the image
  // it is about.
  ImageHeaderTest() { WriteDefaultImages(); }

  // The update ended at the header check: only the drive information block was read.
  void ExpectStoppedAtTheHeaderCheck() {
    // One traced command means only the drive information read of the header check reached the
    // drive. No posts and no open files show the transfer never started and both images were
    // closed.
    EXPECT_EQ(world.Trace().Size(), 1u);
    EXPECT_TRUE(owner.Posts().empty());
    EXPECT_EQ(files.OpenFiles(), 0u);
  }
  void ExpectOneBox(const std::string& text) {
    const std::vector<ShownBox> boxes = owner.Boxes();
    // Exactly one box: a second box would mean a later step also reported something.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, text);
    EXPECT_EQ(boxes[0].caption, CAPTION);
    EXPECT_EQ(boxes[0].type, STOP_BOX);
  }
};

TEST_F(ImageHeaderTest, MatchingPairPassesAndOpensMainThenLoader) {
  EXPECT_TRUE(CheckWrittenImages());
  EXPECT_TRUE(owner.Boxes().empty());
  // The main image is opened before the loader, and both are closed again by the time the check
  // returns.
  EXPECT_EQ(files.OpenAttempts(), (std::vector<std::string>{MainImagePath, LoaderImagePath}));
  EXPECT_EQ(files.OpenFiles(), 0u);
}

struct MismatchCase {
  const char* name;
  SampleImageKind image;
  SampleImageFields fields;
};
// Gives gtest the case name in failure output instead of a byte dump of the struct.
void PrintTo(const MismatchCase& test, std::ostream* out) { *out << test.name; }

// Builds fields that keep every default except the one member named. For example,
// With(&SampleImageFields::date, "10/01/30") changes only the date.
SampleImageFields With(std::string SampleImageFields::*field, std::string text) {
  SampleImageFields fields;
  fields.*field = std::move(text);
  return fields;
}

class FieldMismatchTest : public ImageHeaderTest, public ::testing::WithParamInterface<MismatchCase> {};

TEST_P(FieldMismatchTest, RefusesTheImageAsIncompatible) {
  // Only the named image is rewritten, so the other image still matches and the refusal comes from
  // this one field.
  WriteImage(GetParam().image, tools::BuildSampleImage(GetParam().image, GetParam().fields));
  EXPECT_FALSE(RunFirmwareUpdate(owner));
  ExpectOneBox(INCOMPATIBLE);
  ExpectStoppedAtTheHeaderCheck();
}

// Each case changes one field of one image. The message text must equal the program's exact
// string.
INSTANTIATE_TEST_SUITE_P(
    Fields, FieldMismatchTest,
    ::testing::Values(
        MismatchCase{"MainMatch1", SampleImageKind::Main, With(&SampleImageFields::match1, "1007ID62")},
        MismatchCase{"MainMatch2", SampleImageKind::Main, With(&SampleImageFields::match2, "    0002")},
        MismatchCase{"MainDate", SampleImageKind::Main, With(&SampleImageFields::date, "10/01/30")},
        MismatchCase{"MainIdentity", SampleImageKind::Main, With(&SampleImageFields::identity, "VORTANE BD-ROM  HLX-QV41")},
        MismatchCase{"LoaderMatch1", SampleImageKind::Loader, With(&SampleImageFields::match1, "2007ID61")},
        MismatchCase{"LoaderMatch2", SampleImageKind::Loader, With(&SampleImageFields::match2, "   0001")},
        MismatchCase{"LoaderDate", SampleImageKind::Loader, With(&SampleImageFields::date, "09/01/29")},
        MismatchCase{"LoaderIdentity", SampleImageKind::Loader, With(&SampleImageFields::identity, "VORTANE BD-ROM HLX-QV40")}),
    CaseName());

TEST_F(ImageHeaderTest, FieldsCompareOnlyUpToTheirFirstZeroByte) {
  // The drive's first match field has a zero where the image's has one; the bytes after it differ.
  sim::DriveConfig config;
  // The drive's first match field gets a zero at byte 4 followed by other bytes. The eight-byte
  // copy carries the zero and what follows it.
  std::memcpy(&config.driveInfo[sim::DRIVE_INFO_MARKER_OFFSET], "1007\0ID6", 8);
  UseDrive(world.AddVolumeDrive(OTHER_DRIVE_LETTER, config), OTHER_DRIVE_LETTER);
  // The length argument keeps the embedded zero and the three bytes after it. Constructing from
  // the literal alone would stop at the zero.
  const SampleImageFields fields = With(&SampleImageFields::match1, std::string("1007\0XYZ", 8));
  WriteImage(SampleImageKind::Main, tools::BuildSampleImage(SampleImageKind::Main, fields));
  // Both images get the same field, so both compare equal to the drive up to the zero byte,
  // although bytes 5 to 7 differ.
  WriteImage(SampleImageKind::Loader, tools::BuildSampleImage(SampleImageKind::Loader, fields));
  EXPECT_TRUE(CheckWrittenImages());
  EXPECT_TRUE(owner.Boxes().empty());
}

TEST_F(ImageHeaderTest, ZeroByteOnOneSideOnlyIsADifference) {
  // The drive keeps its default field, so the zero is on the image side only and the two fields
  // differ from byte 4 on.
  const SampleImageFields fields = With(&SampleImageFields::match1, std::string("1007\0ID6", 8));
  WriteImage(SampleImageKind::Main, tools::BuildSampleImage(SampleImageKind::Main, fields));
  EXPECT_FALSE(CheckWrittenImages());
  ExpectOneBox(INCOMPATIBLE);
}

struct ShortFileCase {
  const char* name;
  SampleImageKind image;
  std::size_t size;
};
void PrintTo(const ShortFileCase& test, std::ostream* out) { *out << test.name; }

class ShortFileTest : public ImageHeaderTest, public ::testing::WithParamInterface<ShortFileCase> {};

TEST_P(ShortFileTest, RefusesTheImageBeforeAnyOfItIsSent) {
  tools::ImageBytes bytes = DefaultImage(GetParam().image);
  // Truncates a valid default image, so the size alone is what makes the file wrong.
  bytes.resize(GetParam().size);
  WriteImage(GetParam().image, bytes);
  EXPECT_FALSE(RunFirmwareUpdate(owner));
  ExpectOneBox(INCOMPATIBLE);
  ExpectStoppedAtTheHeaderCheck();
}

// Zero bytes and one byte before the header's end both leave the header incomplete. One byte short
// of the image size has a whole header, yet is still refused.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ShortFileTest,
    ::testing::Values(ShortFileCase{"MainEmpty", SampleImageKind::Main, 0},
                      ShortFileCase{"MainEndsInsideTheDate", SampleImageKind::Main, IMAGE_HEADER_END - 1},
                      ShortFileCase{"MainOneByteShort", SampleImageKind::Main, MAIN_IMAGE_SIZE - 1},
                      ShortFileCase{"LoaderEndsInsideTheDate", SampleImageKind::Loader, IMAGE_HEADER_END - 1},
                      ShortFileCase{"LoaderOneByteShort", SampleImageKind::Loader, LOADER_IMAGE_SIZE - 1}),
    CaseName());

TEST_F(ImageHeaderTest, LongerFilesPassAndOnlyTheImageSizeIsRead) {
  tools::ImageBytes main = DefaultImage(SampleImageKind::Main);
  // One extra byte of 0xEE beyond the image size is tolerated. The size check after it shows only
  // the image's own length is read.
  main.resize(MAIN_IMAGE_SIZE + 1, 0xEE);
  WriteImage(SampleImageKind::Main, main);
  EXPECT_TRUE(CheckWrittenImages());
  EXPECT_EQ(FirmwareImage(MainImagePath, MAIN_IMAGE_SIZE).Bytes().size(), MAIN_IMAGE_SIZE);
}

// The images are read before the drive is asked anything: a missing loader is named even when the drive
// would have failed the header check's read, and a refused main image still had its loader read.
TEST_F(ImageHeaderTest, BothImagesAreReadBeforeTheDriveIsAsked) {
  // If the header check's read were sent, this fault would fail it. The empty trace below shows no
  // command reached the drive.
  drive->AddFault(sim::FailNth(sim::SIM_OP_READ_BUFFER, 1, sim::SENSE_INVALID_FIELD_IN_CDB));
  std::filesystem::remove(LoaderImagePath);
  EXPECT_FALSE(RunFirmwareUpdate(owner));
  ExpectOneBox("file open error" + LoaderImagePath);
  EXPECT_EQ(world.Trace().Size(), 0u);
  EXPECT_EQ(files.OpenAttempts(), (std::vector<std::string>{MainImagePath, LoaderImagePath}));
  EXPECT_EQ(files.OpenFiles(), 0u);
}

TEST_F(ImageHeaderTest, ImageHeldOpenElsewhereIsNamedBeforeTheDriveIsAsked) {
  platform::Files& native = *platform::NativeSeams().files;
  // The file is held exclusively outside the update, so the update's own open of the main image
  // fails. The loader is never tried.
  const platform::FileRef held = native.OpenExclusive(MainImagePath);
  ASSERT_NE(held, platform::NO_FILE);
  EXPECT_FALSE(RunFirmwareUpdate(owner));
  // Released only after the run, so the file stays held for the whole update.
  native.Close(held);
  ExpectOneBox("file open error" + MainImagePath);
  EXPECT_EQ(files.OpenAttempts(), std::vector<std::string>{MainImagePath});
  EXPECT_EQ(world.Trace().Size(), 0u);
  EXPECT_EQ(files.OpenFiles(), 0u);
}

}  // namespace
}  // namespace hlx::update_test
