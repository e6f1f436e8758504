#include "platform/win32/win32_seams.h"

#include <windows.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "platform/win32/win32_handles.h"

namespace hlx::platform {

namespace {

constexpr DWORD FIRST_DIRECTORY_BUFFER = 1024;
constexpr unsigned HIGH_WORD_SHIFT = 32;
constexpr std::uint64_t LOW_WORD_MASK = 0xFFFFFFFF;
constexpr std::size_t LARGEST_READ = std::numeric_limits<DWORD>::max();

// Reads at `offset` through an OVERLAPPED position, so that concurrent reads never share a file pointer.
bool ReadOnceAt(HANDLE file, std::uint64_t offset, unsigned char* buffer, DWORD length, DWORD& got) {
  OVERLAPPED position{};
  position.Offset = static_cast<DWORD>(offset & LOW_WORD_MASK);
  position.OffsetHigh = static_cast<DWORD>(offset >> HIGH_WORD_SHIFT);
  got = 0;
  if (ReadFile(file, buffer, length, &got, &position)) return true;
  // Reading at or past the end is an end, not a failure.
  return GetLastError() == ERROR_HANDLE_EOF;
}

// Only a file on a disk is an image: a pipe, a console or a serial port may wait in ReadFile for someone
// else, and a folder or a device holds no image. CreateFileA itself never waits for a pipe's other end.
constexpr DWORD NOT_A_FILE = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE;

// Looks at the name before opening it, so that a device path ("\\.\...") is never opened at all.
bool NamesRegularFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & NOT_A_FILE) == 0;
}

// What was opened decides: the name may have changed since it was looked at.
bool IsRegularFile(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION information{};
  return GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &information) &&
         (information.dwFileAttributes & NOT_A_FILE) == 0;
}

}  // namespace

FileRef Win32Files::OpenExclusive(const std::string& path) {
  if (!NamesRegularFile(path)) return NO_FILE;
  const HANDLE file =
      CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return NO_FILE;
  if (!IsRegularFile(file)) {
    CloseHandle(file);
    return NO_FILE;
  }
  return RefOf(file);
}

std::int64_t Win32Files::ReadAt(FileRef file, std::uint64_t offset, void* buffer, std::size_t length) {
  if (file == NO_FILE) return -1;
  auto* bytes = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < length) {
    const auto step = static_cast<DWORD>(std::min(length - done, LARGEST_READ));
    DWORD got = 0;
    if (!ReadOnceAt(HandleOf(file), offset + done, bytes + done, step, got)) return -1;
    if (got == 0) break;
    done += got;
  }
  return static_cast<std::int64_t>(done);
}

void Win32Files::Close(FileRef file) {
  if (file != NO_FILE) CloseHandle(HandleOf(file));
}

std::string Win32Files::CurrentDirectory() {
  std::vector<char> buffer(FIRST_DIRECTORY_BUFFER);
  for (;;) {
    const DWORD length = GetCurrentDirectoryA(static_cast<DWORD>(buffer.size()), buffer.data());
    if (length == 0) return {};
    // A directory that does not fit comes back as the size it needs, terminator included.
    if (length < buffer.size()) return std::string(buffer.data(), length);
    buffer.resize(length);
  }
}

}  // namespace hlx::platform
