#pragma once
// The two firmware image files: where they are, the header fields read from them, the check that both
// belong to the drive, and the decision whether the drive needs the update.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace hlx {

class FirmwareImage;
class JobOwner;

inline constexpr char MAIN_IMAGE_NAME[] = "S1007611.103";
inline constexpr char LOADER_IMAGE_NAME[] = "S1007610.103";
// The loader's name differs from the main image's in the character five places before the end.
inline constexpr std::size_t LOADER_MARK_FROM_END = 5;
inline constexpr char LOADER_MARK = '0';

inline constexpr std::uint32_t MAIN_IMAGE_SIZE = 2036480;   // 7955 blocks of 256 bytes
inline constexpr std::uint32_t LOADER_IMAGE_SIZE = 70144;   // 2 x 32768 + 4608

// Header fields (offset, length) shared by both images.
inline constexpr std::uint32_t IMAGE_IDENTITY_OFFSET = 96;
inline constexpr std::uint32_t IMAGE_IDENTITY_LENGTH = 24;
inline constexpr std::uint32_t IMAGE_VERSION_OFFSET = 144;
inline constexpr std::uint32_t IMAGE_VERSION_LENGTH = 4;
inline constexpr std::uint32_t IMAGE_MATCH1_OFFSET = 176;
inline constexpr std::uint32_t IMAGE_MATCH2_OFFSET = 208;
inline constexpr std::uint32_t IMAGE_MATCH_LENGTH = 8;
inline constexpr std::uint32_t IMAGE_DATE_OFFSET = 304;
inline constexpr std::uint32_t IMAGE_DATE_LENGTH = 8;
inline constexpr std::uint32_t IMAGE_HEADER_END = IMAGE_DATE_OFFSET + IMAGE_DATE_LENGTH;  // 312

inline constexpr char REQUIRED_IMAGE_DATE[] = "10/01/29";
inline constexpr char DRIVE_IDENTITY[] = "VORTANE BD-ROM  HLX-QV40";

// INQUIRY fields.
inline constexpr std::size_t INQUIRY_IDENTITY_OFFSET = 8;   // vendor (8) + product (16)
inline constexpr std::size_t INQUIRY_IDENTITY_LENGTH = 24;
inline constexpr std::size_t INQUIRY_REVISION_OFFSET = 32;
inline constexpr std::size_t INQUIRY_REVISION_LENGTH = 4;
inline constexpr std::size_t INQUIRY_DATE_OFFSET = 37;      // "YY/MM/DD"
inline constexpr std::size_t DATE_TEXT_LENGTH = 8;

// A fixed-length text field as the checks compare it: copied into a buffer one byte longer than the field
// and terminated there, so the text ends at the field's first zero byte (or at its end).
std::string TerminatedText(const char* field, std::size_t length);
std::string TerminatedText(const std::uint8_t* field, std::size_t length);

// Builds "<current directory><separator>S1007611.103" into `path` and reports whether it opens for reading.
bool LocateMainImage(std::string& path);
// The loader's path: `mainPath` with the character five places before its end replaced by '0'.
std::string LoaderPathFor(const std::string& mainPath);

// The drive's side of the header check: bytes 16 to 23 and 24 to 31 of its drive information block.
struct DriveMatchFields {
  std::string match1;
  std::string match2;
};
DriveMatchFields DriveMatchFieldsOf(const std::uint8_t* driveInfo);

// Whether an image belongs to the drive, judged on its bytes alone: `image` holds the bytes from the start
// of the file (more than `imageSize` are never looked at). An image too short for its header or for the
// `imageSize` bytes that the transfer sends does not belong, so no part of it reaches the drive.
bool ImageFitsDrive(std::span<const std::uint8_t> image, std::uint32_t imageSize, const DriveMatchFields& drive);

// Whether `image` was read; when it was not, shows "file open error" with its path through `owner`.
bool ImageWasRead(const FirmwareImage& image, JobOwner& owner);

// Checks both images' header fields, on the bytes that the transfer then sends, against the drive: reads
// its drive information block, then judges the main image and the loader image, showing the failure boxes
// through `owner`.
bool CheckImageHeaders(JobOwner& owner, std::span<const std::uint8_t> main, std::span<const std::uint8_t> loader);
bool CheckImageHeaders(JobOwner& owner, const FirmwareImage& main, const FirmwareImage& loader);

// The version and date of an image header or a drive, as 4 and 8 characters.
struct FirmwareVersion {
  std::string version;  // 4 characters
  std::string date;     // "YY/MM/DD"
};

// Whether the image (version V, date) is newer than the drive (revision D, date).
bool IsUpdateNeeded(const FirmwareVersion& drive, const FirmwareVersion& image);

// The drive's revision and date from its INQUIRY data (at least 45 bytes).
FirmwareVersion DriveFirmwareVersion(const std::uint8_t* inquiry);

// The version (offset 144) and date (offset 304) of an image's header, from the bytes at the start of the
// image; false when they are too few to hold both.
bool ImageFirmwareVersion(std::span<const std::uint8_t> image, FirmwareVersion& version);

// Reads the main image's version and date from the file at `path`; false when the file does not open (as
// for the update: missing, held, or not a regular file) or is too short to hold them.
bool ReadImageVersion(const std::string& path, FirmwareVersion& version);

}  // namespace hlx
