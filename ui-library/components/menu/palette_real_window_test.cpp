// The command palette in a real window on an X server (Xvfb): text typed with xdotool filters the
// rows, Down and Enter run the one left, and a screen reader (AT-SPI on a session bus of the
// test's own) sees the matching option and not the others, then the label the command renamed.
// Skipped with a message where the X server, xdotool, the bus or pyatspi is missing, or when other
// tests run in the same process (Qt would stay on this server).

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "framework/element/div.h"
#include "framework/element/text.h"
#include "framework/platform/qt/testing/atspi_find.h"
#include "framework/platform/qt/testing/child_process.h"
#include "framework/platform/qt/testing/real_window_app.h"
#include "framework/platform/qt/testing/real_window_session.h"
#include "framework/window/window_host.h"
#include "ui-library/components/action/catalog.h"
#include "ui-library/components/focus.h"
#include "ui-library/components/input/view.h"
#include "ui-library/components/menu/items.h"
#include "ui-library/components/menu/palette.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

struct PaletteRan {
  std::string value;  // the last command run
};

struct PalettePage {
  std::shared_ptr<PaletteRan> ran;
  std::optional<fw::Entity<InputState>> input;

  fw::AnyElement render(fw::Window&, fw::Context<PalettePage>& cx) {
    if (!input) input = new_input_state_with_str(cx);
    CommandPaletteGroup group;
    group.label = "Commands";
    for (const char* label : {"Settings", "Library", "Quit"}) {
      CommandPaletteItem item;
      item.label = label;
      item.value = label;
      item.on_select = [ran = ran, weak = cx.weak_entity()](const std::string& v, fw::Window&,
                                                            fw::App& app) {
        ran->value = v;
        (void)weak.update(app, [](PalettePage&, fw::Context<PalettePage>& c) { c.notify(); });
      };
      group.items.push_back(std::move(item));
    }
    CommandPalette palette("real-palette");
    palette.groups = {group};
    palette.input_state = *input;
    const std::string status = "Ran: " + (ran->value.empty() ? "none" : ran->value);
    return fw::AnyElement(
        fw::div()
            .size_full()
            .bg(fw::rgb(0xffffff))
            .flex()
            .flex_col()
            .p(fw::px(20))
            .gap(fw::px(12))
            .child(fw::AnyElement(fw::div()
                                      .role(fw::accessibility::Role::Label)
                                      .accessible_name(status)
                                      .child(fw::text(status))))
            .child(fw::AnyElement(fw::div()
                                      .h(fw::px(300))
                                      .flex()
                                      .flex_col()
                                      .child(fw::AnyElement(std::move(palette))))));
  }
};

TEST(CommandPaletteRealWindow, TypingFiltersDownAndEnterRunAndAScreenReaderSeesTheOptions) {
  fw::testing::RealWindowSession session({.xdotool = true, .screen_reader = true});
  if (!session.skip_reason().empty()) GTEST_SKIP() << session.skip_reason();

  fw::testing::RealWindowApp started = fw::testing::start_real_window_app();
  ASSERT_TRUE(started.app);
  auto ran = std::make_shared<PaletteRan>();
  started.app->update([](fw::App& a) {
    theme::apply_theme(a);
    register_library_actions(a);
    register_focus_bindings(a);
    register_text_input_bindings(a);
  });
  auto window = started.app->update([&](fw::App& a) {
    return fw::open_window(a,
                           {.title = "velpra-palette",
                            .bounds = fw::Bounds{{0, 0}, {640, 480}},
                            .decorations = fw::WindowDecorations::Server},
                           [ran](fw::Window&, fw::App& a) {
                             return fw::AnyView(a.new_entity<PalettePage>(PalettePage{ran, {}}));
                           });
  });
  ASSERT_TRUE(window);
  const auto run_until = [&](const std::function<bool()>& done, int seconds = 10) {
    return fw::testing::run_real_until(started, done, std::chrono::seconds(seconds));
  };
  // The loop wakes now and then to see whether a script is done.
  fw::Task<void> tick = started.app->spawn([](fw::AsyncApp cx) -> fw::Task<void> {
    for (;;) co_await cx.foreground().timer(std::chrono::milliseconds(20));
  });
  ASSERT_TRUE(run_until([&] { return fw::testing::frames_drawn(*started.app, *window) >= 2; }));
  fw::update_window(*started.app, *window,
                    [](fw::Window&, fw::PlatformWindow& n, fw::App&) { n.activate(); });
  const std::string& d = session.display();
  ASSERT_TRUE(fw::testing::xdotool(d, "search --sync --name velpra-palette windowfocus %1"));

  // The field has the focus from the first frame: typing filters.
  ASSERT_TRUE(fw::testing::xdotool(d, "type --delay 30 sett"));
  ASSERT_TRUE(run_until([&] {
    return !fw::testing::drawn_bounds(*started.app, *window,
                                      format_element_id(fw::ElementId("real-palette"), "item", 1));
  })) << "only one row is left";

  // Role and name of the node named `name`, none when it does not show within `wait` seconds.
  auto seen = [&](const std::string& name, const char* wait) {
    return fw::testing::role_and_name(fw::testing::find_node_over_atspi(
        name, wait, [&](const auto& done, int seconds) { return run_until(done, seconds); }));
  };
  const auto settings = seen("Settings", "20");
  const bool screen_reader = settings != "no pyatspi";
  if (screen_reader) {
    EXPECT_EQ(settings, "list item\tSettings");
    EXPECT_EQ(seen("Results", "5"), "list\tResults");
    EXPECT_EQ(seen("Quit", "2"), std::nullopt) << "a row the term hides is not in the tree";
  }

  ASSERT_TRUE(fw::testing::xdotool(d, "key Down Return"));
  EXPECT_TRUE(run_until([&] { return ran->value == "Settings"; })) << ran->value;
  if (screen_reader) { EXPECT_EQ(seen("Ran: Settings", "20"), "label\tRan: Settings"); }
  tick = {};
  started.app->update([&](fw::App& a) { fw::remove_window(a, *window); });
  started.app->shutdown();
}

}  // namespace
}  // namespace vorl::components
