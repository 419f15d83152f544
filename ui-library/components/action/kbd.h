#pragma once
// A key cap: one keyboard key drawn as a small box with rounded corners and a thin inner outline,
// its label centred ("ctrl" shows as CTRL, "shift" as ⇧). A component: a record of properties
// rendered once per frame into one element; it keeps nothing between frames.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/text/shared_string.h"
#include "framework/element/element.h"
#include "framework/style/style.h"
#include "ui-library/theme/variant_colors.h"

namespace vorl::components {

enum class KbdSize : std::uint8_t { Xs = 0, Sm = 1, Md = 2, Lg = 3, Xl = 4 };

class Kbd {
 public:
  // `value` is the key's name as written in a shortcut ("ctrl", "enter", "k").
  explicit Kbd(std::string value) : value_(std::move(value)) {}

  Kbd&& color(theme::ColorRole color) && {
    color_ = color;
    return std::move(*this);
  }
  Kbd&& variant(theme::ColorVariant variant) && {
    variant_ = variant;
    return std::move(*this);
  }
  Kbd&& size(KbdSize size) && {
    size_ = size;
    return std::move(*this);
  }
  // Extra styling, applied over the cap's own.
  Kbd&& style(fw::StyleRefinement style) && {
    style_ = std::move(style);
    return std::move(*this);
  }

  fw::AnyElement render(fw::Window& window, fw::App& app) &&;

 private:
  velpra::text::SharedString value_;
  theme::ColorRole color_ = theme::ColorRole::Neutral;
  theme::ColorVariant variant_ = theme::ColorVariant::Outline;
  KbdSize size_ = KbdSize::Md;
  std::optional<fw::StyleRefinement> style_;
};

// The label a cap shows for a key name: its glyph, in upper case.
std::string kbd_label(std::string_view value);

}  // namespace vorl::components
