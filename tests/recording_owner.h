#pragma once
// An owner of jobs for the tests: records what the worker posts, the transfer progress it reports and the
// message boxes it shows (each answered with OK), safe to use from the worker thread.

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/win_defs.h"
#include "update/job_worker.h"

namespace hlx::test_support {

struct ShownBox {
  std::string text;
  std::string caption;
  unsigned type = 0;
};

class RecordingOwner final : public JobOwner {
 public:
  void PostJobDone(std::uintptr_t result, std::intptr_t end) override {
    std::lock_guard lock(mutex_);
    posts_.emplace_back(result, end);
  }
  int ShowOwnedMessage(const std::string& text, const std::string& caption, unsigned type) override {
    std::lock_guard lock(mutex_);
    boxes_.push_back({text, caption, type});
    return win::IDOK;
  }
  void ReportTransferProgress(const TransferProgress& progress) override {
    std::lock_guard lock(mutex_);
    progress_.push_back(progress);
  }
  std::vector<std::pair<std::uintptr_t, std::intptr_t>> Posts() const {
    std::lock_guard lock(mutex_);
    return posts_;
  }
  std::vector<TransferProgress> Progress() const {
    std::lock_guard lock(mutex_);
    return progress_;
  }
  std::vector<ShownBox> Boxes() const {
    std::lock_guard lock(mutex_);
    return boxes_;
  }
  bool PostedTransferStarted() const {
    const auto posts = Posts();
    return posts == decltype(posts){{JOB_RESULT_TRANSFER_STARTED, JOB_INTERIM}};
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::uintptr_t, std::intptr_t>> posts_;
  std::vector<ShownBox> boxes_;
  std::vector<TransferProgress> progress_;
};

}  // namespace hlx::test_support
