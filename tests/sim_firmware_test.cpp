// The drive's side of a firmware update: the full order accepted, the restart with its busy polls and the
// new identity, refusal of blocks out of order or range, and the received images written out.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/sim_fixture.h"

namespace hlx::sim::testing {
namespace {

class SimFirmwareTest : public ::testing::Test {
 protected:
  // Adds drive E whose restart after an update answers busyPolls polling commands as not ready
  // before it comes back.
  SimDrive& Add(unsigned busyPolls) {
    DriveConfig config;
    config.busyPolls = busyPolls;
    return world.AddVolumeDrive('E', config);
  }

  // Identity, loader, identity, main image, identity: the order of a complete update.
  void SendUpdate(PassThroughClient& client) {
    // The same identity block is sent all three times.
    const std::vector<std::uint8_t> identity = IdentityBytes();
    ASSERT_TRUE(client.Out(WriteBufferCdb(SIM_BUFFER_IDENTITY, 0, IDENTITY_BLOCK_SIZE), identity).Good());
    // The loader goes in three blocks: 32 KiB at 0, 32 KiB at 0x8000, and the last 4608 bytes at
    // 0x10000.
    SendLoader(client, loader);
    ASSERT_TRUE(client.Out(WriteBufferCdb(SIM_BUFFER_IDENTITY, 0, IDENTITY_BLOCK_SIZE), identity).Good());
    // SendMain sends 7955 blocks of 256 bytes in order, 7955 * 256 = 2036480 bytes, the whole main
    // image.
    SendMain(client, main);
    // This identity block, coming after a complete main image, is what makes the drive restart.
    ASSERT_TRUE(client.Out(WriteBufferCdb(SIM_BUFFER_IDENTITY, 0, IDENTITY_BLOCK_SIZE), identity).Good());
  }

  // INQUIRY bytes 32 to 44: a four-character revision, one character between, then an
  // eight-character date, 13 characters in all.
  std::string RevisionAndDate(PassThroughClient& client) {
    const Reply reply = client.In(InquiryCdb(48), 48);
    return std::string(reply.data.begin() + 32, reply.data.begin() + 45);
  }

  SimWorld world;
  // Every byte depends on its offset, so data taken at the wrong offset would make the received
  // image compare unequal.
  const std::vector<std::uint8_t> loader = MakeImage(LOADER_IMAGE_SIZE, 11);
  // Differs from the default drive's "1.00 09/12/01", so the checks can tell the new firmware from
  // the old.
  const std::vector<std::uint8_t> main = MakeMainImage("1.03", "10/06/30");
};

TEST_F(SimFirmwareTest, CompleteUpdateRestartsTheDriveWithTheNewFirmware) {
  SimDrive& drive = Add(3);
  PassThroughClient client(world.Volumes(), 'E');
  SendUpdate(client);

  // One restart, although three identity blocks were received.
  EXPECT_EQ(drive.RestartCount(), 1u);
  EXPECT_EQ(drive.IdentityBlockCount(), 3u);
  // Index 16 is the first byte IdentityBytes writes after its 16-character text, so the last block
  // arrived whole.
  EXPECT_EQ(drive.LastIdentityBlock().value()[16], 0x5C);
  EXPECT_EQ(drive.ReceivedLoader(), loader);
  EXPECT_EQ(drive.ReceivedMain(), main);

  // Busy: every command fails offline, and only TEST UNIT READY and INQUIRY count as polls.
  EXPECT_EQ(client.In(ReadDriveInfoCdb(), 48).SenseTriple(), SENSE_NOT_READY_OFFLINE);
  // With busyPolls 3: READ BUFFER is not a poll, this TEST UNIT READY is poll 1, INQUIRY poll 2,
  // and the eject is not counted.
  EXPECT_EQ(client.NoData(TestUnitReadyCdb()).SenseTriple(), SENSE_NOT_READY_OFFLINE);
  EXPECT_EQ(client.In(InquiryCdb(48), 48).SenseTriple(), SENSE_NOT_READY_OFFLINE);
  EXPECT_EQ(client.NoData(EjectCdb()).SenseTriple(), SENSE_NOT_READY_OFFLINE);
  // Two of the three polls are used, so the drive is still restarting.
  EXPECT_TRUE(drive.IsRestarting());
  EXPECT_EQ(client.NoData(TestUnitReadyCdb()).SenseTriple(), SENSE_NOT_READY_OFFLINE);
  // The third poll is still answered offline, yet it ends the restart.
  EXPECT_FALSE(drive.IsRestarting());

  // The INQUIRY after the polls reports the revision and date of the received main image.
  EXPECT_EQ(RevisionAndDate(client), "1.03 10/06/30");
  EXPECT_EQ(drive.Revision(), "1.03");
  EXPECT_EQ(drive.Date(), "10/06/30");
  EXPECT_TRUE(client.In(ReadDriveInfoCdb(), 48).Good());
}

TEST_F(SimFirmwareTest, WithoutBusyPollsTheDriveAnswersAtOnceAfterTheRestart) {
  // With no busy polls the first INQUIRY after the restart already answers with the new firmware.
  Add(0);
  PassThroughClient client(world.Volumes(), 'E');
  SendUpdate(client);
  EXPECT_EQ(RevisionAndDate(client), "1.03 10/06/30");
}

// The drive file says which firmware the drive runs once it is back: the received image's (the default and
// "new"), its own from before ("old"), or another version (a key left out keeps the drive's own).
TEST(SimFirmwareAfterRestart, TheDriveFileChoosesWhatTheDriveReportsAfterItsRestart) {
  // afterRestart is the JSON value written for "after_restart", or nullptr to leave the key out of
  // the file.
  const struct {
    const char* afterRestart;
    const char* reported;
  } cases[] = {
      {nullptr, "1.03 10/06/30"},
      {R"("new")", "1.03 10/06/30"},
      {R"("old")", "1.00 09/12/01"},
      {R"({"revision": "1.05", "date": "10/03/01"})", "1.05 10/03/01"},
      {R"({"revision": "2.00"})", "2.00 09/12/01"},
  };
  const std::vector<std::uint8_t> loader = MakeImage(LOADER_IMAGE_SIZE, 11);
  const std::vector<std::uint8_t> main = MakeMainImage("1.03", "10/06/30");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.afterRestart ? c.afterRestart : "(none)");
    // For the "old" case this appends , "after_restart": "old" after busy_polls; for nullptr it
    // appends nothing.
    const std::string key = c.afterRestart ? std::string(R"(, "after_restart": )") + c.afterRestart : "";
    // The drive starts at 1.00 09/12/01 with no busy polls, so the INQUIRY right after the restart
    // already shows what it runs.
    const LoadedWorld loaded = LoadWorldFromJsonText(
        R"({"drives": [ { "letter": "E", "revision": "1.00", "date": "09/12/01", "busy_polls": 0)" + key + " } ]}");
    ASSERT_TRUE(loaded.world) << loaded.error;
    PassThroughClient client(loaded.world->Volumes(), 'E');
    const std::vector<std::uint8_t> identity = IdentityBytes();
    ASSERT_TRUE(client.Out(WriteBufferCdb(SIM_BUFFER_IDENTITY, 0, IDENTITY_BLOCK_SIZE), identity).Good());
    SendLoader(client, loader);
    // Unlike SendUpdate, no identity block comes between loader and main, and the restart count
    // below shows the drive restarts anyway.
    SendMain(client, main);
    ASSERT_TRUE(client.Out(WriteBufferCdb(SIM_BUFFER_IDENTITY, 0, IDENTITY_BLOCK_SIZE), identity).Good());
    EXPECT_EQ(loaded.world->DriveAt('E')->RestartCount(), 1u);
    EXPECT_EQ(loaded.world->DriveAt('E')->ReceivedMain(), main) << "the image was received either way";
    const Reply reply = client.In(InquiryCdb(48), 48);
    // A version object without "date" keeps the drive's own date: {"revision": "2.00"} gives "2.00
    // 09/12/01".
    EXPECT_EQ(std::string(reply.data.begin() + 32, reply.data.begin() + 45), c.reported);
  }
}

TEST_F(SimFirmwareTest, IdentityBlockWithoutACompleteMainImageDoesNotRestart) {
  SimDrive& drive = Add(3);
  PassThroughClient client(world.Volumes(), 'E');
  const std::vector<std::uint8_t> identity = IdentityBytes();
  SendLoader(client, loader);
  // Only the first of the 7955 main blocks.
  ASSERT_TRUE(client.Out(WriteBufferCdb(SIM_BUFFER_MAIN, 0, MAIN_BLOCK), main.data(), MAIN_BLOCK).Good());
  // The identity block itself is accepted; it just does not start a restart while the main image
  // is incomplete.
  ASSERT_TRUE(client.Out(WriteBufferCdb(SIM_BUFFER_IDENTITY, 0, IDENTITY_BLOCK_SIZE), identity).Good());
  EXPECT_EQ(drive.RestartCount(), 0u);
  // The drive still reports the firmware it started with.
  EXPECT_EQ(RevisionAndDate(client), "1.00 09/12/01");
}

struct BadBlock {
  const char* name;
  std::uint8_t buffer;
  std::uint32_t sentBefore;  // blocks of this buffer accepted first (loader: 32 KiB, main: 256 bytes)
  std::uint32_t offset;
  std::uint32_t length;
  // Every case sends this mode except "wrong mode".
  std::uint8_t mode = MODE_DOWNLOAD_SAVE;
};

TEST_F(SimFirmwareTest, BlocksOutOfOrderOrRangeAreIllegalRequests) {
  // Loader blocks must come at the next 0x8000 offset; after one block 0x100 is neither that nor
  // 0, and a third block of 4609 bytes ends at 65536 + 4609 = 70145, one past 70144; after all
  // 7955 main blocks, offset 2036480 lies past the image.
  const BadBlock cases[] = {
      {"loader skips a block", SIM_BUFFER_LOADER, 0, LOADER_BLOCK, LOADER_BLOCK},
      {"loader repeats a block", SIM_BUFFER_LOADER, 1, 0x100, LOADER_BLOCK},
      {"loader runs past 70144", SIM_BUFFER_LOADER, 2, 2 * LOADER_BLOCK, LOADER_LAST_BLOCK + 1},
      {"main skips a block", SIM_BUFFER_MAIN, 1, 2 * MAIN_BLOCK, MAIN_BLOCK},
      {"main goes back", SIM_BUFFER_MAIN, 3, MAIN_BLOCK, MAIN_BLOCK},
      {"main past 2036480", SIM_BUFFER_MAIN, MAIN_BLOCKS, MAIN_IMAGE_SIZE, MAIN_BLOCK},
      {"identity not at 0", SIM_BUFFER_IDENTITY, 0, 16, 16},
      {"identity too long", SIM_BUFFER_IDENTITY, 0, 0, IDENTITY_BLOCK_SIZE + 1},
      {"unknown buffer", 0xF2, 0, 0, MAIN_BLOCK},
      {"wrong mode", SIM_BUFFER_MAIN, 0, 0, MAIN_BLOCK, 0x04},
  };
  // The contents do not matter here, only buffer, offset, length and mode.
  const std::vector<std::uint8_t> bytes(LOADER_BLOCK + 1, 0x5A);
  for (const BadBlock& bad : cases) {
    SCOPED_TRACE(bad.name);
    SimWorld fresh;
    fresh.AddVolumeDrive('E');
    PassThroughClient client(fresh.Volumes(), 'E');
    // The accepted blocks use the buffer's own block size; the identity and unknown-buffer cases
    // send none first.
    const std::uint32_t step = bad.buffer == SIM_BUFFER_LOADER ? LOADER_BLOCK : MAIN_BLOCK;
    for (std::uint32_t i = 0; i < bad.sentBefore; ++i) {
      // Each earlier block must be accepted, so a failure below comes from the bad block alone.
      ASSERT_TRUE(client.Out(WriteBufferCdb(bad.buffer, i * step, step), bytes.data(), step).Good());
    }
    const Reply reply =
        client.Out(WriteBufferCdb(bad.buffer, bad.offset, bad.length, bad.mode), bytes.data(), bad.length);
    EXPECT_EQ(reply.status, SCSI_STATUS_CHECK_CONDITION);
    EXPECT_EQ(reply.SenseTriple(), SENSE_INVALID_FIELD_IN_CDB);
  }
}

TEST_F(SimFirmwareTest, ATransferMayStartOverAtOffsetZero) {
  SimDrive& drive = Add(0);
  PassThroughClient client(world.Volumes(), 'E');
  // Three main blocks, 768 bytes, before starting over.
  for (int block = 0; block < 3; ++block) {
    ASSERT_TRUE(
        client
            .Out(WriteBufferCdb(SIM_BUFFER_MAIN, block * MAIN_BLOCK, MAIN_BLOCK), &main[block * MAIN_BLOCK], MAIN_BLOCK)
            .Good());
  }
  // Offset 0 begins the transfer again: the received main image shrinks from 768 bytes to the 256
  // just sent.
  ASSERT_TRUE(client.Out(WriteBufferCdb(SIM_BUFFER_MAIN, 0, MAIN_BLOCK), main.data(), MAIN_BLOCK).Good());
  EXPECT_EQ(drive.ReceivedMain().size(), MAIN_BLOCK);
  // SendUpdate begins its main image at offset 0 again, and the completed update then installs
  // revision 1.03.
  SendUpdate(client);
  EXPECT_EQ(drive.Revision(), "1.03");
}

TEST_F(SimFirmwareTest, DataShorterThanTheCommandNamesIsRefused) {
  SimDrive& drive = Add(0);
  PassThroughClient client(world.Volumes(), 'E');
  // The command names 256 bytes but the transfer carries only 255.
  const Reply reply = client.Out(WriteBufferCdb(SIM_BUFFER_MAIN, 0, MAIN_BLOCK), main.data(), MAIN_BLOCK - 1);
  EXPECT_EQ(reply.SenseTriple(), SENSE_INVALID_FIELD_IN_CDB);
  // The refused block leaves the received main image empty.
  EXPECT_TRUE(drive.ReceivedMain().empty());
}

TEST_F(SimFirmwareTest, ReceivedImagesAreWrittenToTheDrivesFolder) {
  const TempFolder temp;
  const std::filesystem::path folder = temp.Path() / "received";
  DriveConfig config;
  // Each drive's folder is given explicitly; the images go into loader.bin and main.bin inside it.
  config.receivedFolder = (folder / "E").string();
  world.AddVolumeDrive('E', config);
  world.AddVolumeDrive('F');  // no folder: skipped
  PassThroughClient client(world.Volumes(), 'E');
  SendUpdate(client);

  std::string error;
  // Writes the images of every drive that has a folder; on failure it returns false with the
  // reason in error.
  ASSERT_TRUE(world.WriteReceivedImages(&error)) << error;
  // Reads a whole file as raw bytes for comparison with the images that were sent.
  auto read = [](const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(read(folder / "E" / "loader.bin"), loader);
  EXPECT_EQ(read(folder / "E" / "main.bin"), main);
}

TEST_F(SimFirmwareTest, NoImageFileIsWrittenForAnImageThatNeverArrived) {
  const TempFolder temp;
  const std::filesystem::path folder = temp.Path() / "received";
  SimDrive& drive = Add(0);
  PassThroughClient client(world.Volumes(), 'E');
  SendLoader(client, loader);
  // Writes straight into the given folder, which does not exist yet under the temporary one.
  ASSERT_TRUE(drive.WriteReceivedImages(folder.string()));
  EXPECT_TRUE(std::filesystem::exists(folder / "loader.bin"));
  // The main image never arrived, so only the loader file is written.
  EXPECT_FALSE(std::filesystem::exists(folder / "main.bin"));
}

}  // namespace
}  // namespace hlx::sim::testing
