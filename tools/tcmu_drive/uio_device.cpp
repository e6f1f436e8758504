/*
 * Finds and opens the uio device of a target_core_user backstore through sysfs and /dev.
 * FindTcmuUioNode scans the uio class folder for entries named uioN whose name file begins with
 * the target_core_user prefix, and returns the lowest-numbered one. Open resolves the node to its
 * canonical path and reads map 0's size from sysfs. It then opens the node read-write and maps
 * that many bytes shared, so kernel and handler see the same memory. The device owns both the
 * descriptor and the mapping and releases them when destroyed; reads and writes on the descriptor
 * carry wake-ups and answer notices.
 */
#include "tools/tcmu_drive/uio_device.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

namespace hlx::tcmu {

namespace {

namespace fs = std::filesystem;

constexpr char UIO_CLASS_FOLDER[] = "/sys/class/uio";
constexpr char DEV_FOLDER[] = "/dev/";
constexpr std::string_view UIO_PREFIX = "uio";
constexpr int HEX_BASE = 16;

std::string FirstLine(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  // A missing file yields an empty line, which callers take as no match or as size 0.
  std::getline(in, line);
  return line;
}

// "uio12" -> 12; -1 for any other name.
long UioNumber(const std::string& name) {
  // rfind at position 0 is a prefix test; a bare "uio" with no digits is rejected.
  if (name.rfind(UIO_PREFIX, 0) != 0 || name.size() == UIO_PREFIX.size()) return -1;
  const std::string digits = name.substr(UIO_PREFIX.size());
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return -1;
  return std::stol(digits);
}

// The size of the device's map 0, which the kernel publishes in hex ("0x...").
std::size_t MapSize(const std::string& uioName) {
  const std::string text = FirstLine(fs::path(UIO_CLASS_FOLDER) / uioName / "maps" / "map0" / "size");
  // Base 16 lets stoull accept the leading 0x.
  return text.empty() ? 0 : static_cast<std::size_t>(std::stoull(text, nullptr, HEX_BASE));
}

std::string SystemError(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

std::string FindTcmuUioNode(std::string& error) {
  std::vector<std::pair<long, std::string>> found;
  std::error_code failure;
  // With the error_code overload, a missing class folder yields no entries instead of an
  // exception, and the function then reports that no device was found.
  for (const auto& entry : fs::directory_iterator(UIO_CLASS_FOLDER, failure)) {
    const std::string name = entry.path().filename().string();
    const long number = UioNumber(name);
    if (number < 0) continue;
    if (FirstLine(entry.path() / "name").rfind(TCMU_UIO_NAME_PREFIX, 0) == 0) found.emplace_back(number, name);
  }
  if (found.empty()) {
    error = "no target_core_user device in " + std::string(UIO_CLASS_FOLDER);
    return {};
  }
  // Pairs sort by number first, so uio2 comes before uio10, which a sort by name would reverse.
  std::sort(found.begin(), found.end());
  return DEV_FOLDER + found.front().second;
}

std::unique_ptr<UioDevice> UioDevice::Open(const std::string& node, std::string& error) {
  std::error_code failure;
  // Resolving links gives the real uioN filename that sysfs is keyed by.
  const fs::path resolved = fs::canonical(node, failure);
  if (failure) {
    error = node + ": " + failure.message();
    return nullptr;
  }
  const std::string uioName = resolved.filename().string();
  const std::size_t size = UioNumber(uioName) < 0 ? 0 : MapSize(uioName);
  if (size == 0) {
    error = node + ": not a uio device with a shared area";
    return nullptr;
  }
  const int descriptor = ::open(resolved.c_str(), O_RDWR | O_CLOEXEC);
  if (descriptor < 0) {
    error = SystemError(node);
    return nullptr;
  }
  void* area = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
  if (area == MAP_FAILED) {
    error = SystemError(node + ": mapping its shared area");
    ::close(descriptor);
    return nullptr;
  }
  return std::unique_ptr<UioDevice>(new UioDevice(descriptor, static_cast<std::uint8_t*>(area), size));
}

UioDevice::~UioDevice() {
  ::munmap(area_, size_);
  ::close(descriptor_);
}

bool UioDevice::TakeWakeUp() {
  std::uint32_t eventCount = 0;
  // The node is opened without O_NONBLOCK, so this read waits until the kernel counts an event; a
  // failed or partial read gives false.
  return ::read(descriptor_, &eventCount, sizeof eventCount) == static_cast<ssize_t>(sizeof eventCount);
}

bool UioDevice::NotifyAnswered() {
  const std::uint32_t any = 0;
  return ::write(descriptor_, &any, sizeof any) == static_cast<ssize_t>(sizeof any);
}

}  // namespace hlx::tcmu
