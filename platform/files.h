#pragma once
// Files seam: the image files are opened for reading without sharing, read at offsets and closed.

#include <cstddef>
#include <cstdint>
#include <string>

namespace hlx::platform {

using FileRef = std::intptr_t;
inline constexpr FileRef NO_FILE = 0;

class Files {
 public:
  virtual ~Files() = default;
  // Opens an existing regular file for reading, denying every other opener while it is open; NO_FILE when
  // the file is missing, unreadable or held open by another opener, and for anything that is not a regular
  // file (a FIFO, a device, a folder). The open never waits: a FIFO without a writer is refused at once.
  virtual FileRef OpenExclusive(const std::string& path) = 0;
  // Reads up to `length` bytes from `offset`; returns the count read (fewer at the end of the file), or -1.
  virtual std::int64_t ReadAt(FileRef file, std::uint64_t offset, void* buffer, std::size_t length) = 0;
  virtual void Close(FileRef file) = 0;
  // The current directory, without a trailing separator unless it is a root.
  virtual std::string CurrentDirectory() = 0;
  // The character that separates directory and file name on this platform.
  virtual char DirectorySeparator() const = 0;
};

}  // namespace hlx::platform
