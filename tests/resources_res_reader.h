#pragma once
// Reads a compiled Windows resource file (.res, as windres writes it) for the resource tests: the list
// of resources with their type, id and language, the strings of a string table block and the parts of
// a DIALOGEX template. Strings come back converted from UTF-16 to UTF-8, so that they compare directly
// with the C++ tables.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace hlx::test {

inline constexpr std::uint16_t RES_TYPE_ICON = 3;
inline constexpr std::uint16_t RES_TYPE_DIALOG = 5;
inline constexpr std::uint16_t RES_TYPE_STRING = 6;
inline constexpr std::uint16_t RES_TYPE_GROUP_ICON = 14;
inline constexpr std::uint16_t RES_TYPE_VERSION = 16;
inline constexpr std::uint16_t RES_TYPE_MANIFEST = 24;

struct CompiledResource {
  std::uint16_t type;  // numbered types only; named ones are skipped
  std::uint16_t id;
  std::uint16_t language;
  std::vector<std::uint8_t> data;
};

struct CompiledControl {
  std::uint32_t style;
  std::int16_t x, y, width, height;
  std::int32_t id;
  std::string windowClass;  // the class name, or "#<atom>" for a predefined class given by number
  std::string text;
};

struct CompiledDialog {
  std::uint32_t extendedStyle;
  std::uint32_t style;
  std::int16_t width, height;
  std::string caption;
  std::uint16_t pointSize;
  std::string fontName;
  std::vector<CompiledControl> controls;
};

class ByteReader {
 public:
  explicit ByteReader(const std::vector<std::uint8_t>& bytes, std::size_t offset = 0) : bytes_(bytes), at_(offset) {}

  std::uint8_t U8() {
    Need(1);
    return bytes_[at_++];
  }
  std::uint16_t U16() {
    const std::uint16_t low = U8();
    return static_cast<std::uint16_t>(low | (U8() << 8));
  }
  std::uint32_t U32() {
    const std::uint32_t low = U16();
    return low | (static_cast<std::uint32_t>(U16()) << 16);
  }
  std::int16_t I16() { return static_cast<std::int16_t>(U16()); }
  void Skip(std::size_t count) {
    Need(count);
    at_ += count;
  }
  void AlignTo4() { at_ = (at_ + 3) & ~std::size_t{3}; }
  std::size_t Offset() const { return at_; }
  bool AtEnd() const { return at_ >= bytes_.size(); }

  // A zero-terminated UTF-16 text, as UTF-8.
  std::string Utf16Z() {
    std::u16string units;
    for (std::uint16_t unit = U16(); unit != 0; unit = U16()) {
      units.push_back(static_cast<char16_t>(unit));
    }
    return ToUtf8(units);
  }

  // A field that holds either 0xFFFF and a number or a zero-terminated text.
  std::string NumberOrText() {
    Need(2);
    if (bytes_[at_] == 0xFF && bytes_[at_ + 1] == 0xFF) {
      Skip(2);
      return "#" + std::to_string(U16());
    }
    return Utf16Z();
  }

  static std::string ToUtf8(const std::u16string& units) {
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
      std::uint32_t code = units[i];
      if (code >= 0xD800 && code < 0xDC00 && i + 1 < units.size()) {
        code = 0x10000 + ((code - 0xD800) << 10) + (units[++i] - 0xDC00);
      }
      if (code < 0x80) {
        out += static_cast<char>(code);
      } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
      } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
      } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
      }
    }
    return out;
  }

 private:
  void Need(std::size_t count) const {
    if (at_ + count > bytes_.size()) {
      throw std::runtime_error("resource data ends early");
    }
  }

  const std::vector<std::uint8_t>& bytes_;
  std::size_t at_;
};

// Every numbered resource of a .res file. Each entry is a header (sizes, type, name, flags, language)
// followed by its data, both aligned to four bytes; the file opens with one empty entry.
inline std::vector<CompiledResource> ReadResFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw std::runtime_error("cannot open " + path);
  }
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<CompiledResource> resources;
  ByteReader reader(bytes);
  while (!reader.AtEnd()) {
    const std::uint32_t dataSize = reader.U32();
    reader.U32();  // header size
    const std::string type = reader.NumberOrText();
    const std::string name = reader.NumberOrText();
    reader.AlignTo4();
    reader.U32();  // data version
    reader.U16();  // memory flags
    const std::uint16_t language = reader.U16();
    reader.U32();  // version
    reader.U32();  // characteristics
    const std::size_t start = reader.Offset();
    reader.Skip(dataSize);
    reader.AlignTo4();
    if (dataSize == 0 || type[0] != '#' || name[0] != '#') {
      continue;
    }
    resources.push_back({static_cast<std::uint16_t>(std::stoi(type.substr(1))),
                         static_cast<std::uint16_t>(std::stoi(name.substr(1))), language,
                         std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                                                   bytes.begin() + static_cast<std::ptrdiff_t>(start + dataSize))});
  }
  return resources;
}

inline const CompiledResource* FindCompiled(const std::vector<CompiledResource>& resources, std::uint16_t type,
                                            std::uint16_t id, std::uint16_t language) {
  for (const CompiledResource& resource : resources) {
    if (resource.type == type && resource.id == id && resource.language == language) {
      return &resource;
    }
  }
  return nullptr;
}

// String id n lives in block n / 16 + 1 as the (n % 16)-th of 16 counted UTF-16 strings; an absent
// string has length 0.
inline std::optional<std::string> StringFromTable(const std::vector<CompiledResource>& resources, int id,
                                                  std::uint16_t language) {
  constexpr int STRINGS_PER_BLOCK = 16;
  const CompiledResource* block =
      FindCompiled(resources, RES_TYPE_STRING, static_cast<std::uint16_t>(id / STRINGS_PER_BLOCK + 1), language);
  if (block == nullptr) {
    return std::nullopt;
  }
  ByteReader reader(block->data);
  for (int index = 0; index < id % STRINGS_PER_BLOCK; ++index) {
    reader.Skip(2 * std::size_t{reader.U16()});
  }
  const std::uint16_t length = reader.U16();
  if (length == 0) {
    return std::nullopt;
  }
  std::u16string units;
  for (std::uint16_t i = 0; i < length; ++i) {
    units.push_back(static_cast<char16_t>(reader.U16()));
  }
  return ByteReader::ToUtf8(units);
}

// A DIALOGEX template: the header, the font (present with DS_SETFONT) and the controls, each of which
// starts on a four-byte boundary.
inline CompiledDialog ReadDialogTemplate(const std::vector<std::uint8_t>& data) {
  constexpr std::uint16_t EXTENDED_SIGNATURE = 0xFFFF;
  ByteReader reader(data);
  CompiledDialog dialog{};
  reader.U16();  // template version
  if (reader.U16() != EXTENDED_SIGNATURE) {
    throw std::runtime_error("not a DIALOGEX template");
  }
  reader.U32();  // help id
  dialog.extendedStyle = reader.U32();
  dialog.style = reader.U32();
  const std::uint16_t count = reader.U16();
  reader.I16();  // x
  reader.I16();  // y
  dialog.width = reader.I16();
  dialog.height = reader.I16();
  reader.NumberOrText();  // menu
  reader.NumberOrText();  // window class
  dialog.caption = reader.Utf16Z();
  dialog.pointSize = reader.U16();
  reader.U16();  // weight
  reader.U8();   // italic
  reader.U8();   // character set
  dialog.fontName = reader.Utf16Z();
  for (std::uint16_t i = 0; i < count; ++i) {
    reader.AlignTo4();
    CompiledControl control{};
    reader.U32();  // help id
    reader.U32();  // extended style
    control.style = reader.U32();
    control.x = reader.I16();
    control.y = reader.I16();
    control.width = reader.I16();
    control.height = reader.I16();
    control.id = static_cast<std::int32_t>(reader.U32());
    control.windowClass = reader.NumberOrText();
    control.text = reader.NumberOrText();
    reader.Skip(reader.U16());  // creation data
    dialog.controls.push_back(control);
  }
  return dialog;
}

}  // namespace hlx::test
