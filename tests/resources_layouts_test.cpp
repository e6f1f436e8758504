/*
 * Checks the dialog layout tables against fixed expectations. These cover frame size, caption,
 * font and styles per language, control ids and kinds in template order, and the main dialog's
 * places and texts. The version and progress dialogs, lookups that must fail and the language
 * choice from the system facts are checked too. Layout() wraps FindDialogLayout so that a missing
 * layout records a failure and the test continues with an empty one. The last test installs fake
 * system facts through ScopedSeams, so the one-argument FindDialogLayout takes its language from
 * them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/fake/fake_system_facts.h"
#include "platform/platform.h"
#include "resources/layouts.h"

namespace hlx {
namespace {

using platform::LANG_ID_ENGLISH_US;
using platform::LANG_ID_JAPANESE;

constexpr std::uint16_t LANGUAGES[] = {LANG_ID_ENGLISH_US, LANG_ID_JAPANESE};
// The standard Windows ids of the OK and Cancel buttons, used in the control tables below.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

const DialogLayout& Layout(int dialogId, std::uint16_t language) {
  const DialogLayout* layout = FindDialogLayout(dialogId, language);
  // ADD_FAILURE does not stop the test, so a static empty layout is returned instead of
  // dereferencing null.
  if (layout == nullptr) {
    ADD_FAILURE() << "no layout " << dialogId << " in language " << language;
    static const DialogLayout none{};
    return none;
  }
  return *layout;
}

struct DialogFrame {
  int id;
  std::uint16_t language;
  int width;
  int height;
  std::string_view caption;
  std::string_view font;
  int points;
  bool visible;
};

// One row per dialog and language. Only dialog 102 differs in width between the languages, 239 in
// English and 235 in Japanese, and only it is visible at creation.
const DialogFrame kFrames[] = {
    {100, LANG_ID_ENGLISH_US, 270, 55, "veriosn info firmware updater", "MS UI Gothic", 9, false},
    {100, LANG_ID_JAPANESE, 270, 55, "バージョン情報 ファームウェアアップデータ", "MS UI Gothic", 9, false},
    {102, LANG_ID_ENGLISH_US, 239, 175, "firmware updater", "MS UI Gothic", 9, true},
    {102, LANG_ID_JAPANESE, 235, 175, "ファームウェア アップデータ", "MS UI Gothic", 9, true},
    {129, LANG_ID_ENGLISH_US, 252, 101, "now updating...", "MS Shell Dlg", 8, false},
    {129, LANG_ID_JAPANESE, 252, 101, "アップデート中です......", "MS Shell Dlg", 8, false},
    {130, LANG_ID_ENGLISH_US, 186, 90, "Dialog", "MS Shell Dlg", 8, false},
    {130, LANG_ID_JAPANESE, 186, 90, "Dialog", "MS Shell Dlg", 8, false},
};

TEST(DialogLayouts, EachDialogHasItsSizeCaptionAndFontPerLanguage) {
  for (const DialogFrame& frame : kFrames) {
    SCOPED_TRACE(testing::Message() << frame.id << " / " << frame.language);
    const DialogLayout& layout = Layout(frame.id, frame.language);
    EXPECT_EQ(layout.id, frame.id);
    EXPECT_EQ(layout.language, frame.language);
    EXPECT_EQ(layout.width, frame.width);
    EXPECT_EQ(layout.height, frame.height);
    EXPECT_EQ(layout.caption, frame.caption);
    EXPECT_EQ(layout.fontName, frame.font);
    EXPECT_EQ(layout.fontPointSize, frame.points);
    EXPECT_EQ(layout.visibleAtCreation, frame.visible);
    // visibleAtCreation must agree with the WS_VISIBLE bit of the style word.
    EXPECT_EQ((layout.style & STYLE_WS_VISIBLE) != 0, frame.visible);
    // Every dialog is a pop-up with a caption, a system menu and a modal frame, its font named in the template.
    const std::uint32_t frameStyles =
        STYLE_WS_POPUP | STYLE_WS_CAPTION | STYLE_WS_SYSMENU | STYLE_DS_MODALFRAME | STYLE_DS_SETFONT;
    // Masked comparison: other style bits may be set, but all five of these must be.
    EXPECT_EQ(layout.style & frameStyles, frameStyles);
  }
}

TEST(DialogLayouts, OnlyTheMainDialogHasItsOwnTaskbarButton) {
  for (std::uint16_t language : LANGUAGES) {
    // The main dialog's extended style is exactly WS_EX_APPWINDOW and the others have none, so
    // only it gets a taskbar button.
    EXPECT_EQ(Layout(IDD_UPDATER, language).extendedStyle, STYLE_WS_EX_APPWINDOW);
    for (int id : {IDD_VERSION_INFO, IDD_INDICATOR, IDD_AUTO}) {
      EXPECT_EQ(Layout(id, language).extendedStyle, 0u) << id;
    }
  }
}

struct ControlSlot {
  int id;
  ControlKind kind;
};

// Expected ids and kinds per dialog in template order. NO_CONTROL_ID marks controls without an id
// of their own, and dialog 130 has no controls at all.
const struct {
  int dialog;
  std::vector<ControlSlot> controls;
} kControlSlots[] = {
    {100,
     {{NO_CONTROL_ID, ControlKind::Static}, {NO_CONTROL_ID, ControlKind::Static}, {IDOK, ControlKind::PushButton}}},
    {102,
     {{1000, ControlKind::ComboBox},
      {1002, ControlKind::PushButton},
      {IDCANCEL, ControlKind::PushButton},
      {NO_CONTROL_ID, ControlKind::GroupBox},
      {NO_CONTROL_ID, ControlKind::GroupBox},
      {1004, ControlKind::Static},
      {NO_CONTROL_ID, ControlKind::Static},
      {NO_CONTROL_ID, ControlKind::Static},
      {NO_CONTROL_ID, ControlKind::Static},
      {NO_CONTROL_ID, ControlKind::Static},
      {1005, ControlKind::Static},
      {1006, ControlKind::Static}}},
    {129,
     {{1007, ControlKind::ProgressBar},
      {NO_CONTROL_ID, ControlKind::Static},
      {NO_CONTROL_ID, ControlKind::Static},
      {1008, ControlKind::Static}}},
    {130, {}},
};

TEST(DialogLayouts, ControlIdsAndKindsInTemplateOrder) {
  for (const auto& dialog : kControlSlots) {
    for (std::uint16_t language : LANGUAGES) {
      SCOPED_TRACE(testing::Message() << dialog.dialog << " / " << language);
      const DialogLayout& layout = Layout(dialog.dialog, language);
      // The count is asserted first so the index loop cannot read past either vector.
      ASSERT_EQ(layout.controls.size(), dialog.controls.size());
      for (std::size_t i = 0; i < dialog.controls.size(); ++i) {
        EXPECT_EQ(layout.controls[i].id, dialog.controls[i].id) << "control " << i;
        EXPECT_EQ(layout.controls[i].kind, dialog.controls[i].kind) << "control " << i;
        // Every control must be a visible child window; other style bits are ignored.
        EXPECT_EQ(layout.controls[i].style & (STYLE_WS_CHILD | STYLE_WS_VISIBLE), STYLE_WS_CHILD | STYLE_WS_VISIBLE);
      }
    }
  }
}

struct Place {
  int x;
  int y;
  int width;
  int height;
  bool operator==(const Place&) const = default;
};

// Gathers the four geometry fields so a single equality check compares a whole place.
Place PlaceOf(const ControlLayout& control) { return {control.x, control.y, control.width, control.height}; }

// Every place of the main dialog, by template index; the Japanese one where the languages differ.
const struct {
  // Index into the template's control list, not a control id.
  std::size_t index;
  Place english;
  Place japanese;
} kMainDialogPlaces[] = {
    {0, {10, 20, 195, 103}, {10, 20, 195, 103}},  // drive list
    {1, {20, 145, 80, 15}, {20, 145, 80, 15}},    // update
    {2, {140, 145, 70, 15}, {140, 145, 70, 15}},  // close
    {3, {5, 10, 212, 30}, {5, 10, 205, 30}},      // frame of the drive list
    {4, {5, 50, 227, 75}, {5, 50, 220, 75}},      // frame of the drive information
    {5, {15, 65, 185, 8}, {15, 65, 185, 8}},      // identity of the drive
    {6, {15, 85, 84, 8}, {15, 85, 84, 8}},        // "firmware version"
    {7, {85, 85, 63, 8}, {110, 85, 30, 8}},       // "current version"
    {8, {160, 85, 72, 8}, {155, 85, 49, 8}},      // "following version"
    {9, {142, 105, 19, 8}, {140, 105, 15, 8}},    // the arrow
    {10, {109, 105, 20, 8}, {110, 105, 20, 8}},   // current version
    {11, {163, 105, 25, 8}, {155, 105, 20, 8}},   // version after the update
};

TEST(DialogLayouts, MainDialogPlacesDifferBetweenTheLanguagesWhereTheLabelsDo) {
  const DialogLayout& english = Layout(IDD_UPDATER, LANG_ID_ENGLISH_US);
  const DialogLayout& japanese = Layout(IDD_UPDATER, LANG_ID_JAPANESE);
  // Both size checks guard the indexing below, which uses every index from 0 to 11.
  ASSERT_EQ(english.controls.size(), std::size(kMainDialogPlaces));
  ASSERT_EQ(japanese.controls.size(), std::size(kMainDialogPlaces));
  for (const auto& place : kMainDialogPlaces) {
    // Places are in dialog units. For example, the frame of the drive list is 212 wide in English
    // and 205 in Japanese, in line with the 239 and 235 dialog widths.
    EXPECT_EQ(PlaceOf(english.controls[place.index]), place.english) << "control " << place.index;
    EXPECT_EQ(PlaceOf(japanese.controls[place.index]), place.japanese) << "control " << place.index;
  }
}

TEST(DialogLayouts, MainDialogTexts) {
  const struct {
    std::size_t index;
    std::string_view english;
    std::string_view japanese;
  } texts[] = {
      {0, "", ""},
      {1, "update", "アップデート開始"},
      {2, "close", "終了"},
      {3, "target device", "検出されたドライブ"},
      {4, "drive infomation", "アップデートされるドライブ情報"},
      {5, "", ""},
      {6, "firmware version", "ファームウェアバージョン"},
      {7, "current version", "現在"},
      {8, "following version", "アップデート後"},
      {9, "-->", "→"},
      {10, "", ""},
      {11, "", ""},
  };
  const DialogLayout& english = Layout(IDD_UPDATER, LANG_ID_ENGLISH_US);
  const DialogLayout& japanese = Layout(IDD_UPDATER, LANG_ID_JAPANESE);
  // Indexes 0, 5, 10 and 11 start with empty text in both languages.
  for (const auto& text : texts) {
    EXPECT_EQ(english.controls[text.index].text, text.english) << "control " << text.index;
    EXPECT_EQ(japanese.controls[text.index].text, text.japanese) << "control " << text.index;
  }
}

TEST(DialogLayouts, MainDialogControlStyles) {
  for (std::uint16_t language : LANGUAGES) {
    const DialogLayout& layout = Layout(IDD_UPDATER, language);
    // FindControl looks controls up by id. The group boxes share NO_CONTROL_ID, so they are
    // reached by index 3 and 4 instead.
    const ControlLayout* list = FindControl(layout, IDC_DRIVE_LIST);
    ASSERT_NE(list, nullptr);
    // The drop-down list must sort its entries, scroll vertically and take tab focus; further
    // style bits are allowed.
    const std::uint32_t listStyles = STYLE_CBS_DROPDOWN | STYLE_CBS_SORT | STYLE_WS_VSCROLL | STYLE_WS_TABSTOP;
    EXPECT_EQ(list->style & listStyles, listStyles);
    for (int id : {static_cast<int>(IDC_UPDATE), IDCANCEL}) {
      const ControlLayout* button = FindControl(layout, id);
      ASSERT_NE(button, nullptr);
      // BS_TYPEMASK isolates the button type, so a default push button would fail where a plain
      // push button passes.
      EXPECT_EQ(button->style & STYLE_BS_TYPEMASK, STYLE_BS_PUSHBUTTON) << id;
      EXPECT_NE(button->style & STYLE_WS_TABSTOP, 0u) << id;
    }
    EXPECT_EQ(layout.controls[3].style & STYLE_BS_TYPEMASK, STYLE_BS_GROUPBOX);
    EXPECT_EQ(layout.controls[4].style & STYLE_BS_TYPEMASK, STYLE_BS_GROUPBOX);
  }
}

TEST(DialogLayouts, VersionInformationDialog) {
  const DialogLayout& english = Layout(IDD_VERSION_INFO, LANG_ID_ENGLISH_US);
  const DialogLayout& japanese = Layout(IDD_VERSION_INFO, LANG_ID_JAPANESE);
  ASSERT_EQ(english.controls.size(), 3u);
  ASSERT_EQ(japanese.controls.size(), 3u);
  for (const DialogLayout* layout : {&english, &japanese}) {
    const ControlLayout& name = layout->controls[0];
    EXPECT_EQ(name.text, "UPHLXQV40ZE_GUI.EXE version 1.00");
    EXPECT_NE(name.style & STYLE_SS_NOPREFIX, 0u);
    EXPECT_EQ(PlaceOf(layout->controls[1]), (Place{40, 25, 164, 8}));
    EXPECT_FALSE(layout->controls[1].text.empty());  // the maker's legal notice
    const ControlLayout& ok = layout->controls[2];
    EXPECT_EQ(ok.text, "OK");
    // Unlike the main dialog's buttons, OK here must be the default push button.
    EXPECT_EQ(ok.style & STYLE_BS_TYPEMASK, STYLE_BS_DEFPUSHBUTTON);
    EXPECT_NE(ok.style & STYLE_WS_TABSTOP, 0u);
    EXPECT_EQ(PlaceOf(ok), (Place{213, 6, 50, 16}));
  }
  // 111 units cut "version 1.00" off in the Japanese font: both languages give the name 135 units, which
  // end well before the OK button (213).
  EXPECT_EQ(PlaceOf(english.controls[0]), (Place{40, 10, 135, 8}));
  EXPECT_EQ(PlaceOf(japanese.controls[0]), (Place{40, 10, 135, 8}));
}

TEST(DialogLayouts, ProgressIndicatorDialog) {
  const DialogLayout& english = Layout(IDD_INDICATOR, LANG_ID_ENGLISH_US);
  const DialogLayout& japanese = Layout(IDD_INDICATOR, LANG_ID_JAPANESE);
  ASSERT_EQ(english.controls.size(), 4u);
  ASSERT_EQ(japanese.controls.size(), 4u);
  // The four places hold in both languages; only the texts differ.
  const Place places[] = {{20, 70, 210, 14}, {55, 5, 150, 8}, {45, 20, 170, 20}, {105, 55, 110, 9}};
  for (const DialogLayout* layout : {&english, &japanese}) {
    for (std::size_t i = 0; i < std::size(places); ++i) {
      EXPECT_EQ(PlaceOf(layout->controls[i]), places[i]) << "control " << i;
    }
    // The progress bar has a border and no text.
    EXPECT_NE(layout->controls[0].style & STYLE_WS_BORDER, 0u);
    EXPECT_EQ(layout->controls[0].text, "");
  }
  EXPECT_EQ(english.controls[1].text, "now updating...");
  EXPECT_EQ(japanese.controls[1].text, "ファームウェアをアップデートしています......");
  EXPECT_EQ(english.controls[2].text, "It takes about 46 seconds to update.\r\nPlease wait for a while.");
  // The Japanese "46" is written in full-width digits, U+FF14 U+FF16.
  EXPECT_EQ(japanese.controls[2].text,
            "アップデートが終了するまで約\uFF14\uFF16秒ほどかかります。\r\nしばらくお待ち下さい。");
  // The countdown label starts with the text FormatCountdown gives for 46 seconds in each
  // language, the same 46 as the estimate above.
  EXPECT_EQ(FindControl(english, IDC_COUNTDOWN)->text, "46 seconds");
  EXPECT_EQ(FindControl(japanese, IDC_COUNTDOWN)->text, "残り46秒");
}

TEST(DialogLayouts, UnknownDialogsAndControlsAreNotFound) {
  // 101 and 128 fall between existing dialog ids but have no layout.
  EXPECT_EQ(FindDialogLayout(101, LANG_ID_ENGLISH_US), nullptr);
  EXPECT_EQ(FindDialogLayout(128, LANG_ID_JAPANESE), nullptr);
  // 1003 lies between the main dialog's ids 1002 and 1004 but names no control; IDD_AUTO has no
  // controls, so even IDOK is absent.
  EXPECT_EQ(FindControl(Layout(IDD_UPDATER, LANG_ID_ENGLISH_US), 1003), nullptr);
  EXPECT_EQ(FindControl(Layout(IDD_AUTO, LANG_ID_ENGLISH_US), IDOK), nullptr);
}

TEST(DialogLayouts, LanguageFollowsTheSystemFacts) {
  platform::fake::FakeSystemFacts facts;
  platform::Platform seams;
  seams.facts = &facts;
  // The seams stay installed until the end of the test. Changing facts.language between calls
  // switches the layout returned, so the language is read on every lookup.
  platform::ScopedSeams installed(seams);

  facts.language = LANG_ID_JAPANESE;
  EXPECT_EQ(FindDialogLayout(IDD_UPDATER)->width, 235);
  facts.language = LANG_ID_ENGLISH_US;
  EXPECT_EQ(FindDialogLayout(IDD_UPDATER)->width, 239);
  facts.language = 0x040C;  // French falls back to English
  EXPECT_EQ(FindDialogLayout(IDD_UPDATER)->language, LANG_ID_ENGLISH_US);
  // Any other language looked up directly also falls back to English.
  EXPECT_EQ(FindDialogLayout(IDD_INDICATOR, 0x0804)->caption, "now updating...");
}

}  // namespace
}  // namespace hlx
