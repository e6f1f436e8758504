#pragma once
// One drive found by discovery, as the rest of the program names it.

#include <cstddef>
#include <cstdint>

namespace hlx {

// Host adapter, target and LUN (ASPI scan), drive letter (pass-through scan).
struct DriveEntry {
  std::uint8_t HaId = 0;
  std::uint8_t Target = 0;
  std::uint8_t Lun = 0;
  std::uint8_t Letter = 0;
  friend bool operator==(const DriveEntry&, const DriveEntry&) = default;
};
inline constexpr std::size_t DRIVE_TABLE_SIZE = 128;

}  // namespace hlx
