#include "platform/linux/terminal_input.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

namespace hlx::platform::linux_host {

namespace {
constexpr std::size_t READ_CHUNK = 256;
}  // namespace

void TerminalInput::Start(std::function<void()> onLine) {
  std::call_once(started_, [&] {
    {
      std::lock_guard lock(shared_->callbackMutex);
      shared_->onLine = std::move(onLine);
    }
    try {
      std::thread(ReadLines, shared_).detach();
    } catch (const std::system_error&) {
      std::lock_guard lock(shared_->mutex);
      shared_->ended = true;  // no reader: every box takes its safe answer
    }
  });
}

TerminalInput::~TerminalInput() {
  std::lock_guard lock(shared_->callbackMutex);
  shared_->onLine = nullptr;
}

void TerminalInput::CallOwner(Shared& shared) {
  std::lock_guard lock(shared.callbackMutex);
  if (shared.onLine) shared.onLine();
}

void TerminalInput::ReadLines(std::shared_ptr<Shared> shared) {
  std::string pending;
  char chunk[READ_CHUNK];
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    pending.append(chunk, static_cast<std::size_t>(got));
    for (std::size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
      std::string line = pending.substr(0, end);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      pending.erase(0, end + 1);
      {
        std::lock_guard lock(shared->mutex);
        shared->lines.push_back(std::move(line));
      }
      shared->arrived.notify_all();
      CallOwner(*shared);
    }
  }
  {
    std::lock_guard lock(shared->mutex);
    shared->ended = true;
  }
  shared->arrived.notify_all();
  CallOwner(*shared);
}

std::optional<std::string> TerminalInput::TakeForBox() {
  std::unique_lock lock(shared_->mutex);
  ++shared_->boxesWaiting;
  shared_->arrived.wait(lock, [&] { return !shared_->lines.empty() || shared_->ended || shared_->boxesEnded; });
  --shared_->boxesWaiting;
  if (shared_->boxesEnded || shared_->lines.empty()) return std::nullopt;
  std::string line = std::move(shared_->lines.front());
  shared_->lines.pop_front();
  return line;
}

std::optional<std::string> TerminalInput::TakeForDialog() {
  std::lock_guard lock(shared_->mutex);
  if (shared_->boxesWaiting > 0 || shared_->lines.empty()) return std::nullopt;
  std::string line = std::move(shared_->lines.front());
  shared_->lines.pop_front();
  return line;
}

void TerminalInput::EndBoxes() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->boxesEnded = true;
  }
  shared_->arrived.notify_all();
}

bool TerminalInput::HasLines() const {
  std::lock_guard lock(shared_->mutex);
  return !shared_->lines.empty();
}

}  // namespace hlx::platform::linux_host
