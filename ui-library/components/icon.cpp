/*
 * Turns the settings gathered on an icon into one element: a square box holding at most one glyph.
 * A document set by the caller wins; otherwise the name is looked up in the registry and may be
 * swapped for a themed one. Control then ends in a colour picture, an empty box, an animated
 * rotation, or a plain glyph that may be wrapped in a spin layer. Spinners share one start instant
 * stored in the app.
 */
#include "ui-library/components/icon.h"

#include <algorithm>
#include <limits>
#include <numbers>

#include "framework/animation/clock.h"
#include "framework/animation/layer_element.h"
#include "framework/element/div.h"
#include "framework/element/media.h"
#include "framework/window/window_host.h"
#include "ui-library/components/icon_names.h"
#include "ui-library/components/image_loader.h"
#include "ui-library/components/motion/animated.h"
#include "ui-library/components/motion/easing.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

constexpr float kTurn = 2 * std::numbers::pi_v<float>;

// The one time origin of every spinner, so that they turn in phase.
struct SpinOrigin {
  std::optional<fw::Instant> at;
};

fw::Instant spin_origin(fw::App& app) {
  auto& origin = app.global_or_default<SpinOrigin>();
  // The first call fixes the instant; later calls return it unchanged.
  if (!origin.at) origin.at = fw::animation_now(app);
  return *origin.at;
}

fw::AnyElement spinning(fw::ElementId id, fw::AnyElement glyph, std::uint64_t period_ms,
                        fw::Instant origin) {
  fw::LayerHooks hooks;
  hooks.animation = [period_ms, origin](const fw::Bounds&, fw::Window&, fw::App&) {
    fw::LayerAnimation layer;
    fw::MotionTrack& turn = layer.tracks[2];
    turn.easing = fw::TrackEasing::Function;
    turn.function = &motion::linear;
    turn.duration = static_cast<float>(period_ms) / 1000.0f;
    // The track repeats without end from 0 to a full turn; both ends look the same, and the linear
    // easing keeps the speed even across the join.
    turn.iterations = std::numeric_limits<float>::infinity();
    // A spinner that appears late joins mid-turn: with a 1000 ms period, one added 250 ms after
    // the origin starts a quarter turn in.
    turn.start = origin;
    turn.from = {0, 0};
    turn.to = {kTurn, 0};
    layer.origin = {0.5f, 0.5f};
    return layer;
  };
  return fw::AnyElement(fw::LayerElement(std::move(id), std::move(glyph), std::move(hooks)));
}

}  // namespace

fw::AnyElement Icon::render(fw::Window&, fw::App& app) && {
  const theme::ResolvedTheme& th = theme::current_resolved_theme(app);
  const fw::Hsla colour = color_.value_or(th.text_body);

  fw::Div box = fw::div();
  box.id(name_).flex().items_center().justify_center().flex_none().size(fw::px(size_));
  // Set in place: the rvalue setters return the same div.
  if (label_) (void)std::move(box).role(fw::accessibility::Role::Image).accessible_name(*label_);

  SharedSvg document = svg_;
  if (!document) {
    const IconGlyph* glyph = lookup_icon_glyph(app, name_);  // installs the built-ins if needed
    // The default theme maps nothing; skip the table walk then.
    if (th.icon_set != 0 || (th.icon_overrides && !th.icon_overrides->empty())) {
      const std::string themed = resolve_themed_icon_name(th, name_);
      if (themed != name_) {
        // icon_registry stops the program when nothing is installed, so the lookup above has to
        // come first. An unregistered themed name leaves the glyph found under the plain name.
        if (const IconGlyph* other = icon_registry(app).find_glyph(themed)) glyph = other;
      }
    }
    // A multicolour glyph is a picture in its own colours: no colour, rotation or keys.
    if (glyph && glyph->color) {
      box.child(
          image_element_sized(ImageBytes{glyph->color->svg, glyph->color->identity}, size_, size_));
      return fw::AnyElement(std::move(box));
    }
    if (glyph) document = glyph->svg;
  }
  if (!document) return fw::AnyElement(std::move(box));

  // A spin key takes precedence even when motion is off; the glyph then stands at its plain
  // rotation.
  if (rotation_key_ && !spin_key_) {
    auto turned = motion::animated(
        *rotation_key_, fw::AnyElement(fw::svg(*document).size(fw::px(size_)).color(colour)));
    turned.animate.rotate = rotation_ * kTurn;
    turned.origin = {0.5f, 0.5f};
    // At least 1 ms, so a theme with a default motion of 0 still gives a non-zero duration.
    turned.transition = motion::timed_ms(std::max<std::uint64_t>(th.timings.default_motion_ms, 1));
    box.child(std::move(turned));
    return fw::AnyElement(std::move(box));
  }
  fw::AnyElement glyph(
      fw::svg(*document).size(fw::px(size_)).color(colour).rotation(rotation_ * kTurn));
  const std::uint64_t period = th.timings.spin_period_ms;
  if (spin_key_ && period != 0 && !th.reduce_motion && !fw::reduced_motion(app)) {
    glyph = spinning(*spin_key_, std::move(glyph), period, spin_origin(app));
  }
  box.child(std::move(glyph));
  return fw::AnyElement(std::move(box));
}

}  // namespace vorl::components
