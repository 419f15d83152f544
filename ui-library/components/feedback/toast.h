#pragma once
// `Toast`: the record of one short-lived notification card, the builders the application composes
// it with, and `ToastCard`, the stateless component that draws one card with the values the
// toaster adds each frame (time left, focus handle, close callback, content opacity). Timers,
// stacking and the open state belong to the toast store and the toaster. UI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "framework/element/element.h"
#include "framework/time/instant.h"
#include "framework/window/focus.h"
#include "framework/window/window.h"
#include "ui-library/theme/design.h"
#include "ui-library/theme/variant_colors.h"

namespace vorl::components {

enum class Orientation : std::uint8_t { Horizontal = 0, Vertical = 1 };

struct ToastTextSegment {
  std::string text;
  std::optional<theme::ColorRole> color;
  bool bold = false;
};

// A title or description: one plain run, or segments drawn as one run with their own colour and
// weight.
using ToastText = std::variant<std::string, std::vector<ToastTextSegment>>;

// The text of a title or description without its styling.
std::string toast_plain_text(const ToastText& text);

using ToastActionClick = std::function<void(fw::Window&, fw::App&)>;

struct ToastAction {
  std::optional<std::string> label;
  std::optional<std::string> icon;
  std::optional<theme::ColorRole> color;  // none: the toast's colour
  theme::ColorVariant variant = theme::ColorVariant::Outline;
  std::shared_ptr<const ToastActionClick> on_click;
  bool close_toast = true;  // the toast is dismissed after `on_click` has run
};

struct ToastCloseSettings {
  theme::ColorRole color = theme::ColorRole::Neutral;
  theme::ColorVariant variant = theme::ColorVariant::Link;
  bool round = false;
};

// Runs with the toast's id when the card is clicked.
using ToastClick = std::function<void(const std::string& toast_id, fw::Window&, fw::App&)>;

struct Toast {
  std::string id;  // empty: the store names it
  std::optional<ToastText> title;
  std::optional<ToastText> description;
  std::optional<std::string> icon;
  std::optional<std::string> avatar;  // an http(s) URL, else a name shown as initials
  theme::ColorRole color = theme::ColorRole::Primary;
  Orientation orientation = Orientation::Vertical;
  std::optional<ToastCloseSettings> close = ToastCloseSettings{};
  std::optional<std::string> close_icon;
  std::vector<ToastAction> actions;
  std::optional<bool> progress;  // none: the toaster's setting
  std::optional<theme::ColorRole> progress_color;
  std::optional<std::uint64_t> duration;  // ms; none: the toaster's; 0: until dismissed
  std::shared_ptr<const ToastClick> on_click;

  // Kept by the store.
  bool open = true;
  std::optional<fw::Instant> closed_at;
  std::optional<fw::Instant> updated_at;
  std::uint32_t bump_count = 0;
  std::uint32_t restart_count = 0;
};

// ---- Builders ----

// A toast with this id (empty: named by the store) and title (empty: none); the rest default.
Toast toast_titled(std::string_view id, std::string_view title);
Toast toast_titled_owned(std::string_view id, std::string title);
// The description set, or removed when `text` is empty.
Toast toast_with_description(Toast toast, std::string_view text);
Toast toast_with_description_owned(Toast toast, std::string text);
// `actions` appended after the toast's own, in order.
Toast toast_with_actions(Toast toast, std::vector<ToastAction> actions);

// ---- The card ----

// Closes the toast with this id through the toaster.
using ToastCloseCallback = std::function<void(const std::string& toast_id, fw::Window&, fw::App&)>;

struct ToastCard {
  Toast toast;
  std::optional<float> remaining_fraction;  // the time-left bar, when shown
  std::optional<fw::Duration> remaining_time;  // while the timer runs: the bar runs out with it
  std::optional<fw::FocusHandle> focus_handle;
  std::shared_ptr<const ToastCloseCallback> on_close;
  float content_opacity = 1;

  fw::AnyElement render(fw::Window& window, fw::App& app) &&;
};

// The initials of an avatar name: the whole text upper-cased under 3 characters, else the first
// characters of its first two pieces split at white space, "-", "_" and ".", upper-cased.
std::string toast_initials(std::string_view name);

// Whether an avatar text is loaded as an image (it starts with "http://" or "https://").
bool toast_avatar_is_url(std::string_view avatar);

}  // namespace vorl::components
