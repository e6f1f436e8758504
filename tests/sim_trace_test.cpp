// The command trace, byte for byte, in memory and in its file.

#include <fstream>
#include <string>

#include "tests/sim_fixture.h"

namespace hlx::sim::testing {
namespace {

// The drive has no medium. Each line gives the letter, twelve command bytes in hex padded with
// zeros, the direction, the length, the outcome, and the sense as key-ASC-ASCQ.
TEST(SimTraceTest, PassThroughLinesShowTargetBlockDirectionLengthOutcomeAndSense) {
  SimWorld world;
  SimDrive& drive = world.AddVolumeDrive('E');
  // The second INQUIRY is refused by the transport, so its line reads "refused" with zero sense.
  drive.AddFault(RefuseNth(SIM_OP_INQUIRY, 2, platform::PASSTHROUGH_ERROR_GEN_FAILURE));
  // In the trace, offset 0x10000 appears as command bytes 01 00 00 and MAIN_BLOCK as 00 01 00,
  // which is 256.
  drive.AddFault(FailNth(SIM_OP_WRITE_BUFFER, 1, {0x03, 0x0C, 0x00}, SIM_BUFFER_MAIN));
  PassThroughClient client(world.Volumes(), 'E');
  const std::vector<std::uint8_t> block(MAIN_BLOCK, 0);

  client.In(InquiryCdb(254), 254);
  // A command without data is traced as "out 0".
  client.NoData(TestUnitReadyCdb());
  client.Out(WriteBufferCdb(SIM_BUFFER_MAIN, 0x10000, MAIN_BLOCK), block);
  client.In(InquiryCdb(48), 48);
  client.In(ReadDriveInfoCdb(), 48);

  const std::vector<std::string> expected{
      "E 12 00 00 00 fe 00 00 00 00 00 00 00 in 254 ok 00-00-00",
      "E 00 00 00 00 00 00 00 00 00 00 00 00 out 0 fail 02-3a-00",
      "E 3b 05 f0 01 00 00 00 01 00 00 00 00 out 256 fail 03-0c-00",
      "E 12 00 00 00 30 00 00 00 00 00 00 00 in 48 refused 00-00-00",
      "E 3c 02 f1 00 00 00 00 00 30 00 00 00 in 48 ok 00-00-00",
  };
  EXPECT_EQ(world.Trace().Lines(), expected);
}

TEST(SimTraceTest, LinesAreAppendedToTheTraceFile) {
  const TempFolder temp;
  const std::string path = (temp.Path() / "trace.txt").string();
  { std::ofstream(path) << "earlier line\n"; }
  SimWorld world;
  world.AddVolumeDrive('E');
  ASSERT_TRUE(world.Trace().AppendToFile(path));
  PassThroughClient client(world.Volumes(), 'E');
  client.NoData(TestUnitReadyCdb());

  std::ifstream in(path);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "earlier line\nE 00 00 00 00 00 00 00 00 00 00 00 00 out 0 fail 02-3a-00\n");
}

}  // namespace
}  // namespace hlx::sim::testing
