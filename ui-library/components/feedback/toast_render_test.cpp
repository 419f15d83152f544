// A toast stack over a page of alerts, light and dark, against the committed pictures
// tests/data/render/toasts-light.png and toasts-dark.png; VELPRA_UPDATE_RENDER_REFERENCES writes
// them instead (check them by eye then).

#include <gtest/gtest.h>

#include <chrono>

#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/platform/qt/scene_renderer.h"
#include "framework/platform/qt/testing/offscreen.h"
#include "framework/platform/qt/testing/reference_picture.h"
#include "framework/window/view.h"
#include "ui-library/components/action/button.h"
#include "ui-library/components/feedback/alert.h"
#include "ui-library/components/feedback/toaster.h"
#include "ui-library/components/icon_collection.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

using namespace std::chrono_literals;

// The page under test: a column of three alerts and a toaster of three toasts. It holds no state
// of its own, so what changes between draws comes from the clock and from the toaster's keyed
// state in the window.
struct ToastsOverAlerts {
  fw::AnyElement render(fw::Window& window, fw::Context<ToastsOverAlerts>& cx) {
    const theme::ResolvedTheme& th = theme::current_resolved_theme(cx);
    fw::Div page = fw::div().size_full().bg(th.surface).text_color(th.text_body).p(fw::px(24));
    fw::Div column = fw::div().flex().flex_col().gap(fw::px(12)).w(fw::px(420));
    column.child(fw::AnyElement(Alert("alert-trouble", "This source is having trouble")
                                    .with_description("Updates may fail until it recovers.")
                                    .with_icon("i-lucide-triangle-alert")
                                    .with_color(theme::ColorRole::Warning)
                                    .with_variant(AlertVariant::Subtle)));
    column.child(fw::AnyElement(
        alert_with_close_button(Alert("alert-offline", "Offline")
                                    .with_description("Only downloaded chapters are shown.")
                                    .with_icon("i-lucide-info")
                                    .with_color(theme::ColorRole::Neutral)
                                    .with_variant(AlertVariant::Outline),
                                true)));
    column.child(fw::AnyElement(Alert("alert-error", "Couldn't move the series")
                                    .with_color(theme::ColorRole::Error)
                                    .with_orientation(Orientation::Horizontal)
                                    .with_action(new_button("alert-retry", "Retry")
                                                     .with_color(theme::ColorRole::Neutral)
                                                     .with_variant(theme::ColorVariant::Outline))));

    page.child(std::move(column));
    Toaster toaster("render-toaster");
    // Without the host, Toaster::render goes straight to render_toaster_stack, so the stack is
    // built as part of this page's own tree.
    toaster.use_host = false;
    Toast removed = toast_with_description(toast_titled("removed", "Removed from the library"),
                                           "Its chapters stay downloaded.");
    removed.icon = "i-lucide-trash-2";
    // A duration of 0 gives the toast no timer, hence no time-left bar, and it stays open however
    // far the clock is advanced. The third toast is the one whose bar is pictured.
    removed.duration = 0;
    Toast friend_toast = toast_with_description(toast_titled("friend", "Ada Lovelace"),
                                                "Shared a reading list with you.");
    // The text has no http prefix, so it is drawn as the initials "AL" and the picture needs no
    // image loading.
    friend_toast.avatar = "ada lovelace";
    friend_toast.duration = 0;
    ToastAction open;
    open.label = "What's new";
    Toast updated =
        toast_with_actions(toast_with_description(toast_titled("updated", "Velpra was updated"),
                                                  "The update is in. Here's what changed."),
                           {open});
    updated.icon = "i-lucide-circle-check";
    updated.color = theme::ColorRole::Success;
    // Ten seconds make the bar easy to place: 2500 ms after the first draw 7500 of 10000 ms are
    // left, a fraction of 0.75.
    updated.duration = 10000;
    // The last entry is the front card of the stack, so the toast with the action and the timer is
    // the one in front.
    toaster.toasts = {removed, friend_toast, updated};
    page.child(std::move(toaster).render(window, cx));
    return fw::AnyElement(std::move(page));
  }
};

TEST(ToastRender, AStackOfToastsOverAlertsMatchesTheReferences) {
  for (const bool dark : {false, true}) {
    // Static, so both themes share one text system.
    static std::shared_ptr<fw::TextSystem> text = fw::testing::bundled_text_system();
    // A new app and window for each theme start the toaster's slots, timers and entry animations
    // afresh; nothing from the light pass shows up in the dark one.
    fw::TestApp t;
    fw::Window w(t.app(), fw::WindowOptions{{900, 560}, 16, 1, fw::layout::Direction::Ltr, text});
    auto page = t.update([&](fw::App& app) {
      install_builtin_icons(app);
      theme::swap_resolved_theme(app, theme::resolve_theme(theme::default_theme(), dark));
      return app.new_entity<ToastsOverAlerts>(ToastsOverAlerts{});
    });
    w.set_root(fw::AnyView(page));
    // In this draw the cards have no known height and are fully transparent. Laying them out
    // reports their heights, which the next draw needs to stack them and to start their entry. The
    // clock stands still between the two.
    t.update([&](fw::App& app) { w.draw(app); });  // measured
    t.update([&](fw::App& app) { w.draw(app); });  // shown, entering
    t.advance_clock(2500ms);                       // entered; the bar at three quarters
    t.update([&](fw::App& app) {
      w.refresh();
      w.draw(app);
    });
    t.advance_clock(300ms);  // the bar's fill has eased to its value
    t.update([&](fw::App& app) { w.draw(app); });
    fw::platform::SceneRenderer renderer(text);
    auto img = fw::platform::render_window(w, renderer);
    // A failed render ends the whole test here, before the picture is dereferenced, so a failure
    // in the light pass also skips the dark one.
    ASSERT_TRUE(img);
    fw::testing::expect_matches_reference(*img, dark ? "toasts-dark" : "toasts-light");
  }
}

}  // namespace
}  // namespace vorl::components
