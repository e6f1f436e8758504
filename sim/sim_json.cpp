/*
 * Turns a JSON drive file into a SimWorld and refuses anything it does not understand. BuildWorld
 * checks the top-level keys, then fills in the system facts, the screen saver, the ASPI layer and
 * the drives, and opens the trace file last. Each check throws DriveFileError with a dotted key
 * path such as drives[0].faults[1].sense. All drives are parsed before any is added, then placed
 * on ASPI addresses in two rounds. LoadWorldFromJsonText catches every exception and returns it as
 * error text with no world; the file and environment entry points build on it.
 */
#include "sim/sim_json.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace hlx::sim {

namespace {

using nlohmann::json;

constexpr Sense DEFAULT_FAULT_SENSE{0x04, 0x44, 0x00};  // hardware error, internal target failure
constexpr int MAX_ADAPTER = 0xFF;
constexpr std::size_t HEX_DIGITS_PER_BYTE = 2;
constexpr int HEX_BASE = 16;
constexpr char FIRST_DRIVE_LETTER = 'C';
constexpr char LAST_DRIVE_LETTER = 'Z';

// Anything wrong with the drive file; the message names the key.
class DriveFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Every message starts with the key path: Fail("drives[0].vendor", "longer than 8 characters")
// reads "drives[0].vendor: longer than 8 characters".
[[noreturn]] void Fail(const std::string& where, const std::string& what) { throw DriveFileError(where + ": " + what); }

// An empty path is the top level, so a top-level key appears on its own, as "trace" rather than
// ".trace".
std::string At(const std::string& where, const char* key) { return where.empty() ? key : where + "." + key; }

// The keys that each kind of object in a drive file knows; any other key is a mistake (a misspelt key would
// otherwise be ignored, and the run would do something else than its author meant).
using KnownKeys = std::span<const std::string_view>;
constexpr auto TOP_LEVEL_KEYS = std::to_array<std::string_view>({"platform", "trace", "code_page", "language", "screen_saver", "aspi", "drives"});
constexpr auto ASPI_KEYS = std::to_array<std::string_view>({"loads", "status", "adapters"});
constexpr auto DRIVE_KEYS = std::to_array<std::string_view>({"letter", "opens", "adapter", "target", "vendor", "product", "revision",
                                  "date", "state", "drive_info", "medium", "busy_polls", "received", "faults", "later",
                                  "after_restart", "leaves_at_restart"});
constexpr auto FIRMWARE_KEYS = std::to_array<std::string_view>({"revision", "date"});
constexpr auto LATER_KEYS = std::to_array<std::string_view>({"after_inquiries", "product", "revision", "date"});
constexpr auto FAULT_KEYS = std::to_array<std::string_view>({"op", "buffer", "nth", "count", "sense", "refuse", "hold_until"});

// The first unknown key found stops the load and is named with its full path, such as
// drives[1].colour.
void RefuseUnknownKeys(const json& object, KnownKeys known, const std::string& where) {
  for (const auto& [key, value] : object.items()) {
    if (std::find(known.begin(), known.end(), key) == known.end()) Fail(At(where, key.c_str()), "unknown key");
  }
}

// Line and column (both from 1) of the byte at `offset` (from 1, as the parser counts) in `text`.
std::string LineAndColumn(const std::string& text, std::size_t offset) {
  const std::size_t end = std::min(offset == 0 ? 0 : offset - 1, text.size());
  std::size_t line = 1;
  std::size_t lineStart = 0;
  for (std::size_t at = 0; at < end; ++at) {
    if (text[at] != '\n') continue;
    ++line;
    lineStart = at + 1;
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(end - lineStart + 1);
}

const json* Find(const json& object, const char* key) {
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

bool GetBool(const json& object, const char* key, bool fallback, const std::string& where) {
  const json* value = Find(object, key);
  if (!value) return fallback;
  // A key that is present with the wrong type fails instead of falling back, so "medium": "yes" is
  // refused.
  if (!value->is_boolean()) Fail(At(where, key), "expected true or false");
  return value->get<bool>();
}

long long GetInt(const json& object, const char* key, long long fallback, long long low, long long high,
                 const std::string& where) {
  const json* value = Find(object, key);
  if (!value) return fallback;
  // A value written with a fraction, such as 3.0, is refused too, because it is not stored as an
  // integer.
  if (!value->is_number_integer()) Fail(At(where, key), "expected a whole number");
  // Judged as written: a number beyond the signed range is too large, never wrapped into it.
  const bool beyondSigned = value->is_number_unsigned() && value->get<std::uint64_t>() > std::uint64_t{LLONG_MAX};
  // Both ends are inclusive: busy_polls takes 0 to UINT32_MAX, so -1 is refused and the message
  // gives that range.
  if (beyondSigned || value->get<long long>() < low || value->get<long long>() > high) {
    Fail(At(where, key), "expected a number from " + std::to_string(low) + " to " + std::to_string(high));
  }
  return value->get<long long>();
}

std::optional<std::string> GetString(const json& object, const char* key, const std::string& where) {
  const json* value = Find(object, key);
  if (!value) return std::nullopt;
  if (!value->is_string()) Fail(At(where, key), "expected a string");
  return value->get<std::string>();
}

// A path under `key`, made absolute against the current directory: an empty text, a zero character
// or a path the system cannot resolve is refused here, by its key, instead of failing later.
std::optional<std::string> GetPath(const json& object, const char* key, const std::string& where) {
  const auto text = GetString(object, key, where);
  if (!text) return std::nullopt;
  if (text->empty()) Fail(At(where, key), "expected a path, got an empty text");
  if (text->find('\0') != std::string::npos) Fail(At(where, key), "a path cannot hold a zero character");
  std::error_code failure;
  // absolute() joins a relative path to the current directory without checking that the path
  // exists: "out" becomes the current directory followed by out.
  const std::filesystem::path absolute = std::filesystem::absolute(*text, failure);
  if (failure) Fail(At(where, key), "cannot use the path \"" + *text + "\": " + failure.message());
  return absolute.string();
}

// "3b", "3B" or "0x3b".
std::optional<unsigned> ParseHex(std::string text) {
  // The prefix is dropped only when digits can follow it, so "0x" on its own is kept and fails on
  // the x.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.erase(0, 2);
  // Up to four digits pass here, so "100" parses to 256 and HexByte refuses it with a readable
  // message; the digit check also keeps stoul from throwing.
  if (text.empty() || text.size() > HEX_DIGITS_PER_BYTE * 2) return std::nullopt;
  for (char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
  }
  return static_cast<unsigned>(std::stoul(text, nullptr, HEX_BASE));
}

std::uint8_t HexByte(const std::string& text, const std::string& where) {
  const auto value = ParseHex(text);
  if (!value || *value > 0xFF) Fail(where, "expected a hex byte such as \"3b\", got \"" + text + "\"");
  return static_cast<std::uint8_t>(*value);
}

// "kk-aa-qq" in hex.
Sense ParseSense(const std::string& text, const std::string& where) {
  std::array<std::uint8_t, 3> parts{};
  std::istringstream in(text);
  std::string part;
  std::size_t count = 0;
  // Each dash-separated part must be one hex byte: "03-0c-00" gives key 03, ASC 0c and ASCQ 00. A
  // fourth part fails at once, and fewer than three fail after the loop.
  while (std::getline(in, part, '-')) {
    if (count == parts.size()) Fail(where, "expected key-asc-ascq such as \"03-0c-00\"");
    parts[count++] = HexByte(part, where);
  }
  if (count != parts.size()) Fail(where, "expected key-asc-ascq such as \"03-0c-00\"");
  return Sense{parts[0], parts[1], parts[2]};
}

// A refusal's error code: 0 is the code of a request that went through, so it never refuses anything.
constexpr std::uint64_t LOWEST_ERROR_CODE = 1;
constexpr std::uint64_t HIGHEST_ERROR_CODE = UINT32_MAX;

std::uint32_t RefusalCode(const json& value, const std::string& where) {
  // The number must be stored as unsigned, so a negative or fractional code is refused, as are 0
  // and anything above 32 bits.
  if (value.is_number()) {
    if (!value.is_number_unsigned() || value.get<std::uint64_t>() < LOWEST_ERROR_CODE ||
        value.get<std::uint64_t>() > HIGHEST_ERROR_CODE) {
      Fail(where, "expected an error code from " + std::to_string(LOWEST_ERROR_CODE) + " to " +
                      std::to_string(HIGHEST_ERROR_CODE));
    }
    return static_cast<std::uint32_t>(value.get<std::uint64_t>());
  }
  if (!value.is_string()) Fail(where, "expected \"io_device\", \"io_device_twice\", \"other\" or an error code");
  const auto text = value.get<std::string>();
  // Both names give the same error code; the twice form differs only in the count that ParseFault
  // sets.
  if (text == "io_device" || text == "io_device_twice") return platform::PASSTHROUGH_ERROR_IO_DEVICE;
  if (text == "other") return platform::PASSTHROUGH_ERROR_GEN_FAILURE;
  Fail(where, "expected \"io_device\", \"io_device_twice\", \"other\" or an error code");
}

Fault ParseFault(const json& entry, const std::string& where) {
  if (!entry.is_object()) Fail(where, "expected an object");
  RefuseUnknownKeys(entry, FAULT_KEYS, where);
  Fault fault;
  const auto op = GetString(entry, "op", where);
  if (!op) Fail(At(where, "op"), "missing");
  // The opcode is read before "buffer" because a buffer id is allowed only on the two buffer
  // commands.
  fault.opcode = HexByte(*op, At(where, "op"));
  if (const auto buffer = GetString(entry, "buffer", where)) {
    // Only the buffer commands carry a buffer id: on another command the key would match nothing.
    if (fault.opcode != SIM_OP_READ_BUFFER && fault.opcode != SIM_OP_WRITE_BUFFER) {
      Fail(At(where, "buffer"), "only READ BUFFER (3c) and WRITE BUFFER (3b) carry a buffer id");
    }
    fault.bufferId = HexByte(*buffer, At(where, "buffer"));
  }
  // nth and count both default to 1, and 0 is refused for either.
  fault.nth = static_cast<unsigned>(GetInt(entry, "nth", 1, 1, UINT32_MAX, where));
  fault.count = static_cast<unsigned>(GetInt(entry, "count", 1, 1, UINT32_MAX, where));
  fault.sense = DEFAULT_FAULT_SENSE;
  if (const auto sense = GetString(entry, "sense", where)) fault.sense = ParseSense(*sense, At(where, "sense"));
  if (const json* refuse = Find(entry, "refuse")) {
    // A refused request never reaches the drive, so it never answers with a sense.
    if (Find(entry, "sense")) Fail(At(where, "refuse"), "a refused request has no \"sense\"; give one of the two");
    fault.action = FaultAction::Refuse;
    fault.refusal = RefusalCode(*refuse, At(where, "refuse"));
    if (refuse->is_string() && refuse->get<std::string>() == "io_device_twice") {
      if (Find(entry, "count")) Fail(At(where, "count"), "\"io_device_twice\" refuses two attempts; leave out \"count\"");
      fault.count = 2;
    }
  }
  // A hold_until path makes the fault a Hold that waits for that file, stored as an absolute path.
  if (const auto until = GetPath(entry, "hold_until", where)) {
    fault.action = FaultAction::Hold;
    fault.releaseFile = *until;
  }
  return fault;
}

std::string CheckedLength(const std::string& text, std::size_t size, const std::string& where) {
  // Shorter texts pass unchanged; they are padded with blanks when the drive answers.
  if (text.size() > size) Fail(where, "longer than " + std::to_string(size) + " characters");
  return text;
}

DriveInfoBlock ParseDriveInfo(const std::string& hex, const std::string& where) {
  // Exactly two hex digits per byte, with no prefix or separators: 96 digits for the 48-byte
  // block.
  if (hex.size() != DRIVE_INFO_SIZE * HEX_DIGITS_PER_BYTE) Fail(where, "expected 96 hex digits");
  DriveInfoBlock block{};
  for (std::size_t i = 0; i < DRIVE_INFO_SIZE; ++i) block[i] = HexByte(hex.substr(i * HEX_DIGITS_PER_BYTE, 2), where);
  return block;
}

// "after_restart": "new", "old", or an object with "revision" and "date" (each defaulting to the drive's
// own from before). Read after the drive's revision and date.
void ParseAfterRestart(const json& entry, DriveConfig& config, const std::string& where) {
  const json* value = Find(entry, "after_restart");
  if (!value) return;
  const std::string here = At(where, "after_restart");
  if (value->is_object()) {
    RefuseUnknownKeys(*value, FIRMWARE_KEYS, here);
    config.afterRestart = FirmwareAfterRestart::Other;
    // The object form starts from the drive's own revision and date, which is why ParseDriveConfig
    // reads those first; giving only "date" keeps the revision.
    config.otherFirmware = FirmwareImage{config.revision, config.date};
    if (auto revision = GetString(*value, "revision", here))
      config.otherFirmware.revision = CheckedLength(*revision, INQUIRY_REVISION_SIZE, At(here, "revision"));
    if (auto date = GetString(*value, "date", here))
      config.otherFirmware.date = CheckedLength(*date, INQUIRY_DATE_SIZE, At(here, "date"));
    return;
  }
  // A value that is not a string becomes an empty kind and fails with the same message as an
  // unknown word.
  const std::string kind = value->is_string() ? value->get<std::string>() : std::string();
  if (kind == "new") {
    config.afterRestart = FirmwareAfterRestart::Received;
  } else if (kind == "old") {
    config.afterRestart = FirmwareAfterRestart::Kept;
  } else {
    Fail(here, "expected \"new\", \"old\" or an object with \"revision\" and \"date\"");
  }
}

DriveConfig ParseDriveConfig(const json& entry, const std::string& where) {
  RefuseUnknownKeys(entry, DRIVE_KEYS, where);
  DriveConfig config;
  const auto text = [&](const char* key, std::string& field, std::size_t size) {
    if (auto value = GetString(entry, key, where)) field = CheckedLength(*value, size, At(where, key));
  };
  text("vendor", config.vendor, INQUIRY_VENDOR_SIZE);
  text("product", config.product, INQUIRY_PRODUCT_SIZE);
  text("revision", config.revision, INQUIRY_REVISION_SIZE);
  text("date", config.date, INQUIRY_DATE_SIZE);
  if (auto hex = GetString(entry, "drive_info", where))
    config.driveInfo = ParseDriveInfo(*hex, At(where, "drive_info"));
  // Read after drive_info, so a state character replaces byte 32 of a block given in the file as
  // well as of the default block.
  if (auto state = GetString(entry, "state", where)) {
    if (state->size() != 1) Fail(At(where, "state"), "expected one character");
    config.driveInfo[DRIVE_INFO_STATE_BYTE] = static_cast<std::uint8_t>((*state)[0]);
  }
  config.medium = GetBool(entry, "medium", config.medium, where);
  // 0 is allowed: the drive then comes back from the restart without any busy poll.
  config.busyPolls = static_cast<unsigned>(GetInt(entry, "busy_polls", config.busyPolls, 0, UINT32_MAX, where));
  ParseAfterRestart(entry, config, where);
  if (auto folder = GetPath(entry, "received", where)) {
    std::error_code ignored;
    // A path that does not exist yet is accepted; only an existing path that is not a folder is
    // refused. Errors from the checks are ignored, so a path that cannot be checked counts as not
    // there.
    if (std::filesystem::exists(*folder, ignored) && !std::filesystem::is_directory(*folder, ignored)) {
      Fail(At(where, "received"), "\"" + *folder + "\" is there and is not a folder");
    }
    config.receivedFolder = *folder;
  }
  if (const json* later = Find(entry, "later")) {
    const std::string at = At(where, "later");
    if (!later->is_object()) Fail(at, "expected an object");
    RefuseUnknownKeys(*later, LATER_KEYS, at);
    // Checked for presence because GetInt would otherwise fall back to 0 and apply the later
    // answer from the first INQUIRY.
    if (!Find(*later, "after_inquiries")) Fail(At(at, "after_inquiries"), "required");
    LaterAnswer answer;
    answer.afterInquiries = static_cast<unsigned>(GetInt(*later, "after_inquiries", 0, 0, UINT32_MAX, at));
    const auto laterText = [&](const char* key, std::string& field, std::size_t size) {
      if (auto value = GetString(*later, key, at)) field = CheckedLength(*value, size, At(at, key));
    };
    laterText("product", answer.product, INQUIRY_PRODUCT_SIZE);
    laterText("revision", answer.revision, INQUIRY_REVISION_SIZE);
    laterText("date", answer.date, INQUIRY_DATE_SIZE);
    config.later = answer;
  }
  if (const json* faults = Find(entry, "faults")) {
    if (!faults->is_array()) Fail(At(where, "faults"), "expected an array");
    for (std::size_t i = 0; i < faults->size(); ++i) {
      config.faults.push_back(ParseFault((*faults)[i], At(where, "faults") + "[" + std::to_string(i) + "]"));
    }
  }
  return config;
}

// Placement comes in two rounds: explicit ASPI addresses first, then the drives without one fill the
// free targets of adapter 0, so that a drive file written for pass-through also works on the ASPI line.
class PlacementPlanner {
 public:
  // Reads the placement keys of DRIVE_KEYS that ParseDriveConfig leaves alone. Giving only one of
  // adapter and target puts the other at 0, and a second drive at the same pair is refused.
  DrivePlacement Explicit(const json& entry, const std::string& where) {
    DrivePlacement placement;
    if (auto letter = GetString(entry, "letter", where)) placement.letter = Letter(*letter, At(where, "letter"));
    placement.volumeOpens = GetBool(entry, "opens", true, where);
    if (Find(entry, "leaves_at_restart"))
      placement.leavesAtRestart = static_cast<unsigned>(GetInt(entry, "leaves_at_restart", 0, 0, UINT32_MAX, where));
    if (Find(entry, "adapter") || Find(entry, "target")) {
      const auto adapter = static_cast<std::uint8_t>(GetInt(entry, "adapter", 0, 0, MAX_ADAPTER, where));
      const auto target = static_cast<std::uint8_t>(GetInt(entry, "target", 0, 0, ASPI_TARGETS_PER_ADAPTER - 1, where));
      if (!taken_.insert({adapter, target}).second) Fail(where, "two drives at the same ASPI address");
      placement.aspi = AspiPlacement{adapter, target};
    }
    return placement;
  }

  // Runs only after every Explicit call, so explicit addresses are reserved first. The other
  // drives take the lowest free targets of adapter 0 in file order: with one drive placed at 0:0,
  // the next gets 0:1. When adapter 0 is full, the drive is left without an ASPI address.
  void FillFreeTarget(DrivePlacement& placement) {
    if (placement.aspi) return;
    for (std::uint8_t target = 0; target < ASPI_TARGETS_PER_ADAPTER; ++target) {
      if (taken_.insert({0, target}).second) {
        placement.aspi = AspiPlacement{0, target};
        return;
      }
    }
  }

 private:
  // A and B are the floppy drives' letters: discovery never looks there.
  char Letter(const std::string& text, const std::string& where) {
    // The letter is made upper case, so "d" means D; any text that is not one character becomes 0
    // and falls outside C to Z.
    const char letter = text.size() == 1 ? static_cast<char>(std::toupper(static_cast<unsigned char>(text[0]))) : 0;
    if (letter < FIRST_DRIVE_LETTER || letter > LAST_DRIVE_LETTER) Fail(where, "expected one drive letter from C to Z");
    if (!letters_.insert(letter).second) Fail(where, "two drives at the same letter");
    return letter;
  }

  std::set<std::pair<std::uint8_t, std::uint8_t>> taken_;
  std::set<char> letters_;
};

void ConfigureFacts(const json& root, SimSystemFacts& facts) {
  // Every fact has a default, so an empty object is a valid drive file with no drives.
  facts.platformId = static_cast<int>(GetInt(root, "platform", platform::VER_PLATFORM_WIN32_NT, 0, INT32_MAX, ""));
  facts.oemCodePage = static_cast<unsigned>(GetInt(root, "code_page", DEFAULT_OEM_CODE_PAGE, 0, UINT16_MAX, ""));
  // Set when the file names either the language or the code page, even when the value given equals
  // the default.
  facts.languageNamed = Find(root, "language") != nullptr || Find(root, "code_page") != nullptr;
  const auto language = GetString(root, "language", "").value_or("english");
  if (language == "english") {
    facts.language = platform::LANG_ID_ENGLISH_US;
  } else if (language == "japanese") {
    facts.language = platform::LANG_ID_JAPANESE;
  } else {
    Fail("language", "expected \"english\" or \"japanese\"");
  }
}

void ConfigureAspi(const json& root, SimAspiLayer& aspi) {
  const json* settings = Find(root, "aspi");
  if (!settings) return;
  if (!settings->is_object()) Fail("aspi", "expected an object");
  RefuseUnknownKeys(*settings, ASPI_KEYS, "aspi");
  // "loads": false makes the ASPI layer fail to load; without the key it loads.
  aspi.SetLoadFails(!GetBool(*settings, "loads", true, "aspi"));
  if (auto status = GetString(*settings, "status", "aspi")) aspi.SetSupportStatus(HexByte(*status, "aspi.status"));
  if (const json* adapters = Find(*settings, "adapters")) {
    if (!adapters->is_array()) Fail("aspi.adapters", "expected an array of strings");
    for (const json& identifier : *adapters) {
      if (!identifier.is_string()) Fail("aspi.adapters", "expected an array of strings");
      aspi.AddAdapter(CheckedLength(identifier.get<std::string>(), ASPI_IDENTIFIER_SIZE, "aspi.adapters"));
    }
  }
}

void AddDrives(const json& root, SimWorld& world) {
  const json* drives = Find(root, "drives");
  if (!drives) return;
  if (!drives->is_array()) Fail("drives", "expected an array");
  PlacementPlanner planner;
  // All drives are parsed and given their explicit placements before any is added, so every
  // explicit address is known before free targets are handed out.
  std::vector<std::pair<DriveConfig, DrivePlacement>> planned;
  for (std::size_t i = 0; i < drives->size(); ++i) {
    const std::string where = "drives[" + std::to_string(i) + "]";
    const json& entry = (*drives)[i];
    if (!entry.is_object()) Fail(where, "expected an object");
    planned.emplace_back(ParseDriveConfig(entry, where), planner.Explicit(entry, where));
  }
  for (std::size_t i = 0; i < planned.size(); ++i) {
    auto& [config, placement] = planned[i];
    planner.FillFreeTarget(placement);
    if (!placement.letter && !placement.aspi) {
      Fail("drives[" + std::to_string(i) + "]", "no letter and no free ASPI target left on adapter 0: nothing could reach it");
    }
    world.AddDrive(std::move(config), placement);
  }
}

std::unique_ptr<SimWorld> BuildWorld(const json& root) {
  if (!root.is_object()) Fail("drive file", "expected an object at the top");
  // Unknown keys are checked first, so a misspelt top-level key is reported before any value is
  // looked at.
  RefuseUnknownKeys(root, TOP_LEVEL_KEYS, "");
  auto world = std::make_unique<SimWorld>();
  ConfigureFacts(root, world->Facts());
  world->Session().StartWithScreenSaver(GetBool(root, "screen_saver", false, ""));
  ConfigureAspi(root, world->Aspi());
  AddDrives(root, *world);
  // The trace file is opened last, so a file refused by any earlier check never opens it. A throw
  // here or earlier destroys the partly built world along with its unique_ptr.
  if (auto trace = GetPath(root, "trace", "")) {
    if (!world->Trace().AppendToFile(*trace)) Fail("trace", "cannot open \"" + *trace + "\"");
  }
  return world;
}

}  // namespace

LoadedWorld LoadWorldFromJsonText(const std::string& text) {
  try {
    // The order of the catches matters: parse_error derives from json::exception, and
    // DriveFileError from std::runtime_error, so each must come before its base.
    return LoadedWorld{BuildWorld(json::parse(text)), {}};
  } catch (const DriveFileError& error) {
    return LoadedWorld{nullptr, error.what()};
  } catch (const json::parse_error& error) {
    // Where the text stops being JSON, in the editor's terms; the parser's own wording helps nobody.
    return LoadedWorld{nullptr, "not valid JSON at " + LineAndColumn(text, error.byte)};
  } catch (const json::exception&) {
    return LoadedWorld{nullptr, "a value is not of the kind that its key takes"};
  } catch (const std::exception& error) {
    // Whatever else goes wrong while the world is built is a refused file too, never the program's end.
    return LoadedWorld{nullptr, std::string("drive file cannot be used: ") + error.what()};
  }
}

LoadedWorld LoadWorldFromFile(const std::string& path) {
  std::error_code failure;
  // A folder is reported as a folder before any attempt to open it; the error code from the check
  // is ignored.
  if (std::filesystem::is_directory(path, failure))
    return LoadedWorld{nullptr, "cannot read the drive file \"" + path + "\": it is a folder"};
  // errno is cleared so that the reason given comes from this open and not from an earlier call;
  // if the open sets no errno, a general reason is used.
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    const int error = errno;
    const std::string reason = error != 0 ? std::generic_category().message(error) : "it cannot be opened";
    return LoadedWorld{nullptr, "cannot read the drive file \"" + path + "\": " + reason};
  }
  std::ostringstream text;
  text << in.rdbuf();
  LoadedWorld loaded = LoadWorldFromJsonText(text.str());
  // Only a failure gets the path in front, as in "drives.json: drives[0]: expected an object".
  if (!loaded.world) loaded.error = path + ": " + loaded.error;
  return loaded;
}

bool SimDrivesRequested() {
  const char* path = std::getenv(SIM_DRIVES_VARIABLE);
  // An unset variable and an empty one both mean no simulated drives.
  return path && *path;
}

LoadedWorld LoadWorldFromEnvironment() {
  // Without the variable the result is a default-constructed LoadedWorld rather than an error.
  if (!SimDrivesRequested()) return LoadedWorld{};
  return LoadWorldFromFile(std::getenv(SIM_DRIVES_VARIABLE));
}

}  // namespace hlx::sim
