#pragma once
// The version information, opened from the main dialog's system menu: the program's name and version and
// the maker's copyright, with an OK button that ends it.

#include "resources/layouts.h"
#include "ui/dialog_base.h"

namespace hlx {

class CVersionInfoDlg final : public CDialogBase {
 public:
  CVersionInfoDlg() : CDialogBase(IDD_VERSION_INFO) {}
};

}  // namespace hlx
