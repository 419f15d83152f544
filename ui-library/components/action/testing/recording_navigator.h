/*
 * Turns requests made to the router into lines of text, each a verb followed by the formatted
 * location or target, so that a test can compare the sequence in call order. Requests never move
 * the current location: a test that needs another one assigns it directly, and later queries
 * answer from it.
 */
#pragma once
// A navigator for link and button tests: its current location is set by the test and it records
// what links ask of it (header only).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui-library/router/links.h"
#include "ui-library/router/location.h"
#include "ui-library/router/navigator.h"

namespace vorl::components::testing {

class RecordingNavigator final : public router::Navigator {
 public:
  explicit RecordingNavigator(router::Location current) : current_(std::move(current)) {}

  std::vector<std::string> calls;
  router::Location current_;

  // Reports success without changing the current location; the history mode is not part of the
  // recorded line.
  bool navigate(const router::Location& location, router::HistoryMode) override {
    calls.push_back("navigate " + router::fmt_location(location));
    return true;
  }
  bool go(std::int32_t step) override {
    calls.push_back("go " + std::to_string(step));
    return true;
  }
  router::Location location() override { return current_; }
  router::Location watch_location() override { return current_; }
  // Without `exact` the paths must still be equal, since no prefix is tried: on path "/a/b", a
  // link to "/a" is not active.
  bool is_active(const router::Location& location, bool exact) override {
    return exact ? location == current_ : location.path == current_.path;
  }
  bool can_go_back() override { return false; }
  bool can_go_forward() override { return false; }
  // Shares its verb with the link target overload below, so the recorded line does not tell which
  // of the two was called.
  void preload_location(const router::Location& location) override {
    calls.push_back("preload " + router::fmt_location(location));
  }
  bool intent_preload_off() override { return false; }
  void preload(const router::LinkTarget& target) override {
    calls.push_back("preload " + router::fmt_link_target(target));
  }
  bool open_in_new_window(const router::LinkTarget& target) override {
    calls.push_back("new window " + router::fmt_link_target(target));
    return true;
  }
  std::optional<std::string> deep_link_scheme() override { return std::nullopt; }
  bool follow(const router::LinkTarget& target, router::HistoryMode) override {
    calls.push_back("follow " + router::fmt_link_target(target));
    return true;
  }
};

}  // namespace vorl::components::testing
