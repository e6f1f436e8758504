#include "app/updater_app.h"

#include <cstring>

#include "platform/platform.h"

namespace hlx {

namespace {

platform::NamedObjects& Named() { return *platform::Seams().namedObjects; }

// The published window travels as a 32-bit value in the machine's byte order.
using PublishedWindow = std::uint32_t;

}  // namespace

bool IsAutomaticModeCommandLine(const std::string& commandLine) {
  return commandLine.find(AUTOMATIC_MODE_SWITCH) != std::string::npos;
}

CUpdaterApp::CUpdaterApp(AppModes& modes, std::string commandLine)
    : modes_(modes), commandLine_(std::move(commandLine)) {}

bool CUpdaterApp::InitInstance() {
  exitCode_ = EXIT_REFUSED_START;
  if (AnotherCopyRuns()) return false;

  if (IsAutomaticModeCommandLine(commandLine_)) {
    mainWindow_ = modes_.CreateAutomaticDialog(*this);
    modes_.HideWindow(mainWindow_);
    PublishMainWindow(mainWindow_);
    return true;
  }
  modes_.RunInteractiveDialog(*this);
  // The dialog is gone; the application no longer names it.
  mainWindow_ = platform::NO_WINDOW;
  exitCode_ = EXIT_INTERACTIVE_DONE;
  return false;
}

// Creates the instance mapping; when it exists already, another copy runs: bring it forward. True when
// this copy must end (another copy runs, or the mapping could not be made at all).
bool CUpdaterApp::AnotherCopyRuns() {
  const platform::MappingResult created = Named().CreateMapping(INSTANCE_MAPPING_NAME, INSTANCE_MAPPING_SIZE);
  switch (created.outcome) {
    case platform::MappingOutcome::Failed:
      return true;
    case platform::MappingOutcome::AlreadyExists:
      BringOtherCopyForward(created.mapping);
      Named().CloseMapping(created.mapping);
      return true;
    case platform::MappingOutcome::Created:
      m_hInstanceMap = created.mapping;
      return false;
  }
  return true;
}

void CUpdaterApp::BringOtherCopyForward(platform::MappingRef mapping) {
  PublishedWindow published = 0;
  if (!Named().ReadMapping(mapping, PUBLISHED_WINDOW_OFFSET, &published, sizeof published)) return;
  // 0: the running copy has not published its window yet.
  const platform::WindowRef window = published;
  if (window != platform::NO_WINDOW && Named().IsWindow(window)) Named().BringToFront(window);
}

void CUpdaterApp::PublishMainWindow(platform::WindowRef window) {
  mainWindow_ = window;
  if (m_hInstanceMap == platform::NO_MAPPING || window == platform::NO_WINDOW || !Named().IsWindow(window)) return;
  const auto published = static_cast<PublishedWindow>(window);
  Named().WriteMapping(m_hInstanceMap, PUBLISHED_WINDOW_OFFSET, &published, sizeof published);
}

int CUpdaterApp::ExitInstance() {
  if (m_hInstanceMap != platform::NO_MAPPING) Named().CloseMapping(m_hInstanceMap);
  m_hInstanceMap = platform::NO_MAPPING;
  return exitCode_;
}

int CUpdaterApp::Run() {
  if (InitInstance()) exitCode_ = modes_.RunMessageLoop();
  return ExitInstance();
}

}  // namespace hlx
