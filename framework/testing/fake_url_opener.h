#pragma once
// The platform's URL opener for tests: it keeps the URLs it is given and answers as the test says
// (header only). `opener()` is the function the app installs as its opener; the fake and its
// copies share what they keep.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace fw::testing {

class FakeUrlOpener {
 public:
  // The opener to install: it records the URL and gives the scripted answer.
  std::function<bool(std::string_view)> opener() const {
    return [state = state_](std::string_view url) {
      state->opened.emplace_back(url);
      return state->accepts;
    };
  }

  // Whether the platform takes the URLs (true unless set).
  void set_accepts(bool accepts) { state_->accepts = accepts; }

  // Every URL handed over, oldest first (refused ones too).
  const std::vector<std::string>& opened() const { return state_->opened; }
  // Forgets the URLs kept so far.
  void clear() { state_->opened.clear(); }

 private:
  struct State {
    bool accepts = true;
    std::vector<std::string> opened;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace fw::testing
