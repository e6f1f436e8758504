// Volumes whose device goes away: the dead handle is closed once, the letter opened again under the same
// reference, and the request after that reaches the device that came back.

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/reopening_volumes.h"

namespace hlx::platform {
namespace {

// Devices behind letters: each open is a new handle; every request on a handle answers the next scripted
// error for that handle (PASSTHROUGH_OK when none is left); opens can be refused for a while.
class ScriptedDevices final : public PassThroughVolumes {
 public:
  VolumeRef Open(char letter) override {
    log.push_back(std::string("open ") + letter);
    if (refusedOpens > 0) {
      --refusedOpens;
      return NO_VOLUME;
    }
    const VolumeRef handle = nextHandle_++;
    open[handle] = letter;
    return handle;
  }
  void Close(VolumeRef volume) override {
    log.push_back("close " + std::to_string(volume));
    open.erase(volume);
  }
  std::uint32_t Execute(VolumeRef volume, PassThroughRequestBlock&) override {
    log.push_back("execute " + std::to_string(volume));
    if (!open.count(volume)) return PASSTHROUGH_ERROR_INVALID_HANDLE;
    auto& script = answers[volume];
    if (script.empty()) return PASSTHROUGH_OK;
    const std::uint32_t answer = script.front();
    script.pop_front();
    return answer;
  }
  bool HoldExclusive(VolumeRef volume) override {
    log.push_back("hold " + std::to_string(volume));
    return true;
  }

  std::vector<std::string> log;
  std::map<VolumeRef, char> open;
  std::map<VolumeRef, std::deque<std::uint32_t>> answers;  // by handle
  int refusedOpens = 0;

 private:
  VolumeRef nextHandle_ = 100;
};

class ReopeningVolumesTest : public ::testing::Test {
 protected:
  std::uint32_t Send(VolumeRef volume) { return volumes.Execute(volume, block); }

  ScriptedDevices devices;
  ReopeningVolumes volumes{devices};
  PassThroughRequestBlock block{};
};

TEST_F(ReopeningVolumesTest, EveryErrorOfADeviceThatWentAwayReopensTheLetterUnderTheSameReference) {
  for (std::uint32_t gone : {PASSTHROUGH_ERROR_DEV_NOT_EXIST, PASSTHROUGH_ERROR_NO_SUCH_DEVICE,
                             PASSTHROUGH_ERROR_FILE_INVALID, PASSTHROUGH_ERROR_DEVICE_NOT_CONNECTED}) {
    SCOPED_TRACE(gone);
    devices.log.clear();
    const VolumeRef volume = volumes.Open('E');
    ASSERT_NE(volume, NO_VOLUME);
    const VolumeRef first = devices.open.begin()->first;
    devices.answers[first] = {gone};
    EXPECT_EQ(Send(volume), gone) << "the request that met the dead handle is lost";
    EXPECT_EQ(Send(volume), PASSTHROUGH_OK) << "the next one reaches the device that came back";
    const VolumeRef second = first + 1;
    EXPECT_EQ(devices.log, (std::vector<std::string>{"open E", "execute " + std::to_string(first),
                                                     "close " + std::to_string(first), "open E",
                                                     "execute " + std::to_string(second)}));
    volumes.Close(volume);
    EXPECT_TRUE(devices.open.empty()) << "the fresh handle is the one closed";
  }
}

TEST_F(ReopeningVolumesTest, OtherErrorsKeepTheHandle) {
  const VolumeRef volume = volumes.Open('E');
  const VolumeRef handle = devices.open.begin()->first;
  devices.answers[handle] = {PASSTHROUGH_ERROR_IO_DEVICE, PASSTHROUGH_ERROR_GEN_FAILURE, PASSTHROUGH_ERROR_ACCESS_DENIED};
  EXPECT_EQ(Send(volume), PASSTHROUGH_ERROR_IO_DEVICE);
  EXPECT_EQ(Send(volume), PASSTHROUGH_ERROR_GEN_FAILURE);
  EXPECT_EQ(Send(volume), PASSTHROUGH_ERROR_ACCESS_DENIED);
  EXPECT_EQ(devices.open.size(), 1u);
  EXPECT_EQ(devices.open.begin()->first, handle);
}

// While the letter is not back, each request tries to open it once and fails as a device that is not
// connected (the poll counts that as still restarting); once it opens, the held claim is taken again.
TEST_F(ReopeningVolumesTest, LetterThatIsNotBackYetIsTriedAgainWithEachRequest) {
  const VolumeRef volume = volumes.Open('E');
  ASSERT_TRUE(volumes.HoldExclusive(volume));
  devices.answers[devices.open.begin()->first] = {PASSTHROUGH_ERROR_DEVICE_NOT_CONNECTED};
  devices.refusedOpens = 3;
  EXPECT_EQ(Send(volume), PASSTHROUGH_ERROR_DEVICE_NOT_CONNECTED);  // dead; the first reopen is refused
  EXPECT_EQ(Send(volume), PASSTHROUGH_ERROR_DEVICE_NOT_CONNECTED);  // refused again
  EXPECT_EQ(Send(volume), PASSTHROUGH_ERROR_DEVICE_NOT_CONNECTED);  // refused a third time
  EXPECT_EQ(Send(volume), PASSTHROUGH_OK);
  EXPECT_EQ(devices.log, (std::vector<std::string>{"open E", "hold 100", "execute 100", "close 100", "open E", "open E",
                                                   "open E", "open E", "hold 101", "execute 101"}));
}

TEST_F(ReopeningVolumesTest, UnknownOrClosedReferencesReachNothing) {
  EXPECT_EQ(Send(42), PASSTHROUGH_ERROR_INVALID_HANDLE);
  const VolumeRef volume = volumes.Open('E');
  volumes.Close(volume);
  volumes.Close(volume);
  EXPECT_EQ(Send(volume), PASSTHROUGH_ERROR_INVALID_HANDLE);
  devices.refusedOpens = 1;
  EXPECT_EQ(volumes.Open('F'), NO_VOLUME);
  EXPECT_EQ(devices.log, (std::vector<std::string>{"open E", "close 100", "open F"}));
}

}  // namespace
}  // namespace hlx::platform
