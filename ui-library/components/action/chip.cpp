/*
 * Turns a Chip description into elements: a wrapper around the child, plus the chip itself unless
 * it is hidden. Colour and size are settled first, from the caller or else the provider defaults,
 * and then one of three placements is chosen. Rendering consumes the Chip.
 */
#include "ui-library/components/action/chip.h"

#include <algorithm>
#include <utility>

#include "framework/element/div.h"
#include "framework/element/text.h"
#include "ui-library/components/providers.h"

namespace vorl::components {
namespace {

// Insets 0 on the two sides of the corner.
void pin_to_corner(fw::Div& d, ChipPosition position) {
  const bool top = position == ChipPosition::TopRight || position == ChipPosition::TopLeft;
  const bool right = position == ChipPosition::TopRight || position == ChipPosition::BottomRight;
  (void)std::move(d).absolute();
  // One side per axis is set, so the box keeps its own size instead of stretching between opposite
  // edges.
  if (top) {
    (void)std::move(d).top(fw::px(0));
  } else {
    (void)std::move(d).bottom(fw::px(0));
  }
  if (right) {
    (void)std::move(d).right(fw::px(0));
  } else {
    (void)std::move(d).left(fw::px(0));
  }
}

}  // namespace

float chip_size_px(ChipSize size) {
  // Sm (3) gives 7 px; values above 8 are held at 12 px.
  return 4.0f + static_cast<float>(std::min<std::uint8_t>(static_cast<std::uint8_t>(size), 8));
}

fw::AnyElement Chip::render(fw::Window& /*window*/, fw::App& app) && {
  if (!color_set || !size_set) {
    std::optional<theme::ColorRole> given_color;
    std::optional<ChipSize> given_size;
    visit_component_defaults<ChipDefaults>(app, [&](const ChipDefaults& d) {
      // The first default visited wins for each field separately, so colour and size may come from
      // different providers.
      if (!given_color) given_color = d.color;
      if (!given_size) given_size = d.size;
    });
    if (!color_set && given_color) color = *given_color;
    if (!size_set && given_size) size = *given_size;
  }
  const theme::ResolvedTheme& t = theme::current_resolved_theme(app);
  const float s = chip_size_px(size);
  // A role without a colour of its own, such as Neutral, falls back to the inverted surface.
  const fw::Hsla fill = theme::role_color(t, color).value_or(t.surface_inverse);

  fw::Div chip =
      fw::div()
          .flex()
          .flex_none()
          .items_center()
          .justify_center()
          .h(fw::px(s))
          .min_w(fw::px(s))
          .rounded(9999)
          .bg(fill)
          .shadow({fw::BoxShadow{.offset = {0, 0}, .blur = 0, .spread = 1, .color = t.surface}})
          .text_color(t.text_inverse)
          .text_size(fw::px(s))
          .line_height({fw::LineHeight::Unit::Px, s})
          .font_weight(500)
          .whitespace_nowrap();
  if (content) chip.child(std::move(*content));
  if (text) chip.child(fw::text(*text));

  fw::Div wrapper = fw::div().flex().flex_none().items_center().justify_center().relative();
  wrapper.child(std::move(child));
  if (!show) return fw::AnyElement(std::move(wrapper));
  // Standalone is tested first, so it wins when inset is set as well.
  if (standalone) {
    wrapper.child(fw::AnyElement(std::move(chip)));
  } else if (inset) {
    pin_to_corner(chip, position);
    wrapper.child(fw::AnyElement(std::move(chip)));
  } else {
    // A point-sized box on the corner that centres the chip on it.
    fw::Div point = fw::div().flex().items_center().justify_center().w(fw::px(0)).h(fw::px(0));
    // With a 40 px wide child and an 8 px chip, the point lies at x = 40 and the chip spans 36 to
    // 44.
    pin_to_corner(point, position);
    point.child(fw::AnyElement(std::move(chip)));
    wrapper.child(fw::AnyElement(std::move(point)));
  }
  return fw::AnyElement(std::move(wrapper));
}

}  // namespace vorl::components
