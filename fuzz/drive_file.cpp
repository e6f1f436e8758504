// The drive file loader (HLX_SIM_DRIVES): users write these files by hand, so any text at all must end
// in a world or in a refusal that says why, never in an exception or a crash.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

#include "fuzz/scripted_drive.h"
#include "sim/sim_json.h"

namespace hlx::fuzz {
namespace {

// The trace file is opened for appending as the file is loaded; a fuzzed path would create files all
// over the machine, so that one key is taken out of a file that carries it (everything else stays).
std::string WithoutTraceFile(const std::string& text) {
  nlohmann::json root = nlohmann::json::parse(text, nullptr, false);
  if (root.is_discarded() || !root.is_object() || !root.contains("trace")) return text;
  root.erase("trace");
  return root.dump();
}

}  // namespace
}  // namespace hlx::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hlx;
  const std::string text = fuzz::WithoutTraceFile(std::string(reinterpret_cast<const char*>(data), size));
  const sim::LoadedWorld loaded = sim::LoadWorldFromJsonText(text);
  fuzz::Require((loaded.world != nullptr) == loaded.error.empty(),
                "a drive file neither loaded nor refused with a reason");
  return 0;
}
