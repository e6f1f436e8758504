#pragma once
// The lines typed at the terminal, shared by the message boxes and the dialog underneath: a line goes to a
// box that waits for its answer; otherwise the dialog gets it as a key. One reader thread reads standard
// input, so no line is ever lost between the two, whatever thread shows a box.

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
  // Starts the reader on the first call, from any thread; `onLine` runs on the reader thread after each
  // line and at the end of input (it may only post).
  void Start(std::function<void()> onLine);
  // Silences the reader: it may still block in a read at the end of the program, but never calls back into
  // the owner once that is gone.
  ~TerminalInput();

  // For a box: waits for the next line; nothing at the end of input. While a box waits, the dialog gets
  // no line.
  std::optional<std::string> TakeForBox();
  // For the dialog: the next line if one is queued and no box waits for it.
  std::optional<std::string> TakeForDialog();
  // Whether lines are queued that nobody has taken.
  bool HasLines() const;
  // The program is ending: a box that waits, and every box after it, gets no line (it takes its safe answer).
  void EndBoxes();

 private:
  struct Shared {
    mutable std::mutex mutex;
    std::condition_variable arrived;
    std::deque<std::string> lines;
    bool ended = false;
    int boxesWaiting = 0;
    bool boxesEnded = false;
    std::mutex callbackMutex;  // held while the owner is called back, so that it can silence the reader
    std::function<void()> onLine;
  };
  static void ReadLines(std::shared_ptr<Shared> shared);
  static void CallOwner(Shared& shared);

  // Outlives this object on the reader thread, which may still block in a read at the end of the program.
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  std::once_flag started_;
};

}  // namespace hlx::platform::linux_host
