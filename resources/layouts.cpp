/*
 * Finds layouts by a linear search of the generated tables and returns the first match or nullptr;
 * the one-argument lookup takes its language from the installed system facts.
 */
#include "resources/layouts.h"

#include "resources/resource_tables.h"
#include "resources/texts.h"

namespace hlx {

const DialogLayout* FindDialogLayout(int dialogId) { return FindDialogLayout(dialogId, ResourceLanguageSet()); }

const DialogLayout* FindDialogLayout(int dialogId, std::uint16_t language) {
  // Table entries carry only the two set languages, so the language is mapped to its set before
  // comparing.
  const std::uint16_t set = ResourceLanguageSet(language);
  for (const DialogLayout& dialog : resource_tables::Dialogs()) {
    if (dialog.id == dialogId && dialog.language == set) {
      return &dialog;
    }
  }
  return nullptr;
}

const ControlLayout* FindControl(const DialogLayout& dialog, int controlId) {
  for (const ControlLayout& control : dialog.controls) {
    if (control.id == controlId) {
      return &control;
    }
  }
  return nullptr;
}

}  // namespace hlx
