#include "platform/linux/posix_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <vector>

#include "platform/linux/descriptor_ref.h"

namespace hlx::platform {

namespace {

constexpr std::size_t FIRST_DIRECTORY_BUFFER = 1024;

// Only a regular file is an image. A folder opens for reading on Linux, a FIFO or a device may wait in
// open or in read for someone else, and none of them holds an image.
bool IsRegularFile(const struct stat& status) { return S_ISREG(status.st_mode); }

// Looks at the path before opening it, so that a device node in an image's place is never opened at all.
bool NamesRegularFile(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && IsRegularFile(status);
}

// The open itself does not wait (the name may have turned into a FIFO since it was looked at); the type
// of what was opened decides, and reads of the regular file then wait as usual.
int OpenWithoutWaiting(const std::string& path) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (descriptor < 0) return descriptor;
  struct stat status {};
  const int flags = ::fcntl(descriptor, F_GETFL);
  if (::fstat(descriptor, &status) != 0 || !IsRegularFile(status) || flags < 0 ||
      ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(descriptor);
    return -1;
  }
  return descriptor;
}

bool LockExclusively(int descriptor) { return ::flock(descriptor, LOCK_EX | LOCK_NB) == 0; }

}  // namespace

FileRef PosixFiles::OpenExclusive(const std::string& path) {
  if (!NamesRegularFile(path)) return NO_FILE;
  const int descriptor = OpenWithoutWaiting(path);
  if (descriptor < 0) return NO_FILE;
  if (!LockExclusively(descriptor)) {
    ::close(descriptor);
    return NO_FILE;
  }
  return RefFromDescriptor(descriptor);
}

std::int64_t PosixFiles::ReadAt(FileRef file, std::uint64_t offset, void* buffer, std::size_t length) {
  if (file == NO_FILE || offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return -1;
  auto* bytes = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  // pread may return fewer bytes than asked before the end of the file (a signal); only 0 means the end.
  while (done < length) {
    const ssize_t got = ::pread(DescriptorFromRef(file), bytes + done, length - done,
                                static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<std::int64_t>(done);
}

void PosixFiles::Close(FileRef file) {
  // Closing the last descriptor of the open file also drops its lock.
  if (file != NO_FILE) ::close(DescriptorFromRef(file));
}

std::string PosixFiles::CurrentDirectory() {
  std::vector<char> buffer(FIRST_DIRECTORY_BUFFER);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

}  // namespace hlx::platform
