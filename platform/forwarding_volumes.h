#pragma once
// A pass-through seam laid over another one (the command log, the reopening volumes): every call that the
// wrapper does not change goes on to the seam underneath. A wrapper that forgot one would answer it with
// the seam's default instead (a drive's node name came back empty that way); here each is forwarded once.

#include <cstdint>
#include <string>

#include "platform/passthrough.h"

namespace hlx::platform {

class ForwardingVolumes : public PassThroughVolumes {
 public:
  explicit ForwardingVolumes(PassThroughVolumes& inner) : inner_(inner) {}
  ForwardingVolumes(const ForwardingVolumes&) = delete;
  ForwardingVolumes& operator=(const ForwardingVolumes&) = delete;

  VolumeRef Open(char letter) override { return inner_.Open(letter); }
  void Close(VolumeRef volume) override { inner_.Close(volume); }
  std::uint32_t Execute(VolumeRef volume, PassThroughRequestBlock& block) override { return inner_.Execute(volume, block); }
  bool CanWriteFirmware() override { return inner_.CanWriteFirmware(); }
  bool HoldExclusive(VolumeRef volume) override { return inner_.HoldExclusive(volume); }
  std::string NodeName(char letter) override { return inner_.NodeName(letter); }

 protected:
  PassThroughVolumes& inner_;  // the seam underneath; outlives the wrapper
};

}  // namespace hlx::platform
