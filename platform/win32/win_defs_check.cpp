// Compile-time proof that the Windows values we define for code above the platform layer are the SDK's.
// Our names become macros once <windows.h> is read, so every value is first copied into a constant of
// another name, and only then compared with the SDK's macro.

#include "platform/passthrough.h"
#include "platform/system_facts.h"
#include "platform/win_defs.h"

#include <utility>

namespace hlx::platform::ours {

// Each copy keeps its declared type through auto: uint32_t for messages, uintptr_t for command and
// key codes, unsigned for message-box flags and int for ids and show commands, so the checks below
// must compare by value alone.
constexpr auto wmClose = win::WM_CLOSE;
constexpr auto wmQueryEndSession = win::WM_QUERYENDSESSION;
constexpr auto wmKeyDown = win::WM_KEYDOWN;
constexpr auto wmInitDialog = win::WM_INITDIALOG;
constexpr auto wmCommand = win::WM_COMMAND;
constexpr auto wmSysCommand = win::WM_SYSCOMMAND;
constexpr auto wmTimer = win::WM_TIMER;
constexpr auto wmPowerBroadcast = win::WM_POWERBROADCAST;
constexpr auto wmApp = win::WM_APP;
constexpr auto scClose = win::SC_CLOSE;
// scMask is copied but has no SDK macro to match; it is checked below only against SC_CLOSE.
constexpr auto scMask = win::SC_MASK;
constexpr auto bnClicked = win::BN_CLICKED;
constexpr auto cbnSelChange = win::CBN_SELCHANGE;
constexpr auto vkEscape = win::VK_ESCAPE;
constexpr auto pbtApmQuerySuspend = win::PBT_APMQUERYSUSPEND;
// BROADCAST_QUERY_DENY is signed on our side, matching a window procedure's intptr_t result.
constexpr auto broadcastQueryDeny = win::BROADCAST_QUERY_DENY;
constexpr auto mbOk = win::MB_OK;
constexpr auto mbOkCancel = win::MB_OKCANCEL;
constexpr auto mbYesNo = win::MB_YESNO;
constexpr auto mbIconHand = win::MB_ICONHAND;
constexpr auto mbIconExclamation = win::MB_ICONEXCLAMATION;
constexpr auto mbIconInformation = win::MB_ICONINFORMATION;
constexpr auto mbSystemModal = win::MB_SYSTEMMODAL;
constexpr auto mbTypeMask = win::MB_TYPEMASK;
constexpr auto mbIconMask = win::MB_ICONMASK;
constexpr auto idOk = win::IDOK;
constexpr auto idCancel = win::IDCANCEL;
constexpr auto idYes = win::IDYES;
constexpr auto idNo = win::IDNO;
constexpr auto swHide = win::SW_HIDE;
constexpr auto swShow = win::SW_SHOW;

// These names are unqualified: with windows.h not yet read, they resolve from this namespace
// outward to the program's own declarations in the headers included above.
constexpr auto platformWindows = VER_PLATFORM_WIN32_WINDOWS;
constexpr auto platformNt = VER_PLATFORM_WIN32_NT;
constexpr auto langEnglishUs = LANG_ID_ENGLISH_US;
constexpr auto langJapanese = LANG_ID_JAPANESE;
constexpr auto dataOut = SCSI_IOCTL_DATA_OUT;
constexpr auto dataIn = SCSI_IOCTL_DATA_IN;
// The error values carry a prefix of their own, so each is matched below against a differently
// named SDK error code.
constexpr auto errorIoDevice = PASSTHROUGH_ERROR_IO_DEVICE;
constexpr auto errorGenFailure = PASSTHROUGH_ERROR_GEN_FAILURE;
constexpr auto errorInvalidHandle = PASSTHROUGH_ERROR_INVALID_HANDLE;
constexpr auto errorAccessDenied = PASSTHROUGH_ERROR_ACCESS_DENIED;

}  // namespace hlx::platform::ours

#include <windows.h>
#include <winioctl.h>
#include <ntddscsi.h>

namespace {

namespace ours = hlx::platform::ours;

// Compares by value whatever the two sides' integer types are (the SDK writes some values as long).
#define HLX_SAME_AS_SDK(our, sdk) static_assert(std::cmp_equal(our, sdk), #sdk " differs from the SDK's value")

// The stringized argument is not macro-expanded, so a failing check names the SDK macro, as in
// "WM_CLOSE differs from the SDK's value", rather than its number.
HLX_SAME_AS_SDK(ours::wmClose, WM_CLOSE);
HLX_SAME_AS_SDK(ours::wmQueryEndSession, WM_QUERYENDSESSION);
HLX_SAME_AS_SDK(ours::wmKeyDown, WM_KEYDOWN);
HLX_SAME_AS_SDK(ours::wmInitDialog, WM_INITDIALOG);
HLX_SAME_AS_SDK(ours::wmCommand, WM_COMMAND);
HLX_SAME_AS_SDK(ours::wmSysCommand, WM_SYSCOMMAND);
HLX_SAME_AS_SDK(ours::wmTimer, WM_TIMER);
HLX_SAME_AS_SDK(ours::wmPowerBroadcast, WM_POWERBROADCAST);
HLX_SAME_AS_SDK(ours::wmApp, WM_APP);
// Our side is uintptr_t here; std::cmp_equal compares mathematical values, so differences of width
// and signedness between the two sides cannot make unequal values pass.
HLX_SAME_AS_SDK(ours::scClose, SC_CLOSE);
HLX_SAME_AS_SDK(ours::bnClicked, BN_CLICKED);
HLX_SAME_AS_SDK(ours::cbnSelChange, CBN_SELCHANGE);
HLX_SAME_AS_SDK(ours::vkEscape, VK_ESCAPE);
HLX_SAME_AS_SDK(ours::pbtApmQuerySuspend, PBT_APMQUERYSUSPEND);
HLX_SAME_AS_SDK(ours::broadcastQueryDeny, BROADCAST_QUERY_DENY);
HLX_SAME_AS_SDK(ours::mbOk, MB_OK);
HLX_SAME_AS_SDK(ours::mbOkCancel, MB_OKCANCEL);
HLX_SAME_AS_SDK(ours::mbYesNo, MB_YESNO);
HLX_SAME_AS_SDK(ours::mbIconHand, MB_ICONHAND);
HLX_SAME_AS_SDK(ours::mbIconExclamation, MB_ICONEXCLAMATION);
HLX_SAME_AS_SDK(ours::mbIconInformation, MB_ICONINFORMATION);
HLX_SAME_AS_SDK(ours::mbSystemModal, MB_SYSTEMMODAL);
HLX_SAME_AS_SDK(ours::mbTypeMask, MB_TYPEMASK);
HLX_SAME_AS_SDK(ours::mbIconMask, MB_ICONMASK);
HLX_SAME_AS_SDK(ours::idOk, IDOK);
HLX_SAME_AS_SDK(ours::idCancel, IDCANCEL);
HLX_SAME_AS_SDK(ours::idYes, IDYES);
HLX_SAME_AS_SDK(ours::idNo, IDNO);
HLX_SAME_AS_SDK(ours::swHide, SW_HIDE);
HLX_SAME_AS_SDK(ours::swShow, SW_SHOW);

// The SDK has no name for the mask that strips the system-menu command's four internal low bits;
// it must leave SC_CLOSE whole.
static_assert(std::cmp_equal(ours::scMask & SC_CLOSE, SC_CLOSE), "SC_MASK must keep SC_CLOSE");

// Win32SystemFacts::PlatformId passes the version record's platform field through unchanged, so
// our constants must equal the SDK's to be compared with it.
HLX_SAME_AS_SDK(ours::platformWindows, VER_PLATFORM_WIN32_WINDOWS);
HLX_SAME_AS_SDK(ours::platformNt, VER_PLATFORM_WIN32_NT);
// Each language id is built with MAKELANGID, the sublanguage shifted left by ten over the primary
// language: English US gives (1 << 10) | 0x09 = 0x0409, so a wrong sublanguage fails as surely as
// a wrong primary language.
HLX_SAME_AS_SDK(ours::langEnglishUs, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
HLX_SAME_AS_SDK(ours::langJapanese, MAKELANGID(LANG_JAPANESE, SUBLANG_JAPANESE_JAPAN));
// The transfer directions come from ntddscsi.h, the error codes below from windows.h.
HLX_SAME_AS_SDK(ours::dataOut, SCSI_IOCTL_DATA_OUT);
HLX_SAME_AS_SDK(ours::dataIn, SCSI_IOCTL_DATA_IN);
HLX_SAME_AS_SDK(ours::errorIoDevice, ERROR_IO_DEVICE);
HLX_SAME_AS_SDK(ours::errorGenFailure, ERROR_GEN_FAILURE);
HLX_SAME_AS_SDK(ours::errorInvalidHandle, ERROR_INVALID_HANDLE);
HLX_SAME_AS_SDK(ours::errorAccessDenied, ERROR_ACCESS_DENIED);

#undef HLX_SAME_AS_SDK

}  // namespace
