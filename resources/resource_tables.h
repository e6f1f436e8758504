#pragma once
// The tables behind the text and layout lookups. They are generated at configure time from
// resources/resources.json, the one source of every text and layout, which also yields the Windows
// resource script; only the lookups in resources/ read them directly.

#include <span>
#include <string_view>

#include "resources/layouts.h"

namespace hlx::resource_tables {

struct TextEntry {
  int id;
  std::string_view english;   // UTF-8
  std::string_view japanese;  // UTF-8
};

// Every text, by ascending id.
std::span<const TextEntry> Texts();
// Every dialog layout, one entry per dialog and language set.
std::span<const DialogLayout> Dialogs();

}  // namespace hlx::resource_tables
