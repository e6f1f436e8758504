// hlx-sample-images: writes a pair of firmware images that the simulated drive accepts, for trying the
// updater against simulated drives.
//
//   hlx-sample-images DIR [--version VVVV] [--identity TEXT] [--match1 TEXT] [--match2 TEXT] [--date YY/MM/DD]

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "tools/sample_images.h"

namespace {

constexpr int EXIT_OK = 0;
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_WRITE_FAILED = 1;

constexpr char USAGE[] =
    "usage: hlx-sample-images DIR [--version VVVV] [--identity TEXT] [--match1 TEXT] [--match2 TEXT]"
    " [--date YY/MM/DD]\n"
    "Writes S1007611.103 (main image) and S1007610.103 (loader image) into DIR, for the simulated drive's\n"
    "defaults unless the options say otherwise (each text is written with its field's length).\n";

struct Options {
  std::string directory;
  hlx::tools::SampleImageFields fields;
};

// The field that an option sets, or nullptr for an unknown option.
std::string* FieldForOption(std::string_view option, hlx::tools::SampleImageFields& fields) {
  if (option == "--version") return &fields.version;
  if (option == "--identity") return &fields.identity;
  if (option == "--match1") return &fields.match1;
  if (option == "--match2") return &fields.match2;
  if (option == "--date") return &fields.date;
  return nullptr;
}

enum class Parsed { Run, Help, Invalid };

Parsed ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help") return Parsed::Help;
    if (argument.starts_with("--")) {
      std::string* field = FieldForOption(argument, options.fields);
      if (field == nullptr || i + 1 >= argc) return Parsed::Invalid;
      *field = argv[++i];
    } else if (options.directory.empty()) {
      options.directory = argument;
    } else {
      return Parsed::Invalid;
    }
  }
  return options.directory.empty() ? Parsed::Invalid : Parsed::Run;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  switch (ParseOptions(argc, argv, options)) {
    case Parsed::Help:
      std::fputs(USAGE, stdout);
      return EXIT_OK;
    case Parsed::Invalid:
      std::fputs(USAGE, stderr);
      return EXIT_USAGE;
    case Parsed::Run:
      break;
  }
  if (const std::string fieldError = hlx::tools::CheckSampleFields(options.fields); !fieldError.empty()) {
    std::fprintf(stderr, "hlx-sample-images: %s\n", fieldError.c_str());
    return EXIT_USAGE;
  }
  std::error_code ignored;  // a directory that cannot be made shows up as a write failure below
  std::filesystem::create_directories(options.directory, ignored);
  std::string error;
  if (!hlx::tools::WriteSampleImages(options.directory, options.fields, error)) {
    std::fprintf(stderr, "hlx-sample-images: %s\n", error.c_str());
    return EXIT_WRITE_FAILED;
  }
  std::printf("wrote %s and %s in %s\n", hlx::tools::SampleImageName(hlx::tools::SampleImageKind::Main).c_str(),
              hlx::tools::SampleImageName(hlx::tools::SampleImageKind::Loader).c_str(), options.directory.c_str());
  return EXIT_OK;
}
