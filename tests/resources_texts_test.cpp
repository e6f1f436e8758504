/*
 * Checks the text table behind LoadText: which ids exist in English and Japanese, that ids outside
 * the range give empty text, and the exact wording of each text in both languages. The
 * language-choice fixture puts a FakeSystemFacts into a Platform, and ScopedSeams installs that
 * Platform while it is in scope. LoadText without a language must then follow the language the
 * facts report, and fall back to English when no set matches or no facts are installed.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/fake/fake_system_facts.h"
#include "platform/platform.h"
#include "resources/texts.h"

namespace hlx {
namespace {

using platform::LANG_ID_ENGLISH_US;
using platform::LANG_ID_JAPANESE;

TEST(ResourceTexts, EveryIdExistsInBothLanguagesIncludingTheUnusedOnes) {
  // The loop bounds and the three constants are checked together. A text added past 138, or a
  // boundary that moves, then fails here instead of going unchecked.
  for (int id = 101; id <= 138; ++id) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(LoadText(id, LANG_ID_ENGLISH_US).empty());
    EXPECT_FALSE(LoadText(id, LANG_ID_JAPANESE).empty());
  }
  EXPECT_EQ(FIRST_TEXT_ID, 101);
  EXPECT_EQ(LAST_MESSAGE_TEXT_ID, 127);
  EXPECT_EQ(LAST_TEXT_ID, 138);
}

TEST(ResourceTexts, UnknownIdsGiveAnEmptyText) {
  // Ids just outside each end (100 and 139), zero, a negative id and one far out of range must
  // each give an empty string in both languages.
  for (int id : {0, 100, 139, 1000, -1}) {
    EXPECT_EQ(LoadText(id, LANG_ID_ENGLISH_US), "") << id;
    EXPECT_EQ(LoadText(id, LANG_ID_JAPANESE), "") << id;
  }
}

// The note is one space, not empty, so it passes the non-empty check of the first test while
// having no visible words.
TEST(ResourceTexts, EnglishRebootNoteIsASingleBlank) {
  EXPECT_EQ(LoadText(IDS_REBOOT_NOTE, LANG_ID_ENGLISH_US), " ");
}

// One row per text a flow shows: the id and the exact UTF-8 text expected in each language, with
// line breaks written as \r\n.
struct FlowText {
  int id;
  const char* english;
  const char* japanese;
};

// The texts that the flows show, as the user must see them.
const FlowText kFlowTexts[] = {
    {102, "Target is not found", "このプログラムに対応したBDドライブが見つかりません。"},
    {109, "Firmware update completes.\r\nrestart PC.", "アップデートが完了しました.。\r\nPCを再起動します。"},
    {112, "firmware updater", "ファームウェア アップデータ"},
    {113,
     "The use in an improper way may cause the serious obstacle\r\nfor a system.\r\n"
     "Please execute according to the following notes.\r\n\r\n[Notes]\r\n\r\n"
     "-Please do not perform operation which makes a computer\r\n"
     " a standby state and hibernation or shuts down a power supply\r\n"
     " during program execution.\r\n"
     "-This function requires administrative rights to execute.\r\n\r\n"
     "Please close all applications before executing this program.\r\n\r\nExecute?",
     // U+FF0D marks the notes; U+3000 indents the second line of the first note.
     "このプログラムの誤った使用はシステムに重大な障害を\r\n起こすことがあります。\r\n"
     "下記の注意事項にしたがって実行してください。\r\n\r\n[注意事項]\r\n\r\n"
     "\uFF0Dプログラム実行中はシステムをスタンバイや休止状態にしたり\r\n"
     "\u3000電源を切る動作を行わないでください\r\n"
     "\uFF0D管理者権限をもつユーザーで実行してください\r\n\r\n"
     "このプログラムを実行する前に\r\n全てのウィンドウおよびアプリケーションを終了してください。\r\n\r\n"
     "実行しますか\uFF1F"},
    {114, "firmware file not found", "ファームウェアファイルが見つかりません。"},
    {115, "please exit windows after closing this firmware updater",
     "アップデートツールを閉じてから、Windowsを終了してください。"},
    {116,
     "Updater failed.\r\nBut if drive name is displayed in [target drive]\r\nplease push [update] button again.",
     "アップデートに失敗しました。\r\n【検出されたドライブ】にドライブ名が表示されている場合は、\r\n"
     "もう一度【アップデート開始】ボタンを押してください。"},
    {118, "imcompatible firmware file", "ドライブとファームウェアファイルの情報不一致\r\nアップデートを中止します。"},
    {119, "command error occured", "コマンドエラーが発生しました。\r\nアップデートを中止します。"},
    {120, "file open error", "ファイルオープンエラー。"},
    {121, "It is unnecessary to update.", "BDドライブのファームウェアは書き換え不要です。"},
    {122, "please wait a second.", "もうしばらくお待ちください。"},
    {123, "A disc is in a drive.\r\nPlease take out disc and push the \"update\" button again.",
     "ディスクが挿入されています。\r\n「OK」をクリックしてディスクを取り出してください。"},
    {127, "Targets are more than one drive.", "ドライブが2台以上接続されています。"},
    {138, "The drive did not take the new firmware.\r\nThe drive reports version %1; the version written is %2.",
     "ドライブのファームウェアが更新されていません。\r\nドライブのバージョン: %1\r\n書き込んだバージョン: %2"},
};

// SCOPED_TRACE tags each failure with the row's id, because the rows have no names of their own.
TEST(ResourceTexts, FlowTextsReadExactlyInBothLanguages) {
  for (const FlowText& text : kFlowTexts) {
    SCOPED_TRACE(text.id);
    EXPECT_EQ(LoadText(text.id, LANG_ID_ENGLISH_US), text.english);
    EXPECT_EQ(LoadText(text.id, LANG_ID_JAPANESE), text.japanese);
  }
}

TEST(ResourceTexts, TextsThatNoFlowShowsKeepTheirWording) {
  EXPECT_EQ(LoadText(IDS_VERSION_MENU, LANG_ID_ENGLISH_US), "firmware updater Version(&A)...");
  EXPECT_EQ(LoadText(IDS_VERSION_MENU, LANG_ID_JAPANESE), "バージョン情報 ファームウェアアップデータ(&A)...");
  EXPECT_EQ(LoadText(IDS_ASPI_SUPPORT_INFO_MISSING, LANG_ID_ENGLISH_US), "cannot get addres of ASPI32SupportInfo()");
  EXPECT_EQ(LoadText(IDS_UNEXPECTED_ERROR, LANG_ID_ENGLISH_US), "unexpected error occured");
  EXPECT_EQ(LoadText(IDS_SECONDS_TO_GO, LANG_ID_ENGLISH_US), " seconds to go");
  EXPECT_EQ(LoadText(IDS_SECONDS_TO_GO, LANG_ID_JAPANESE), "残り");
  // The English 107 and 123 are one text; in Japanese they differ.
  EXPECT_EQ(LoadText(IDS_DISC_IN_DRIVE_RETRY, LANG_ID_ENGLISH_US), LoadText(IDS_DISC_IN_DRIVE, LANG_ID_ENGLISH_US));
  EXPECT_NE(LoadText(IDS_DISC_IN_DRIVE_RETRY, LANG_ID_JAPANESE), LoadText(IDS_DISC_IN_DRIVE, LANG_ID_JAPANESE));
}

class ResourceLanguageChoice : public testing::Test {
 protected:
  // Copies the language into the fake facts and points seams_ at them. Nothing takes effect until
  // a ScopedSeams installs seams_.
  void Install(std::uint16_t language) {
    facts_.language = language;
    // seams_ points into this fixture's own facts_, so the installed Platform is only valid for as
    // long as the fixture lives.
    seams_.facts = &facts_;
  }

  platform::fake::FakeSystemFacts facts_;
  platform::Platform seams_;
};

TEST_F(ResourceLanguageChoice, FollowsTheSystemFacts) {
  const struct {
    std::uint16_t systemLanguage;
    const char* caption;
  } cases[] = {
      {LANG_ID_JAPANESE, "ファームウェア アップデータ"},
      {LANG_ID_ENGLISH_US, "firmware updater"},
      {0x0407, "firmware updater"},  // German: no set of its own, so English
      {0x0011, "firmware updater"},  // the neutral Japanese id is not the Japanese set's id
  };
  // The ScopedSeams ends with each iteration, so every case reinstalls the facts with its own
  // language before the next install.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.systemLanguage);
    Install(c.systemLanguage);
    platform::ScopedSeams installed(seams_);
    EXPECT_EQ(LoadText(IDS_CAPTION), c.caption);
    // The call without a language must match an explicit call with the system language. For 0x0407
    // and 0x0011 this also shows that an explicit language with no set of its own gives the
    // English text.
    EXPECT_EQ(LoadText(IDS_CAPTION), LoadText(IDS_CAPTION, c.systemLanguage));
  }
}

TEST_F(ResourceLanguageChoice, WithoutSystemFactsEnglishIsChosen) {
  // Install is never called here, so seams_.facts keeps its default value. ResourceLanguageSet and
  // the default LoadText must both settle on English US.
  platform::ScopedSeams installed(seams_);  // no facts
  EXPECT_EQ(ResourceLanguageSet(), LANG_ID_ENGLISH_US);
  EXPECT_EQ(LoadText(IDS_PLEASE_WAIT), "please wait a second.");
}

}  // namespace
}  // namespace hlx
