#pragma once
// A file chooser for tests: every request is kept, and the test answers it (at once with a
// scripted answer, or later by its index) as the user or the desktop would (header only). Any
// thread, like the real one.

#include <cstddef>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "framework/platform/file_chooser.h"

namespace fw::testing {

class FakeFileChooser final : public platform::FileChooser {
 public:
  OneshotReceiver<platform::ChooserAnswer> ask(const platform::FileChooserRequest& request) override {
    auto [sender, receiver] = oneshot<platform::ChooserAnswer>();
    std::lock_guard lock(mutex_);
    asked_.push_back(request);
    if (scripted_) {
      sender.send(*scripted_);
      pending_.emplace_back();
    } else {
      pending_.emplace_back(std::move(sender));
    }
    return std::move(receiver);
  }

  // While set, every request is answered at once with this; otherwise requests wait for `answer`.
  void script(std::optional<platform::ChooserAnswer> answer) {
    std::lock_guard lock(mutex_);
    scripted_ = std::move(answer);
  }

  // Answers the `index`th request that still waits; false when there is none.
  bool answer(std::size_t index, platform::ChooserAnswer answer) {
    std::optional<OneshotSender<platform::ChooserAnswer>> sender;
    {
      std::lock_guard lock(mutex_);
      if (index >= pending_.size() || !pending_[index]) return false;
      sender.emplace(std::move(*pending_[index]));
      pending_[index].reset();
    }
    sender->send(std::move(answer));
    return true;
  }

  // Every request made, oldest first.
  std::vector<platform::FileChooserRequest> asked() const {
    std::lock_guard lock(mutex_);
    return asked_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<platform::ChooserAnswer> scripted_;
  std::vector<platform::FileChooserRequest> asked_;
  std::vector<std::optional<OneshotSender<platform::ChooserAnswer>>> pending_;
};

}  // namespace fw::testing
