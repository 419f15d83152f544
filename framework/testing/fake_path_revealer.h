#pragma once
// The platform's path revealer for tests: it keeps the paths it is given and answers as the test
// says (header only). The fake and the revealer it installs share what they keep.

#include <filesystem>
#include <memory>
#include <vector>

#include "framework/platform/path_reveal.h"

namespace fw::testing {

class FakePathRevealer {
 public:
  // Installs the recording revealer as the app's.
  void install(App& app) const {
    set_path_revealer(app, [state = state_](const std::filesystem::path& path) {
      state->revealed.push_back(path);
      return state->accepts;
    });
  }

  // Whether the desktop takes the paths (true unless set).
  void set_accepts(bool accepts) { state_->accepts = accepts; }

  // Every path handed over, oldest first (refused ones too).
  const std::vector<std::filesystem::path>& revealed() const { return state_->revealed; }

 private:
  struct State {
    bool accepts = true;
    std::vector<std::filesystem::path> revealed;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace fw::testing
