#pragma once
// The uio character device through which a target_core_user device shares its area with the handler:
// found by its uio name, mapped whole (map 0), woken by the kernel for new commands (a read returns the
// event count) and told about answered ones (any 4-byte write).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace hlx::tcmu {

// The uio name of every target_core_user device begins with this.
inline constexpr std::string_view TCMU_UIO_NAME_PREFIX = "tcm-user";

// The first uio device (lowest number) whose name says it belongs to target_core_user, as its /dev
// path; empty, with `error` set, when there is none.
std::string FindTcmuUioNode(std::string& error);

class UioDevice {
 public:
  // Opens and maps `node` ("/dev/uioN"); null, with `error` set, when it cannot.
  static std::unique_ptr<UioDevice> Open(const std::string& node, std::string& error);
  ~UioDevice();
  UioDevice(const UioDevice&) = delete;
  UioDevice& operator=(const UioDevice&) = delete;

  std::span<std::uint8_t> Area() const { return {area_, size_}; }
  // For poll(): readable when the kernel has put new commands in the ring.
  int Descriptor() const { return descriptor_; }
  // Takes the pending wake-up, so that the next poll waits for a new one.
  bool TakeWakeUp();
  // Tells the kernel to collect the answers behind the ring's tail.
  bool NotifyAnswered();

 private:
  UioDevice(int descriptor, std::uint8_t* area, std::size_t size) : descriptor_(descriptor), area_(area), size_(size) {}
  int descriptor_;
  std::uint8_t* area_;
  std::size_t size_;
};

}  // namespace hlx::tcmu
