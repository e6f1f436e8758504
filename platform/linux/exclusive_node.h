#pragma once
// The hold of a drive's node for this program alone while its firmware is written. A block device that
// is opened with O_EXCL is claimed: until that open is closed, the kernel refuses every mount of it and
// every other exclusive open (EBUSY), while plain opens (our own volume, tools that only look) go on as
// before. A generic SCSI node (/dev/sgN) stands for the same drive as its block node (/dev/srN); that
// block node is the one held. A node with no block device behind it has nothing that could mount it and
// nothing to hold.

#include <string>

namespace hlx::platform {

struct ExclusiveHold {
  bool held = false;    // the drive is ours alone (or there is nothing to hold)
  int descriptor = -1;  // the exclusive open, to be closed when the hold ends; -1 when nothing is held
  std::string node;     // the node that was claimed, or that could not be
  std::string failure;  // why it could not be claimed
};

// Claims the block device behind the open volume `volumeDescriptor`.
ExclusiveHold HoldNodeExclusively(int volumeDescriptor);

// The line that tells the user why the drive was not updated.
std::string DriveInUseLine(const ExclusiveHold& refused);

}  // namespace hlx::platform
