/*
 * Builds the modal dialog and the state and panel handling it shares with other dialog overlays.
 * Each render first runs use_dialog_overlay, whose result carries the open flag, presence, focus
 * and close paths to the later steps. Modal::render then builds the panel, fills it with the body,
 * wraps it through dialog_panel and the content animation, and places it in a top layer. That
 * layer takes one of two shapes: a fixed centred panel over an optional blocker, or a scroller
 * that carries the panel and takes the presses around it.
 */
#include "ui-library/components/overlay/modal.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "framework/diag/panic.h"
#include "ui-library/components/overlay/floating.h"
#include "ui-library/components/scrolling.h"

namespace vorl::components {
namespace {

// In nanoseconds, so 0.2 s; a 32-bit count holds at most about 4.29 s.
constexpr std::uint32_t kDialogDurationNs = 200'000'000;

fw::Div fill_box() {
  return fw::div().absolute().top(fw::px(0)).right(fw::px(0)).bottom(fw::px(0)).left(fw::px(0));
}

fw::Div pad_by(fw::Div d, const fw::Edges<float>& e) {
  // With all edges zero the box is returned untouched, so padding it already has is not
  // overwritten.
  if (e == fw::Edges<float>{}) return d;
  return std::move(d).pt(fw::px(e.top)).pr(fw::px(e.right)).pb(fw::px(e.bottom)).pl(fw::px(e.left));
}

// The dimmed backdrop's fade: opacity only, never following a back gesture.
fw::AnyElement modal_fade(const OverlayPresence& presence, fw::AnyElement child,
                          const fw::ElementId& id) {
  return animate_overlay_content(presence, std::move(child), fw::child_id(id, "overlay-motion"),
                                 {0, 0, 1, 0, 0, 0}, false);
}

OverlayCallback dismiss_callback(const DialogOverlayRun& run) {
  // The callback shares ownership of the request, so it stays valid after the DialogOverlayRun of
  // this render is gone.
  return [dismiss = run.dismiss](fw::Window& w, fw::App& a) { dismiss_overlay(*dismiss, w, a); };
}

}  // namespace

DialogOverlayRun use_dialog_overlay(const DialogOverlay& d, fw::Window& window, fw::App& app) {
  DialogOverlayRun run;
  // The order matters: the open flag feeds the three calls below, and the transition callbacks
  // also read the presence level computed just before them.
  run.open = use_controllable_open(d.id, d.open, d.open_model, d.default_open, d.on_open_change,
                                   window, app);
  run.presence = use_presence_state(fw::child_id(d.id, "presence"), run.open.open,
                                    kDialogDurationNs, d.transition, true, window, app);
  use_transition_callbacks(fw::child_id(d.id, "transition"), run.open.open, run.presence.level,
                           d.after_enter, d.after_leave, window, app);
  run.focus = use_overlay_focus(fw::child_id(d.id, "focus"), run.open.open, true, std::nullopt,
                                window, app);
  run.close = CloseRequest{run.open.set_open, d.on_close};
  // Escape and outside presses go through this request, which adds `dismissible` and
  // on_close_prevented to the plain close; the body is given run.close instead.
  run.dismiss = std::make_shared<const DismissRequest>(
      DismissRequest{run.close, d.dismissible, d.on_close_prevented});
  return run;
}

fw::Div dialog_panel(fw::Div panel, const DialogOverlayRun& run, const std::string& title,
                     bool modal) {
  fw::accessibility::Properties props;
  props.role = fw::accessibility::Role::Dialog;
  if (!title.empty()) props.name = title;
  props.modal = modal;
  (void)std::move(panel).accessibility(std::move(props));
  panel = trap_focus_within(std::move(panel), run.focus, modal);
  panel = dismiss_on_escape(std::move(panel), run.dismiss);
  // While the leave animation runs the panel is still mounted though no longer open; the open
  // check keeps a press then from asking to close again. Modal panels get no such listener here,
  // as Modal::render puts the press handler on the backdrop or the scroller.
  if (!modal && run.open.open) panel = dismiss_on_outside_press(std::move(panel), run.dismiss);
  return panel;
}

std::vector<fw::BoxShadow> overlay_panel_shadows() {
  const fw::Hsla black{0, 0, 0, 0.1f};
  return {fw::BoxShadow{.offset = {0, 10}, .blur = 15, .spread = -3, .color = black},
          fw::BoxShadow{.offset = {0, 4}, .blur = 6, .spread = -4, .color = black}};
}

fw::Hsla overlay_backdrop_colour(const theme::ResolvedTheme& theme) {
  fw::Hsla c = theme.surface_raised;
  // Scales the theme's own alpha instead of replacing it: a surface at 0.8 gives a backdrop at
  // 0.6.
  c.a *= 0.75f;
  return c;
}

float modal_panel_width(float width, float window_width) {
  // Comes first because NaN compares false with everything and would make the clamps below
  // meaningless. For example, 512 in a window 400 wide gives 368, and in a window 20 wide gives 0.
  if (!std::isfinite(width)) width = kModalDefaultWidth;
  width = std::max(width, 0.0f);
  return std::min(width, std::max(window_width - 32, 0.0f));
}

Modal&& Modal::with_width(float w, std::source_location caller) && {
#ifndef NDEBUG
  // Release builds store the value as given; modal_panel_width then brings it into range at
  // render.
  if (!std::isfinite(w) || w < 0) fw::diag::panic("a modal's width is a finite number ≥ 0", caller);
#else
  (void)caller;
#endif
  width = w;
  return std::move(*this);
}

fw::AnyElement Modal::render(fw::Window& window, fw::App& app) && {
  const theme::ResolvedTheme& theme = theme::current_resolved_theme(app);
  DialogOverlayRun run = use_dialog_overlay(*this, window, app);

  fw::Div root;
  root.id(id);
  if (trigger) root.child(overlay_trigger(id, std::move(*trigger), run.open.set_open));
  // Tests presence, not the open flag, so a closing dialog is still built until its leave
  // animation ends. The trigger is added before this, and the hooks have already run, so both work
  // while the dialog is closed.
  if (!run.presence.mounted) return fw::AnyElement(std::move(root));

  const fw::Size viewport = window.viewport_size();
  const fw::Edges<float> insets = safe_area_insets(window);
  // Fullscreen wins over `scrollable`: a modal with both set takes the fixed layout.
  const bool scroll_form = scrollable && !fullscreen;

  fw::Div panel;
  panel.id(fw::child_id(id, "content"));
  panel.relative().flex().flex_col().bg(theme.surface);
  if (fullscreen) {
    panel = pad_by(std::move(panel).w(fw::percent(100)).h(fw::percent(100)), insets);
  } else {
    panel.w(fw::px(modal_panel_width(width, viewport.width)))
        .rounded(theme.radius_px * 4 / 3)
        .shadow(overlay_panel_shadows())
        .border(1)
        .border_color(theme.line);
    if (!scrollable) {
      // A viewport 800 high with insets of 20 and 10 allows 706; the outer max keeps a tiny window
      // from giving a negative height.
      panel.max_h(fw::px(std::max(viewport.height - 64 - insets.top - insets.bottom, 0.0f)))
          .overflow_hidden();
    }
  }
  if (!scroll_form) {
    // A press on the panel is not a press on the backdrop beneath it.
    (void)std::move(panel).block_mouse();
  } else {
    // Presses inside the panel are not presses on the scrolling overlay around it (which must
    // still take the wheel over the panel, so the panel does not block it).
    (void)std::move(panel).on_mouse_down(
        fw::MouseButton::Left,
        [](const fw::MouseDownEvent&, fw::Window& w, fw::App&) { w.stop_propagation(); });
  }
  // Copied now because the next call receives the OverlayBody part, title included, as an rvalue
  // and may move from it, while dialog_panel needs the name afterwards. `id` belongs to
  // DialogOverlay, outside that part.
  const std::string name = title;
  for (auto& part : render_overlay_body(std::move(static_cast<OverlayBody&>(*this)), id, theme,
                                        run.close, !scroll_form, {}, window, app)) {
    panel.child(std::move(part));
  }
  panel = dialog_panel(std::move(panel), run, name, modal);
  fw::AnyElement content =
      animate_overlay_content(run.presence, std::move(panel), fw::child_id(id, "content-motion"),
                              {0, 0, 0.95f, 0, 0, 0}, true);

  const fw::Hsla backdrop = overlay_backdrop_colour(theme);
  fw::Div layout = fw::div().relative().size_full();
  if (!scroll_form) {
    // Without `modal` no blocker is added, so the page beneath still gets the mouse.
    if (modal) {
      fw::Div blocker = fill_box().block_mouse();
      blocker.id(fw::child_id(id, "overlay"));
      if (overlay) {
        (void)std::move(blocker).bg(backdrop).on_mouse_down(
            fw::MouseButton::Left,
            [dismiss = dismiss_callback(run)](const fw::MouseDownEvent&, fw::Window& w,
                                              fw::App& a) { dismiss(w, a); });
        fw::Div filled = std::move(blocker);
        // The blocker was an absolute fill; inside the fading wrapper, which is now the absolute
        // box, it drops its insets and fills its parent by size instead.
        filled.style().inset = {};
        filled.relative().size_full();
        layout.child(fill_box().child(modal_fade(run.presence, std::move(filled), id)));
      } else {
        layout.child(std::move(blocker));
      }
    }
    // Added after the blocker, so the panel lies above it.
    fw::Div positioner = pad_by(fill_box().flex().items_center().justify_center(), insets);
    layout.child(std::move(positioner).child(std::move(content)));
  } else {
    // The backdrop is a sibling of the scroller, not its child, so it stays still while the
    // content scrolls; the scroller, added later, lies over it and takes the presses.
    if (overlay && modal) {
      fw::Div back = fill_box();
      back.id(fw::child_id(id, "backdrop"));
      layout.child(
          std::move(back).child(modal_fade(run.presence, fw::div().size_full().bg(backdrop), id)));
    }
    fw::Div scroller = fill_box().block_mouse();
    scroller.id(fw::child_id(id, "overlay"));
    scroller = make_scrollable(pad_by(std::move(scroller), insets), 0, window);
    // Attached only while open, so a press during the leave animation does not dismiss a second
    // time.
    if (run.open.open) {
      (void)std::move(scroller).on_mouse_down(
          fw::MouseButton::Left,
          [dismiss = dismiss_callback(run)](const fw::MouseDownEvent&, fw::Window& w, fw::App& a) {
            dismiss(w, a);
          });
    }
    // A minimum height, not a fixed one: a short panel is centred in the full height, while a tall
    // one stretches this box beyond the scroller and can be scrolled from its top edge.
    fw::Div centre = fw::div()
                         .min_h(fw::percent(100))
                         .flex()
                         .items_center()
                         .justify_center()
                         .py(fw::rems(2))
                         .px_(fw::rems(1));
    layout.child(std::move(scroller).child(std::move(centre).child(std::move(content))));
  }
  root.child(top_layer(std::move(layout), window));
  return fw::AnyElement(std::move(root));
}

}  // namespace vorl::components
