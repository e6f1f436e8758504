#pragma once
// A drive whose every answer comes from the fuzzer's input: the pass-through volumes and the ASPI layer
// hand each request to it, and it writes back whatever status, sense bytes and data the input holds next,
// within the bounds that the request announces (as a real driver or layer would). Once the input runs
// out every answer is zeros, so a run always ends.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "platform/aspi.h"
#include "platform/files.h"
#include "platform/passthrough.h"
#include "platform/platform.h"
#include "update/job_worker.h"

namespace hlx::fuzz {

// Pass-through volumes that open when the input says so and answer each request from the input.
class ScriptedVolumes final : public platform::PassThroughVolumes {
 public:
  explicit ScriptedVolumes(FuzzedDataProvider& input) : input_(input) {}

  platform::VolumeRef Open(char letter) override;
  void Close(platform::VolumeRef volume) override;
  std::uint32_t Execute(platform::VolumeRef volume, platform::PassThroughRequestBlock& block) override;

  int OpenVolumes() const { return openVolumes_; }

 private:
  FuzzedDataProvider& input_;
  int openVolumes_ = 0;
  platform::VolumeRef nextVolume_ = 1;
};

// An ASPI layer that reports the adapters and answers each request from the input: refused at once, or
// accepted and finished at a later wait on its event (or never), writing the status, sense and data that
// the input holds into the request's record at that moment, as a real layer does. An abort may finish
// the request at once or leave it with the layer, which may still finish it, and write its record, at
// any later wait.
class ScriptedAspi final : public platform::AspiLayer {
 public:
  explicit ScriptedAspi(FuzzedDataProvider& input) : input_(input) {}

  bool Load() override;
  bool IsLoaded() const override { return loaded_; }
  std::uint32_t GetSupportInfo() override;
  std::uint32_t SendCommand(void* request) override;
  platform::AspiEvent CreateCompletionEvent() override;
  bool WaitCompletionEvent(platform::AspiEvent event, platform::Milliseconds timeout) override;
  void CloseCompletionEvent(platform::AspiEvent event) override;

  // Whether the layer still holds a request that it has not finished.
  bool HoldsRequest() const { return held_.has_value() && !held_->finished; }
  // Whether every completion event is closed but that of a request the layer still holds.
  bool OnlyHeldEventOpen() const { return openEvents_.size() == (HoldsRequest() ? 1u : 0u); }

 private:
  // The request the layer has accepted: its record and event stay the layer's until it has finished.
  struct HeldRequest {
    platform::SrbExecScsiCmd* record = nullptr;
    platform::AspiEvent event = 0;
    bool finished = false;
    bool signalled = false;
  };

  std::uint32_t AnswerHostAdapterInquiry(platform::SrbHaInquiry& record);
  std::uint32_t AcceptCommand(platform::SrbExecScsiCmd& record);
  std::uint32_t Abort(const platform::SrbAbort& abort);
  void Finish(HeldRequest& held);

  FuzzedDataProvider& input_;
  bool loaded_ = false;
  std::set<platform::AspiEvent> openEvents_;
  platform::AspiEvent nextEvent_ = 1;
  std::optional<HeldRequest> held_;
};

// An owner that answers every message box with OK and counts the boxes; posts are dropped.
class CountingOwner final : public JobOwner {
 public:
  void PostJobDone(std::uintptr_t, std::intptr_t) override {}
  int ShowOwnedMessage(const std::string& text, const std::string& caption, unsigned type) override;

  int boxes = 0;
};

// One run's drive side: the scripted volumes and ASPI layer (and the files, when given) installed as the
// seams for as long as this object lives, and the transport's records back at their program-start values.
// The transfer buffers are kept (zeroed) from run to run, as the program allocates them once: allocating
// 4 MiB anew for every input would cost more than the run itself.
class ScriptedSystem {
 public:
  explicit ScriptedSystem(FuzzedDataProvider& input, platform::Files* files = nullptr);

  // Reaches the drives over ASPI or pass-through, as the input says; the ASPI layer loads or not.
  void PickAccessMethod();

  ScriptedVolumes volumes;
  ScriptedAspi aspi;

 private:
  FuzzedDataProvider& input_;
  platform::ScopedSeams seams_;
};

// Stops the run with a message when a property of the code under test does not hold; libFuzzer then
// keeps the input that broke it.
[[noreturn]] void Violated(const char* what);
inline void Require(bool holds, const char* what) {
  if (!holds) Violated(what);
}

}  // namespace hlx::fuzz
