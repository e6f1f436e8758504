// hlx_ui_driver: drives the program's real windows for the tests under Wine, from a console program run in
// the same Wine session. One command per run; everything it sees is printed as lines (UTF-8) that the
// test asserts:
//
//   window "<caption>"                          a top-level window found
//   control <id> <class> "<text>"               each of its controls, in their order (\r \n \" \\ escaped)
//   entry <id> <index> "<text>"                 each entry of a combo box's list, after the control
//   selected <id> <index>                       the combo box's selected entry (-1: none)
//   fits <id> <width>x<height> in <width>x<height>    a static text measured in its control (layout)
//   clipped <id> <width>x<height> in <width>x<height>
//   count <n>, gone, pressed <id>, sent <result>, posted, timeout
//
// Commands (times in milliseconds; captions are matched exactly):
//   wait CAPTION TIMEOUT [ID]  waits for a visible window and prints it    (exit 0, or 2 on time-out);
//                              with ID, only a window that has control ID (a message box and the dialog
//                              it belongs to share their caption)
//   gone CAPTION TIMEOUT     waits until no visible window has the caption (exit 0, or 2)
//   count CAPTION            prints how many visible windows have it
//   filled CAPTION ID TIMEOUT  waits for a visible window whose control ID has a text (one that the
//                            program fills in later), then prints it  (exit 0, or 2)
//   press CAPTION ID         clicks button ID of the window with that caption that has it (BM_CLICK)
//   send CAPTION ID MSG WPARAM TIMEOUT   sends a message (numbers; lParam 0) to the window with that
//                            caption that has control ID (0: any) and prints the answer, or "timeout"
//                            when none came in time (exit 2): the answer may wait for a box of its own
//   post CAPTION ID MSG WPARAM           posts it instead (for messages whose handler runs a dialog)
//   layout TEMPLATE TIMEOUT  shows a dialog template of our own resources (the program's), prints its
//                            controls and whether each static text fits its control in the dialog's
//                            font, then runs until its OK button is pressed (exit 0, or 2)

#include <windows.h>
#include <shellapi.h>

#include <cwchar>
#include <string>
#include <vector>

namespace {

constexpr int EXIT_DONE = 0;
constexpr int EXIT_USAGE = 1;
constexpr int EXIT_TIMED_OUT = 2;
constexpr DWORD POLL_MS = 10;
constexpr UINT MESSAGE_TIMEOUT_MS = 5000;
constexpr int TEXT_ROOM = 4096;
constexpr int CLASS_ROOM = 64;
constexpr UINT_PTR HOLD_TIMER = 1;

void Print(const std::wstring& line) {
  const std::wstring withEnd = line + L"\n";
  const int size = WideCharToMultiByte(CP_UTF8, 0, withEnd.c_str(), static_cast<int>(withEnd.size()), nullptr, 0,
                                       nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, withEnd.c_str(), static_cast<int>(withEnd.size()), bytes.data(), size, nullptr,
                      nullptr);
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

std::wstring Quoted(const std::wstring& text) {
  std::wstring out = L"\"";
  for (wchar_t c : text) {
    if (c == L'\r') out += L"\\r";
    else if (c == L'\n') out += L"\\n";
    else if (c == L'"') out += L"\\\"";
    else if (c == L'\\') out += L"\\\\";
    else out += c;
  }
  return out + L"\"";
}

// WM_GETTEXT reaches windows of other processes (the system copies the text across).
std::wstring TextOf(HWND window) {
  std::vector<wchar_t> text(TEXT_ROOM, L'\0');
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                           MESSAGE_TIMEOUT_MS, &copied)) {
    return L"";
  }
  return std::wstring(text.data(), static_cast<std::size_t>(copied));
}

std::wstring ClassOf(HWND window) {
  wchar_t name[CLASS_ROOM] = {};
  GetClassNameW(window, name, CLASS_ROOM);
  return name;
}

constexpr int ANY_CONTROL = 0;

struct Search {
  const std::wstring* caption;
  int controlId;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectCaptioned(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<Search*>(context);
  if (IsWindowVisible(window) && TextOf(window) == *search->caption &&
      (search->controlId == ANY_CONTROL || GetDlgItem(window, search->controlId) != nullptr)) {
    search->found.push_back(window);
  }
  return TRUE;
}

std::vector<HWND> VisibleWindows(const std::wstring& caption, int controlId = ANY_CONTROL) {
  Search search{&caption, controlId, {}};
  EnumWindows(CollectCaptioned, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// A message to another process's window that answers a number; `fallback` when it does not answer.
LRESULT Ask(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT fallback) {
  DWORD_PTR answer = 0;
  if (!SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, MESSAGE_TIMEOUT_MS, &answer)) {
    return fallback;
  }
  return static_cast<LRESULT>(answer);
}

// The list of a combo box: the system copies CB_GETLBTEXT's text across processes as it does WM_GETTEXT's.
void PrintComboEntries(HWND combo) {
  const std::wstring id = std::to_wstring(GetDlgCtrlID(combo));
  const LRESULT entries = Ask(combo, CB_GETCOUNT, 0, 0, 0);
  for (LRESULT index = 0; index < entries; ++index) {
    const LRESULT length = Ask(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0, CB_ERR);
    if (length == CB_ERR || length >= TEXT_ROOM) continue;
    std::vector<wchar_t> text(TEXT_ROOM, L'\0');
    const LRESULT copied =
        Ask(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()), CB_ERR);
    if (copied == CB_ERR) continue;
    Print(L"entry " + id + L" " + std::to_wstring(index) + L" " +
          Quoted(std::wstring(text.data(), static_cast<std::size_t>(copied))));
  }
  Print(L"selected " + id + L" " + std::to_wstring(Ask(combo, CB_GETCURSEL, 0, 0, CB_ERR)));
}

BOOL CALLBACK PrintControl(HWND control, LPARAM) {
  Print(L"control " + std::to_wstring(GetDlgCtrlID(control)) + L" " + ClassOf(control) + L" " + Quoted(TextOf(control)));
  if (ClassOf(control) == L"ComboBox") PrintComboEntries(control);
  return TRUE;
}

void PrintWindow(HWND window) {
  Print(L"window " + Quoted(TextOf(window)));
  EnumChildWindows(window, PrintControl, 0);
}

// Polls until `done` holds or the time is up.
template <class Condition>
bool PollUntil(Condition done, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    if (done()) return true;
    if (GetTickCount() - start >= timeoutMs) return false;
    Sleep(POLL_MS);
  }
}

// Waits for a visible window with the caption (and control `controlId`, when given) that `accept` takes,
// and prints it.
template <class Acceptable>
int WaitForWindowThat(const std::wstring& caption, DWORD timeoutMs, int controlId, Acceptable accept) {
  HWND window = nullptr;
  const bool seen = PollUntil([&] {
    for (const HWND candidate : VisibleWindows(caption, controlId)) {
      if (window == nullptr && accept(candidate)) window = candidate;
    }
    return window != nullptr;
  }, timeoutMs);
  if (!seen) {
    Print(L"timeout");
    return EXIT_TIMED_OUT;
  }
  PrintWindow(window);
  return EXIT_DONE;
}

int WaitForWindow(const std::wstring& caption, DWORD timeoutMs, int controlId) {
  return WaitForWindowThat(caption, timeoutMs, controlId, [](HWND) { return true; });
}

int WaitUntilFilled(const std::wstring& caption, int controlId, DWORD timeoutMs) {
  return WaitForWindowThat(caption, timeoutMs, controlId,
                           [&](HWND window) { return !TextOf(GetDlgItem(window, controlId)).empty(); });
}

int WaitUntilGone(const std::wstring& caption, DWORD timeoutMs) {
  if (!PollUntil([&] { return VisibleWindows(caption).empty(); }, timeoutMs)) {
    Print(L"timeout");
    return EXIT_TIMED_OUT;
  }
  Print(L"gone");
  return EXIT_DONE;
}

HWND FirstWindow(const std::wstring& caption, int controlId = ANY_CONTROL) {
  const auto found = VisibleWindows(caption, controlId);
  if (found.empty()) Print(L"no window " + Quoted(caption));
  return found.empty() ? nullptr : found.front();
}

int Press(const std::wstring& caption, int controlId) {
  const HWND window = FirstWindow(caption, controlId);
  const HWND button = window ? GetDlgItem(window, controlId) : nullptr;
  if (button == nullptr) return EXIT_USAGE;
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(button, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, MESSAGE_TIMEOUT_MS, &ignored);
  Print(L"pressed " + std::to_wstring(controlId));
  return EXIT_DONE;
}

int Send(const std::wstring& caption, int controlId, UINT message, WPARAM wParam, UINT timeoutMs) {
  const HWND window = FirstWindow(caption, controlId);
  if (window == nullptr) return EXIT_USAGE;
  DWORD_PTR result = 0;
  // A time-out is told apart from an answer of 0: a refusal must be the program's own word.
  if (!SendMessageTimeoutW(window, message, wParam, 0, SMTO_NORMAL, timeoutMs, &result)) {
    Print(L"timeout");
    return EXIT_TIMED_OUT;
  }
  Print(L"sent " + std::to_wstring(result));
  return EXIT_DONE;
}

int Post(const std::wstring& caption, int controlId, UINT message, WPARAM wParam) {
  const HWND window = FirstWindow(caption, controlId);
  if (window == nullptr || !PostMessageW(window, message, wParam, 0)) return EXIT_USAGE;
  Print(L"posted");
  return EXIT_DONE;
}

// How a static control lays out its text: SS_LEFT wraps at word breaks, SS_LEFTNOWORDWRAP does not.
UINT DrawFlagsOf(HWND control) {
  const auto style = static_cast<DWORD>(GetWindowLongW(control, GWL_STYLE));
  UINT flags = DT_CALCRECT | DT_EXPANDTABS;
  if ((style & SS_TYPEMASK) != SS_LEFTNOWORDWRAP) flags |= DT_WORDBREAK;
  if (style & SS_NOPREFIX) flags |= DT_NOPREFIX;
  return flags;
}

BOOL CALLBACK MeasureStatic(HWND control, LPARAM) {
  if (ClassOf(control) != L"Static") return TRUE;
  const std::wstring text = TextOf(control);
  RECT room{};
  GetClientRect(control, &room);
  RECT needed = room;
  const HDC dc = GetDC(control);
  const auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
  const HGDIOBJ previous = SelectObject(dc, font);
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &needed, DrawFlagsOf(control));
  SelectObject(dc, previous);
  ReleaseDC(control, dc);
  const bool fits = needed.right - needed.left <= room.right && needed.bottom - needed.top <= room.bottom;
  Print(std::wstring(fits ? L"fits " : L"clipped ") + std::to_wstring(GetDlgCtrlID(control)) + L" " +
        std::to_wstring(needed.right - needed.left) + L"x" + std::to_wstring(needed.bottom - needed.top) + L" in " +
        std::to_wstring(room.right) + L"x" + std::to_wstring(room.bottom) + L" " + Quoted(text));
  return TRUE;
}

// The dialog of the layout command: measured as it is created, then held until OK or the time-out.
INT_PTR CALLBACK HeldDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    PrintWindow(dialog);
    EnumChildWindows(dialog, MeasureStatic, 0);
    SetTimer(dialog, HOLD_TIMER, static_cast<UINT>(lParam), nullptr);
    return TRUE;
  }
  if (message == WM_TIMER && wParam == HOLD_TIMER) {
    Print(L"timeout");
    EndDialog(dialog, EXIT_TIMED_OUT);
    return TRUE;
  }
  if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    EndDialog(dialog, EXIT_DONE);
    return TRUE;
  }
  return FALSE;
}

int ShowLayout(int templateId, UINT timeoutMs) {
  const INT_PTR result = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(templateId), nullptr, HeldDialog,
                                         static_cast<LPARAM>(timeoutMs));
  if (result < 0) Print(L"no template " + std::to_wstring(templateId));
  return result < 0 ? EXIT_USAGE : static_cast<int>(result);
}

int Usage() {
  Print(L"usage: wait CAPTION MS [ID], filled CAPTION ID MS, gone CAPTION MS, count CAPTION, press CAPTION ID, "
        L"send CAPTION ID MSG WPARAM MS, post CAPTION ID MSG WPARAM, layout TEMPLATE MS");
  return EXIT_USAGE;
}

}  // namespace

int main() {
  int count = 0;
  LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
  if (args == nullptr || count < 3) return Usage();
  const std::wstring command = args[1];
  const std::wstring subject = args[2];
  const auto number = [&](int index) { return index < count ? std::wcstoul(args[index], nullptr, 0) : 0UL; };
  if (command == L"wait" && (count == 4 || count == 5)) {
    return WaitForWindow(subject, number(3), static_cast<int>(number(4)));
  }
  if (command == L"gone" && count == 4) return WaitUntilGone(subject, number(3));
  if (command == L"count") {
    Print(L"count " + std::to_wstring(VisibleWindows(subject).size()));
    return EXIT_DONE;
  }
  if (command == L"press" && count == 4) return Press(subject, static_cast<int>(number(3)));
  if (command == L"filled" && count == 5) return WaitUntilFilled(subject, static_cast<int>(number(3)), number(4));
  if (command == L"send" && count == 7) {
    return Send(subject, static_cast<int>(number(3)), number(4), number(5), number(6));
  }
  if (command == L"post" && count == 6) return Post(subject, static_cast<int>(number(3)), number(4), number(5));
  if (command == L"layout" && count == 4) return ShowLayout(static_cast<int>(number(2)), number(3));
  return Usage();
}
