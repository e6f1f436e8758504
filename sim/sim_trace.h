#pragma once
// The command trace: one line per command sent to any simulated drive, kept in memory and, when a file
// is named, appended to it as it happens. Line format:
//   <target> <12 CDB bytes, lower-case hex, space-separated> <in|out|none> <length> <ok|fail|refused> <kk-aa-qq>
// e.g. "E 3b 05 f0 00 00 00 00 01 00 00 00 00 out 256 ok 00-00-00".

#include <cstddef>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "sim/sim_types.h"

namespace hlx::sim {

// The trace line for one request as sent to `target` (no line end).
std::string FormatTraceLine(std::string_view target, const SimRequest& request, const SimResult& result);

class SimTrace {
 public:
  // Appends every later line to `path` as well (the file is created if needed, never truncated).
  // False when the file cannot be opened.
  bool AppendToFile(const std::string& path);

  void Append(std::string line);
  std::vector<std::string> Lines() const;
  std::size_t Size() const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  std::ofstream file_;
};

}  // namespace hlx::sim
