#include "platform/linux/terminal_input.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <cerrno>
#include <system_error>
#include <thread>

namespace hlx::platform::linux_host {

namespace {

constexpr std::size_t READ_CHUNK = 256;
constexpr int NO_WAIT = 0;
constexpr int WAIT_FOREVER = -1;

// Whether the terminal has something to read (bytes, or the end of input) or has hung up.
short Readiness(int terminal, int timeoutMs) {
  pollfd ready{terminal, POLLIN, 0};
  const int polled = ::poll(&ready, 1, timeoutMs);
  if (polled < 0) return errno == EINTR ? 0 : POLLERR;
  return polled == 0 ? 0 : ready.revents;
}

}  // namespace

TerminalInput::TerminalInput(int terminal) { shared_->terminal = terminal; }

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

// Waits for the terminal outside the lock and reads under it: a discard never races a read.
void TerminalInput::ReadLines(std::shared_ptr<Shared> shared) {
  for (;;) {
    if (Readiness(shared->terminal, WAIT_FOREVER) == 0) continue;
    bool gotLine = false;
    bool open = true;
    {
      std::lock_guard lock(shared->mutex);
      open = TakeWaitingBytes(*shared, gotLine);
      if (!open) shared->ended = true;
    }
    if (gotLine || !open) {
      shared->arrived.notify_all();
      CallOwner(*shared);
    }
    if (!open) return;
  }
}

// Called under the lock. Reads no more than the terminal holds, so it never blocks; a terminal that says
// it is readable and holds no byte is at the end of its input (or hung up), where a read returns at once.
bool TerminalInput::TakeWaitingBytes(Shared& shared, bool& gotLine) {
  int waiting = 0;
  if (::ioctl(shared.terminal, FIONREAD, &waiting) != 0) return false;
  if (waiting == 0) {
    // Nothing left: a discard took what woke the reader, or the input has ended.
    const short readiness = Readiness(shared.terminal, NO_WAIT);
    if ((readiness & (POLLERR | POLLNVAL)) != 0) return false;
    if ((readiness & (POLLIN | POLLHUP)) == 0) return true;
  }
  char chunk[READ_CHUNK];
  const std::size_t wanted = waiting > 0 ? std::min(sizeof chunk, static_cast<std::size_t>(waiting)) : sizeof chunk;
  const ssize_t got = ::read(shared.terminal, chunk, wanted);
  if (got < 0 && errno == EINTR) return true;
  if (got <= 0) return false;
  shared.partial.append(chunk, static_cast<std::size_t>(got));
  for (std::size_t end = shared.partial.find('\n'); end != std::string::npos; end = shared.partial.find('\n')) {
    std::string line = shared.partial.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    shared.partial.erase(0, end + 1);
    shared.lines.push_back(std::move(line));
    gotLine = true;
  }
  return true;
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

void TerminalInput::Discard() {
  std::lock_guard lock(shared_->mutex);
  ::tcflush(shared_->terminal, TCIFLUSH);
  shared_->lines.clear();
  shared_->partial.clear();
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
