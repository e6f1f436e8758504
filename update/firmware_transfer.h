#pragma once
// The firmware transfer: the order of drive commands that takes the loader and the main image into the
// drive, the waits between them, and how each failure ends the update and what the user is told.

#include <array>
#include <cstdint>
#include <span>

#include "platform/clock.h"

namespace hlx {

class JobOwner;
struct ApprovedUpdate;

// The access code that the identity block carries after the recorder identity.
inline constexpr std::size_t ACCESS_CODE_SIZE = 4;
inline constexpr std::array<std::uint8_t, ACCESS_CODE_SIZE> ACCESS_CODE{0x5C, 0x2E, 0x71, 0xA3};

// Drive state from byte 32 of the drive information block.
inline constexpr int DRIVE_STATE_UNREADABLE = -1;
inline constexpr int DRIVE_STATE_BLANK = 0;
inline constexpr int DRIVE_STATE_SET = 1;

inline constexpr std::uint32_t LOADER_BLOCK_SIZE = 0x8000;
inline constexpr std::uint32_t LOADER_LAST_BLOCK_SIZE = 0x1200;
inline constexpr std::uint32_t MAIN_BLOCK_SIZE = 256;
inline constexpr std::uint32_t IDENTITY_BLOCK_SIZE = 256;
inline constexpr platform::Milliseconds DRIVE_POLL_INTERVAL{10};
// The drive rewrites its firmware after the main image; it is polled until it answers, but never longer
// than this (well above the 46 seconds announced to the user).
inline constexpr platform::Milliseconds DRIVE_RESTART_LIMIT{5 * 60 * 1000};

// The whole sequence with the bytes that the decision approved; true for a completed update.
bool RunFirmwareUpdate(JobOwner& owner, const ApprovedUpdate& approved);
int ReadDriveState();
bool WriteIdentityBlock();
// The transfer of each image from its bytes, as read (and checked) before the update began.
bool SendLoaderImage(JobOwner& owner, std::span<const std::uint8_t> loader);
bool SendMainImage(JobOwner& owner, std::span<const std::uint8_t> main);

}  // namespace hlx
