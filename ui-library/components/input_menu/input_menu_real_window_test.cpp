// A path-input-shaped input menu in a real window on an X server (Xvfb): typed text through
// xdotool opens the suggestions, a real mouse click on one writes its value into the input, and
// Down then Return choose with the keyboard; over AT-SPI (a session bus of the test's own) a
// screen reader sees the input area as a combo box whose expanded state follows the popup, and
// the suggestions as the popup's items.
// Skipped with a message where the X server, xdotool, the bus or pyatspi is missing, or when
// other tests run in the same process (Qt would stay on this server; ctest gives each test its
// own).

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/element/div.h"
#include "framework/platform/qt/testing/atspi_find.h"
#include "framework/platform/qt/testing/child_process.h"
#include "framework/platform/qt/testing/real_window_app.h"
#include "framework/platform/qt/testing/real_window_session.h"
#include "framework/window/window_host.h"
#include "ui-library/components/action/catalog.h"
#include "ui-library/components/icon_collection.h"
#include "ui-library/components/input/view.h"
#include "ui-library/components/input_menu/input_menu.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

const fw::ElementId kRealPathInput("path-input");

struct PathPage {
  InputHandle input;
  std::shared_ptr<std::vector<InputMenuValues>> changes;
  std::optional<bool> open;  // the caller's flag, when it decides
  fw::AnyElement render(fw::Window& window, fw::Context<PathPage>& cx) {
    InputMenu menu(kRealPathInput, input);
    ListboxGroup suggestions;
    for (const char* name : {"ana", "ben", "tmp"}) {
      suggestions.emplace_back(std::string("/home/") + name + "/", name);
    }
    menu.items = {suggestions};
    menu.free_text = true;
    menu.ignore_filter = true;
    menu.virtual_list = true;
    menu.trailing = TrailingMode::Off;
    menu.leading_icon = "i-lucide-folder";
    menu.placeholder = "Path";
    menu.open = open;
    menu.on_change = std::make_shared<const InputMenuValuesCallback>(
        [c = changes](const InputMenuValues& v, fw::Window&, fw::App&) { c->push_back(v); });
    return fw::AnyElement(
        fw::div()
            .size_full()
            .bg(fw::rgb(0xffffff))
            .p(fw::px(20))
            .child(fw::div().w(fw::px(260)).child(std::move(menu).render(window, cx))));
  }
};

struct RealPathInput {
  fw::testing::RealWindowApp started;
  std::optional<fw::WindowHandle> window;
  std::optional<InputHandle> input;
  std::optional<fw::Entity<PathPage>> page;
  std::shared_ptr<std::vector<InputMenuValues>> changes =
      std::make_shared<std::vector<InputMenuValues>>();
  std::optional<bool> start_open;

  void open() {
    started = fw::testing::start_real_window_app();
    if (!started.app) return;
    started.app->update([&](fw::App& a) {
      theme::apply_theme(a);
      register_library_actions(a);
      register_text_input_bindings(a);
      install_builtin_icons(a);
      input = new_input_state_with_str(a);
    });
    auto h = started.app->update([&](fw::App& a) {
      return fw::open_window(
          a,
          {.title = "velpra-input-menu",
           .bounds = fw::Bounds{{0, 0}, {400, 300}},
           .decorations = fw::WindowDecorations::Server},
          [this](fw::Window&, fw::App& a) {
            page = a.new_entity<PathPage>(PathPage{*input, changes, start_open});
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
  // Sets the caller's open flag and draws again.
  void set_open(bool open) {
    started.app->update([&](fw::App& a) {
      page->update(a, [&](PathPage& pp, fw::Context<PathPage>& cx) {
        pp.open = open;
        cx.notify();
      });
    });
  }
  std::string text() {
    return started.app->update([&](fw::App& a) { return *input->read(a).text; });
  }
  void close() {
    started.app->update([&](fw::App& a) { fw::remove_window(a, *window); });
    started.app->shutdown();
  }
};

using fw::testing::xdotool;

TEST(InputMenuRealWindow, TypeAPathAndChooseASuggestionWithTheMouseAndTheKeys) {
  fw::testing::RealWindowSession session({.xdotool = true});
  if (!session.skip_reason().empty()) GTEST_SKIP() << session.skip_reason();
  RealPathInput p;
  p.open();
  ASSERT_TRUE(p.started.app);
  ASSERT_TRUE(p.window);
  ASSERT_TRUE(
      p.run_until([&] { return p.bounds(fw::child_id(kRealPathInput, "input")).has_value(); }));
  fw::update_window(*p.started.app, *p.window,
                    [](fw::Window&, fw::PlatformWindow& n, fw::App&) { n.activate(); });
  const std::string& d = session.display();
  const fw::ElementId field = fw::child_id(kRealPathInput, "input");
  const fw::ElementId ben = fw::child_id(kRealPathInput, "option-1");

  ASSERT_TRUE(xdotool(d, "search --sync --name velpra-input-menu windowfocus %1"));
  ASSERT_TRUE(xdotool(
      d, "search --name velpra-input-menu mousemove --window %1 " + p.at(field) + " click 1"));
  ASSERT_TRUE(xdotool(d, "type --delay 20 /ho"));
  ASSERT_TRUE(p.run_until([&] { return p.bounds(ben).has_value(); })) << p.text();
  EXPECT_EQ(p.text(), "/ho");
  ASSERT_TRUE(xdotool(
      d, "search --name velpra-input-menu mousemove --window %1 " + p.at(ben) + " click 1"));
  EXPECT_TRUE(p.run_until([&] { return p.text() == "/home/ben/"; })) << p.text();
  EXPECT_TRUE(p.run_until([&] { return !p.bounds(ben).has_value(); }));

  // With the keys: Down opens on the chosen suggestion, Down moves on, Return chooses.
  ASSERT_TRUE(xdotool(d, "key Down"));
  ASSERT_TRUE(p.run_until([&] { return p.bounds(ben).has_value(); }));
  ASSERT_TRUE(xdotool(d, "key Down Return"));
  EXPECT_TRUE(p.run_until([&] { return p.text() == "/home/tmp/"; })) << p.text();
  EXPECT_EQ(p.changes->back(), (InputMenuValues{"/home/tmp/"}));
  p.close();
}

TEST(InputMenuRealWindow, ScreenReaderSeesTheComboBoxAndTheSuggestions) {
  fw::testing::RealWindowSession session({.screen_reader = true});
  if (!session.skip_reason().empty()) GTEST_SKIP() << session.skip_reason();
  RealPathInput p;
  p.start_open = true;
  p.open();
  ASSERT_TRUE(p.started.app);
  ASSERT_TRUE(p.window);
  // The loop wakes now and then to see whether the script is done.
  fw::Task<void> tick = p.started.app->spawn([](fw::AsyncApp cx) -> fw::Task<void> {
    for (;;) co_await cx.foreground().timer(std::chrono::milliseconds(20));
  });
  ASSERT_TRUE(
      p.run_until([&] { return p.bounds(fw::child_id(kRealPathInput, "option-1")).has_value(); }));

  auto seen = [&](const std::string& name) {
    return fw::testing::role_and_name(fw::testing::find_node_over_atspi(
        name, "20", [&](const auto& done, int seconds) { return p.run_until(done, seconds); }));
  };
  const auto field = seen("Path");
  if (field == "no pyatspi") GTEST_SKIP() << "python3-pyatspi is not installed";
  EXPECT_EQ(field, "combo box\tPath");
  EXPECT_EQ(seen("ben"), "list item\tben");

  // The expanded state follows the popup.
  auto states = [&] {
    return fw::testing::without_place(fw::testing::find_node_over_atspi(
        "Path", "20", [&](const auto& done, int seconds) { return p.run_until(done, seconds); }));
  };
  EXPECT_EQ(states(), "combo box\tPath\texpandable,expanded\t-");
  p.set_open(false);
  ASSERT_TRUE(
      p.run_until([&] { return !p.bounds(fw::child_id(kRealPathInput, "option-1")).has_value(); }));
  EXPECT_EQ(states(), "combo box\tPath\texpandable\t-");
  tick = {};
  p.close();
}

}  // namespace
}  // namespace vorl::components
