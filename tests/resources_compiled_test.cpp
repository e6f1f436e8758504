// Compares what windres makes of the generated resource script with the C++ tables: every string in
// UTF-16, every dialog template, the icon, the version record and the manifest. The build defines
// HLX_COMPILED_RESOURCES (the compiled .res file) where a windres is at hand; elsewhere these tests skip.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system_facts.h"
#include "resources/layouts.h"
#include "resources/texts.h"
#include "tests/resources_res_reader.h"

namespace hlx {
namespace {

using platform::LANG_ID_ENGLISH_US;
using platform::LANG_ID_JAPANESE;
using test::CompiledDialog;
using test::CompiledResource;

// Both language sets the tables carry; every test that loops over them expects a compiled copy
// under exactly these language ids.
constexpr std::uint16_t LANGUAGES[] = {LANG_ID_ENGLISH_US, LANG_ID_JAPANESE};
// The manifest is looked up under language 0, the neutral id, rather than under either of the two
// sets.
constexpr std::uint16_t LANG_ID_NEUTRAL = 0;
constexpr auto ICON_ID = static_cast<std::uint16_t>(IDI_APPLICATION_ICON);
constexpr std::uint16_t VERSION_RECORD_ID = 1;
constexpr std::uint16_t MANIFEST_ID = 1;

class CompiledResources : public testing::Test {
 protected:
  static void SetUpTestSuite() {
#ifdef HLX_COMPILED_RESOURCES
    // Parsed once per suite; when HLX_COMPILED_RESOURCES is undefined this does nothing and
    // resources_ stays null.
    resources_ = std::make_unique<std::vector<CompiledResource>>(test::ReadResFile(HLX_COMPILED_RESOURCES));
#endif
  }
  // Resets so the parsed data does not outlive the suite.
  static void TearDownTestSuite() { resources_.reset(); }

  void SetUp() override {
    // Every test skips while resources_ is null, so Resources() and Find(), which dereference it,
    // run only after a successful load.
    if (!resources_) {
      GTEST_SKIP() << "no windres in this build, so no compiled resources to check";
    }
  }

  static const std::vector<CompiledResource>& Resources() { return *resources_; }

  // The tests treat a null result as "no resource with this type, id and language".
  static const CompiledResource* Find(std::uint16_t type, std::uint16_t id, std::uint16_t language) {
    return test::FindCompiled(*resources_, type, id, language);
  }

  static std::unique_ptr<std::vector<CompiledResource>> resources_;
};

std::unique_ptr<std::vector<CompiledResource>> CompiledResources::resources_;

TEST_F(CompiledResources, StringTablesHoldEveryTextAsTheTablesDo) {
  for (std::uint16_t language : LANGUAGES) {
    // Every id from FIRST_TEXT_ID to LAST_TEXT_ID must be present and equal the C++ table, and the
    // ids just outside must be absent, so the compiled tables have neither gaps nor extras.
    for (int id = FIRST_TEXT_ID; id <= LAST_TEXT_ID; ++id) {
      SCOPED_TRACE(testing::Message() << id << " / " << language);
      const std::optional<std::string> compiled = test::StringFromTable(Resources(), id, language);
      ASSERT_TRUE(compiled.has_value());
      EXPECT_EQ(*compiled, LoadText(id, language));
    }
    EXPECT_FALSE(test::StringFromTable(Resources(), FIRST_TEXT_ID - 1, language).has_value());
    EXPECT_FALSE(test::StringFromTable(Resources(), LAST_TEXT_ID + 1, language).has_value());
  }
}

TEST_F(CompiledResources, JapaneseTextsAreStoredAsUtf16) {
  // 112 in Japanese: ファームウェア アップデータ, one UTF-16 unit per character.
  const std::u16string expected = u"ファームウェア アップデータ";
  // String tables hold 16 strings per block, block n covering ids 16(n-1) to 16n-1. For an id of
  // 112 the block is 112/16+1 = 8 and the slot is 112%16 = 0, so no slot is skipped.
  const CompiledResource* block = Find(test::RES_TYPE_STRING, IDS_CAPTION / 16 + 1, LANG_ID_JAPANESE);
  ASSERT_NE(block, nullptr);
  test::ByteReader reader(block->data);
  // Each earlier slot is a UTF-16 unit count followed by that many two-byte units, so skipping
  // 2*count bytes steps over it; an empty slot has count 0 and skips nothing.
  for (int index = 0; index < IDS_CAPTION % 16; ++index) {
    reader.Skip(2 * std::size_t{reader.U16()});
  }
  // The count is in UTF-16 units, so it equals the u16string's size only when each character is
  // one unit, which the loop then checks unit by unit.
  ASSERT_EQ(reader.U16(), expected.size());
  for (char16_t unit : expected) {
    EXPECT_EQ(reader.U16(), unit);
  }
}

// Maps a control kind to the window class the template must name; push buttons and group boxes
// share BUTTON and differ only by style. A value outside the enum yields an empty name.
std::string_view ClassOf(ControlKind kind) {
  switch (kind) {
    case ControlKind::Static:
      return "STATIC";
    case ControlKind::PushButton:
    case ControlKind::GroupBox:
      return "BUTTON";
    case ControlKind::ComboBox:
      return "COMBOBOX";
    case ControlKind::ProgressBar:
      return "MSCTLS_PROGRESS32";
  }
  return "";
}

// ASCII-only upper-casing; bytes outside a to z, UTF-8 bytes included, pass unchanged. It is
// applied to the compiled class so the comparison ignores its letter case.
std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); });
  return text;
}

TEST_F(CompiledResources, DialogTemplatesMatchTheLayouts) {
  // Each of the four dialogs is checked in both languages control by control in template order, so
  // reordered controls fail even when the set is the same.
  for (int id : {IDD_VERSION_INFO, IDD_UPDATER, IDD_INDICATOR, IDD_AUTO}) {
    for (std::uint16_t language : LANGUAGES) {
      SCOPED_TRACE(testing::Message() << id << " / " << language);
      const DialogLayout* layout = FindDialogLayout(id, language);
      const CompiledResource* resource = Find(test::RES_TYPE_DIALOG, static_cast<std::uint16_t>(id), language);
      ASSERT_NE(layout, nullptr);
      ASSERT_NE(resource, nullptr);
      const CompiledDialog dialog = test::ReadDialogTemplate(resource->data);
      EXPECT_EQ(dialog.style, layout->style);
      EXPECT_EQ(dialog.extendedStyle, layout->extendedStyle);
      EXPECT_EQ(dialog.width, layout->width);
      EXPECT_EQ(dialog.height, layout->height);
      EXPECT_EQ(dialog.caption, layout->caption);
      EXPECT_EQ(dialog.fontName, layout->fontName);
      EXPECT_EQ(dialog.pointSize, layout->fontPointSize);
      ASSERT_EQ(dialog.controls.size(), layout->controls.size());
      for (std::size_t i = 0; i < dialog.controls.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "control " << i);
        const test::CompiledControl& compiled = dialog.controls[i];
        const ControlLayout& expected = layout->controls[i];
        EXPECT_EQ(compiled.id, expected.id);
        EXPECT_EQ(Upper(compiled.windowClass), ClassOf(expected.kind));
        EXPECT_EQ(compiled.style, expected.style);
        EXPECT_EQ(compiled.text, expected.text);
        EXPECT_EQ(compiled.x, expected.x);
        EXPECT_EQ(compiled.y, expected.y);
        EXPECT_EQ(compiled.width, expected.width);
        EXPECT_EQ(compiled.height, expected.height);
      }
    }
  }
}

TEST_F(CompiledResources, IconIsStoredOnceInTheJapaneseSet) {
  // The group icon exists only under the Japanese language id, not under English; the individual
  // images are counted across every language and must be at least one.
  ASSERT_NE(Find(test::RES_TYPE_GROUP_ICON, ICON_ID, LANG_ID_JAPANESE), nullptr);
  EXPECT_EQ(Find(test::RES_TYPE_GROUP_ICON, ICON_ID, LANG_ID_ENGLISH_US), nullptr);
  const auto images = std::count_if(Resources().begin(), Resources().end(),
                                    [](const CompiledResource& r) { return r.type == test::RES_TYPE_ICON; });
  EXPECT_GT(images, 0);
}

// One node of a version record: its key, its value and its children, each aligned to four bytes.
struct VersionNode {
  std::string key;
  std::uint16_t type = 0;  // 1: the value is text
  // Raw bytes of a binary value, such as the root's fixed file information; left empty for text
  // values.
  std::vector<std::uint8_t> value;
  // Text up to its terminating zero, filled only when type is 1 and the value length is nonzero.
  std::string text;
  std::vector<VersionNode> children;
};

// Parses the node at offset: a 16-bit total length that covers the node and all its children, a
// 16-bit value length, the type, a zero-terminated UTF-16 key, then the value and the children,
// recursing into each child.
VersionNode ReadVersionNode(const std::vector<std::uint8_t>& data, std::size_t offset) {
  constexpr std::uint16_t TEXT_VALUE = 1;
  test::ByteReader reader(data, offset);
  VersionNode node;
  const std::uint16_t length = reader.U16();
  const std::uint16_t valueLength = reader.U16();
  node.type = reader.U16();
  node.key = reader.Utf16Z();
  reader.AlignTo4();
  // A text value's length counts UTF-16 units, hence the skip of twice that many bytes; a binary
  // value's length counts bytes.
  if (node.type == TEXT_VALUE && valueLength > 0) {
    node.text = test::ByteReader(data, reader.Offset()).Utf16Z();
    reader.Skip(2 * std::size_t{valueLength});
  } else {
    node.value.assign(data.begin() + static_cast<std::ptrdiff_t>(reader.Offset()),
                      data.begin() + static_cast<std::ptrdiff_t>(reader.Offset() + valueLength));
    reader.Skip(valueLength);
  }
  reader.AlignTo4();
  // Children fill the rest of the node's own length; each is parsed from its start, then skipped
  // by its own length field, re-read here, plus the padding after it.
  while (reader.Offset() < offset + length) {
    const std::size_t childOffset = reader.Offset();
    node.children.push_back(ReadVersionNode(data, childOffset));
    test::ByteReader childLength(data, childOffset);
    reader.Skip(childLength.U16());
    reader.AlignTo4();
  }
  return node;
}

// Returns the first direct child with that key, or null; grandchildren are not searched.
const VersionNode* Child(const VersionNode& node, std::string_view key) {
  for (const VersionNode& child : node.children) {
    if (child.key == key) {
      return &child;
    }
  }
  return nullptr;
}

TEST_F(CompiledResources, VersionRecordInBothLanguageSets) {
  // Every fixed file information block starts with this signature.
  constexpr std::uint32_t FIXED_SIGNATURE = 0xFEEF04BD;
  constexpr std::uint32_t VOS_WINDOWS32 = 0x00000004;
  constexpr std::uint32_t VFT_APPLICATION = 0x00000001;
  for (std::uint16_t language : LANGUAGES) {
    SCOPED_TRACE(language);
    const CompiledResource* resource = Find(test::RES_TYPE_VERSION, VERSION_RECORD_ID, language);
    ASSERT_NE(resource, nullptr);
    const VersionNode root = ReadVersionNode(resource->data, 0);
    EXPECT_EQ(root.key, "VS_VERSION_INFO");

    test::ByteReader fixed(root.value);
    EXPECT_EQ(fixed.U32(), FIXED_SIGNATURE);
    fixed.U32();                             // structure version
    EXPECT_EQ(fixed.U32(), 0x00010000u);     // file version 1.0
    EXPECT_EQ(fixed.U32(), 0x00000003u);     // file version .0.3
    EXPECT_EQ(fixed.U32(), 0x00010000u);     // product version 1.0
    EXPECT_EQ(fixed.U32(), 0x00000003u);     // product version .0.3
    fixed.U32();                             // flags mask
    EXPECT_EQ(fixed.U32(), 0u);              // flags
    EXPECT_EQ(fixed.U32(), VOS_WINDOWS32);   // operating system
    EXPECT_EQ(fixed.U32(), VFT_APPLICATION);  // file type

    const VersionNode* strings = Child(root, "StringFileInfo");
    ASSERT_NE(strings, nullptr);
    // StringFileInfo must hold exactly one string block in each language set.
    ASSERT_EQ(strings->children.size(), 1u);
    const VersionNode& block = strings->children[0];
    // The key is the language 0411 followed by the code page 03a4, which is 932 in hex. The
    // Translation entry below stores the same pair as numbers, and both language sets carry it.
    EXPECT_EQ(block.key, "041103a4");
    std::map<std::string, std::string> fields;
    for (const VersionNode& field : block.children) {
      fields[field.key] = field.text;
    }
    EXPECT_EQ(fields["FileVersion"], "1, 0, 0, 3");
    EXPECT_EQ(fields["ProductVersion"], "1, 0, 0, 3");
    EXPECT_EQ(fields["ProductName"], "UPHLXQV40ZE_GUI.EXE");
    EXPECT_NE(fields["CompanyName"].find("Vortane"), std::string::npos);
    EXPECT_NE(fields["LegalCopyright"].find("Vortane"), std::string::npos);
    // The version dialog shows the same legal notice as the record of its language.
    EXPECT_EQ(fields["LegalCopyright"], FindDialogLayout(IDD_VERSION_INFO, language)->controls[1].text);

    const VersionNode* variables = Child(root, "VarFileInfo");
    ASSERT_NE(variables, nullptr);
    const VersionNode* translation = Child(*variables, "Translation");
    ASSERT_NE(translation, nullptr);
    // Translation holds one pair of 16-bit values: the language id, then the code page.
    test::ByteReader pair(translation->value);
    EXPECT_EQ(pair.U16(), 0x0411);
    EXPECT_EQ(pair.U16(), 932);
  }
}

TEST_F(CompiledResources, ManifestAsksForAdministratorAndCommonControls6) {
  const CompiledResource* manifest = Find(test::RES_TYPE_MANIFEST, MANIFEST_ID, LANG_ID_NEUTRAL);
  ASSERT_NE(manifest, nullptr);
  // The XML is searched as raw bytes, so the attributes are found only with exactly the spacing
  // and quoting written here.
  const std::string text(manifest->data.begin(), manifest->data.end());
  EXPECT_NE(text.find("level=\"requireAdministrator\""), std::string::npos);
  EXPECT_NE(text.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""), std::string::npos);
  EXPECT_NE(text.find("<dpiAware"), std::string::npos);
}

}  // namespace
}  // namespace hlx
