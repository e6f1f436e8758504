// Texts placed by display width on a terminal: Japanese characters take two cells, cuts never split a
// character, line breaks and access-key ampersands of dialog texts are handled; and the dialogs' places
// in cells keep every control inside the frame.

#include <gtest/gtest.h>

#include <clocale>
#include <numeric>
#include <string>

#include "platform/linux/screen_model.h"
#include "platform/linux/text_cells.h"

namespace hlx::platform::linux_host {
namespace {

// Widths follow the locale's character type: the tests measure in a UTF-8 one.
class TextCellsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::setlocale(LC_CTYPE, nullptr);
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
  }
  void TearDown() override { std::setlocale(LC_CTYPE, previous_.c_str()); }

 private:
  std::string previous_;
};

TEST_F(TextCellsTest, WidthsCountCellsNotBytes) {
  struct Case {
    const char* text;
    int cells;
  };
  for (const Case& c : {Case{"", 0}, Case{"close", 5}, Case{"終了", 4}, Case{"残り46秒", 8},
                        Case{"\xE3\x80\x80電源", 6},   // an ideographic space is wide too
                        Case{"\xEF\xBC\x8D", 2},        // a full-width hyphen-minus
                        Case{"a\xE3\x81", 3}}) {        // each byte of a cut sequence takes a cell
    EXPECT_EQ(DisplayWidth(c.text), c.cells) << c.text;
    const std::vector<int> each = CharacterWidths(c.text);
    EXPECT_EQ(std::accumulate(each.begin(), each.end(), 0), c.cells) << c.text;
  }
  EXPECT_EQ(CharacterWidths("a終\xCC\x81" "b"), (std::vector<int>{1, 2, 0, 1}));  // a combining accent takes none
}

TEST_F(TextCellsTest, FittingNeverSplitsAWideCharacter) {
  EXPECT_EQ(FitToWidth("終了ボタン", 5), "終了");
  EXPECT_EQ(FitToWidth("終了ボタン", 6), "終了ボ");
  EXPECT_EQ(FitToWidth("close", 3), "clo");
  EXPECT_EQ(FitToWidth("close", 10), "close");
  EXPECT_EQ(FitToWidth("終了", 1), "");
}

TEST_F(TextCellsTest, DialogTextsBreakAtTheirLineBreaksWithoutAccessMarks) {
  EXPECT_EQ(DisplayLines("Firmware update completes.\r\nrestart PC."),
            (std::vector<std::string>{"Firmware update completes.", "restart PC."}));
  EXPECT_EQ(DisplayLines("firmware updater Version(&A)..."), (std::vector<std::string>{"firmware updater Version(A)..."}));
  EXPECT_EQ(DisplayLines("a\r\n\r\nb"), (std::vector<std::string>{"a", "", "b"}));
}

TEST_F(TextCellsTest, WrappingBreaksAtBlanksOrBetweenWideCharacters) {
  EXPECT_EQ(WrapToWidth("please push update again", 12), (std::vector<std::string>{"please push", "update again"}));
  EXPECT_EQ(WrapToWidth("アップデートに失敗しました", 10),
            (std::vector<std::string>{"アップデー", "トに失敗し", "ました"}));
  for (const std::string& line : WrapToWidth("もう一度【アップデート開始】ボタンを押してください。", 9))
    EXPECT_LE(DisplayWidth(line), 9) << line;
}

TEST(DialogPlacementTest, TheMainDialogFitsAnEightyByTwentyFourScreenAndIsCentredOnALargerOne) {
  DialogSketch sketch{"firmware updater", 239, 175, {{2, ControlShape::Button, "close", 140, 145, 70, 15}}};
  const DialogPlacement small = PlaceDialog(sketch, 24, 80);
  EXPECT_EQ(small.outer.rows, 24);
  EXPECT_EQ(small.outer.cols, 71);
  EXPECT_EQ(small.outer.col, 4);
  const CellRect close = CellsOf(small, sketch.controls.front());
  EXPECT_EQ(close.row, small.inner.row + 145 * small.inner.rows / 175);
  const DialogPlacement large = PlaceDialog(sketch, 60, 200);
  EXPECT_EQ(large.outer.row, (60 - 24) / 2);
  EXPECT_EQ(large.outer.col, (200 - 71) / 2);
  // A screen smaller than the dialog squeezes it: every control stays inside the frame.
  const DialogPlacement tiny = PlaceDialog(sketch, 10, 30);
  const CellRect squeezed = CellsOf(tiny, sketch.controls.front());
  EXPECT_GE(squeezed.row, tiny.inner.row);
  EXPECT_LE(squeezed.Bottom(), tiny.inner.Bottom());
  EXPECT_LE(squeezed.Right(), tiny.inner.Right());
}

}  // namespace
}  // namespace hlx::platform::linux_host
