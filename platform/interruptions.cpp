/*
 * Provides one shared Interruptions whose stretches always open and whose end does nothing.
 */
#include "platform/interruptions.h"

namespace hlx::platform {

namespace {

class NeverInterrupted final : public Interruptions {
 public:
  bool BeginUninterruptible() override { return true; }
  void EndUninterruptible() override {}
};

}  // namespace

Interruptions& NoInterruptions() {
  static NeverInterrupted none;
  return none;
}

}  // namespace hlx::platform
