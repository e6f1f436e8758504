#pragma once
// The lines typed at the terminal, shared by the message boxes and the dialog underneath: a line goes to a
// box that waits for its answer; otherwise the dialog gets it as a key. One reader thread reads the
// terminal, so no line is ever lost between the two, whatever thread shows a box.
//
// Lines typed before something new was shown can be discarded (Discard): the ones queued, the ones still
// in the terminal's buffer and a line half typed. The reader takes bytes from the terminal only under the
// same lock and only as many as are there, so every byte is either taken before a discard (and dropped by
// it) or typed after it (and kept): a key typed once the new text is visible is never lost.

#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace hlx::platform::linux_host {

class TerminalInput {
 public:
  // `terminal`: the descriptor the lines are typed on (standard input unless a test gives its own).
  explicit TerminalInput(int terminal = STDIN_FILENO);
  // Starts the reader on the first call, from any thread; `onLine` runs on the reader thread after each
  // line and at the end of input (it may only post).
  void Start(std::function<void()> onLine);
  // Silences the reader: it may still block in a wait at the end of the program, but never calls back
  // into the owner once that is gone.
  ~TerminalInput();
  TerminalInput(const TerminalInput&) = delete;
  TerminalInput& operator=(const TerminalInput&) = delete;

  // For a box: waits for the next line; nothing at the end of input. While a box waits, the dialog gets
  // no line.
  std::optional<std::string> TakeForBox();
  // For the dialog: the next line if one is queued and no box waits for it.
  std::optional<std::string> TakeForDialog();
  // Whether lines are queued that nobody has taken.
  bool HasLines() const;
  // Everything typed so far goes: the queued lines, the terminal's unread input and a line half typed.
  void Discard();
  // The program is ending: a box that waits, and every box after it, gets no line (it takes its safe answer).
  void EndBoxes();

 private:
  struct Shared {
    int terminal = STDIN_FILENO;
    mutable std::mutex mutex;
    std::condition_variable arrived;
    std::deque<std::string> lines;
    std::string partial;  // the bytes of a line whose end has not come yet
    bool ended = false;
    int boxesWaiting = 0;
    bool boxesEnded = false;
    std::mutex callbackMutex;  // held while the owner is called back, so that it can silence the reader
    std::function<void()> onLine;
  };
  static void ReadLines(std::shared_ptr<Shared> shared);
  // Takes what the terminal holds now into the queue, without waiting; false at the end of input.
  static bool TakeWaitingBytes(Shared& shared, bool& gotLine);
  static void CallOwner(Shared& shared);

  // Outlives this object on the reader thread, which may still wait for input at the end of the program.
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  std::once_flag started_;
};

}  // namespace hlx::platform::linux_host
