#pragma once
// What a host without a window system keeps of a dialog: its sketch and the state of its controls as the
// program last set them. The terminal hosts draw from it, the tests' host shows it to the tests.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/window_host.h"

namespace hlx::platform {

struct DialogState {
  DialogSketch sketch;
  int iconId = 0;
  std::map<int, std::string> texts;
  std::map<int, bool> enabled;  // controls that were ever enabled or disabled; the rest are enabled
  std::map<int, std::vector<std::string>> lists;
  std::map<int, int> selections;
  std::vector<std::pair<std::uintptr_t, std::string>> systemMenuItems;
  std::map<char, int> hotKeys;
  // The bytes of the image being written that the drive has accepted, once reported.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> bytesWritten;

  bool IsEnabled(int controlId) const {
    const auto found = enabled.find(controlId);
    return found == enabled.end() || found->second;
  }
  void ResetList(int controlId) {
    lists[controlId].clear();
    selections[controlId] = -1;
  }
  // A selection outside the list selects nothing, as a combo box does.
  void Select(int controlId, int index) {
    const auto count = static_cast<int>(lists[controlId].size());
    selections[controlId] = index >= 0 && index < count ? index : -1;
  }
  int Selection(int controlId) const {
    const auto found = selections.find(controlId);
    return found == selections.end() ? -1 : found->second;
  }
};

// The terminal hosts' line for DialogState::bytesWritten, in the words of the installed seams: in
// English "written N of M bytes (P%)".
std::string BytesWrittenLine(std::uint64_t written, std::uint64_t total);

}  // namespace hlx::platform
