// The simulated ASPI layer: support info, the host adapter walk, SCSI requests with their completion
// events, the sense area that only a check condition rewrites, and requests refused at once.

#include <cstring>
#include <string>
#include <tuple>

#include "tests/sim_fixture.h"

namespace hlx::sim::testing {
namespace {

using platform::SrbExecScsiCmd;
using platform::SrbHaInquiry;

// Written over the whole sense area before each request, so a test can tell which sense bytes the
// layer wrote and which it left alone.
constexpr std::uint8_t SENSE_PATTERN = 0xA5;

class SimAspiTest : public ::testing::Test {
 protected:
  // Every test starts with this one adapter at id 0; adapters added later take the next ids.
  SimAspiTest() { aspi().AddAdapter("ATAPI PRIMARY"); }
  SimAspiLayer& aspi() { return world.Aspi(); }

  // A request as the drive layer fills it, with an event to signal and a sense area left from before.
  SrbExecScsiCmd Request(std::uint8_t adapter, std::uint8_t target, const Cdb& cdb, std::uint8_t flags,
                         std::uint32_t length) {
    // Zero-initialised, so fields not set below, such as SRB_Lun, start at 0.
    SrbExecScsiCmd srb{};
    srb.SRB_Cmd = platform::SC_EXEC_SCSI_CMD;
    srb.SRB_HaId = adapter;
    srb.SRB_Target = target;
    srb.SRB_Flags = flags;
    srb.SRB_BufLen = length;
    // A zero length gives a null buffer pointer, as for a request with no data phase.
    srb.SRB_BufPointer = length ? buffer.data() : nullptr;
    srb.SRB_SenseLen = platform::ASPI_SENSE_ANNOUNCED;
    srb.SRB_CDBLen = 12;
    srb.SRB_PostProc = reinterpret_cast<void*>(event);
    std::memcpy(srb.CDBByte, cdb.data(), cdb.size());
    std::memset(srb.SenseArea, SENSE_PATTERN, sizeof(srb.SenseArea));
    return srb;
  }

  SimWorld world;
  // Members are initialised in declaration order: world must come before event, because the event
  // is created from world's ASPI layer.
  platform::AspiEvent event = world.Aspi().CreateCompletionEvent();
  // The buffer is prefilled with FILL, so any byte a command did not write keeps FILL.
  std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(256, FILL);
};

TEST_F(SimAspiTest, SupportInfoCarriesStatusAndAdapterCount) {
  aspi().AddAdapter("SCSI");
  ASSERT_TRUE(aspi().Load());
  // The low byte is the adapter count, 2 here (the fixture's adapter plus "SCSI"), and the high
  // byte is the support status, as the shift in the next check reads it.
  EXPECT_EQ(aspi().GetSupportInfo(), 0x0102u);
  aspi().SetSupportStatus(platform::SS_NO_ASPI);
  EXPECT_EQ(aspi().GetSupportInfo() >> 8, platform::SS_NO_ASPI);
  aspi().SetLoadFails(true);
  // A failed Load also clears IsLoaded, even though the layer loaded successfully before.
  EXPECT_FALSE(aspi().Load());
  EXPECT_FALSE(aspi().IsLoaded());
}

TEST_F(SimAspiTest, AdapterInquiryNamesEachAdapter) {
  aspi().AddAdapter("A VERY LONG ADAPTER NAME");
  SrbHaInquiry srb{};
  srb.SRB_Cmd = platform::SC_HA_INQUIRY;
  srb.SRB_HaId = 1;
  EXPECT_EQ(aspi().SendCommand(&srb), platform::SS_COMP);
  EXPECT_EQ(srb.HA_Count, 2);
  // The identifier field is 16 bytes: a longer name is cut to its first 16, and a shorter one is
  // padded with zero bytes, as adapter 0 shows next.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(srb.HA_Identifier), 16), "A VERY LONG ADAP");

  srb.SRB_HaId = 0;
  aspi().SendCommand(&srb);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(srb.HA_Identifier), 16), std::string("ATAPI PRIMARY\0\0\0", 16));

  srb.SRB_HaId = 2;
  // Ids run from 0 to count - 1, so 2 is one past the last adapter.
  EXPECT_EQ(aspi().SendCommand(&srb), platform::SS_INVALID_HA);
}

TEST_F(SimAspiTest, RequestCompletesPendingWithItsEventSignalled) {
  world.AddAspiDrive(1, 3);
  SrbExecScsiCmd srb = Request(1, 3, ReadDriveInfoCdb(), platform::SRB_DIR_IN | platform::SRB_EVENT_NOTIFY, 48);
  EXPECT_EQ(aspi().SendCommand(&srb), platform::SS_PENDING);
  EXPECT_TRUE(aspi().WaitCompletionEvent(event, platform::Milliseconds(1000)));
  EXPECT_FALSE(aspi().WaitCompletionEvent(event, platform::Milliseconds(1000))) << "the event resets itself";
  // SRB_Status is final once the event is signalled.
  EXPECT_EQ(srb.SRB_Status, platform::SS_COMP);
  EXPECT_EQ(std::string(buffer.begin() + 16, buffer.begin() + 24), "1007ID61");
  EXPECT_EQ(srb.SenseArea[0], SENSE_PATTERN);
  // A trace line gives h<adapter>t<target>, the 12 CDB bytes, the direction and length, the
  // outcome and the sense triple.
  EXPECT_EQ(world.Trace().Lines().back(), "h1t3 3c 02 f1 00 00 00 00 00 30 00 00 00 in 48 ok 00-00-00");
}

TEST_F(SimAspiTest, SenseAreaIsRewrittenOnlyByACheckCondition) {
  SimDrive& drive = world.AddAspiDrive(0, 1);
  drive.AddFault(RefuseNth(SIM_OP_TEST_UNIT_READY, 2));
  SrbExecScsiCmd srb = Request(0, 1, TestUnitReadyCdb(), platform::SRB_EVENT_NOTIFY, 0);
  aspi().SendCommand(&srb);
  EXPECT_EQ(srb.SRB_Status, platform::SS_ERR);
  EXPECT_EQ(srb.SRB_TargStat, SCSI_STATUS_CHECK_CONDITION);
  EXPECT_EQ(srb.SenseArea[0], 0x70);
  EXPECT_EQ(srb.SenseArea[12], 0x3A);
  EXPECT_EQ(srb.SenseArea[18], SENSE_PATTERN) << "only the 18 bytes of fixed-format sense are written";
  EXPECT_EQ(world.Trace().Lines().back(), "h0t1 00 00 00 00 00 00 00 00 00 00 00 00 none 0 fail 02-3a-00");

  // Refused at once: no event, and the sense of the previous request stays.
  ASSERT_TRUE(aspi().WaitCompletionEvent(event, platform::Milliseconds(0)));
  // The second TEST UNIT READY is the one the fault refuses, so SendCommand returns SS_ERR
  // directly instead of SS_PENDING.
  EXPECT_EQ(aspi().SendCommand(&srb), platform::SS_ERR);
  EXPECT_FALSE(aspi().WaitCompletionEvent(event, platform::Milliseconds(0)));
  EXPECT_EQ(srb.SenseArea[12], 0x3A);

  drive.SetMedium(true);
  // Byte 12 is reset to the pattern so the check below can show that the good request did not
  // write it.
  srb.SenseArea[12] = SENSE_PATTERN;
  EXPECT_EQ(aspi().SendCommand(&srb), platform::SS_PENDING);
  // SRB_Status is already SS_COMP without any wait: the simulated request has finished before
  // SendCommand returns.
  EXPECT_EQ(srb.SRB_Status, platform::SS_COMP);
  EXPECT_EQ(srb.SenseArea[12], SENSE_PATTERN) << "a good command leaves the sense area alone";
}

TEST_F(SimAspiTest, MissingDeviceAnswersAtOnceWithoutTrace) {
  world.AddAspiDrive(0, 1);
  // The three misses are an empty target, a nonzero LUN on the existing target, and an adapter id
  // that does not exist. Each gives SS_NO_DEVICE, not SS_INVALID_HA.
  for (auto [adapter, target, lun] : {std::tuple{0, 0, 0}, std::tuple{0, 1, 1}, std::tuple{3, 1, 0}}) {
    SrbExecScsiCmd srb = Request(static_cast<std::uint8_t>(adapter), static_cast<std::uint8_t>(target), InquiryCdb(254),
                                 platform::SRB_DIR_IN | platform::SRB_EVENT_NOTIFY, 254);
    srb.SRB_Lun = static_cast<std::uint8_t>(lun);
    EXPECT_EQ(aspi().SendCommand(&srb), platform::SS_NO_DEVICE);
    EXPECT_EQ(srb.SRB_Status, platform::SS_NO_DEVICE);
    EXPECT_EQ(srb.SenseArea[0], SENSE_PATTERN);
  }
  EXPECT_FALSE(aspi().WaitCompletionEvent(event, platform::Milliseconds(0)));
  // None of the misses signalled the event or added a trace line.
  EXPECT_EQ(world.Trace().Size(), 0u);
}

}  // namespace
}  // namespace hlx::sim::testing
