// A modal, a slide-over and a confirmation in a real window on an X server (Xvfb), driven by
// xdotool: a click opens each; Tab keeps the focus inside the modal; Escape closes it and gives the
// focus back to its button; a press on the slide-over's backdrop dismisses it; Escape answers
// nothing and Enter confirms. Where a screen reader can look (AT-SPI on a session bus of the
// test's own, pyatspi), it sees the dialog by its title with its buttons, and its focused node
// stays inside the dialog. Skipped with a message where the X server, xdotool or the bus is
// missing, or when other tests run in the same process (Qt would stay on this server; ctest gives
// each test its own).

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "framework/element/div.h"
#include "framework/element/text.h"
#include "framework/platform/qt/testing/atspi_find.h"
#include "framework/platform/qt/testing/real_window_app.h"
#include "framework/platform/qt/testing/real_window_session.h"
#include "framework/window/window_host.h"
#include "ui-library/components/action/button.h"
#include "ui-library/components/action/catalog.h"
#include "ui-library/components/confirm/confirm.h"
#include "ui-library/components/focus.h"
#include "ui-library/components/icon_collection.h"
#include "ui-library/components/overlay/modal.h"
#include "ui-library/components/overlay/slideover.h"
#include "ui-library/components/providers.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

struct Answers {
  int confirmed = 0;
};

// Three buttons along the top: "Open settings" (a modal with "Discard" and "Save"), "Open
// filters" (a slide-over on the right) and "Delete shelf" (a confirmation).
struct OverlayWindowPage {
  std::shared_ptr<Answers> answers;
  fw::AnyElement render(fw::Window& window, fw::Context<OverlayWindowPage>& cx) {
    fw::App& app = cx.app();
    Modal settings{"settings"};
    settings.trigger = new_button("open-settings", "Open settings").render(window, app);
    settings.title = "Settings";
    settings.body.push_back(fw::AnyElement(fw::text("Pages turn from right to left.")));
    settings.footer = fw::AnyElement(fw::div()
                                         .flex()
                                         .gap(fw::px(8))
                                         .child(new_button("discard", "Discard").render(window, app))
                                         .child(new_button("save", "Save").render(window, app)));
    Slideover filters{"filters"};
    filters.trigger = new_button("open-filters", "Open filters").render(window, app);
    filters.title = "Filters";
    filters.body.push_back(fw::AnyElement(fw::text("Unread only")));
    auto ask = button_on_click(
        new_button("delete-shelf", "Delete shelf"), [a = answers](const fw::ClickEvent&, fw::Window&, fw::App& on) {
          ConfirmOptions o;
          o.title = "Delete the shelf?";
          confirm_then(std::move(o), [a](fw::App&) { ++a->confirmed; }, on);
        });
    return App{}
        .child(fw::AnyElement(fw::div()
                                  .size_full()
                                  .flex()
                                  .items_start()
                                  .gap(fw::px(12))
                                  .p(fw::px(20))
                                  .child(std::move(settings).render(window, app))
                                  .child(std::move(filters).render(window, app))
                                  .child(std::move(ask).render(window, app))))
        .render(window, app);
  }
};

TEST(OverlayRealWindow, ModalSlideoverAndConfirmationOpenTrapFocusCloseAndGiveFocusBack) {
  fw::testing::RealWindowSession session({.xdotool = true, .screen_reader = true});
  if (!session.skip_reason().empty()) GTEST_SKIP() << session.skip_reason();
  fw::testing::RealWindowApp started = fw::testing::start_real_window_app();
  ASSERT_TRUE(started.app);
  auto answers = std::make_shared<Answers>();
  started.app->update([](fw::App& a) {
    theme::apply_theme(a);
    install_builtin_icons(a);
    register_library_actions(a);
    register_focus_bindings(a);
    install_confirmations(a);
  });
  auto opened = started.app->update([&](fw::App& a) {
    return fw::open_window(a,
                           {.title = "velpra-overlays",
                            .bounds = fw::Bounds{{0, 0}, {800, 600}},
                            .decorations = fw::WindowDecorations::Server},
                           [answers](fw::Window&, fw::App& a) {
                             return fw::AnyView(a.new_entity<OverlayWindowPage>(
                                 OverlayWindowPage{answers}));
                           });
  });
  ASSERT_TRUE(opened);
  const fw::WindowHandle window = *opened;
  // The loop wakes now and then to look at the window and the scripts.
  fw::Task<void> tick = started.app->spawn([](fw::AsyncApp cx) -> fw::Task<void> {
    for (;;) co_await cx.foreground().timer(std::chrono::milliseconds(20));
  });
  const auto run_until = [&](const std::function<bool()>& done, int seconds = 10) {
    return fw::testing::run_real_until(started, done, std::chrono::seconds(seconds));
  };
  ASSERT_TRUE(run_until([&] { return fw::testing::frames_drawn(*started.app, window) >= 1; }));
  fw::update_window(*started.app, window,
                    [](fw::Window&, fw::PlatformWindow& n, fw::App&) { n.activate(); });
  const std::string& d = session.display();
  ASSERT_TRUE(fw::testing::xdotool(d, "search --sync --name velpra-overlays windowfocus %1"));

  // The window's own tree: whether a dialog named `title` is drawn, and the focused node's name
  // and whether it is inside a dialog.
  struct Seen {
    bool dialog = false;
    std::string focused;
    bool focus_in_dialog = false;
  };
  const auto seen_in_window = [&](const std::string& title) {
    auto r = fw::update_window(*started.app, window,
                               [&](fw::Window& w, fw::PlatformWindow&, fw::App&) {
                                 Seen s;
                                 const auto& nodes = w.accessibility_tree().nodes;
                                 for (std::size_t i = 0; i < nodes.size(); ++i) {
                                   if (nodes[i].role == fw::accessibility::Role::Dialog &&
                                       nodes[i].name == title)
                                     s.dialog = true;
                                   if (!nodes[i].focused) continue;
                                   s.focused = nodes[i].name;
                                   for (std::optional<std::size_t> up = i; up;
                                        up = nodes[*up].parent) {
                                     if (nodes[*up].role == fw::accessibility::Role::Dialog &&
                                         nodes[*up].name == title)
                                       s.focus_in_dialog = true;
                                   }
                                 }
                                 return s;
                               });
    return r ? *r : Seen{};
  };
  const auto click = [&](const fw::ElementId& id) {
    const auto b = fw::testing::drawn_bounds(*started.app, window, id);
    if (!b) return false;
    return fw::testing::xdotool(
        d, "search --name velpra-overlays mousemove --window %1 " +
               std::to_string(static_cast<int>(b->origin.x + b->size.width / 2)) + " " +
               std::to_string(static_cast<int>(b->origin.y + b->size.height / 2)) + " click 1");
  };
  // What the screen reader finds: the node named `name`, or with "--focused" the focused one.
  const auto atspi = [&](const std::string& name, const char* wait) {
    return fw::testing::find_node_over_atspi(
        name, wait, [&](const auto& done, int seconds) { return run_until(done, seconds); });
  };
  const auto atspi_role_and_name = [&](const std::string& name, const char* wait = "10") {
    return fw::testing::role_and_name(atspi(name, wait));
  };
  const bool screen_reader = atspi_role_and_name("Open settings") != "no pyatspi";

  // ---- The modal ----
  ASSERT_TRUE(click("open-settings"));
  ASSERT_TRUE(run_until([&] {
    const Seen s = seen_in_window("Settings");
    return s.dialog && s.focus_in_dialog;
  })) << "the modal opens with the focus inside";
  if (screen_reader) {
    EXPECT_EQ(atspi_role_and_name("Settings"), "dialog\tSettings");
    EXPECT_EQ(atspi_role_and_name("Save"), "push button\tSave");
    EXPECT_EQ(atspi_role_and_name("Discard"), "push button\tDiscard");
    EXPECT_EQ(atspi_role_and_name("Close"), "push button\tClose");
  }
  for (int i = 0; i < 5; ++i) {
    const std::string before = seen_in_window("Settings").focused;
    ASSERT_TRUE(fw::testing::xdotool(d, "key Tab"));
    ASSERT_TRUE(run_until([&] { return seen_in_window("Settings").focused != before; }))
        << "Tab " << i + 1 << " moves the focus";
    EXPECT_TRUE(seen_in_window("Settings").focus_in_dialog) << "Tab " << i + 1;
    if (screen_reader) {
      const auto focused = atspi("--focused", "5");
      ASSERT_TRUE(focused) << "Tab " << i + 1;
      EXPECT_NE(focused->find("dialog:Settings"), std::string::npos) << *focused;
    }
  }
  ASSERT_TRUE(fw::testing::xdotool(d, "key Escape"));
  EXPECT_TRUE(run_until([&] {
    const Seen s = seen_in_window("Settings");
    return !s.dialog && s.focused == "Open settings";
  })) << "Escape closes it and the focus is back on its button";
  if (screen_reader) {
    EXPECT_EQ(atspi_role_and_name("Settings", "1"), std::nullopt);
    EXPECT_EQ(fw::testing::role_and_name(atspi("--focused", "5")), "push button\tOpen settings");
  }

  // ---- The slide-over: a press on its backdrop dismisses it ----
  ASSERT_TRUE(click("open-filters"));
  ASSERT_TRUE(run_until([&] {
    const Seen s = seen_in_window("Filters");
    return s.dialog && s.focus_in_dialog;
  }));
  if (screen_reader) { EXPECT_EQ(atspi_role_and_name("Filters"), "dialog\tFilters"); }
  ASSERT_TRUE(fw::testing::xdotool(d, "search --name velpra-overlays mousemove --window %1 "
                                      "100 400 click 1"));
  EXPECT_TRUE(run_until([&] {
    const Seen s = seen_in_window("Filters");
    return !s.dialog && s.focused == "Open filters";
  })) << "the backdrop dismisses it and the focus is back on its button";

  // ---- The confirmation: Escape answers nothing, Enter confirms ----
  ASSERT_TRUE(click("delete-shelf"));
  ASSERT_TRUE(run_until([&] { return seen_in_window("Delete the shelf?").focus_in_dialog; }));
  if (screen_reader) {
    EXPECT_EQ(atspi_role_and_name("Delete the shelf?"), "dialog\tDelete the shelf?");
    EXPECT_EQ(atspi_role_and_name("Confirm"), "push button\tConfirm");
    EXPECT_EQ(atspi_role_and_name("Cancel"), "push button\tCancel");
  }
  ASSERT_TRUE(fw::testing::xdotool(d, "key Escape"));
  EXPECT_TRUE(run_until([&] { return !seen_in_window("Delete the shelf?").dialog; }));
  EXPECT_EQ(answers->confirmed, 0);
  ASSERT_TRUE(click("delete-shelf"));
  ASSERT_TRUE(run_until([&] { return seen_in_window("Delete the shelf?").focus_in_dialog; }));
  ASSERT_TRUE(fw::testing::xdotool(d, "key Return"));
  EXPECT_TRUE(run_until([&] { return answers->confirmed == 1; }));
  EXPECT_TRUE(run_until([&] {
    const Seen s = seen_in_window("Delete the shelf?");
    return !s.dialog && s.focused == "Delete shelf";
  }));

  tick = {};
  started.app->update([&](fw::App& a) { fw::remove_window(a, window); });
  started.app->shutdown();
}

}  // namespace
}  // namespace vorl::components
