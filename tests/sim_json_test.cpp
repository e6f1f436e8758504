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
  // The trace path is absolute; "received" is relative, and the checks below expect it turned into
  // an absolute path ending in "received".
  const LoadedWorld loaded = LoadWorldFromJsonText(R"({"platform": 2, "trace": ")" + trace + R"(",
    "drives": [ { "letter": "E", "revision": "1.00", "date": "09/12/01", "medium": false, "busy_polls": 3,
                  "received": "received",
                  "faults": [ { "op": "3b", "buffer": "f0", "nth": 3, "sense": "03-0c-00" } ] } ]})");
  ASSERT_TRUE(loaded.world) << loaded.error;
  SimWorld& world = *loaded.world;
  // "platform": 2 gives the NT platform id; with no "code_page" or "language" the facts report 437
  // and English US.
  EXPECT_EQ(world.Facts().PlatformId(), platform::VER_PLATFORM_WIN32_NT);
  EXPECT_EQ(world.Facts().OemCodePage(), 437u);
  EXPECT_EQ(world.Facts().ResourceLanguage(), platform::LANG_ID_ENGLISH_US);
  EXPECT_FALSE(world.Facts().languageNamed) << "the program may follow its own locale";
  SimDrive* drive = world.DriveAt('E');
  ASSERT_NE(drive, nullptr);
  // "medium": false leaves the drive without a medium.
  EXPECT_FALSE(drive->HasMedium());
  EXPECT_TRUE(std::filesystem::path(drive->ReceivedFolder()).is_absolute());
  EXPECT_EQ(std::filesystem::path(drive->ReceivedFolder()).filename(), "received");
  EXPECT_EQ(world.Aspi().DriveAt(0, 0), drive) << "a drive without an address sits at adapter 0";

  PassThroughClient client(world.Volumes(), 'E');
  const std::vector<std::uint8_t> block(MAIN_BLOCK, 0);
  // The fault in the file fails the third main-buffer WRITE BUFFER, so the first two blocks are
  // accepted.
  for (std::uint32_t i = 0; i < 2; ++i) {
    EXPECT_TRUE(client.Out(WriteBufferCdb(SIM_BUFFER_MAIN, i * MAIN_BLOCK, MAIN_BLOCK), block).Good());
  }
  EXPECT_EQ(client.Out(WriteBufferCdb(SIM_BUFFER_MAIN, 2 * MAIN_BLOCK, MAIN_BLOCK), block).SenseTriple(),
            (Sense{0x03, 0x0C, 0x00}));
  std::ifstream in(trace);
  // Three requests were made, and the trace file holds one line for each.
  EXPECT_EQ(std::count(std::istreambuf_iterator<char>(in), {}, '\n'), 3);
}

TEST(SimJsonTest, AddedKeysShapeDrivesAdaptersAndFacts) {
  // Letter "e" is taken as E, "state" sets the drive-info state character, and the third drive has
  // an ASPI address but no letter.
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
  EXPECT_TRUE(world.Facts().languageNamed);
  EXPECT_EQ(world.Aspi().AdapterCount(), 2u);
  EXPECT_EQ(world.Aspi().DriveAt(1, 2), world.DriveAt('E'));
  // F has no address, and the third drive holds target 0 of adapter 0 even though it is listed
  // after F, so F gets target 1.
  EXPECT_EQ(world.Aspi().DriveAt(0, 1), world.DriveAt('F')) << "target 0 is taken, so the next free one";
  // "opens": false makes opening the volume fail.
  EXPECT_EQ(world.Volumes().Open('F'), platform::NO_VOLUME);

  PassThroughClient client(world.Volumes(), 'E');
  EXPECT_EQ(client.In(ReadDriveInfoCdb(), 48).data[32], ' ');
  const Reply identity = client.In(InquiryCdb(36), 36);
  // Vendor is padded to 8 characters and product to 16, filling INQUIRY bytes 8 to 31.
  EXPECT_EQ(std::string(identity.data.begin() + 8, identity.data.begin() + 32), "OTHER   DRIVE           ");
  // "io_device_twice" with no "nth" refuses the first two TEST UNIT READY commands with the I/O
  // device error; the third goes through.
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
  // With "nth": 2 the first INQUIRY is answered and the second is refused with the general failure
  // code.
  EXPECT_EQ(client.In(InquiryCdb(36), 36).error, platform::PASSTHROUGH_ERROR_GEN_FAILURE);
}

// "later": the first INQUIRY commands are answered as configured, every later one with the new fields.
TEST(SimJsonTest, LaterAnswerTakesOverAfterItsInquiries) {
  const LoadedWorld loaded = LoadWorldFromJsonText(
      R"({"drives": [ { "letter": "E", "revision": "1.00", "later": { "after_inquiries": 2, "revision": "1.05" } } ]})");
  ASSERT_TRUE(loaded.world) << loaded.error;
  PassThroughClient client(loaded.world->Volumes(), 'E');
  auto revision = [&] {
    const Reply reply = client.In(InquiryCdb(48), 48);
    return std::string(reply.data.begin() + 32, reply.data.begin() + 36);
  };
  EXPECT_EQ(revision(), "1.00");
  EXPECT_EQ(revision(), "1.00");
  // From the third INQUIRY on, the later revision is reported.
  EXPECT_EQ(revision(), "1.05");
  EXPECT_EQ(revision(), "1.05");
  EXPECT_EQ(loaded.world->DriveAt('E')->Date(), "09/12/01") << "a field left out stays";
}

// Nine drives without a letter or an ASPI address: adapter 0 has eight targets.
std::string NineUnplacedDrives() {
  std::string drives;
  // Nine empty objects: eight fill targets 0 to 7 of adapter 0, and the ninth, drives[8], has no
  // place.
  for (int i = 0; i < 9; ++i) drives += std::string(i == 0 ? "" : ", ") + "{}";
  return R"({"drives": [)" + drives + "]}";
}

// Every refusal names the key (and, where the reason matters, says it); none ends the program.
TEST(SimJsonTest, BrokenFilesAreReportedNotFatal) {
  // The error must contain `says`; a message is checked by its leading part, such as
  // "drives[0].busy_polls: expected a number from 0 to".
  const struct {
    std::string text;
    std::string says;
  } cases[] = {
      {R"({"drives": [ { "letter": "E" } )", "not valid JSON at line 1, column 32"},
      {"{\n  \"drives\": [\n    { \"letter\": \"E\" ]\n}", "not valid JSON at line 3, column 21"},
      // A key that the loader does not know, at every level.
      {R"({"drive": []})", "drive: unknown key"},
      {R"({"aspi": { "load": false }})", "aspi.load: unknown key"},
      {R"({"drives": [ { "letter": "E", "revison": "1.03" } ]})", "drives[0].revison: unknown key"},
      {R"({"drives": [ { "faults": [ { "op": "3b", "buffers": "f0" } ] } ]})", "drives[0].faults[0].buffers: unknown key"},
      {R"([1, 2])", "top"},
      {R"({"platform": "two"})", "platform"},
      {R"({"drives": { "letter": "E" }})", "drives"},
      {R"({"drives": [ { "letter": "EF" } ]})", "drives[0].letter"},
      {R"({"drives": [ { "busy_polls": -1 } ]})", "drives[0].busy_polls"},
      {R"({"drives": [ { "letter": "E", "leaves_at_restart": -1 } ]})", "drives[0].leaves_at_restart"},
      {R"({"drives": [ { "letter": "E", "leaves_at_restart": true } ]})", "drives[0].leaves_at_restart"},
      {R"({"drives": [ { "revision": "1.000" } ]})", "drives[0].revision"},
      {R"({"drives": [ { "later": { "revision": "1.05" } } ]})", "drives[0].later.after_inquiries"},
      {R"({"drives": [ { "later": { "after_inquiries": 1, "revision": "1.050" } } ]})", "drives[0].later.revision"},
      {R"({"drives": [ { "after_restart": "newer" } ]})", "drives[0].after_restart: expected \"new\", \"old\""},
      {R"({"drives": [ { "after_restart": true } ]})", "drives[0].after_restart: expected \"new\", \"old\""},
      {R"({"drives": [ { "after_restart": { "revision": "1.000" } } ]})", "drives[0].after_restart.revision: longer"},
      {R"({"drives": [ { "after_restart": { "date": 100129 } } ]})", "drives[0].after_restart.date: expected a string"},
      {R"({"drives": [ { "faults": [ { "buffer": "f0" } ] } ]})", "drives[0].faults[0].op"},
      {R"({"drives": [ { "faults": [ { "op": "3x" } ] } ]})", "drives[0].faults[0].op"},
      {R"({"drives": [ { "faults": [ { "op": "3b", "sense": "03-0c" } ] } ]})", "drives[0].faults[0].sense"},
      {R"({"drives": [ { "faults": [ { "op": "3b", "nth": 0 } ] } ]})", "drives[0].faults[0].nth"},
      {R"({"drives": [ { "faults": [ { "op": "3b", "refuse": "sometimes" } ] } ]})", "drives[0].faults[0].refuse"},
      {R"({"drives": [ { "adapter": 0, "target": 8 } ]})", "drives[0].target"},
      {R"({"language": "klingon"})", "language"},
      // Paths: empty, with a zero character, or a folder that is a file.
      {R"({"trace": ""})", "trace: expected a path"},
      {R"({"drives": [ { "letter": "E", "received": "" } ]})", "drives[0].received: expected a path"},
      {R"({"trace": "trace\u0000.txt"})", "trace: a path cannot hold a zero character"},
      {R"({"drives": [ { "received": "/dev/null" } ]})", "drives[0].received: \"/dev/null\" is there and is not a folder"},
      {R"({"trace": "/nonexistent/hlx/trace.txt"})", "trace: cannot open"},
      // Numbers out of range are refused as they are, never wrapped.
      {R"({"drives": [ { "faults": [ { "op": "00", "refuse": 4294967296 } ] } ]})",
       "drives[0].faults[0].refuse: expected an error code from 1 to 4294967295"},
      {R"({"drives": [ { "faults": [ { "op": "00", "refuse": 0 } ] } ]})", "drives[0].faults[0].refuse: expected an error code"},
      {R"({"drives": [ { "faults": [ { "op": "00", "refuse": -5 } ] } ]})", "drives[0].faults[0].refuse: expected an error code"},
      {R"({"drives": [ { "faults": [ { "op": "00", "refuse": 1117.5 } ] } ]})", "drives[0].faults[0].refuse: expected an error code"},
      {R"({"drives": [ { "faults": [ { "op": "3b", "nth": 4294967296 } ] } ]})",
       "drives[0].faults[0].nth: expected a number from 1 to 4294967295"},
      {R"({"drives": [ { "busy_polls": 18446744073709551615 } ]})", "drives[0].busy_polls: expected a number from 0 to"},
      {R"({"platform": 2147483648})", "platform: expected a number from 0 to 2147483647"},
      {R"({"code_page": 1e3})", "code_page: expected a whole number"},
      // Letters and addresses: C to Z only, each once.
      {R"({"drives": [ { "letter": "A" } ]})", "drives[0].letter: expected one drive letter from C to Z"},
      {R"({"drives": [ { "letter": "b" } ]})", "drives[0].letter: expected one drive letter from C to Z"},
      {R"({"drives": [ { "letter": "" } ]})", "drives[0].letter: expected one drive letter from C to Z"},
      {R"({"drives": [ { "letter": "E" }, { "letter": "e" } ]})", "drives[1].letter: two drives at the same letter"},
      {R"({"drives": [ { "adapter": 0, "target": 1 }, { "target": 1 } ]})", "drives[1]: two drives at the same ASPI address"},
      {NineUnplacedDrives(), "drives[8]: no letter and no free ASPI target"},
      // Faults that could never fire as written.
      {R"({"drives": [ { "faults": [ { "op": "00", "buffer": "f0" } ] } ]})", "drives[0].faults[0].buffer: only READ BUFFER"},
      {R"({"drives": [ { "faults": [ { "op": "12", "sense": "02-04-12", "refuse": "other" } ] } ]})",
       "drives[0].faults[0].refuse: a refused request has no \"sense\""},
      {R"({"drives": [ { "faults": [ { "op": "00", "refuse": "io_device_twice", "count": 3 } ] } ]})",
       "drives[0].faults[0].count"},
  };
  for (const auto& broken : cases) {
    SCOPED_TRACE(broken.text);
    const LoadedWorld loaded = LoadWorldFromJsonText(broken.text);
    // A broken file yields no world, only an error text.
    EXPECT_FALSE(loaded.world);
    EXPECT_NE(loaded.error.find(broken.says), std::string::npos) << loaded.error;
    // The message must be the loader's own, never the exception text of the JSON library.
    EXPECT_EQ(loaded.error.find("json.exception"), std::string::npos) << "no parser internals: " << loaded.error;
  }
  // A file that cannot be read is reported with its path.
  const LoadedWorld missing = LoadWorldFromFile("/nonexistent/hlx/drives.json");
  EXPECT_FALSE(missing.world);
  EXPECT_NE(missing.error.find("/nonexistent/hlx/drives.json"), std::string::npos);
}

TEST(SimJsonTest, NumbersAtTheEdgesOfTheirRangesAreTaken) {
  // Each value sits at its upper bound: 2147483647 for platform and 4294967295 for the 32-bit
  // counts and the error code; C and Z are the letter range's ends.
  const LoadedWorld loaded = LoadWorldFromJsonText(R"({"platform": 2147483647, "drives": [
    { "letter": "C", "busy_polls": 4294967295 },
    { "letter": "Z", "faults": [ { "op": "12", "nth": 4294967295, "count": 4294967295, "refuse": 4294967295 } ] } ]})");
  ASSERT_TRUE(loaded.world) << loaded.error;
  EXPECT_NE(loaded.world->DriveAt('C'), nullptr);
  EXPECT_NE(loaded.world->DriveAt('Z'), nullptr);
}

TEST(SimJsonTest, TheEnvironmentVariableNamesTheFile) {
  const TempFolder temp;
  const std::string path = (temp.Path() / "drives.json").string();
  { std::ofstream(path) << R"({"drives": [ { "letter": "G" } ]})"; }
  ::unsetenv(SIM_DRIVES_VARIABLE);
  // With the variable unset there is no world and an empty error, so naming no file is not treated
  // as a failure.
  const LoadedWorld none = LoadWorldFromEnvironment();
  EXPECT_FALSE(none.world);
  EXPECT_TRUE(none.error.empty());

  ::setenv(SIM_DRIVES_VARIABLE, path.c_str(), 1);
  // The variable names the file; it is unset again straight after, so later tests start without
  // it.
  const LoadedWorld loaded = LoadWorldFromEnvironment();
  ::unsetenv(SIM_DRIVES_VARIABLE);
  ASSERT_TRUE(loaded.world) << loaded.error;
  // The drive from the named file is present at letter G.
  EXPECT_NE(loaded.world->DriveAt('G'), nullptr);
}

}  // namespace
}  // namespace hlx::sim::testing
