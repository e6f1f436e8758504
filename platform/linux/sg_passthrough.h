#pragma once
// Pass-through volumes on Linux: a drive letter names a SCSI device node, and each request goes to the
// kernel as one SG_IO call.
//
// Letters map to the optical drives in kernel order: C is /dev/sr0, D is /dev/sr1, E is /dev/sr2 and so
// on up to Z. The environment variable HLX_DEVICE_<LETTER> (for example HLX_DEVICE_E=/dev/sg3) names
// another node for one letter; A and B have no node unless one is named that way.
//
// Sending INQUIRY, READ BUFFER and TEST UNIT READY works for any user who may open the node; WRITE BUFFER
// needs CAP_SYS_RAWIO (in practice root), and its refusal comes back as PASSTHROUGH_ERROR_ACCESS_DENIED.
//
// A drive that resets (after its firmware is written, or when the host resets it) may leave the system
// and come back as a new device behind the same node. Its old descriptor then only answers ENODEV or
// ENXIO; such a request fails, and the volume is opened again by its node under the same reference, so
// that the next request reaches the device that came back.

#include <scsi/sg.h>

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "platform/passthrough.h"

namespace hlx::platform {

// Carries one SG_IO request on an open descriptor; returns 0, or the errno value of the refusal.
using SgIoCall = std::function<int(int descriptor, sg_io_hdr_t& header)>;

// The kernel's own SG_IO.
int KernelSgIo(int descriptor, sg_io_hdr_t& header);

// The device node for `letter`: `overridePath` when it is set and not empty, else the letter's /dev/srN;
// empty when the letter has no node.
std::string DevicePathForLetter(char letter, const char* overridePath);

// The environment variable that names another node for `letter`: "HLX_DEVICE_" and the letter.
std::string DeviceOverrideVariable(char letter);

class SgPassThroughVolumes final : public PassThroughVolumes {
 public:
  // `sgIo` carries the requests; tests put a scripted kernel in place of KernelSgIo.
  explicit SgPassThroughVolumes(SgIoCall sgIo = KernelSgIo);

  // Opens the node for reading and writing, or for reading alone when writing is refused; either way
  // without waiting for a medium. A node that exists but may not be opened at all, and a node that
  // HLX_DEVICE_<letter> names and that does not open for any reason, are named with the reason in one line
  // on standard error (once per node), so that "not found" never hides what went wrong.
  VolumeRef Open(char letter) override;
  void Close(VolumeRef volume) override;
  std::uint32_t Execute(VolumeRef volume, PassThroughRequestBlock& block) override;
  // True for root or a process with CAP_SYS_RAWIO in its effective set.
  bool CanWriteFirmware() override;
  // Claims the drive's block node (exclusive_node.h) until the volume closes; a refusal is named in one
  // line on standard error.
  bool HoldExclusive(VolumeRef volume) override;
  // The node that the letter stands for.
  std::string NodeName(char letter) override;

 private:
  // How an open volume was opened, so that it can be opened again the same way.
  struct OpenNode {
    std::string path;
    int flags = 0;
    int exclusive = -1;  // the claim of the node while firmware is written; -1 when none
  };
  void ReopenNode(int descriptor);
  // Says `line` once for `path`.
  void ReportRefusedNode(const std::string& path, const std::string& line);

  SgIoCall sgIo_;
  std::mutex mutex_;
  std::map<int, OpenNode> nodes_;  // by descriptor
  std::set<std::string> refusedNodes_;  // already named on standard error
};

// Whether the "CapEff:" line of a /proc/<pid>/status text grants CAP_SYS_RAWIO.
bool EffectiveCapabilitiesAllowRawIo(const std::string& statusText);

}  // namespace hlx::platform
