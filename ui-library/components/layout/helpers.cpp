/*
 * Builds small shared pieces for other controls: key boxes, the frame of a control, avatars, text
 * highlight runs, and the sampling of animated values and heading positions. The element builders
 * take their sizes, colours or theme as arguments and keep nothing between calls. State that
 * lasts, such as colour transitions, runs and section positions, belongs to the caller and is
 * changed through references.
 */
#include "ui-library/components/layout/helpers.h"

#include <algorithm>
#include <cmath>

#include "framework/element/text.h"
#include "ui-library/components/action/key_glyph.h"
#include "ui-library/components/data_display/avatar.h"
#include "ui-library/components/files/preview.h"
#include "ui-library/components/motion/easing.h"
#include "ui-library/theme/design.h"

namespace vorl::components {

float line_height_for_text_size(float size_px) { return theme::theme_line_height(size_px); }

namespace {

// The minimum width equals the height, so a short label sits in a square box and a longer one
// widens it. Step 2, for example, gives a box 20 px high with 11 px text.
fw::AnyElement key_box(std::string label, std::uint8_t size_step,
                       const theme::ResolvedTheme& theme) {
  static constexpr float kHeights[] = {16, 16, 20, 20, 24};
  static constexpr float kTextSizes[] = {10, 10, 11, 11, 12};
  // The step can be as large as 255 while the tables have five entries, so anything above 4 uses
  // the last one.
  const std::size_t step = std::min<std::size_t>(size_step, 4);
  const float text_px = kTextSizes[step];
  return fw::AnyElement(
      fw::div()
          .flex()
          .items_center()
          .justify_center()
          .h(fw::px(kHeights[step]))
          .min_w(fw::px(kHeights[step]))
          .px_(fw::rems(0.25f))
          .rounded(theme.radius_px * 2 / 3)
          .border(1)
          .border_color(theme.line_strong)
          .bg(theme.surface)
          .text_color(theme.text_body)
          .text_size(fw::px(text_px))
          .font_weight(500)
          .line_height({fw::LineHeight::Unit::Px, line_height_for_text_size(text_px)})
          .child(fw::text(std::move(label))));
}

}  // namespace

fw::AnyElement key_cap_element(std::string_view key, std::uint8_t size_step,
                               const theme::ResolvedTheme& theme) {
  return key_box(key_name_glyph(key).str(), size_step, theme);
}

// Differs from `key_cap_element` in the label alone, which comes from `kbd_key_label` instead of
// `key_name_glyph`.
fw::AnyElement kbd_hint_element(std::string_view key, std::uint8_t size_step,
                                const theme::ResolvedTheme& theme) {
  return key_box(kbd_key_label(key), size_step, theme);
}

// A disabled frame takes its background at once and never gets a ring, but its border still goes
// through a transition.
fw::Div style_control_frame(fw::Div element, const ControlFrameColors& colors,
                            ColorTransitions& transitions, bool disabled, float radius_px) {
  const fw::Hsla background =
      disabled
          ? colors.background_disabled
          : begin_color_transition(transitions, colors.background_shown, colors.background_wanted);
  const fw::Hsla border =
      begin_color_transition(transitions, colors.border_shown, colors.border_wanted);
  element.rounded(radius_px).border(1).border_color(border).bg(background);
  // A ring colour with zero alpha adds no shadow. Otherwise the missing blur and the spread of 3
  // draw a solid band around the frame.
  if (!disabled && colors.ring.a > 0) {
    const fw::Hsla ring = begin_color_transition(transitions, {}, colors.ring);
    element.shadow({fw::BoxShadow{.offset = {0, 0}, .blur = 0, .spread = 3, .color = ring}});
  }
  if (disabled) element.opacity(0.75f);
  return element;
}

AnimatedSample sample_animated_values(const AnimatedValues& animation, fw::Instant now) {
  // A zero duration has to leave here, before it becomes the divisor below.
  if (!animation.start || animation.duration == fw::Duration::zero()) {
    return {animation.to, false};
  }
  // A `now` earlier than the start counts as no time elapsed, which yields the `from` values.
  const fw::Duration elapsed = std::max(fw::Duration::zero(), now - *animation.start);
  const float t = static_cast<float>(std::chrono::duration<double>(elapsed).count()) /
                  static_cast<float>(std::chrono::duration<double>(animation.duration).count());
  if (t >= 1) return {animation.to, false};
  // The curve is fast first and slow at the end: halfway through the duration about 84% of the
  // change is done, so 10 to 20 stands near 18.4.
  const float eased = motion::solve_cubic_bezier_easing(0, 0, 0.2f, 1, t);
  // Lists of unequal length are cut to the shorter one while running; the finished sample returns
  // `to` in full.
  const std::size_t n = std::min(animation.from.size(), animation.to.size());
  AnimatedSample out;
  out.values.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    out.values.push_back(animation.from[i] + (animation.to[i] - animation.from[i]) * eased);
  }
  out.running = true;
  return out;
}

fw::AnyElement avatar_initials_fallback(std::string text, fw::Hsla background, fw::Hsla color,
                                        float font_px) {
  return fw::AnyElement(
      fw::div()
          .size_full()
          .flex()
          .items_center()
          .justify_center()
          .rounded(9999)
          .bg(background)
          .text_color(color)
          .text_size(fw::px(font_px))
          .line_height({fw::LineHeight::Unit::Px, line_height_for_text_size(font_px)})
          .font_weight(500)
          .child(fw::text(std::move(text))));
}

// The presence of `source` alone decides: even an empty string takes the picture branch, and the
// fallback text is then unused. `flex_none` keeps a tight flex row from squeezing the circle.
fw::AnyElement avatar_element(std::string fallback, const std::optional<std::string>& source,
                              float size_px, float fallback_font_px,
                              const theme::ResolvedTheme& theme) {
  auto box =
      fw::div().w(fw::px(size_px)).h(fw::px(size_px)).flex_none().overflow_hidden().rounded(9999);
  if (source) {
    fw::AnyElement picture = icon_or_image_element(*source, size_px, size_px);
    return fw::AnyElement(std::move(box).child(fw::AnyElement(
        fw::div().size_full().rounded(9999).overflow_hidden().child(std::move(picture)))));
  }
  return fw::AnyElement(std::move(box).child(avatar_initials_fallback(
      std::move(fallback), theme.surface_raised, theme.text_muted, fallback_font_px)));
}

// Matches are offsets into `field.text` and must come in ascending order without overlap, because
// plain runs fill just the gaps between them. Adding "readme" with match 0 to 4 to "src" gives
// "src readme", a highlighted run 4 to 8 and a plain run 8 to 10.
void append_highlighted_field(std::string& combined, std::vector<fw::HighlightRun>& runs,
                              const HighlightedField& field, fw::Hsla plain, fw::Hsla highlight,
                              bool first) {
  if (!first) combined.push_back(' ');
  // Taken after the separating space, which therefore belongs to no run, and before the text is
  // appended.
  const std::size_t base = combined.size();
  fw::Hsla soft = highlight;
  soft.a *= 0.15f;
  std::size_t previous_end = 0;
  for (auto [begin, end] : field.matches) {
    if (begin > previous_end) {
      runs.push_back({.begin = base + previous_end, .end = base + begin, .color = plain});
    }
    runs.push_back(
        {.begin = base + begin, .end = base + end, .color = highlight, .background = soft});
    previous_end = end;
  }
  if (previous_end < field.text.size()) {
    runs.push_back({.begin = base + previous_end, .end = base + field.text.size(), .color = plain});
  }
  combined.append(field.text);
}

void record_scrollspy_section(ScrollspyPositions& positions, const std::string& heading_id,
                              const fw::Bounds& heading) {
  const fw::Bounds container = positions.handle.bounds();
  // Taking the scroll offset out turns the drawn position into one within the content: a heading
  // at 150 in a container at 100 with offset -200 is recorded at 250.
  const float top = heading.origin.y - container.origin.y - positions.handle.offset().y;
  // Recording the same heading again replaces its entry, so a later layout updates it.
  positions.sections.insert_or_assign(heading_id,
                                      ScrollspyPositions::Entry{top, heading.size.height});
}

bool is_image_file_name(std::string_view name) { return is_image_name(name); }

}  // namespace vorl::components
