// Building simulated drives from a drive file: every key, placement on both transports, the system
// facts, and broken files reported as errors.

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/sim_fixture.h"

namespace hlx::sim::testing {
namespace {

TEST(SimJsonTest, TheDocumentedExampleBuildsItsDrive) {
  const TempFolder temp;
  const std::string trace = (temp.Path() / "trace.txt").string();
  const LoadedWorld loaded = LoadWorldFromJsonText(R"({"platform": 2, "trace": ")" + trace + R"(",
    "drives": [ { "letter": "E", "revision": "1.00", "date": "09/12/01", "medium": false, "busy_polls": 3,
                  "received": "received",
                  "faults": [ { "op": "3b", "buffer": "f0", "nth": 3, "sense": "03-0c-00" } ] } ]})");
  ASSERT_TRUE(loaded.world) << loaded.error;
  SimWorld& world = *loaded.world;
  EXPECT_EQ(world.Facts().PlatformId(), platform::VER_PLATFORM_WIN32_NT);
  EXPECT_EQ(world.Facts().OemCodePage(), 437u);
  EXPECT_EQ(world.Facts().ResourceLanguage(), platform::LANG_ID_ENGLISH_US);
  SimDrive* drive = world.DriveAt('E');
  ASSERT_NE(drive, nullptr);
  EXPECT_FALSE(drive->HasMedium());
  EXPECT_TRUE(std::filesystem::path(drive->ReceivedFolder()).is_absolute());
  EXPECT_EQ(std::filesystem::path(drive->ReceivedFolder()).filename(), "received");
  EXPECT_EQ(world.Aspi().DriveAt(0, 0), drive) << "a drive without an address sits at adapter 0";

  PassThroughClient client(world.Volumes(), 'E');
  const std::vector<std::uint8_t> block(MAIN_BLOCK, 0);
  for (std::uint32_t i = 0; i < 2; ++i) {
    EXPECT_TRUE(client.Out(WriteBufferCdb(SIM_BUFFER_MAIN, i * MAIN_BLOCK, MAIN_BLOCK), block).Good());
  }
  EXPECT_EQ(client.Out(WriteBufferCdb(SIM_BUFFER_MAIN, 2 * MAIN_BLOCK, MAIN_BLOCK), block).SenseTriple(),
            (Sense{0x03, 0x0C, 0x00}));
  std::ifstream in(trace);
  EXPECT_EQ(std::count(std::istreambuf_iterator<char>(in), {}, '\n'), 3);
}

TEST(SimJsonTest, AddedKeysShapeDrivesAdaptersAndFacts) {
  const LoadedWorld loaded = LoadWorldFromJsonText(R"({
    "platform": 1, "code_page": 932, "language": "japanese",
    "aspi": { "loads": true, "status": "01", "adapters": ["ATAPI", "SCSI HOST"] },
    "drives": [
      { "letter": "e", "state": " ", "vendor": "OTHER", "product": "DRIVE", "medium": true, "adapter": 1, "target": 2,
        "faults": [ { "op": "00", "refuse": "io_device_twice" }] },
      { "letter": "F", "opens": false },
      { "adapter": 0, "target": 0 }
    ]})");
  ASSERT_TRUE(loaded.world) << loaded.error;
  SimWorld& world = *loaded.world;
  EXPECT_EQ(world.Facts().PlatformId(), platform::VER_PLATFORM_WIN32_WINDOWS);
  EXPECT_EQ(world.Facts().OemCodePage(), 932u);
  EXPECT_EQ(world.Facts().ResourceLanguage(), platform::LANG_ID_JAPANESE);
  EXPECT_EQ(world.Aspi().AdapterCount(), 2u);
  EXPECT_EQ(world.Aspi().DriveAt(1, 2), world.DriveAt('E'));
  EXPECT_EQ(world.Aspi().DriveAt(0, 1), world.DriveAt('F')) << "target 0 is taken, so the next free one";
  EXPECT_EQ(world.Volumes().Open('F'), platform::NO_VOLUME);

  PassThroughClient client(world.Volumes(), 'E');
  EXPECT_EQ(client.In(ReadDriveInfoCdb(), 48).data[32], ' ');
  const Reply identity = client.In(InquiryCdb(36), 36);
  EXPECT_EQ(std::string(identity.data.begin() + 8, identity.data.begin() + 32), "OTHER   DRIVE           ");
  EXPECT_EQ(client.NoData(TestUnitReadyCdb()).error, platform::PASSTHROUGH_ERROR_IO_DEVICE);
  EXPECT_EQ(client.NoData(TestUnitReadyCdb()).error, platform::PASSTHROUGH_ERROR_IO_DEVICE);
  EXPECT_TRUE(client.NoData(TestUnitReadyCdb()).Good());
}

TEST(SimJsonTest, InquiryRefusedByNameOther) {
  const LoadedWorld loaded = LoadWorldFromJsonText(
      R"({"drives": [ { "letter": "E", "faults": [ { "op": "12", "nth": 2, "refuse": "other" } ] } ]})");
  ASSERT_TRUE(loaded.world) << loaded.error;
  PassThroughClient client(loaded.world->Volumes(), 'E');
  EXPECT_TRUE(client.In(InquiryCdb(36), 36).Good());
  EXPECT_EQ(client.In(InquiryCdb(36), 36).error, platform::PASSTHROUGH_ERROR_GEN_FAILURE);
}

TEST(SimJsonTest, BrokenFilesAreReportedNotFatal) {
  const struct {
    const char* text;
    const char* mentions;
  } cases[] = {
      {R"({"drives": [ { "letter": "E" } )", "JSON"},
      {R"([1, 2])", "top"},
      {R"({"platform": "two"})", "platform"},
      {R"({"drives": { "letter": "E" }})", "drives"},
      {R"({"drives": [ { "letter": "EF" } ]})", "drives[0].letter"},
      {R"({"drives": [ { "letter": "E" }, { "letter": "e" } ]})", "drives[1].letter"},
      {R"({"drives": [ { "busy_polls": -1 } ]})", "drives[0].busy_polls"},
      {R"({"drives": [ { "revision": "1.000" } ]})", "drives[0].revision"},
      {R"({"drives": [ { "faults": [ { "buffer": "f0" } ] } ]})", "drives[0].faults[0].op"},
      {R"({"drives": [ { "faults": [ { "op": "3x" } ] } ]})", "drives[0].faults[0].op"},
      {R"({"drives": [ { "faults": [ { "op": "3b", "sense": "03-0c" } ] } ]})", "drives[0].faults[0].sense"},
      {R"({"drives": [ { "faults": [ { "op": "3b", "nth": 0 } ] } ]})", "drives[0].faults[0].nth"},
      {R"({"drives": [ { "faults": [ { "op": "3b", "refuse": "sometimes" } ] } ]})", "drives[0].faults[0].refuse"},
      {R"({"drives": [ { "adapter": 0, "target": 8 } ]})", "drives[0].target"},
      {R"({"language": "klingon"})", "language"},
  };
  for (const auto& broken : cases) {
    SCOPED_TRACE(broken.text);
    const LoadedWorld loaded = LoadWorldFromJsonText(broken.text);
    EXPECT_FALSE(loaded.world);
    EXPECT_NE(loaded.error.find(broken.mentions), std::string::npos) << loaded.error;
  }
  const LoadedWorld missing = LoadWorldFromFile("/nonexistent/hlx/drives.json");
  EXPECT_FALSE(missing.world);
  EXPECT_NE(missing.error.find("/nonexistent/hlx/drives.json"), std::string::npos);
}

TEST(SimJsonTest, TheEnvironmentVariableNamesTheFile) {
  const TempFolder temp;
  const std::string path = (temp.Path() / "drives.json").string();
  { std::ofstream(path) << R"({"drives": [ { "letter": "G" } ]})"; }
  ::unsetenv(SIM_DRIVES_VARIABLE);
  const LoadedWorld none = LoadWorldFromEnvironment();
  EXPECT_FALSE(none.world);
  EXPECT_TRUE(none.error.empty());

  ::setenv(SIM_DRIVES_VARIABLE, path.c_str(), 1);
  const LoadedWorld loaded = LoadWorldFromEnvironment();
  ::unsetenv(SIM_DRIVES_VARIABLE);
  ASSERT_TRUE(loaded.world) << loaded.error;
  EXPECT_NE(loaded.world->DriveAt('G'), nullptr);
}

}  // namespace
}  // namespace hlx::sim::testing
