// A component-count prompt for tests that answers with every field at once,
// as a user pressing "Calculate" straight away.
#pragma once

#include "core/numerics/pca.h"

namespace tessavo::testing {

struct ConfirmingPrompt : ComponentPrompt {
  int Limit = 0;
  bool AskCount(int fieldCount) override {
    Limit = fieldCount;
    return true;
  }
  void ShowRunning() override {}
  void SetProgress(int) override {}
  int CurrentLimit() override { return Limit; }
  void ProcessEvents() override {}
  void Hide() override {}
};

}  // namespace tessavo::testing
