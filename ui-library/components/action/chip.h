#pragma once
// `Chip`: a small round indicator on a corner of another element: a dot, or a pill with a short
// text such as a count. Centred on the corner point, inside the corner, or (standalone) beside
// the child in the flow. Colour and size may come from an enclosing provider's `ChipDefaults`
// unless the caller set them. A component; it keeps nothing between frames. UI thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "framework/element/element.h"
#include "ui-library/theme/design.h"

namespace vorl::components {

// 3xs … 3xl: heights 4 to 12 px.
enum class ChipSize : std::uint8_t {
  Xs3 = 0,
  Xs2 = 1,
  Xs = 2,
  Sm = 3,
  Md = 4,
  Lg = 5,
  Xl = 6,
  Xl2 = 7,
  Xl3 = 8,
};

enum class ChipPosition : std::uint8_t {
  TopRight = 0,
  BottomRight = 1,
  TopLeft = 2,
  BottomLeft = 3
};

struct ChipDefaults {
  std::optional<theme::ColorRole> color;
  std::optional<ChipSize> size;
};

// The chip's height, minimum width, font size and line height in px.
float chip_size_px(ChipSize size);

struct Chip {
  fw::AnyElement child;
  std::shared_ptr<fw::AnyElement> content;  // drawn inside the chip, before the text
  std::optional<std::string> text;
  ChipSize size = ChipSize::Md;
  theme::ColorRole color = theme::ColorRole::Primary;
  ChipPosition position = ChipPosition::TopRight;
  bool inset = false;
  bool standalone = false;
  bool show = true;
  bool color_set = false, size_set = false;  // set by the caller: provider defaults leave them

  explicit Chip(fw::AnyElement child) : child(std::move(child)) {}

  Chip&& with_text(std::string t) && { return (text = std::move(t), std::move(*this)); }
  // A count, shown in decimal.
  Chip&& with_text(std::int64_t n) && { return (text = std::to_string(n), std::move(*this)); }
  Chip&& with_content(fw::AnyElement e) && {
    return (content = std::make_shared<fw::AnyElement>(std::move(e)), std::move(*this));
  }
  Chip&& with_size(ChipSize s) && { return (size = s, size_set = true, std::move(*this)); }
  Chip&& with_color(theme::ColorRole c) && {
    return (color = c, color_set = true, std::move(*this));
  }
  Chip&& with_position(ChipPosition p) && { return (position = p, std::move(*this)); }
  Chip&& with_inset(bool on) && { return (inset = on, std::move(*this)); }
  Chip&& with_standalone(bool on) && { return (standalone = on, std::move(*this)); }
  Chip&& with_show(bool on) && { return (show = on, std::move(*this)); }

  fw::AnyElement render(fw::Window& window, fw::App& app) &&;
};

}  // namespace vorl::components
