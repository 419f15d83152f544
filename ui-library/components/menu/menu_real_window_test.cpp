// Menus in a real window on an X server (Xvfb): xdotool opens a dropdown with a click and from
// the keys, moves with the arrows, opens a sub-level and picks an item there; a right click opens
// a context menu at the pointer. A screen reader (AT-SPI on a session bus of the test's own) sees
// the menu and its items with their roles and checked states. Skipped with a message where the
// X server, xdotool, the bus or pyatspi is missing, or when other tests run in the same process
// (Qt would stay on this server).

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/element/div.h"
#include "framework/element/text.h"
#include "framework/platform/qt/testing/atspi_find.h"
#include "framework/platform/qt/testing/child_process.h"
#include "framework/platform/qt/testing/real_window_app.h"
#include "framework/platform/qt/testing/real_window_session.h"
#include "framework/window/window_host.h"
#include "ui-library/components/action/button.h"
#include "ui-library/components/action/catalog.h"
#include "ui-library/components/focus.h"
#include "ui-library/components/input/view.h"
#include "ui-library/components/menu/root.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

using fw::testing::xdotool;

struct Picked {
  std::string value;  // the last item chosen
};

const fw::ElementId kDropdownContent("real-menu-content");
const fw::ElementId kContextContent("real-context-content");

MenuContentOptions view_menu(std::shared_ptr<Picked> picked) {
  MenuContentOptions c = new_menu_props_with_id(kDropdownContent);
  c.accessible_label = "View options";
  c.on_select = [picked](const std::string& v, fw::Window&, fw::App&) { picked->value = v; };
  MenuItem sort = menu_item("Sort by", "sort");
  sort.children = {{menu_item("Title", "title"), menu_item("Date added", "date")}};
  c.groups = {
      {menu_item("Refresh", "refresh"), sort, menu_checkbox_item("Show read", true, "read")},
      {menu_label("Layout"), menu_radio_item("Grid", true, "grid"),
       menu_radio_item("List", false, "list")}};
  return c;
}

// "Options" opens the dropdown at (20, 60); the grey area below opens the context menu.
struct MenuPage {
  std::shared_ptr<Picked> picked;

  fw::AnyElement render(fw::Window& window, fw::Context<MenuPage>& cx) {
    fw::App& app = cx.app();
    Button trigger = new_button("options", "Options");
    DropdownMenu dropdown =
        menu_with_trigger("real-menu", std::move(trigger).render(window, app), view_menu(picked));
    dropdown.align = FloatingAlign::Start;

    MenuContentOptions context = new_menu_props_with_id(kContextContent);
    context.accessible_label = "Card actions";
    context.on_select = [p = picked](const std::string& v, fw::Window&, fw::App&) { p->value = v; };
    context.groups = {{menu_item("Open", "open"), menu_item("Remove", "remove")}};
    ContextMenu card(
        "real-context",
        fw::AnyElement(fw::div().id("card").w(fw::px(400)).h(fw::px(200)).bg(fw::rgb(0xe5e7eb))),
        std::move(context));

    const std::string status = "Picked: " + (picked->value.empty() ? "none" : picked->value);
    return fw::AnyElement(fw::div()
                              .size_full()
                              .bg(fw::rgb(0xffffff))
                              .flex()
                              .flex_col()
                              .items_start()
                              .p(fw::px(20))
                              .gap(fw::px(12))
                              .child(fw::AnyElement(fw::div()
                                                        .role(fw::accessibility::Role::Label)
                                                        .accessible_name(status)
                                                        .child(fw::text(status))))
                              .child(fw::AnyElement(std::move(dropdown)))
                              .child(fw::AnyElement(std::move(card))));
  }
};

// The fields of a line `find_node_over_atspi` gave: role, name, geometry, states, value.
std::vector<std::string> fields(const std::optional<std::string>& line) {
  std::vector<std::string> out;
  if (!line) return out;
  std::size_t start = 0;
  for (;;) {
    std::size_t tab = line->find('\t', start);
    out.push_back(line->substr(start, tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  if (!out.empty() && !out.back().empty() && out.back().back() == '\n') out.back().pop_back();
  return out;
}

TEST(MenuRealWindow, ClicksKeysSubLevelsAndARightClickAsAScreenReaderSeesThem) {
  fw::testing::RealWindowSession session({.xdotool = true, .screen_reader = true});
  if (!session.skip_reason().empty()) GTEST_SKIP() << session.skip_reason();

  fw::testing::RealWindowApp started = fw::testing::start_real_window_app();
  ASSERT_TRUE(started.app);
  auto picked = std::make_shared<Picked>();
  started.app->update([](fw::App& a) {
    theme::apply_theme(a);
    register_library_actions(a);
    register_focus_bindings(a);
    register_text_input_bindings(a);
  });
  auto window = started.app->update([&](fw::App& a) {
    return fw::open_window(a,
                           {.title = "velpra-menus",
                            .bounds = fw::Bounds{{0, 0}, {640, 480}},
                            .decorations = fw::WindowDecorations::Server},
                           [picked](fw::Window&, fw::App& a) {
                             return fw::AnyView(a.new_entity<MenuPage>(MenuPage{picked}));
                           });
  });
  ASSERT_TRUE(window);
  const auto run_until = [&](const std::function<bool()>& done, int seconds = 10) {
    return fw::testing::run_real_until(started, done, std::chrono::seconds(seconds));
  };
  fw::Task<void> tick = started.app->spawn([](fw::AsyncApp cx) -> fw::Task<void> {
    for (;;) co_await cx.foreground().timer(std::chrono::milliseconds(20));
  });
  ASSERT_TRUE(run_until([&] { return fw::testing::frames_drawn(*started.app, *window) >= 1; }));
  fw::update_window(*started.app, *window,
                    [](fw::Window&, fw::PlatformWindow& n, fw::App&) { n.activate(); });
  const std::string& d = session.display();
  ASSERT_TRUE(xdotool(d, "search --sync --name velpra-menus windowfocus %1"));
  auto drawn = [&](const fw::ElementId& id) {
    return fw::testing::drawn_bounds(*started.app, *window, id);
  };
  auto at = [&](fw::Point p) {
    return "search --name velpra-menus mousemove --window %1 " +
           std::to_string(static_cast<int>(p.x)) + " " + std::to_string(static_cast<int>(p.y));
  };
  auto centre = [](const fw::Bounds& b) {
    return fw::Point{b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2};
  };
  auto seen = [&](const std::string& name, const char* wait) {
    return fw::testing::find_node_over_atspi(
        name, wait, [&](const auto& done, int seconds) { return run_until(done, seconds); });
  };
  const fw::ElementId trigger = fw::child_id("real-menu", "trigger");
  const fw::ElementId sub = format_element_id(kDropdownContent, "sub", 1);  // "Sort by"'s

  // A click opens the dropdown; the screen reader sees the menu and its items.
  ASSERT_TRUE(run_until([&] { return drawn(trigger).has_value(); }));
  ASSERT_TRUE(xdotool(d, at(centre(*drawn(trigger))) + " click 1"));
  ASSERT_TRUE(run_until([&] { return drawn(kDropdownContent).has_value(); })) << "opened by click";
  const auto menu = fields(seen("View options", "20"));
  const bool screen_reader = !menu.empty() && menu[0] != "no pyatspi";
  if (screen_reader) {
    EXPECT_EQ(menu[0], "popup menu");
    const auto refresh = fields(seen("Refresh", "5"));
    ASSERT_GE(refresh.size(), 4u);
    EXPECT_EQ(refresh[0], "menu item");
    const auto read = fields(seen("Show read", "5"));
    ASSERT_GE(read.size(), 4u);
    EXPECT_EQ(read[0], "menu item");
    EXPECT_EQ(read[3], "checked");
    const auto grid = fields(seen("Grid", "5"));
    const auto list = fields(seen("List", "5"));
    ASSERT_GE(grid.size(), 4u);
    ASSERT_GE(list.size(), 4u);
    EXPECT_EQ(grid[3], "checked");
    EXPECT_EQ(list[3], "-") << "an unchecked radio item reads unchecked";
  }
  ASSERT_TRUE(xdotool(d, "key Escape"));
  ASSERT_TRUE(run_until([&] { return !drawn(kDropdownContent); })) << "Escape closes it";
  if (screen_reader) {
    EXPECT_FALSE(seen("View options", "1").has_value()) << "the menu node went";
  }

  // From the keys: the trigger has the focus back; Down opens with "Refresh" highlighted, Down
  // moves to "Sort by", Right opens its sub-level, Down and Enter pick "Date added".
  ASSERT_TRUE(xdotool(d, "key Down"));
  ASSERT_TRUE(run_until([&] { return drawn(kDropdownContent).has_value(); })) << "opened by keys";
  ASSERT_TRUE(xdotool(d, "key Down"));
  ASSERT_TRUE(xdotool(d, "key Right"));
  ASSERT_TRUE(run_until([&] { return drawn(sub).has_value(); })) << "Right opens the sub-level";
  if (screen_reader) {
    const auto date = fields(seen("Date added", "10"));
    ASSERT_GE(date.size(), 1u);
    EXPECT_EQ(date[0], "menu item");
  }
  ASSERT_TRUE(xdotool(d, "key Down Return"));
  EXPECT_TRUE(run_until([&] { return picked->value == "date"; })) << picked->value;
  EXPECT_TRUE(run_until([&] { return !drawn(kDropdownContent); })) << "choosing closes the menu";
  if (screen_reader) {
    EXPECT_EQ(fw::testing::role_and_name(seen("Picked: date", "20")), "label\tPicked: date");
  }

  // A right click on the card opens the context menu with its corner at the pointer.
  ASSERT_TRUE(run_until([&] { return drawn(fw::ElementId("card")).has_value(); }));
  const fw::Bounds card = *drawn(fw::ElementId("card"));
  const fw::Point point{card.origin.x + 100, card.origin.y + 50};
  ASSERT_TRUE(xdotool(d, at(point) + " click 3"));
  ASSERT_TRUE(run_until([&] { return drawn(kContextContent).has_value(); })) << "right click";
  ASSERT_TRUE(run_until([&] {
    auto b = drawn(kContextContent);
    return b && b->origin.x == point.x + 2 && b->origin.y == point.y;
  })) << "at the pointer: "
      << drawn(kContextContent)->origin.x << " " << drawn(kContextContent)->origin.y;
  if (screen_reader) {
    EXPECT_EQ(fw::testing::role_and_name(seen("Card actions", "10")), "popup menu\tCard actions");
  }
  ASSERT_TRUE(xdotool(d, "key Down Return"));
  EXPECT_TRUE(run_until([&] { return picked->value == "open"; })) << picked->value;

  tick = {};
  started.app->update([&](fw::App& a) { fw::remove_window(a, *window); });
  started.app->shutdown();
}

}  // namespace
}  // namespace vorl::components
