#pragma once
// Sample firmware images for the simulated drive: a main image and a loader image whose header fields
// match the drive's defaults (or the fields given), every other byte a fixed pattern. Used by the sample
// image writer and by the tests, which make their image files with it.

#include <cstdint>
#include <string>
#include <vector>

namespace hlx::tools {

// The header fields written into both images. Each is written with its field length: a shorter text is
// followed by zero bytes, a longer one is refused by the writer.
struct SampleImageFields {
  std::string identity = "VORTANE BD-ROM  HLX-QV40";
  std::string version = "1.03";
  std::string match1 = "1007ID61";
  std::string match2 = "    0001";
  std::string date = "10/01/29";
};

// Which of the two images; each has its own pattern, so the two never carry the same bytes.
enum class SampleImageKind { Main, Loader };

using ImageBytes = std::vector<std::uint8_t>;

// The whole image: its full length, the pattern, and the header fields in place.
ImageBytes BuildSampleImage(SampleImageKind kind, const SampleImageFields& fields);

// The image's file name ("S1007611.103" or "S1007610.103").
std::string SampleImageName(SampleImageKind kind);

// Empty when every field fits its length; otherwise what is wrong.
std::string CheckSampleFields(const SampleImageFields& fields);

// Writes `bytes` to `path`, replacing the file; false with `error` set when it cannot.
bool WriteImageFile(const std::string& path, const ImageBytes& bytes, std::string& error);

// Writes both images into `directory` (which must exist); false with `error` set when it cannot.
bool WriteSampleImages(const std::string& directory, const SampleImageFields& fields, std::string& error);

}  // namespace hlx::tools
