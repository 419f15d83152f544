/*
 * Draws the incognito band and animates its height from the setting. Each render turns the flag
 * into a target of 0 or 1, asks the tween for the current progress, and clips the full row to that
 * share. The button only writes the setting; the read that follows starts the closing motion, just
 * as a change made elsewhere would.
 */
#include "app/shell/incognito_band.h"

#include <chrono>

#include "framework/element/div.h"
#include "framework/element/text.h"
#include "ui-library/components/action/button.h"
#include "ui-library/components/icon.h"
#include "ui-library/components/motion/tween.h"
#include "ui-library/theme/design.h"

namespace velpra::ui::shell {
namespace {

using fw::px;
using fw::layout::rems;

constexpr auto kBandMotion = std::chrono::milliseconds(200);

// Scales the alpha the colour already has instead of replacing it: an alpha of 0.5 with a share of
// 0.25 gives 0.125.
fw::Hsla band_alpha(fw::Hsla colour, float share) {
  colour.a *= share;
  return colour;
}

fw::AnyElement incognito_band_row(const vorl::use::Signal<bool>& incognito, fw::Window& window,
                                  fw::App& app) {
  const auto& theme = vorl::theme::current_resolved_theme(app);
  const fw::Hsla colour_b = theme.primary;
  const fw::Hsla colour_c = theme.text_muted;
  // The handler runs after this render has returned, so it captures its own copy of the signal,
  // not the reference.
  auto turn_off = vorl::components::button_on_click(
      vorl::components::new_button("incognito-band-off", "Turn off")
          .with_size(vorl::components::ComponentSize::Xs),
      [incognito](const fw::ClickEvent&, fw::Window&, fw::App& app) { incognito.set(false, app); });
  turn_off.accessible_label = "Leave incognito";
  // The label and the button keep their natural width. The text between them starts from a basis
  // of 0 with a minimum width of 0, so it takes what is left and is the part cut short in a narrow
  // window.
  return fw::AnyElement(
      fw::div()
          .id("incognito-band")
          .accessible_name("Incognito is on: what you read isn't recorded")
          .flex()
          .flex_row()
          .h(px(32))
          .flex_none()
          .items_center()
          .gap(rems(0.5f))
          .pl(rems(1))
          .pr(rems(0.5f))
          .bg(band_alpha(colour_b, 0.1f))
          .border_b(1)
          .border_color(band_alpha(colour_b, 0.25f))
          .text_size(rems(0.75f))
          .line_height(fw::LineHeight{fw::LineHeight::Unit::Rem, 1})
          .child(vorl::components::Icon("i-lucide-hat-glasses").size(14).color(colour_b).render(
              window, app))
          .child(fw::AnyElement(fw::div()
                                    .id("incognito-band-label")
                                    .flex_none()
                                    .font_weight(600)
                                    .text_color(colour_b)
                                    .whitespace_nowrap()
                                    .child(fw::AnyElement(fw::text("Incognito")))))
          .child(fw::AnyElement(
              fw::div()
                  .id("incognito-band-text")
                  .flex_grow(1)
                  .flex_shrink(1)
                  .flex_basis(px(0))
                  .min_w(px(0))
                  .text_color(colour_c)
                  .truncate()
                  .child(fw::AnyElement(fw::text("What you read isn't recorded or synced")))))
          .child(fw::AnyElement(fw::div().flex_none().child(std::move(turn_off).render(window, app)))));
}

}  // namespace

fw::AnyElement render_incognito_band(const vorl::use::Signal<bool>& incognito, fw::Window& window,
                                     fw::App& app) {
  const fw::ElementId motion("incognito-band-motion");
  // The tracked read makes a change of the setting draw the band again, which hands the tween its
  // new target.
  const float target = incognito.get(app) ? 1.0f : 0.0f;
  const float progress = vorl::motion::use_tween(fw::child_id(motion, "progress"),
                                                 std::span(&target, 1), kBandMotion, window, app)
                             .front();
  // Tested on the progress and not on the setting: while closing, the target is already 0 but the
  // row must stay until the motion ends. The tween is asked before this return, so it also runs
  // while the band is shut.
  if (progress <= 0) return {};
  return vorl::motion::collapsible_clip(motion, progress, incognito_band_row(incognito, window, app),
                                        window, app);
}

}  // namespace velpra::ui::shell
