// A select menu in a real window on an X server (Xvfb): xdotool opens it from the keyboard, types
// into its search field to filter and picks with Return, then opens it with the mouse and clicks
// an option; over AT-SPI (a session bus of the test's own) a screen reader sees the trigger as a
// combo box named by its label, with the chosen value and an expanded state that follows the
// popup, and the popup's options named by their labels. Skipped with a message where the X
// server, xdotool, the bus or pyatspi is missing, or when other tests run in the same process
// (Qt would stay on this server; ctest gives each test its own).

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/element/div.h"
#include "framework/platform/qt/testing/atspi_find.h"
#include "framework/platform/qt/testing/real_window_app.h"
#include "framework/platform/qt/testing/real_window_session.h"
#include "framework/window/window_host.h"
#include "ui-library/components/action/catalog.h"
#include "ui-library/components/focus.h"
#include "ui-library/components/icon_collection.h"
#include "ui-library/components/input/view.h"
#include "ui-library/components/select/select.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

const fw::ElementId kRealSelect("fruit");

// What the page shows and what the select told it.
struct SelectSeen {
  SelectValues values;
  std::vector<SelectValues> changes;
  std::optional<bool> open;  // the caller's flag, when it decides
};

struct SelectPage {
  std::shared_ptr<SelectSeen> seen;
  fw::AnyElement render(fw::Window& window, fw::Context<SelectPage>& cx) {
    SelectProps p = select_menu_props(kRealSelect);
    ListboxGroup fruit;
    for (const auto& [value, label] :
         {std::pair{"a", "Apple"}, {"b", "Banana"}, {"c", "Cherry"}, {"g", "Grape"}}) {
      fruit.emplace_back(value, label);
    }
    p.items = {std::move(fruit)};
    p.label = "Fruit";
    p.placeholder = "Pick a fruit";
    p.width = 200;
    p.value = seen->values;
    p.open = seen->open;
    p.on_change = std::make_shared<const SelectChange>(
        [s = seen, page = cx.weak_entity()](const SelectValues& v, fw::Window&, fw::App& a) {
          s->values = v;
          s->changes.push_back(v);
          static_cast<void>(
              page.update(a, [](SelectPage&, fw::Context<SelectPage>& pcx) { pcx.notify(); }));
        });
    return fw::AnyElement(fw::div()
                              .size_full()
                              .bg(fw::rgb(0xffffff))
                              .p(fw::px(20))
                              .child(render_select(std::move(p), window, cx)));
  }
};

struct RealSelect {
  fw::testing::RealWindowApp started;
  std::optional<fw::WindowHandle> window;
  std::optional<fw::Entity<SelectPage>> page;
  std::shared_ptr<SelectSeen> seen = std::make_shared<SelectSeen>();

  void open() {
    started = fw::testing::start_real_window_app();
    if (!started.app) return;
    started.app->update([&](fw::App& a) {
      theme::apply_theme(a);
      register_library_actions(a);
      register_focus_bindings(a);
      register_text_input_bindings(a);
      install_builtin_icons(a);
    });
    auto h = started.app->update([&](fw::App& a) {
      return fw::open_window(
          a,
          {.title = "velpra-select",
           .bounds = fw::Bounds{{0, 0}, {400, 400}},
           .decorations = fw::WindowDecorations::Server},
          [this](fw::Window&, fw::App& a) {
            page = a.new_entity<SelectPage>(SelectPage{seen});
            return fw::AnyView(*page);
          });
    });
    if (h) window = *h;
  }
  bool run_until(const std::function<bool()>& done, int seconds = 10) {
    return fw::testing::run_real_until(started, done, std::chrono::seconds(seconds));
  }
  std::optional<fw::Bounds> bounds(const fw::ElementId& id) {
    return fw::testing::drawn_bounds(*started.app, *window, id);
  }
  std::string at(const fw::ElementId& id) {
    const fw::Bounds b = *bounds(id);
    return std::to_string(static_cast<int>(b.origin.x + b.size.width / 2)) + " " +
           std::to_string(static_cast<int>(b.origin.y + b.size.height / 2));
  }
  bool popup_shown() { return bounds(fw::child_id(kRealSelect, "content")).has_value(); }
  // Sets the caller's open flag and draws again.
  void set_open(std::optional<bool> open) {
    started.app->update([&](fw::App& a) {
      seen->open = open;
      page->update(a, [](SelectPage&, fw::Context<SelectPage>& cx) { cx.notify(); });
    });
  }
  void close() {
    started.app->update([&](fw::App& a) { fw::remove_window(a, *window); });
    started.app->shutdown();
  }
};

using fw::testing::xdotool;

fw::ElementId real_select_option(std::size_t index) {
  return fw::child_id(fw::child_id(kRealSelect, "listbox"), "0-" + std::to_string(index));
}

TEST(SelectRealWindow, KeysFilterAndPickThenTheMousePicks) {
  fw::testing::RealWindowSession session({.xdotool = true});
  if (!session.skip_reason().empty()) GTEST_SKIP() << session.skip_reason();
  RealSelect p;
  p.open();
  ASSERT_TRUE(p.started.app);
  ASSERT_TRUE(p.window);
  const fw::ElementId trigger = fw::child_id(kRealSelect, "trigger");
  ASSERT_TRUE(p.run_until([&] { return p.bounds(trigger).has_value(); }));
  fw::update_window(*p.started.app, *p.window,
                    [](fw::Window&, fw::PlatformWindow& n, fw::App&) { n.activate(); });
  const std::string& d = session.display();
  ASSERT_TRUE(xdotool(d, "search --sync --name velpra-select windowfocus %1"));

  // Tab reaches the trigger, Down opens, the typed text filters, Return picks the match.
  ASSERT_TRUE(xdotool(d, "key Tab Down"));
  ASSERT_TRUE(p.run_until([&] { return p.bounds(real_select_option(3)).has_value(); }));
  ASSERT_TRUE(xdotool(d, "type --delay 30 gra"));
  // Only Grape is left, in the first row.
  ASSERT_TRUE(p.run_until([&] { return !p.bounds(real_select_option(1)).has_value(); }));
  ASSERT_TRUE(xdotool(d, "key Return"));
  EXPECT_TRUE(p.run_until([&] { return !p.seen->changes.empty(); }));
  EXPECT_EQ(p.seen->values, (SelectValues{"g"}));
  EXPECT_TRUE(p.run_until([&] { return !p.popup_shown(); }));

  // A click on the trigger opens the full list again; a click on Banana picks it.
  ASSERT_TRUE(xdotool(
      d, "search --name velpra-select mousemove --window %1 " + p.at(trigger) + " click 1"));
  ASSERT_TRUE(p.run_until([&] { return p.bounds(real_select_option(3)).has_value(); }));
  ASSERT_TRUE(xdotool(d, "search --name velpra-select mousemove --window %1 " +
                             p.at(real_select_option(1)) + " click 1"));
  EXPECT_TRUE(p.run_until([&] { return p.seen->values == SelectValues{"b"}; }));
  EXPECT_TRUE(p.run_until([&] { return !p.popup_shown(); }));
  EXPECT_EQ(p.seen->changes.size(), 2u);
  p.close();
}

TEST(SelectRealWindow, ScreenReaderSeesTheComboBoxItsStateAndTheOptions) {
  fw::testing::RealWindowSession session({.screen_reader = true});
  if (!session.skip_reason().empty()) GTEST_SKIP() << session.skip_reason();
  RealSelect p;
  p.seen->values = {"b"};
  p.open();
  ASSERT_TRUE(p.started.app);
  ASSERT_TRUE(p.window);
  // The loop wakes now and then to see whether the script is done.
  fw::Task<void> tick = p.started.app->spawn([](fw::AsyncApp cx) -> fw::Task<void> {
    for (;;) co_await cx.foreground().timer(std::chrono::milliseconds(20));
  });
  ASSERT_TRUE(
      p.run_until([&] { return p.bounds(fw::child_id(kRealSelect, "trigger")).has_value(); }));

  auto seen = [&](const std::string& name) {
    return fw::testing::without_place(fw::testing::find_node_over_atspi(
        name, "20", [&](const auto& done, int seconds) { return p.run_until(done, seconds); }));
  };
  const auto closed = seen("Fruit");
  if (closed == "no pyatspi") GTEST_SKIP() << "python3-pyatspi is not installed";
  EXPECT_EQ(closed, "combo box\tFruit\texpandable\tBanana");

  p.set_open(true);
  ASSERT_TRUE(p.run_until([&] { return p.bounds(real_select_option(3)).has_value(); }));
  EXPECT_EQ(seen("Fruit"), "combo box\tFruit\texpandable,expanded\tBanana");
  EXPECT_EQ(fw::testing::role_and_name(seen("Cherry")), "list item\tCherry");
  tick = {};
  p.close();
}

}  // namespace
}  // namespace vorl::components
