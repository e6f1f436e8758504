// Links the compiled Windows resources and, when run, checks them against the C++ tables that every
// other platform uses: each string in both language sets, each dialog template's header, the icon, the
// version record and the manifest. The style and language values that the tables define without the
// Windows headers are compared with the headers' own at compile time. Prints each difference; exit
// code 0 when there is none.

// Our headers come first: the Windows headers define some of their names as macros.
#include "platform/system_facts.h"
#include "resources/layouts.h"
#include "resources/texts.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using hlx::DialogLayout;

static_assert(hlx::STYLE_WS_POPUP == WS_POPUP);
static_assert(hlx::STYLE_WS_CHILD == WS_CHILD);
static_assert(hlx::STYLE_WS_VISIBLE == WS_VISIBLE);
static_assert(hlx::STYLE_WS_CAPTION == WS_CAPTION);
static_assert(hlx::STYLE_WS_BORDER == WS_BORDER);
static_assert(hlx::STYLE_WS_VSCROLL == WS_VSCROLL);
static_assert(hlx::STYLE_WS_SYSMENU == WS_SYSMENU);
static_assert(hlx::STYLE_WS_TABSTOP == WS_TABSTOP);
static_assert(hlx::STYLE_DS_MODALFRAME == DS_MODALFRAME);
static_assert(hlx::STYLE_DS_SETFONT == DS_SETFONT);
static_assert(hlx::STYLE_WS_EX_APPWINDOW == WS_EX_APPWINDOW);
static_assert(hlx::STYLE_SS_LEFT == SS_LEFT);
static_assert(hlx::STYLE_SS_NOPREFIX == SS_NOPREFIX);
static_assert(hlx::STYLE_BS_PUSHBUTTON == BS_PUSHBUTTON);
static_assert(hlx::STYLE_BS_DEFPUSHBUTTON == BS_DEFPUSHBUTTON);
static_assert(hlx::STYLE_BS_GROUPBOX == BS_GROUPBOX);
static_assert(hlx::STYLE_BS_TYPEMASK == BS_TYPEMASK);
static_assert(hlx::STYLE_CBS_DROPDOWN == CBS_DROPDOWN);
static_assert(hlx::STYLE_CBS_SORT == CBS_SORT);
static_assert(hlx::platform::LANG_ID_ENGLISH_US == MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
static_assert(hlx::platform::LANG_ID_JAPANESE == MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT));

constexpr WORD LANGUAGES[] = {hlx::platform::LANG_ID_ENGLISH_US, hlx::platform::LANG_ID_JAPANESE};
constexpr int DIALOG_IDS[] = {hlx::IDD_VERSION_INFO, hlx::IDD_UPDATER, hlx::IDD_INDICATOR, hlx::IDD_AUTO};
constexpr int ICON_ID = hlx::IDI_APPLICATION_ICON;
constexpr int VERSION_RECORD_ID = 1;
constexpr int MANIFEST_ID = 1;  // the manifest that the loader reads when it creates the process
constexpr int STRINGS_PER_BLOCK = 16;

int g_failures = 0;

void Fail(const char* what, int id, WORD language) {
  std::fprintf(stderr, "%s: id %d, language %04x\n", what, id, static_cast<unsigned>(language));
  ++g_failures;
}

const BYTE* FindData(LPCSTR type, int id, WORD language, DWORD* size) {
  HRSRC found = FindResourceExA(nullptr, type, MAKEINTRESOURCEA(id), language);
  if (found == nullptr) {
    return nullptr;
  }
  *size = SizeofResource(nullptr, found);
  return static_cast<const BYTE*>(LockResource(LoadResource(nullptr, found)));
}

std::wstring Utf16(const std::string& utf8) {
  if (utf8.empty()) {
    return {};
  }
  const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                                         nullptr, 0);
  std::wstring text(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), text.data(), length);
  return text;
}

// A string table block holds 16 counted UTF-16 strings; string id n lives in block n / 16 + 1.
bool ReadString(int id, WORD language, std::wstring* text) {
  DWORD size = 0;
  const BYTE* block = FindData(RT_STRING, id / STRINGS_PER_BLOCK + 1, language, &size);
  if (block == nullptr) {
    return false;
  }
  const WCHAR* entry = reinterpret_cast<const WCHAR*>(block);
  for (int index = 0; index < id % STRINGS_PER_BLOCK; ++index) {
    entry += 1 + *entry;
  }
  text->assign(entry + 1, *entry);
  return true;
}

void CheckStrings(WORD language) {
  for (int id = hlx::FIRST_TEXT_ID; id <= hlx::LAST_TEXT_ID; ++id) {
    std::wstring text;
    if (!ReadString(id, language, &text)) {
      Fail("string missing", id, language);
    } else if (text != Utf16(hlx::LoadText(id, language))) {
      Fail("string differs from the table", id, language);
    }
  }
}

// The fixed header of a DIALOGEX template, up to the dialog's size.
struct DialogTemplateHeader {
  WORD version;
  WORD signature;
  DWORD helpId;
  DWORD extendedStyle;
  DWORD style;
  WORD controlCount;
  short x;
  short y;
  short width;
  short height;
};

void CheckDialog(int id, WORD language) {
  const DialogLayout* layout = hlx::FindDialogLayout(id, language);
  DWORD size = 0;
  const BYTE* data = FindData(RT_DIALOG, id, language, &size);
  if (data == nullptr || layout == nullptr || size < sizeof(DialogTemplateHeader)) {
    Fail("dialog missing", id, language);
    return;
  }
  DialogTemplateHeader header;
  std::memcpy(&header, data, sizeof header);
  if (header.style != layout->style || header.extendedStyle != layout->extendedStyle ||
      header.controlCount != static_cast<WORD>(layout->controls.size()) || header.width != layout->width ||
      header.height != layout->height) {
    Fail("dialog template differs from the layout", id, language);
  }
}

void CheckPresent(LPCSTR type, int id, WORD language, const char* what) {
  DWORD size = 0;
  if (FindData(type, id, language, &size) == nullptr) {
    Fail(what, id, language);
  }
}

}  // namespace

int main() {
  for (WORD language : LANGUAGES) {
    CheckStrings(language);
    for (int id : DIALOG_IDS) {
      CheckDialog(id, language);
    }
    CheckPresent(RT_VERSION, VERSION_RECORD_ID, language, "version record missing");
  }
  CheckPresent(RT_GROUP_ICON, ICON_ID, hlx::platform::LANG_ID_JAPANESE, "icon missing");
  CheckPresent(RT_MANIFEST, MANIFEST_ID, MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL),
               "manifest missing");
  if (g_failures != 0) {
    std::printf("%d differences\n", g_failures);
    return 1;
  }
  std::printf("resources match the tables\n");
  return 0;
}
