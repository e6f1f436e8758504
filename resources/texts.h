#pragma once
// The program's fixed texts in English and Japanese (UTF-8): the message texts, ids 101 to 127, and after
// them the words that the terminal hosts draw themselves (where Windows draws its own) and the later
// messages. A lookup by id finds the
// text in the language that the system chose for resources: Japanese on a Japanese system, English on
// any other.

#include <cstdint>
#include <string>

namespace hlx {

enum TextId : int {
  IDS_VERSION_MENU = 101,
  IDS_TARGET_NOT_FOUND = 102,
  IDS_ASPI_LOAD_FAILED = 103,
  IDS_ASPI_SUPPORT_INFO_MISSING = 104,
  IDS_ASPI_SEND_COMMAND_MISSING = 105,
  IDS_UNKNOWN_OS = 106,
  IDS_DISC_IN_DRIVE_RETRY = 107,
  IDS_DEVICE_OPEN_FAILED = 108,
  IDS_UPDATE_COMPLETE_RESTART = 109,
  IDS_UNEXPECTED_ERROR = 110,
  IDS_COMMAND_ERROR_UNUSED = 111,
  IDS_CAPTION = 112,
  IDS_WARNING = 113,
  IDS_FILE_NOT_FOUND = 114,
  IDS_EXIT_WINDOWS_LATER = 115,
  IDS_UPDATE_FAILED = 116,
  IDS_COMPLETED = 117,
  IDS_INCOMPATIBLE_FILE = 118,
  IDS_COMMAND_ERROR = 119,
  IDS_FILE_OPEN_ERROR = 120,
  IDS_UPDATE_UNNECESSARY = 121,
  IDS_PLEASE_WAIT = 122,
  IDS_DISC_IN_DRIVE = 123,
  IDS_REBOOT_NOTE = 124,
  IDS_SECONDS_TO_GO = 125,
  IDS_LIMITED_USER = 126,
  IDS_MORE_THAN_ONE_DRIVE = 127,
  // The terminal hosts' line under the countdown: %1 bytes written of %2, %3 percent.
  IDS_BYTES_WRITTEN = 128,
  // The words for a message box's icon and the labels of its buttons on a terminal.
  IDS_ICON_ERROR = 129,
  IDS_ICON_QUESTION = 130,
  IDS_ICON_WARNING = 131,
  IDS_ICON_INFORMATION = 132,
  IDS_BUTTON_OK = 133,
  IDS_BUTTON_CANCEL = 134,
  IDS_BUTTON_YES = 135,
  IDS_BUTTON_NO = 136,
  // The system refused the restart after a successful update.
  IDS_RESTART_BY_HAND = 137,
  // After the update the drive reports another firmware than the one written: %1 the drive's version and
  // date, %2 those of the image written.
  IDS_FIRMWARE_NOT_TAKEN = 138,
};

inline constexpr int FIRST_TEXT_ID = IDS_VERSION_MENU;
inline constexpr int LAST_MESSAGE_TEXT_ID = IDS_MORE_THAN_ONE_DRIVE;  // the first set: 101 to 127
inline constexpr int LAST_TEXT_ID = IDS_FIRMWARE_NOT_TAKEN;

// The language set that the lookups use for a system language: LANG_ID_JAPANESE on a Japanese system,
// LANG_ID_ENGLISH_US on any other, as the Windows resource lookup falls back to the English set.
std::uint16_t ResourceLanguageSet(std::uint16_t systemLanguage);
// The language set for the installed system facts (English when none are installed).
std::uint16_t ResourceLanguageSet();

// The text in the language of the installed system facts; empty when there is no such id.
std::string LoadText(int id);
// The text in the given language (LANG_ID_JAPANESE; anything else finds English).
std::string LoadText(int id, std::uint16_t language);

}  // namespace hlx
