// The end-to-end tests' own start: the process is made independent of the machine (its PATH, its lock
// folders) before any test runs, and every test is skipped, with the reason, where that cannot be done.

#include <gtest/gtest.h>

#include "tests/e2e_environment.h"

namespace {

class PrivateFoldersRequired : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!hlx::e2e::PrivateFoldersFailure().empty()) GTEST_SKIP() << hlx::e2e::PrivateFoldersFailure();
  }
};

}  // namespace

int main(int argc, char** argv) {
  hlx::e2e::PrepareTestProcess();
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new PrivateFoldersRequired);
  return RUN_ALL_TESTS();
}
