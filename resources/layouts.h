#pragma once
// The dialog layouts of the program, in English and Japanese, as plain data: what each dialog template
// holds (caption, font, size, styles) and every control in template order with its id, kind, style,
// text and place in dialog units. The Windows build creates its dialogs from the same layouts compiled
// into the resources; the other front ends draw them from here.

#include <cstdint>
#include <span>
#include <string_view>

namespace hlx {

enum DialogId : int {
  IDD_VERSION_INFO = 100,  // version information, opened from the main dialog's system menu
  IDD_UPDATER = 102,       // the main dialog
  IDD_INDICATOR = 129,     // the progress indicator
  IDD_AUTO = 130,          // the hidden automatic-mode dialog
};

// The program's icon: the main dialog's caption and task list, and the program file.
inline constexpr int IDI_APPLICATION_ICON = 128;

enum ControlId : int {
  IDC_DRIVE_LIST = 1000,
  IDC_UPDATE = 1002,
  IDC_DRIVE_NAME = 1004,
  IDC_CURRENT_VERSION = 1005,
  IDC_NEW_VERSION = 1006,
  IDC_PROGRESS = 1007,
  IDC_COUNTDOWN = 1008,
};

// The id of a control that the program never addresses (labels, frames).
inline constexpr int NO_CONTROL_ID = -1;

// Window and control style bits that the layouts use, from their published Win32 values. Each name is
// the Win32 name with a STYLE_ prefix, so that a file that also sees the Windows headers does not collide
// with their macros.
inline constexpr std::uint32_t STYLE_WS_POPUP = 0x80000000;
inline constexpr std::uint32_t STYLE_WS_CHILD = 0x40000000;
inline constexpr std::uint32_t STYLE_WS_VISIBLE = 0x10000000;
inline constexpr std::uint32_t STYLE_WS_CAPTION = 0x00C00000;
inline constexpr std::uint32_t STYLE_WS_BORDER = 0x00800000;
inline constexpr std::uint32_t STYLE_WS_VSCROLL = 0x00200000;
inline constexpr std::uint32_t STYLE_WS_SYSMENU = 0x00080000;
inline constexpr std::uint32_t STYLE_WS_TABSTOP = 0x00010000;
inline constexpr std::uint32_t STYLE_DS_MODALFRAME = 0x00000080;
inline constexpr std::uint32_t STYLE_DS_SETFONT = 0x00000040;
inline constexpr std::uint32_t STYLE_WS_EX_APPWINDOW = 0x00040000;
inline constexpr std::uint32_t STYLE_SS_LEFT = 0x00000000;
inline constexpr std::uint32_t STYLE_SS_NOPREFIX = 0x00000080;  // "&" is shown, not taken as an access key
inline constexpr std::uint32_t STYLE_BS_PUSHBUTTON = 0x00000000;
inline constexpr std::uint32_t STYLE_BS_DEFPUSHBUTTON = 0x00000001;
inline constexpr std::uint32_t STYLE_BS_GROUPBOX = 0x00000007;
inline constexpr std::uint32_t STYLE_BS_TYPEMASK = 0x0000000F;
inline constexpr std::uint32_t STYLE_CBS_DROPDOWN = 0x00000002;
inline constexpr std::uint32_t STYLE_CBS_SORT = 0x00000100;

enum class ControlKind {
  Static,       // a text label (window class "Static")
  PushButton,   // class "Button"; the default button carries STYLE_BS_DEFPUSHBUTTON
  GroupBox,     // class "Button" with STYLE_BS_GROUPBOX: a captioned frame
  ComboBox,     // class "ComboBox"
  ProgressBar,  // class "msctls_progress32"
};

struct ControlLayout {
  int id;               // NO_CONTROL_ID for controls that the program never addresses
  ControlKind kind;
  std::uint32_t style;  // the template's full style word, WS_CHILD and WS_VISIBLE included
  std::string_view text;  // UTF-8; empty when the control has none
  int x;
  int y;
  int width;
  int height;
};

struct DialogLayout {
  int id;
  std::uint16_t language;  // platform::LANG_ID_ENGLISH_US or platform::LANG_ID_JAPANESE
  std::string_view caption;  // UTF-8
  std::string_view fontName;
  int fontPointSize;
  int width;
  int height;
  bool visibleAtCreation;
  std::uint32_t style;
  std::uint32_t extendedStyle;
  std::span<const ControlLayout> controls;  // in template order, which is also the tab order
};

// The layout of a dialog in the language set that the installed system facts choose; nullptr for an
// unknown dialog id.
const DialogLayout* FindDialogLayout(int dialogId);
// The layout in the given language (LANG_ID_JAPANESE; anything else finds English).
const DialogLayout* FindDialogLayout(int dialogId, std::uint16_t language);
// The first control of the dialog with that id; nullptr when there is none.
const ControlLayout* FindControl(const DialogLayout& dialog, int controlId);

}  // namespace hlx
