// Where the images are looked for, the version fields read from them, the decision whether the drive
// needs the update, and the sample images the tests and the writer tool make.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <ostream>

#include "drive/drive_commands.h"
#include "tests/fifo_in_place.h"
#include "update_fixture.h"

namespace hlx::update_test {
namespace {

using tools::SampleImageKind;

// --- the version decision ----------------------------------------------------------------------------

struct DecisionCase {
  // Labels the case in test output, through PrintTo and CaseName.
  const char* name;
  // The drive's version and date, passed to IsUpdateNeeded first.
  std::string driveVersion;
  std::string driveDate;
  // The image's version and date, passed second.
  std::string imageVersion;
  std::string imageDate;
  // Whether IsUpdateNeeded is expected to call for the update.
  bool needed;
};
void PrintTo(const DecisionCase& test, std::ostream* out) { *out << test.name; }

class VersionDecisionTest : public ::testing::TestWithParam<DecisionCase> {};

TEST_P(VersionDecisionTest, DecidesWhetherTheImageIsNewer) {
  const DecisionCase& test = GetParam();
  EXPECT_EQ(IsUpdateNeeded({test.driveVersion, test.driveDate}, {test.imageVersion, test.imageDate}), test.needed);
}

// Most rows share this date, so that only their versions decide.
const std::string DATE = "10/01/29";

// The date counts only when the version texts agree up to their first zero byte: "1.10" against
// "1.1 " is equal as numbers, yet the drive's earlier date 09/01/01 does not make the update
// needed. " 9/12/31" read as the six-digit number 091231 lies below 100129.
INSTANTIATE_TEST_SUITE_P(
    Versions, VersionDecisionTest,
    ::testing::Values(
        DecisionCase{"NewerImage", "1.03", DATE, "1.10", DATE, true},
        DecisionCase{"OlderImage", "1.10", DATE, "1.03", DATE, false},
        DecisionCase{"ComparedAsNumbersNotTexts", "9.00", DATE, "10.0", DATE, true},
        DecisionCase{"SameNumberWrittenDifferently", "1.10", "09/01/01", "1.1 ", DATE, false},
        DecisionCase{"SameNumberTheOtherWay", "1.1 ", "09/01/01", "1.10", DATE, false},
        DecisionCase{"LeadingBlanksSkipped", " 1.5", DATE, "1.40", DATE, false},
        DecisionCase{"SignedNumber", "-1.0", DATE, "0.00", DATE, true},
        DecisionCase{"DriveTextWithoutANumberIsZero", "ABCD", DATE, "0.01", DATE, true},
        DecisionCase{"ImageTextWithoutANumberIsZero", "0.01", DATE, "ABCD", DATE, false},
        DecisionCase{"NeitherHasANumber", "ABCD", DATE, "WXYZ", DATE, false},
        DecisionCase{"EqualVersionsAndDates", "1.03", DATE, "1.03", DATE, false},
        DecisionCase{"EqualVersionsLaterImageDate", "1.03", "10/01/28", "1.03", DATE, true},
        DecisionCase{"EqualVersionsEarlierImageDate", "1.03", "10/02/01", "1.03", DATE, false},
        DecisionCase{"DatesComparedAsSixDigitNumbers", "1.03", " 9/12/31", "1.03", DATE, true},
        DecisionCase{"VersionsEqualUpToTheirZeroByte", std::string("1\0AB", 4), "10/01/28", std::string("1\0CD", 4), DATE,
                     true}),
    CaseName());

// --- the image files -----------------------------------------------------------------------------------

class ImageFilesTest : public UpdateFixture {};

// Pointing the current directory at the scratch directory makes LocateMainImage look only there.
TEST_F(ImageFilesTest, LocatesTheMainImageInTheCurrentDirectory) {
  files.currentDirectory = scratch.Path();
  std::string path;
  // The expected path is filled in even when no file is there.
  EXPECT_FALSE(LocateMainImage(path));
  EXPECT_EQ(path, scratch.Path() + "/S1007611.103");

  WriteDefaultImages();
  EXPECT_TRUE(LocateMainImage(path));
  EXPECT_EQ(path, MainImagePath);
  EXPECT_EQ(LoaderPathFor(path), LoaderImagePath);
  // Locating the image opens the file and closes it again.
  EXPECT_EQ(files.OpenFiles(), 0u);

  platform::Files& native = *platform::NativeSeams().files;
  // A main image held exclusively by another opener is not located.
  const platform::FileRef held = native.OpenExclusive(MainImagePath);
  EXPECT_FALSE(LocateMainImage(path));
  native.Close(held);
}

// "S1007611.103" has twelve characters, so the '1' at index 7 becomes '0'. Counting from the end
// leaves a dot in the folder name untouched, and ".103" has no fifth character before its end.
TEST(LoaderPath, ReplacesTheCharacterFivePlacesBeforeTheEnd) {
  EXPECT_EQ(LoaderPathFor("S1007611.103"), "S1007610.103");
  EXPECT_EQ(LoaderPathFor("C:\\fw.1\\S1007611.103"), "C:\\fw.1\\S1007610.103");
  EXPECT_EQ(LoaderPathFor("1.103"), "0.103");
  EXPECT_EQ(LoaderPathFor(".103"), ".103");
}

TEST_F(ImageFilesTest, ReadsTheMainImageVersionAndAgreesWithTheDrive) {
  // Only the version is set, so the date stays the default 10/01/29.
  tools::SampleImageFields fields;
  fields.version = "1.10";
  WriteImage(SampleImageKind::Main, tools::BuildSampleImage(SampleImageKind::Main, fields));
  FirmwareVersion image;
  ASSERT_TRUE(ReadImageVersion(MainImagePath, image));
  EXPECT_EQ(image.version, "1.10");
  EXPECT_EQ(image.date, "10/01/29");

  // The simulated drive answers INQUIRY with 1.00 and 09/12/01, so 1.10 from the image is newer.
  ASSERT_TRUE(ScsiInquiry(INQUIRY_FULL_LENGTH));
  const FirmwareVersion current = DriveFirmwareVersion(ReadBuffer);
  EXPECT_EQ(current.version, "1.00");
  EXPECT_EQ(current.date, "09/12/01");
  EXPECT_TRUE(IsUpdateNeeded(current, image));
  EXPECT_EQ(files.OpenFiles(), 0u);
}

// Nothing has been written yet, so the main image does not exist.
TEST_F(ImageFilesTest, VersionIsUnreadableFromAMissingHeldOrShortFile) {
  FirmwareVersion version;
  EXPECT_FALSE(ReadImageVersion(MainImagePath, version));

  tools::ImageBytes bytes = DefaultImage(SampleImageKind::Main);
  // One byte short of IMAGE_HEADER_END fails, and exactly IMAGE_HEADER_END bytes is enough.
  bytes.resize(IMAGE_HEADER_END - 1);
  WriteImage(SampleImageKind::Main, bytes);
  EXPECT_FALSE(ReadImageVersion(MainImagePath, version));

  bytes = DefaultImage(SampleImageKind::Main);
  bytes.resize(IMAGE_HEADER_END);
  WriteImage(SampleImageKind::Main, bytes);
  EXPECT_TRUE(ReadImageVersion(MainImagePath, version));

  platform::Files& native = *platform::NativeSeams().files;
  // A file held exclusively by another opener cannot be read.
  const platform::FileRef held = native.OpenExclusive(MainImagePath);
  EXPECT_FALSE(ReadImageVersion(MainImagePath, version));
  native.Close(held);
  EXPECT_EQ(files.OpenFiles(), 0u);
}

// Both dialogs look at the main image before the update: a FIFO in its place is no image, and looking at
// it never waits for a writer.
TEST_F(ImageFilesTest, AFifoInTheMainImagesPlaceIsNotFoundAndNeverWaitedOn) {
  // The current directory is set so that LocateMainImage looks at the FIFO's path.
  files.currentDirectory = scratch.Path();
  const test_support::FifoInPlace fifo(MainImagePath);
  ASSERT_TRUE(fifo.Make());
  bool located = true;
  bool versionRead = true;
  FirmwareVersion version;
  std::string path;
  // Both calls must return within ten seconds. The FIFO's Unblock is passed along so that an open
  // stuck on the FIFO can be let go.
  EXPECT_TRUE(test_support::EndsWithin(
      std::chrono::seconds(10),
      [&] {
        located = LocateMainImage(path);
        versionRead = ReadImageVersion(MainImagePath, version);
      },
      [&] { fifo.Unblock(); }));
  EXPECT_FALSE(located);
  EXPECT_FALSE(versionRead);
  EXPECT_EQ(files.OpenFiles(), 0u);
}

// --- the sample images ---------------------------------------------------------------------------------

std::string FieldAt(const tools::ImageBytes& image, std::size_t offset, std::size_t length) {
  // No bounds check is made: callers pass fields that lie inside the image.
  return std::string(image.begin() + static_cast<std::ptrdiff_t>(offset),
                     image.begin() + static_cast<std::ptrdiff_t>(offset + length));
}

TEST(SampleImages, CarryTheDriveDefaultsAtTheirPlacesAndDifferElsewhere) {
  const tools::ImageBytes& main = DefaultImage(SampleImageKind::Main);
  const tools::ImageBytes& loader = DefaultImage(SampleImageKind::Loader);
  ASSERT_EQ(main.size(), MAIN_IMAGE_SIZE);
  ASSERT_EQ(loader.size(), LOADER_IMAGE_SIZE);
  // Both images carry the same identity, version, code, number and date at the same offsets.
  for (const tools::ImageBytes* image : {&main, &loader}) {
    EXPECT_EQ(FieldAt(*image, 96, 24), "VORTANE BD-ROM  HLX-QV40");
    EXPECT_EQ(FieldAt(*image, 144, 4), "1.03");
    EXPECT_EQ(FieldAt(*image, 176, 8), "1007ID61");
    EXPECT_EQ(FieldAt(*image, 208, 8), "    0001");
    EXPECT_EQ(FieldAt(*image, 304, 8), "10/01/29");
  }
  // Only the loader's length of bytes is compared, against the start of the main image.
  EXPECT_FALSE(std::equal(loader.begin(), loader.end(), main.begin()));
  // A second build with the same fields gives the same bytes.
  EXPECT_EQ(tools::BuildSampleImage(SampleImageKind::Main, {}), main);
}

TEST(SampleImages, ShortFieldsEndInZerosAndLongOnesAreRefused) {
  tools::SampleImageFields fields;
  fields.version = "2";
  const tools::ImageBytes image = tools::BuildSampleImage(SampleImageKind::Loader, fields);
  // A short version is padded with zero bytes to fill its four-byte field.
  EXPECT_EQ(FieldAt(image, 144, 4), std::string("2\0\0\0", 4));
  EXPECT_TRUE(tools::CheckSampleFields(fields).empty());

  // A date longer than its eight-byte field is refused.
  fields.date = "2010/01/29";
  EXPECT_FALSE(tools::CheckSampleFields(fields).empty());
  ScratchDirectory directory;
  std::string error;
  // Refused fields stop the writer before any file is made, so no main image is left behind.
  EXPECT_FALSE(tools::WriteSampleImages(directory.Path(), fields, error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(std::filesystem::exists(directory.PathOf(MAIN_IMAGE_NAME)));
}

}  // namespace
}  // namespace hlx::update_test
