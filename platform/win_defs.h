#pragma once
// Windows message, command and message-box values that the dialogs and the update use, defined from
// their published values so that code above the platform layer needs no Windows header. The Win32
// backend checks each against the SDK's definition.

#include <cstdint>

namespace hlx::win {

inline constexpr std::uint32_t WM_CLOSE = 0x0010;
inline constexpr std::uint32_t WM_QUERYENDSESSION = 0x0011;
inline constexpr std::uint32_t WM_KEYDOWN = 0x0100;
inline constexpr std::uint32_t WM_INITDIALOG = 0x0110;
inline constexpr std::uint32_t WM_COMMAND = 0x0111;
inline constexpr std::uint32_t WM_SYSCOMMAND = 0x0112;
inline constexpr std::uint32_t WM_TIMER = 0x0113;
inline constexpr std::uint32_t WM_POWERBROADCAST = 0x0218;
inline constexpr std::uint32_t WM_APP = 0x8000;

inline constexpr std::uintptr_t SC_CLOSE = 0xF060;
// Notification codes in the high word of WM_COMMAND's wParam.
inline constexpr std::uintptr_t BN_CLICKED = 0;
inline constexpr std::uintptr_t CBN_SELCHANGE = 1;
inline constexpr std::uintptr_t SC_MASK = 0xFFF0;
inline constexpr std::uintptr_t VK_ESCAPE = 0x1B;

inline constexpr std::uintptr_t PBT_APMQUERYSUSPEND = 0x0000;
inline constexpr std::intptr_t BROADCAST_QUERY_DENY = 0x424D5144;

inline constexpr unsigned MB_OK = 0x00000000;
inline constexpr unsigned MB_OKCANCEL = 0x00000001;
inline constexpr unsigned MB_YESNO = 0x00000004;
inline constexpr unsigned MB_ICONHAND = 0x00000010;
inline constexpr unsigned MB_ICONEXCLAMATION = 0x00000030;
inline constexpr unsigned MB_ICONINFORMATION = 0x00000040;
inline constexpr unsigned MB_SYSTEMMODAL = 0x00001000;
inline constexpr unsigned MB_TYPEMASK = 0x0000000F;
inline constexpr unsigned MB_ICONMASK = 0x000000F0;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOW = 5;

// WM_COMMAND's wParam: the notification code in the high word, the control id in the low word.
inline constexpr unsigned COMMAND_CODE_SHIFT = 16;
inline constexpr std::uintptr_t COMMAND_ID_MASK = 0xFFFF;
constexpr std::uintptr_t MakeCommand(int controlId, std::uintptr_t code) {
  return (code << COMMAND_CODE_SHIFT) | (static_cast<std::uintptr_t>(controlId) & COMMAND_ID_MASK);
}
constexpr int CommandId(std::uintptr_t wParam) { return static_cast<int>(wParam & COMMAND_ID_MASK); }
constexpr std::uintptr_t CommandCode(std::uintptr_t wParam) { return (wParam >> COMMAND_CODE_SHIFT) & COMMAND_ID_MASK; }

}  // namespace hlx::win
