/*
 * Builds the two sample firmware images in memory and writes them to files. Each image is first
 * filled with a repeatable byte pattern seeded by its kind, then every header field in
 * FIELD_PLACES is written at its offset and zero-padded to its length. CheckSampleFields and the
 * builder read the same table, so a field that passes the check fits its slot. WriteSampleImages
 * checks the fields before it opens any file, then writes the main image and then the loader
 * image.
 */
#include "tools/sample_images.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "update/firmware_files.h"

namespace hlx::tools {

namespace {

// Seeds of the filler pattern, one per image.
constexpr std::uint32_t MAIN_PATTERN_SEED = 0x1007611u;
constexpr std::uint32_t LOADER_PATTERN_SEED = 0x1007610u;

// A small linear congruential generator: the same seed always gives the same bytes on every platform.
constexpr std::uint32_t PATTERN_MULTIPLIER = 1664525u;
constexpr std::uint32_t PATTERN_INCREMENT = 1013904223u;
// The top byte of each state is kept because the low bits of this kind of generator repeat with
// short periods.
constexpr unsigned PATTERN_BYTE_SHIFT = 24;

struct FieldPlace {
  // Pointer to member: fields.*text picks this field's string out of any SampleImageFields.
  const std::string SampleImageFields::*text;
  std::uint32_t offset;
  std::uint32_t length;
  const char* name;
};

constexpr FieldPlace FIELD_PLACES[] = {
    {&SampleImageFields::identity, IMAGE_IDENTITY_OFFSET, IMAGE_IDENTITY_LENGTH, "identity"},
    {&SampleImageFields::version, IMAGE_VERSION_OFFSET, IMAGE_VERSION_LENGTH, "version"},
    {&SampleImageFields::match1, IMAGE_MATCH1_OFFSET, IMAGE_MATCH_LENGTH, "match1"},
    {&SampleImageFields::match2, IMAGE_MATCH2_OFFSET, IMAGE_MATCH_LENGTH, "match2"},
    {&SampleImageFields::date, IMAGE_DATE_OFFSET, IMAGE_DATE_LENGTH, "date"},
};

void FillPattern(ImageBytes& bytes, std::uint32_t seed) {
  std::uint32_t state = seed;
  for (std::uint8_t& byte : bytes) {
    // Unsigned 32-bit arithmetic wraps modulo 2^32, so the sequence is the same on every platform.
    state = state * PATTERN_MULTIPLIER + PATTERN_INCREMENT;
    byte = static_cast<std::uint8_t>(state >> PATTERN_BYTE_SHIFT);
  }
}

void PlaceField(ImageBytes& bytes, const std::string& text, std::uint32_t offset, std::uint32_t length) {
  const std::size_t copied = std::min<std::size_t>(text.size(), length);
  // The whole slot is zeroed before the copy so the bytes after a short text stay zero: a
  // 4-character text in an 8-byte slot gives the text and then 4 zero bytes.
  std::fill_n(bytes.begin() + offset, length, std::uint8_t{0});
  std::copy_n(text.begin(), copied, bytes.begin() + offset);
}

}  // namespace

ImageBytes BuildSampleImage(SampleImageKind kind, const SampleImageFields& fields) {
  const bool isMain = kind == SampleImageKind::Main;
  ImageBytes bytes(isMain ? MAIN_IMAGE_SIZE : LOADER_IMAGE_SIZE);
  FillPattern(bytes, isMain ? MAIN_PATTERN_SEED : LOADER_PATTERN_SEED);
  for (const FieldPlace& place : FIELD_PLACES) PlaceField(bytes, fields.*place.text, place.offset, place.length);
  return bytes;
}

std::string SampleImageName(SampleImageKind kind) {
  return kind == SampleImageKind::Main ? MAIN_IMAGE_NAME : LOADER_IMAGE_NAME;
}

std::string CheckSampleFields(const SampleImageFields& fields) {
  for (const FieldPlace& place : FIELD_PLACES) {
    // Only the first field that is too long is reported.
    if ((fields.*place.text).size() > place.length) {
      return std::string("the ") + place.name + " field holds at most " + std::to_string(place.length) + " characters";
    }
  }
  return {};
}

bool WriteImageFile(const std::string& path, const ImageBytes& bytes, std::string& error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // The stream is closed before the check so that the buffer is flushed, and a failure of that
  // last write also shows in the stream state.
  out.close();
  if (!out) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

bool WriteSampleImages(const std::string& directory, const SampleImageFields& fields, std::string& error) {
  error = CheckSampleFields(fields);
  if (!error.empty()) return false;
  for (const SampleImageKind kind : {SampleImageKind::Main, SampleImageKind::Loader}) {
    const std::string path = (std::filesystem::path(directory) / SampleImageName(kind)).string();
    // The main image is written first, so if the loader write then fails, the main file stays on
    // disk.
    if (!WriteImageFile(path, BuildSampleImage(kind, fields), error)) return false;
  }
  return true;
}

}  // namespace hlx::tools
