#pragma once
// `Navigator`: what links need of a window's router. The window's router implements it and
// registers it for its window (links.h), so that link components need no reference to the
// router. UI thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ui-library/router/location.h"

namespace vorl::router {

struct LeaveGuards;

// How a navigation writes the window's history.
struct HistoryMode {
  enum class Kind : std::uint8_t {
    Push,      // forward entries dropped, the location appended and current
    Replace,   // the current entry overwritten (appended on an empty history)
    Traverse,  // the cursor moves to `index`, whose entry is overwritten
  };
  Kind kind = Kind::Push;
  std::uint64_t index = 0;  // for Traverse

  static HistoryMode push() { return {}; }
  static HistoryMode replace() { return {.kind = Kind::Replace}; }
  static HistoryMode traverse(std::uint64_t index) {
    return {.kind = Kind::Traverse, .index = index};
  }
  friend bool operator==(HistoryMode, HistoryMode) = default;
};

class Navigator {
 public:
  virtual ~Navigator() = default;

  // Goes to the location; false when its path matches no route. Links use Push.
  virtual bool navigate(const Location& location, HistoryMode mode) = 0;
  // Moves `step` entries through history (negative is back); false when there is no such entry.
  virtual bool go(std::int32_t step) = 0;
  // The current location, read without subscribing.
  virtual Location location() = 0;
  // The current location, read so that the view being drawn is drawn again when it changes.
  virtual Location watch_location() = 0;
  // Tracked: whether a link to the location counts as active (`path_is_active` on the paths;
  // query and fragment are ignored).
  virtual bool is_active(const Location& location, bool exact) = 0;
  // Tracked flags: a back step, a forward step exists.
  virtual bool can_go_back() = 0;
  virtual bool can_go_forward() = 0;
  // Starts loading the data of the location's route.
  virtual void preload_location(const Location& location) = 0;
  // True when links following the router's default must not preload on hover or focus; also
  // true once the router is gone.
  virtual bool intent_preload_off() = 0;
  // Resolves the target against `location()` and preloads it; nothing when it does not resolve.
  virtual void preload(const LinkTarget& target) = 0;
  // Opens the target in a new window with a router of its own; false when it cannot.
  virtual bool open_in_new_window(const LinkTarget& target) = 0;
  // The URL scheme the router takes as its own, if any.
  virtual std::optional<std::string> deep_link_scheme() = 0;
  // Follows the target in place (`follow_link_target`, links.h, is the rule).
  virtual bool follow(const LinkTarget& target, HistoryMode mode) = 0;
  // The router's leave-guard registry, where pages add their guards; null without a router.
  virtual std::shared_ptr<LeaveGuards> shared_state() { return nullptr; }
};

}  // namespace vorl::router
