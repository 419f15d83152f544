/*
 * Fades hover and focus colours by painting a marker colour and letting a layer effect remap it.
 * In a render, the component first gets its record and flag, then passes each changing colour
 * through the transition list, and at the end wraps the finished element using that same list. The
 * markers must be painted exactly as returned, because the layer looks them up in the scene. The
 * hover listener only writes the flag, and the next render turns it into the layer's target.
 */
#include "ui-library/components/action/tint.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "framework/animation/layer.h"
#include "ui-library/components/motion/animated.h"
#include "ui-library/components/motion/easing.h"
#include "ui-library/components/motion/transition.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

constexpr float kByte = 1.0f / 255.0f;

// Compares as RGBA, so two different hue values that give the same colour, such as any two greys
// of equal lightness, do not count as a change.
bool differs_visibly(fw::Hsla a, fw::Hsla b) {
  const fw::Rgba x = fw::to_rgba(a), y = fw::to_rgba(b);
  const float half = 0.5f * kByte;
  return std::abs(x.r - y.r) > half || std::abs(x.g - y.g) > half || std::abs(x.b - y.b) > half ||
         std::abs(x.a - y.a) > half;
}

}  // namespace

fw::Hsla begin_color_transition(ColorTransitions& transitions, fw::Hsla rest, fw::Hsla active) {
  if (rest == active) return rest;
  fw::Hsla painted = rest;
  // The marker takes the active hue, so only alpha has to grow during the fade and no tint of the
  // invisible rest colour shows through.
  if (rest.a <= 0 && active.a > 0) {
    painted = active;
    painted.a = 1.0f / 1024.0f;
  } else {
    // An opaque rest goes from 1 to 254/255. At 1/255 a step down would reach zero, so faint
    // colours step up instead, here to 2/255.
    painted.a = rest.a > 2 * kByte ? rest.a - kByte : rest.a + kByte;
  }
  // The marker is returned even when no pair is recorded; that colour then stays at the marker for
  // the whole fade.
  if (differs_visibly(rest, active) && transitions.pairs.size() < kMaxColorTransitions) {
    transitions.pairs.push_back(ColorTransition{rest, active, painted});
  }
  return painted;
}

namespace {

// What a component keeps under its "hovered" id: its flag and, once asked for, its focus handle.
struct HoverKept {
  fw::Entity<bool> flag;
  std::optional<fw::FocusHandle> focus;
};

}  // namespace

HoverRecord use_hover_flag(const fw::ElementId& id, bool enabled, fw::Window& window,
                           fw::App& app) {
  return use_hover_flag(id, enabled, false, window, app);
}

HoverRecord use_hover_flag(const fw::ElementId& id, bool enabled, bool with_focus,
                           fw::Window& window, fw::App& app) {
  HoverRecord record = window.with_element_state<HoverKept>(
      fw::child_id(id, "hovered"), [&](std::optional<HoverKept> kept, fw::Window&) {
        if (!kept) kept.emplace(HoverKept{app.new_entity<bool>(false), std::nullopt});
        // Not made before it is needed: a handle costs an allocation.
        if (with_focus && !kept->focus) kept->focus.emplace();
        // The handle is handed out only to a call that asked for it, even if an earlier call
        // already made one.
        HoverRecord out{id, kept->flag, false, ColorTransitions{id},
                        with_focus ? kept->focus : std::nullopt};
        return std::pair(std::move(out), std::move(*kept));
      });
  window.depend_on(record.flag.id());
  // Disabling masks the reading but leaves the stored flag alone, so a component enabled again
  // while the flag is true reads as hovered at once.
  record.hovered = enabled && record.flag.read(app);
  return record;
}

fw::HoverHandler hover_flag_listener(const fw::Entity<bool>& flag) {
  // The weak reference keeps a listener from prolonging the flag's life.
  return [weak = flag.downgrade()](bool hovered, fw::Window&, fw::App& app) {
    (void)weak.update(app, [&](bool& value, fw::Context<bool>& cx) {
      if (value == hovered) return;
      value = hovered;
      cx.notify();
    });
  };
}

fw::Duration tint_duration(fw::App& app) {
  const theme::ResolvedTheme& t = theme::current_resolved_theme(app);
  const auto ms = t.arrow_cursor ? std::uint64_t{83} : t.timings.default_motion_ms;
  return std::chrono::milliseconds(ms);
}

fw::AnyElement with_press_tint(const ColorTransitions& transitions, fw::AnyElement element,
                               fw::App& app) {
  motion::AnimatedElement layer =
      motion::animated(fw::child_id(transitions.id, "tint"), std::move(element));
  layer.animate = motion::kRestingLook;
  layer.animate.effect = transitions.active ? 1.0f : 0.0f;
  layer.origin = {0.5f, 0.5f};
  layer.rests_without_state = transitions.rests_without_state;
  layer.transition = motion::Timed{&motion::ease_out_default, tint_duration(app)};
  // With no pairs the layer is still built under the same id; it just carries no remap.
  if (!transitions.pairs.empty()) {
    fw::LayerEffect effect;
    effect.colors.reserve(transitions.pairs.size());
    // The scene holds the markers; the remap moves each from there to its active colour.
    for (const ColorTransition& c : transitions.pairs) {
      effect.colors.push_back(fw::ColorPair{c.painted, c.active});
    }
    layer.effect = std::move(effect);
  }
  return std::move(layer).into_element();
}

}  // namespace vorl::components
