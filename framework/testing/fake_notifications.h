#pragma once
// Desktop notifications for tests: shown notifications are kept, a failure can be scripted, and
// the test answers for the user (header only). Any thread, like the real service.

#include <cstddef>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/platform/desktop_notifications.h"

namespace fw::testing {

class FakeNotifications final : public platform::DesktopNotifications {
 public:
  std::expected<void, std::string> show(const platform::DesktopNotification& notification,
                                        platform::NotificationActivated on_activated) override {
    std::lock_guard lock(mutex_);
    if (failure_) return std::unexpected(*failure_);
    shown_.push_back(notification);
    answers_.push_back(std::move(on_activated));
    return {};
  }

  // While set, `show` fails with this text and keeps nothing.
  void set_failure(std::optional<std::string> text) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(text);
  }

  // Every notification shown, oldest first.
  std::vector<platform::DesktopNotification> shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
  }

  // The user clicks the `index`th notification shown (no action) or one of its actions. Each
  // notification answers once; false when there is no such notification or it has answered.
  bool activate(std::size_t index, std::optional<std::string> action = std::nullopt) {
    platform::NotificationActivated answer;
    {
      std::lock_guard lock(mutex_);
      if (index >= answers_.size() || !answers_[index]) return false;
      answer = std::move(answers_[index]);
      answers_[index] = nullptr;
    }
    answer(std::move(action));
    return true;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> failure_;
  std::vector<platform::DesktopNotification> shown_;
  std::vector<platform::NotificationActivated> answers_;
};

}  // namespace fw::testing
