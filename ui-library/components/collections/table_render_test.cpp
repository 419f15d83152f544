// The table against the committed pictures in tests/data/render/table/: a sortable, selectable
// table with a sorted column, the select-all box indeterminate, a selected and a hovered row
// (light, dark and right-to-left); a tree with expanders at three depths and an expanded row; a
// table scrolled down and sideways under its sticky header with a column pinned on each side; the
// empty state; the loading bar with motion off; a resize drag with its guide line.
// VELPRA_UPDATE_RENDER_REFERENCES writes them instead (check them by eye then).

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/element/text.h"
#include "framework/platform/qt/scene_renderer.h"
#include "framework/platform/qt/testing/offscreen.h"
#include "framework/platform/qt/testing/reference_picture.h"
#include "framework/window/testing/test_window.h"
#include "ui-library/components/action/catalog.h"
#include "ui-library/components/collections/table.h"
#include "ui-library/components/focus.h"
#include "ui-library/components/icon_collection.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

using namespace std::chrono_literals;
using TableBuild = std::function<fw::AnyElement()>;

// With no option set, a picture is light, left to right, with motion on and 560 by 320. The tests
// name just the fields they change, and designated initializers have to follow the order of
// declaration here.
struct PictureOptions {
  bool dark = false;
  bool rtl = false;
  bool reduce_motion = false;
  fw::Size size{560, 320};
};

// Draws one table in a test window of its own and compares the picture with the reference "table/"
// + name. `build` is kept by the window's view function and has to give a fresh element whenever
// that function runs. `act`, when given, plays input on the settled table. A failed ASSERT_TRUE
// returns from this helper alone, so a test with several pictures still goes on to the next.
void expect_table_picture(const std::string& name, PictureOptions o, const TableBuild& build,
                          const std::function<void(fw::testing::TestWindow&)>& act = nullptr) {
  // One text system serves each picture of the process, both for layout in the window and for
  // painting in the renderer, so text is painted with the fonts it was measured with.
  static std::shared_ptr<fw::TextSystem> text = fw::testing::bundled_text_system();
  // Reset before the window exists and again at the end, since several pictures draw a table of
  // the same id. The early return on a missing image skips the later reset, and this one then
  // covers the next picture.
  reset_table_caches();
  fw::TestApp t;
  t.update([&](fw::App& app) {
    install_builtin_icons(app);
    register_library_actions(app);
    register_focus_bindings(app);
    theme::ThemeSettings settings;
    settings.reduce_motion = o.reduce_motion;
    // The theme is in place before the window is made, because the view reads its surface and text
    // colors from it while building the page.
    theme::swap_resolved_theme(app, theme::resolve_theme(settings, o.dark));
  });
  fw::testing::TestWindow win(
      t, o.size,
      [build](fw::Window&, fw::App& a) -> fw::AnyElement {
        const theme::ResolvedTheme& th = theme::current_resolved_theme(a);
        fw::Div page =
            fw::div().id("page").size_full().bg(th.surface).text_color(th.text_body).p(fw::px(16));
        page.child(build());
        return page;
      },
      1, text);
  // Set before the settling frames, so the widths are measured in the direction that is drawn.
  if (o.rtl) win.window().set_layout_direction(fw::layout::Direction::Rtl);
  // The measured widths and heights settle over a few frames.
  for (int i = 0; i < 4; ++i) win.refresh();
  // An empty std::function, which the nullptr default gives, tests false. Input comes after the
  // settling frames because the actions look up where elements were drawn, and the frames after it
  // let the picture show the result.
  if (act) {
    act(win);
    for (int i = 0; i < 3; ++i) win.refresh();
  }
  fw::platform::SceneRenderer renderer(text);
  auto img = fw::platform::render_window(win.window(), renderer);
  ASSERT_TRUE(img);
  fw::testing::expect_matches_reference(*img, "table/" + name);
  reset_table_caches();
}

// The values under "title" and "chapters" are data apart from the drawn cells; "status" has a cell
// and no value. The cells stand in the order title, status, chapters. The cast to int makes 374
// read "374", where std::to_string of a double would give "374.000000".
TableRow picture_row(const std::string& key, const std::string& title, const std::string& status,
                     double chapters) {
  return TableRow(key)
      .with_value("title", CellValue::of_text(title))
      .with_value("chapters", CellValue::of_number(chapters))
      .with_cell(TableCell(fw::AnyElement(fw::text(title))))
      .with_cell(TableCell(fw::AnyElement(fw::text(status))))
      .with_cell(TableCell(fw::AnyElement(fw::text(std::to_string(static_cast<int>(chapters))))));
}

// Returns a builder rather than an element: the rows are made anew inside it on each call, so
// moving them into the table leaves nothing used up for the next frame or picture.
TableBuild sortable_table() {
  return [] {
    // The input order differs from the sorted one. By chapters descending the rows read 374, 220,
    // 162, 65, so Vinland Saga, added last, comes second and Pluto last.
    std::vector<TableRow> rows;
    rows.push_back(picture_row("berserk", "Berserk", "Ongoing", 374));
    rows.push_back(picture_row("monster", "Monster", "Finished", 162));
    rows.push_back(picture_row("pluto", "Pluto", "Finished", 65));
    rows.push_back(picture_row("vinland", "Vinland Saga", "Finished", 220));
    return fw::AnyElement(
        Table("picture-sortable")
            .with_label("Series")
            .with_columns({TableColumn("pick", "").with_selection_column(true).with_compact(true),
                           TableColumn("title", "Title").with_sortable(true),
                           TableColumn("status", "Status"),
                           TableColumn("chapters", "Chapters")
                               .with_sortable(true)
                               .with_align(CellAlign::End)})
            .with_rows(std::move(rows))
            .with_default_sort(ColumnSort{"chapters", SortDirection::Descending})
            .with_default_selection(RowKeys{"monster"})
            .with_on_row_hover([](const std::optional<std::string>&, fw::Window&, fw::App&) {}));
  };
}

// A row's key is also the id its element is found by, so the row has to be drawn already when this
// runs.
void hover_row(fw::testing::TestWindow& w, const char* key) {
  w.move_to(w.center_of(fw::ElementId(key)));
}

TEST(TableRender, SortedSelectableTableLightDarkAndRightToLeft) {
  // Pluto is hovered while Monster is the selected row, so the two states show on different rows.
  auto hover = [](fw::testing::TestWindow& w) { hover_row(w, "pluto"); };
  expect_table_picture("sortable-light", {}, sortable_table(), hover);
  expect_table_picture("sortable-dark", {.dark = true}, sortable_table(), hover);
  expect_table_picture("sortable-rtl", {.rtl = true}, sortable_table(), hover);
}

TEST(TableRender, TreeWithExpandersAndAnExpandedRow) {
  expect_table_picture("tree", {}, [] {
    // Each row gets its children before it is moved into its parent; a push after the move would
    // go to a moved-from row. The chapters lie two levels down, so both "s1" and "v1" have to be
    // expanded for them to show.
    TableRow volume = picture_row("v1", "Volume 1", "Read", 9);
    volume.children.push_back(picture_row("c1", "Chapter 1", "Read", 1));
    volume.children.push_back(picture_row("c2", "Chapter 2", "Unread", 2));
    TableRow series = picture_row("s1", "Berserk", "Ongoing", 374);
    series.children.push_back(std::move(volume));
    series.children.push_back(picture_row("v2", "Volume 2", "Unread", 10));
    TableRow other = picture_row("s2", "Pluto", "Finished", 65);
    other.expanded_content = share_element(fw::text("Eight volumes, from 2003 to 2009."));
    std::vector<TableRow> rows;
    rows.push_back(std::move(series));
    rows.push_back(std::move(other));
    return fw::AnyElement(Table("picture-tree")
                              .with_columns({TableColumn("title", "Title").with_expander_column(true),
                                             TableColumn("status", "Status"),
                                             TableColumn("chapters", "Chapters")})
                              .with_rows(std::move(rows))
                              .with_default_expanded(RowKeys{"s1", "v1"}));
  });
}

TEST(TableRender, ScrolledUnderAStickyHeaderWithPinnedColumns) {
  auto build = [] {
    std::vector<TableColumn> columns;
    // The columns take 120 + 6 · 110 + 90 = 870 pixels, while the page leaves 560 − 2 · 16 = 528,
    // so there are 342 to scroll sideways.
    columns.push_back(TableColumn("title", "Title").with_width(120).with_pin(ColumnPin::Left));
    for (int c = 1; c <= 6; ++c) {
      columns.push_back(TableColumn("c" + std::to_string(c), "Week " + std::to_string(c)).with_width(110));
    }
    columns.push_back(TableColumn("total", "Total").with_width(90).with_pin(ColumnPin::Right));
    return fw::AnyElement(
        Table("picture-pinned")
            .with_columns(std::move(columns))
            .with_row_count(40)
            .with_row_builder([](std::size_t i, fw::Window&, fw::App&) {
              TableRow r("p" + std::to_string(i));
              // Cells go by position: one for the title, six for the weeks, one for the total, in
              // the order the columns were added. A change to either loop needs the same change in
              // the other.
              r.cells.push_back(TableCell(fw::AnyElement(fw::text("Series " + std::to_string(i)))));
              for (int c = 1; c <= 6; ++c) {
                // Made-up but repeatable numbers: row 5, week 2 gives (35 + 26) % 50 = 11, drawn
                // as "11 min". The total is a formula of its own, 25 for that row, not the sum of
                // the weeks.
                r.cells.push_back(TableCell(
                    fw::AnyElement(fw::text(std::to_string((i * 7 + c * 13) % 50) + " min"))));
              }
              r.cells.push_back(TableCell(fw::AnyElement(fw::text(std::to_string(i * 3 + 10)))));
              return r;
            })
            .with_virtualization(53, 2)
            .with_height(260)
            .with_sticky(TableSticky::Header));
  };
  expect_table_picture("pinned-scrolled", {}, build, [](fw::testing::TestWindow& w) {
    // Taken once, before scrolling: the table itself stays in place while its content moves, so
    // the point serves both turns.
    const fw::Point at = w.center_of(fw::ElementId("picture-pinned"));
    // At 53 pixels a row, 300 pixels is a little over five and a half rows, so a row is cut by the
    // header's edge. The sideways turn of 150 stays within the 342 there are.
    w.scroll(at, fw::pixel_delta(0, -300));
    // A second of test time passes after each turn, so movement timed by the clock can run on
    // before the next step.
    w.advance_clock(1s);
    w.scroll(at, fw::pixel_delta(-150, 0));
    w.advance_clock(1s);
  });
}

TEST(TableRender, EmptyStateAndLoadingBarWithMotionOff) {
  // Neither rows nor a row builder are given, so the empty state and the loading bar share one
  // picture. Motion is off because a moving bar would make the picture depend on the moment it was
  // taken.
  auto empty = [] {
    return fw::AnyElement(Table("picture-empty")
                              .with_columns({TableColumn("title", "Title"),
                                             TableColumn("status", "Status")})
                              .with_loading(true));
  };
  expect_table_picture("empty-loading", {.reduce_motion = true, .size = {400, 160}}, empty);
}

TEST(TableRender, AResizeDragShowsItsGuideLine) {
  expect_table_picture("resize-drag", {}, [] {
    std::vector<TableRow> rows;
    rows.push_back(picture_row("berserk", "Berserk", "Ongoing", 374));
    rows.push_back(picture_row("monster", "Monster", "Finished", 162));
    return fw::AnyElement(Table("picture-resize")
                              .with_columns({TableColumn("title", "Title").with_width(160),
                                             TableColumn("status", "Status").with_width(140),
                                             TableColumn("chapters", "Chapters")})
                              .with_rows(std::move(rows))
                              .with_resizable_columns(true));
  }, [](fw::testing::TestWindow& w) {
    // Index 0 is the handle of the first column, "title", which is 160 wide.
    const fw::Point start = w.center_of(fw::ElementId("table-resize", 0));
    w.move_to(start);
    w.press(start);
    // The moves after the press carry the held left button, as a real drag reports it.
    fw::HeldButtons left;
    left.set(fw::MouseButton::Left, true);
    w.move_to({start.x + 10, start.y}, left);
    // The pointer ends 60 to the right of the press, which puts the edge of the 160 column at 220.
    // There is no release, so the picture is taken in the middle of the drag.
    w.move_to({start.x + 60, start.y + 40}, left);
  });
}

}  // namespace
}  // namespace vorl::components
