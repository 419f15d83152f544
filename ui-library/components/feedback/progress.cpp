/*
 * Renders a progress bar, horizontal or vertical, from a value or as an endless animation. The
 * value becomes a rounded percentage, then a start and a length as fractions of the track, and
 * these place the indicator and size the status text. Without a value the fractions come from a
 * clock shared by the whole app, and the bar asks for a new frame each time. With a duration the
 * fractions are fixed, and a separate animation binding moves the indicator without another
 * render.
 */
#include "ui-library/components/feedback/progress.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "framework/animation/clock.h"
#include "framework/element/div.h"
#include "framework/element/text.h"
#include "ui-library/components/motion/animated.h"
#include "ui-library/components/motion/easing.h"
#include "ui-library/components/motion/mod.h"
#include "ui-library/components/motion/tween.h"
#include "ui-library/components/providers.h"

namespace vorl::components {

namespace {

constexpr auto kIndeterminatePeriod = std::chrono::seconds(2);

struct ProgressStep {
  float thickness, text_size;
};
ProgressStep progress_step(std::uint8_t size) {
  static constexpr ProgressStep kSteps[] = {{1, 12}, {2, 12}, {4, 14}, {8, 14},
                                            {12, 14}, {16, 16}, {20, 16}};
  return kSteps[std::min<std::uint8_t>(size, 6)];
}

// The one start of every indeterminate loop of the app, so bars move in step.
struct IndeterminateEpoch {
  // Empty until the first indeterminate bar renders with motion allowed.
  std::optional<fw::Instant> at;
};

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

}  // namespace

// With labels the maximum is the last index, so three labels give 2. Converting to float before
// subtracting turns an empty list into -1 and not a huge unsigned number, and the floor of 1 keeps
// the division in progress_percent valid. A plain maximum that is zero, negative or not finite
// becomes 100.
float progress_max(const std::variant<float, std::vector<std::string>>& max) {
  if (const auto* steps = std::get_if<std::vector<std::string>>(&max)) {
    return std::max(static_cast<float>(steps->size()) - 1, 1.0f);
  }
  const float m = std::get<float>(max);
  return std::isfinite(m) && m > 0 ? m : 100.0f;
}

float progress_percent(float value, float max) {
  // Written as a negation so that NaN gives 0 as well as negative values.
  if (!(value >= 0)) return 0;
  if (value > max) return 100;
  return std::round(value / max * 100);
}

std::pair<float, float> indeterminate_span(ProgressAnimation animation, float t) {
  const auto eased = [](float x) { return motion::solve_cubic_bezier_easing(0.4f, 0, 0.2f, 1, x); };
  // c eases from 0 to 1 in the first half of the cycle and back to 0 in the second, so Sweep and
  // Stretch end where they began. The slides use t directly: at t = 0.5 SlideForward covers 0.25
  // to 0.75, and at both ends of the cycle clamping leaves it no width, which hides the jump back.
  const float c = t < 0.5f ? eased(2 * t) : 1 - eased(2 * t - 1);
  float a = 0, b = 0;
  switch (animation) {
    case ProgressAnimation::SlideForward:
      a = 1.5f * t - 0.5f, b = 1.5f * t;
      break;
    case ProgressAnimation::SlideBackward:
      a = 1 - 1.5f * t, b = 1.5f - 1.5f * t;
      break;
    case ProgressAnimation::Sweep:
      a = 0.75f * c - 0.125f, b = 0.75f * c + 0.375f;
      break;
    case ProgressAnimation::Stretch:
      a = 0.25f - 0.25f * c, b = 0.75f + 0.25f * c;
      break;
  }
  return {clamp01(a), clamp01(b)};
}

fw::AnyElement Progress::render(fw::Window& window, fw::App& app) && {
  const theme::ResolvedTheme& t = theme::current_resolved_theme(app);
  if (!color_set || !size_set) {
    std::optional<theme::ColorRole> given_color;
    std::optional<std::uint8_t> given_size;
    visit_component_defaults<ProgressDefaults>(app, [&](const ProgressDefaults& d) {
      // Colour and size are settled separately, each by the first provider visited that sets it.
      if (!given_color) given_color = d.color;
      if (!given_size) given_size = d.size;
    });
    if (!color_set && given_color) color = *given_color;
    if (!size_set && given_size) size = *given_size;
  }
  const ProgressStep step = progress_step(size);
  const float line = theme::theme_line_height(step.text_size);
  const fw::Hsla indicator_color = role_color(t, color).value_or(t.surface_inverse);
  const float maximum = progress_max(max);
  const bool rtl = !vertical && window.layout_direction() == fw::layout::Direction::Rtl;
  const bool moving = motion::motion_allowed(app);
  const bool slide = value && duration && *duration > fw::Duration::zero() && moving;

  // The covered part of the track, as fractions along its axis.
  float start = 0, length = 1;
  // Stays empty without a value. If motion is off as well, start and length keep their defaults
  // and the bar is shown full and still.
  std::optional<float> percent;
  if (value) {
    percent = progress_percent(*value, maximum);
    const float target = *percent / 100;
    const float p = slide ? target
                          : motion::use_tween(fw::child_id(id, "percent"), target,
                                              std::chrono::milliseconds(200), window, app);
    // u is the offset of a bar as long as the track, and the part still inside the track is the
    // fill. At 30% u is -0.7, which gives start 0 and length 0.3; inverted it is 0.7, which gives
    // start 0.7 and length 0.3. Right to left negates u and so mirrors the fill to the other edge.
    float u = inverted ? 1 - p : p - 1;
    if (rtl) u = -u;
    start = clamp01(u);
    length = std::max(clamp01(u + 1) - start, 0.0f);
  } else if (moving) {
    auto& epoch = app.global_or_default<IndeterminateEpoch>();
    const fw::Instant now = app.now();
    if (!epoch.at) epoch.at = now;
    const auto period = std::chrono::duration_cast<fw::Duration>(kIndeterminatePeriod);
    // The remainder is taken on whole clock ticks before the conversion, so precision does not
    // fade as the app keeps running.
    const float cycle = static_cast<float>(static_cast<double>(((now - *epoch.at) % period).count()) /
                                           static_cast<double>(period.count()));
    auto [a, b] = indeterminate_span(animation, cycle);
    // Mirrors the span and swaps its ends so that a stays the smaller: 0.1 to 0.4 becomes 0.6 to
    // 0.9.
    if (rtl) std::tie(a, b) = std::pair(1 - b, 1 - a);
    start = a;
    length = b - a;
    window.request_animation_frame();
  }

  // The boxes are set up where they stand: a bar coming into view (a card, a list row) moved and
  // reassigned each one twice over.
  fw::Div indicator;
  indicator.id("indicator").absolute().rounded(9999).bg(indicator_color);
  if (vertical) {
    indicator.left(fw::px(0))
        .right(fw::px(0))
        .top(fw::layout::percent(start * 100))
        .h(fw::layout::percent(length * 100));
  } else {
    indicator.top(fw::px(0))
        .bottom(fw::px(0))
        .left(fw::layout::percent(start * 100))
        .w(fw::layout::percent(length * 100));
  }
  fw::AnyElement shown(std::move(indicator));
  // Slide mode: one linear loop of twice the duration from this render, moving the indicator by
  // twice its length toward the edge it fills from, so it leaves the track when the time is up
  // while the view itself is not rendered again. The track's length is learnt at prepaint,
  // before the loop is sampled.
  std::shared_ptr<float> track_length;
  if (slide) {
    track_length = std::make_shared<float>(0);
    const bool toward_end = vertical ? inverted : inverted != rtl;
    // A 60% bar filling from the left gets a shift of -1.2 track lengths over twice the duration,
    // so after one duration it has moved 0.6 and is just out of view.
    const float shift = 2 * length * (toward_end ? 1.0f : -1.0f);
    auto binding = std::make_shared<fw::ChannelBinding>();
    binding->track.easing = fw::TrackEasing::Function;
    binding->track.function = motion::linear;
    binding->track.duration = 2 * std::chrono::duration<float>(*duration).count();
    binding->track.iterations = std::numeric_limits<float>::infinity();
    binding->track.start = fw::animation_now(app);
    binding->track.to = {1, 0};
    // The shared pointer lets this callback read the length that on_bounds stores later. The init
    // capture copies vertical, because capturing this would tie the callback to an object that
    // render() consumes.
    binding->map = [track_length, shift, vertical = vertical](fw::Vec2 v) {
      const float moved = v.x * shift * *track_length;
      return vertical ? fw::Vec2{0, moved} : fw::Vec2{moved, 0};
    };
    motion::AnimatedElement looped = motion::animated("slide", std::move(shown));
    looped.bindings[0] = std::move(binding);
    shown = std::move(looped).into_element();
  }
  fw::Div track;
  track.id("track")
      .relative()
      .overflow_hidden()
      .rounded(9999)
      .bg(t.surface_emphasis)
      .flex_grow(0)
      .flex_shrink(0);
  if (vertical) {
    track.w(fw::px(step.thickness)).h(fw::layout::percent(100));
  } else {
    track.h(fw::px(step.thickness)).w(fw::layout::percent(100));
  }
  if (track_length) {
    track = fw::Div(std::move(track).on_bounds(
        [track_length, vertical = vertical](const fw::Bounds& b, fw::Window&, fw::App&) {
          *track_length = vertical ? b.size.height : b.size.width;
        }));
  }
  track.child(std::move(shown));

  fw::Div root;
  // The id is moved only here because the tween above still needed it for its key.
  root.id(std::move(id)).flex().gap(fw::rems(0.5f));
  if (vertical) {
    root.flex_row_reverse().h(fw::layout::percent(100));
  } else {
    root.flex_col().w(fw::layout::percent(100));
  }
  fw::accessibility::Properties& props = root.accessibility_in_place();
  props.role = fw::accessibility::Role::ProgressBar;
  props.min = 0;
  props.max = maximum;
  if (value) {
    props.value_now = std::clamp(*value, 0.0f, maximum);
    props.value_text = std::to_string(static_cast<int>(*percent)) + "%";
  }

  const auto text_box = [&](std::string text, fw::Hsla colour) {
    return fw::div()
        .text_size(fw::px(step.text_size))
        .line_height({fw::LineHeight::Unit::Px, line})
        .text_color(colour)
        .whitespace_nowrap()
        .child(fw::text(std::move(text)));
  };
  if (status && value) {
    const float p = length;  // the fill's share of the track
    fw::Div row = fw::div().id("status").flex();
    row = vertical ? fw::Div(std::move(row).flex_col().h(fw::layout::percent(100)))
                   : fw::Div(std::move(row).w(fw::layout::percent(100)));
    if (inverted) row = fw::Div(std::move(row).justify_end());
    // The box is as long as the fill and the text sits at its moving end, so the label follows the
    // tip of the bar. When inverted, the box is at the far end of the row and its text at the
    // start.
    fw::Div box = fw::div().flex().flex_basis(fw::layout::percent(p * 100));
    if (!inverted) box = fw::Div(std::move(box).justify_end());
    if (vertical) box = fw::Div(std::move(box).flex_col());
    if (!vertical) box = fw::Div(std::move(box).items_center());
    box.child(text_box(status_text.value_or(std::to_string(static_cast<int>(*percent)) + "%"),
                       t.text_faint));
    row.child(std::move(box));
    root.child(std::move(row));
  }
  root.child(std::move(track));
  if (const auto* labels = std::get_if<std::vector<std::string>>(&max); labels && value) {
    // Rounds to the nearest step, so 1.6 shows label 2, and a negative value shows the first
    // label. Past the last label no step row is added.
    const long index = std::max(0L, std::lround(*value));
    if (index < static_cast<long>(labels->size())) {
      const fw::Hsla colour =
          index == 0 ? t.text_muted : role_color(t, color).value_or(t.text_strong);
      fw::Div row = fw::div().id("step").flex().overflow_hidden();
      if (vertical) row = fw::Div(std::move(row).flex_col());
      if (!inverted) row = fw::Div(std::move(row).justify_end());
      row.child(text_box((*labels)[static_cast<std::size_t>(index)], colour).truncate());
      root.child(std::move(row));
    }
  }
  return root;
}

}  // namespace vorl::components
