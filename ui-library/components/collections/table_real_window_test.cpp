// The table in a real window on an X server (Xvfb), read as a screen reader reads it over AT-SPI
// (a session bus of the test's own): a 1,000-row table reports its rows, a real click on the
// "Name" sort button puts the smallest name in the first body row, Tab and Right on the "Name"
// handle raise the splitter's value by 10, and a wheel turn scrolls the drawn rows. Skipped with
// a message where the X server, xdotool, the bus or pyatspi is missing, or when other tests run in
// the same process (Qt would stay on this server).

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/testing/testdata_dir.h"
#include "framework/element/div.h"
#include "framework/element/text.h"
#include "framework/platform/qt/testing/child_process.h"
#include "framework/platform/qt/testing/real_window_app.h"
#include "framework/platform/qt/testing/real_window_session.h"
#include "framework/window/window_host.h"
#include "ui-library/components/collections/table.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

constexpr std::size_t kRealTableRows = 1000;

// Names in a scrambled order: the smallest, "Series 000", is not in the first row.
std::string real_table_name(std::size_t i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "Series %03zu", (i * 7919 + 123) % kRealTableRows);
  return buf;
}

struct RealTablePage {
  fw::AnyElement render(fw::Window&, fw::Context<RealTablePage>&) {
    return fw::AnyElement(
        fw::div().size_full().p(fw::px(20)).child(fw::AnyElement(
            Table("series")
                .with_label("Series")
                .with_columns({TableColumn("name", "Name").with_width(200).with_sortable(true),
                               TableColumn("chapters", "Chapters").with_sortable(true)})
                .with_row_count(kRealTableRows)
                .with_row_value([](std::size_t i, const std::string& column) {
                  return column == "name" ? CellValue::of_text(real_table_name(i))
                                          : CellValue::of_number(static_cast<double>(i % 97));
                })
                .with_row_builder([](std::size_t i, fw::Window&, fw::App&) {
                  return TableRow("row-" + std::to_string(i))
                      .with_cell(TableCell(fw::AnyElement(fw::text(real_table_name(i)))))
                      .with_cell(TableCell(fw::AnyElement(fw::text(std::to_string(i % 97)))));
                })
                .with_virtualization(53, 8)
                .with_height(440)
                .with_sticky(TableSticky::Header)
                .with_resizable_columns(true))));
  }
};

std::string real_table_at(fw::Point p) {
  return std::to_string(static_cast<int>(p.x)) + " " + std::to_string(static_cast<int>(p.y));
}

TEST(TableRealWindow, AScreenReaderReadsRowsSortOrderTheHandleAndScrolling) {
  fw::testing::RealWindowSession session({.xdotool = true, .screen_reader = true});
  if (!session.skip_reason().empty()) GTEST_SKIP() << session.skip_reason();
  auto started = fw::testing::start_real_window_app();
  ASSERT_TRUE(started.app);
  started.app->update([](fw::App& a) { theme::apply_theme(a); });
  auto h = started.app->update([](fw::App& a) {
    return fw::open_window(a,
                           {.title = "velpra-table",
                            .bounds = fw::Bounds{{0, 0}, {640, 520}},
                            .decorations = fw::WindowDecorations::Server},
                           [](fw::Window&, fw::App& a) {
                             return fw::AnyView(a.new_entity<RealTablePage>(RealTablePage{}));
                           });
  });
  ASSERT_TRUE(h) << h.error().display();
  const fw::WindowHandle window = *h;
  // The loop wakes now and then to see whether a script is done.
  fw::Task<void> tick = started.app->spawn([](fw::AsyncApp cx) -> fw::Task<void> {
    for (;;) co_await cx.foreground().timer(std::chrono::milliseconds(20));
  });
  auto run_until = [&](const std::function<bool()>& done, int seconds = 10) {
    return fw::testing::run_real_until(started, done, std::chrono::seconds(seconds));
  };
  auto frames = [&] { return fw::testing::frames_drawn(*started.app, window); };
  ASSERT_TRUE(run_until([&] { return frames() >= 2; }));
  fw::update_window(*started.app, window,
                    [](fw::Window&, fw::PlatformWindow& n, fw::App&) { n.activate(); });
  const std::string& d = session.display();
  ASSERT_TRUE(fw::testing::xdotool(d, "search --sync --name velpra-table windowfocus %1"));

  // Debian's python, for which python3-pyatspi is installed.
  const std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  auto run_script = [&](std::vector<std::string> args) -> std::optional<std::string> {
    fw::testing::ChildProcess script;
    args.insert(args.begin(), python);
    if (!script.start(args)) return std::nullopt;
    if (!run_until([&] { return script.finished(); }, 60)) return std::nullopt;
    if (script.status == 2) return "no pyatspi";
    if (script.status != 0) return std::nullopt;
    std::string out = script.output();
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  };
  // "<rows>\t<columns>\t<name of the first body row's first cell>\t<first drawn row>"
  auto read_table = [&] {
    return run_script({VELPRA_TESTDATA_DIR + "/accessibility/read_table.py", "Series", "1", "0", "20"});
  };
  const auto before = read_table();
  if (before == "no pyatspi") GTEST_SKIP() << "python3-pyatspi is not installed";
  ASSERT_TRUE(before) << "the table was not seen over AT-SPI";
  EXPECT_EQ(*before, "1001\t2\t" + real_table_name(0) + "\t1");

  // A real click on the "Name" sort button: the first body row now holds the smallest name.
  const auto sort = fw::testing::drawn_bounds(*started.app, window, fw::ElementId("table-sort", 0));
  ASSERT_TRUE(sort);
  ASSERT_TRUE(fw::testing::xdotool(d, "search --name velpra-table mousemove --window %1 " +
                                          real_table_at(sort->center()) + " click 1"));
  std::optional<std::string> sorted;
  ASSERT_TRUE(run_until(
      [&] {
        sorted = read_table();
        return sorted && sorted->find("Series 000") != std::string::npos;
      },
      30))
      << sorted.value_or("(not read)");

  // Tab to the "Name" handle; Right widens the column by 10, read back as the splitter's value.
  auto handle_focused = [&] {
    return fw::update_window(*started.app, window, [](fw::Window& w, fw::PlatformWindow&,
                                                      fw::App&) {
             for (const auto& n : w.accessibility_tree().nodes) {
               if (n.focused && n.name == "Resize Name") return true;
             }
             return false;
           }).value_or(false);
  };
  for (int i = 0; i < 6 && !handle_focused(); ++i) {
    const auto drawn = frames();
    ASSERT_TRUE(fw::testing::xdotool(d, "key Tab"));
    run_until([&] { return frames() > drawn; }, 2);
  }
  ASSERT_TRUE(handle_focused());
  auto handle_value = [&]() -> std::optional<std::string> {
    auto out = run_script({VELPRA_TESTDATA_DIR + "/accessibility/find_node.py", "Resize Name", "20"});
    if (!out) return std::nullopt;
    // Role, name, place, states, value: the value's current number.
    const std::string value = out->substr(out->rfind('\t') + 1);
    return value.substr(0, value.find(' '));
  };
  EXPECT_EQ(handle_value(), "200");
  ASSERT_TRUE(fw::testing::xdotool(d, "key Right"));
  std::optional<std::string> widened;
  EXPECT_TRUE(run_until(
      [&] {
        widened = handle_value();
        return widened == "210";
      },
      30))
      << widened.value_or("(not read)");

  // A wheel turn over the body scrolls it: the first drawn row moves down the table.
  const auto table = fw::testing::drawn_bounds(*started.app, window, fw::ElementId("series"));
  ASSERT_TRUE(table);
  ASSERT_TRUE(fw::testing::xdotool(d, "search --name velpra-table mousemove --window %1 " +
                                          real_table_at(table->center()) +
                                          " click --repeat 10 --delay 20 5"));
  std::optional<std::string> scrolled;
  EXPECT_TRUE(run_until(
      [&] {
        scrolled = read_table();
        return scrolled && scrolled->substr(scrolled->rfind('\t') + 1) != "1";
      },
      30))
      << scrolled.value_or("(not read)");

  tick = {};
  started.app->update([&](fw::App& a) { fw::remove_window(a, window); });
  started.app->shutdown();
}

}  // namespace
}  // namespace vorl::components
