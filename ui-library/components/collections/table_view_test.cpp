// The table in the test window: the virtualised row source the chart uses, the empty state,
// header controls, selection, expansion, pages, resize by pointer and keys, row clicks and drag.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "framework/element/div.h"
#include "framework/element/text.h"
#include "framework/scene/scene.h"
#include "ui-library/components/action/catalog.h"
#include "ui-library/components/action/testing/button_window.h"
#include "ui-library/components/collections/table.h"
#include "ui-library/components/focus.h"

namespace vorl::components {
namespace {

using testing::ActionWindow;

struct TableWindow : ActionWindow {
  // The caches are emptied before the first frame is drawn.
  explicit TableWindow(std::function<fw::AnyElement()> m, fw::Size size = {640, 480})
      : ActionWindow((reset_table_caches(), std::move(m)), size) {
    t.update([](fw::App& a) {
      register_library_actions(a);
      register_focus_bindings(a);
    });
  }
  ~TableWindow() { reset_table_caches(); }

  // Settles the measure-and-render loop.
  void settle() {
    for (int i = 0; i < 4; ++i) win->draw();
  }
  std::optional<fw::Bounds> row(const std::string& key) { return win->find(fw::ElementId(key)); }
  // The drawn rows among `keys`, top to bottom.
  std::vector<std::string> order(const std::vector<std::string>& keys) {
    std::vector<std::pair<float, std::string>> found;
    for (const std::string& k : keys) {
      if (auto b = row(k)) found.emplace_back(b->origin.y, k);
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> out;
    for (auto& [y, k] : found) out.push_back(k);
    return out;
  }
  fw::Point sort_button(int column) {
    return win->center_of(fw::ElementId("table-sort", column));
  }
  // Presses the first column's resize handle and drags it 5 px; gives where the press was.
  fw::Point start_resize_drag() {
    const fw::Point start = win->center_of(fw::ElementId("table-resize", 0));
    fw::HeldButtons left;
    left.set(fw::MouseButton::Left, true);
    win->move_to(start);
    win->press(start);
    win->move_to({start.x + 5, start.y}, left);
    return start;
  }
};

TableRow text_row(const std::string& key, const std::string& name, double n) {
  return TableRow(key)
      .with_value("name", CellValue::of_text(name))
      .with_value("n", CellValue::of_number(n))
      .with_cell(TableCell(fw::AnyElement(fw::text(name))))
      .with_cell(TableCell(fw::AnyElement(fw::text(std::to_string(static_cast<int>(n))))));
}

// The chart's path: a row source of many rows, virtualised, with a fixed height and a sticky
// header. Only the rows in view and the overscan are built; a wheel turn moves them.
TEST(TableView, VirtualisedRowSourceBuildsOnlyTheRowsInView) {
  std::vector<std::size_t> built;
  TableWindow w([&] {
    return fw::AnyElement(
        Table("chart-table")
            .with_columns({TableColumn("x", "X").with_align(CellAlign::End),
                           TableColumn("y", "Y").with_align(CellAlign::End)})
            .with_row_count(1000)
            .with_row_builder([&](std::size_t i, fw::Window&, fw::App&) {
              built.push_back(i);
              return TableRow("p" + std::to_string(i))
                  .with_cell(TableCell(fw::AnyElement(fw::text(std::to_string(i)))))
                  .with_cell(TableCell(fw::AnyElement(fw::text("v"))));
            })
            .with_virtualization(53, 8)
            .with_height(300)
            .with_sticky(TableSticky::Header)
            .with_label("Line chart")
            .with_empty_text("Nothing"));
  });
  w.settle();
  built.clear();
  w.refresh();
  // A view of 300 px shows a handful of rows; with 8 overscan rows below, far fewer than 1000.
  ASSERT_FALSE(built.empty());
  EXPECT_EQ(built.front(), 0u);
  EXPECT_LT(built.size(), 30u);
  EXPECT_TRUE(w.row("p0"));
  EXPECT_FALSE(w.row("p500"));
  const fw::accessibility::Node* table = w.node("chart-table");
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->role, fw::accessibility::Role::Table);
  EXPECT_EQ(table->name, "Line chart");
  EXPECT_FALSE(w.win->find("table-empty"));

  // Scroll down: the first rows go, later ones come; the header stays at the top of the view.
  const fw::Bounds box = *w.win->find("chart-table");
  for (int i = 0; i < 10; ++i) {
    w.win->scroll(box.center(), fw::pixel_delta(0, -400));
    w.win->advance_clock(std::chrono::milliseconds(500));
  }
  w.settle();
  EXPECT_FALSE(w.row("p0"));
  const auto header = w.win->find("table-thead");
  ASSERT_TRUE(header);
  EXPECT_NEAR(header->origin.y, box.origin.y, 1.0f);
}

// A table inside the caller's scrolling area: the area scrolls, the table never does, and the
// virtual window and the sticky header follow the area's handle less the table's offset in it.
TEST(TableView, ACallersScrollHandlePlacesTheWindowAndTheStickyHeader) {
  fw::ScrollHandle area_scroll;
  TableWindow w([&] {
    std::vector<TableRow> rows;
    for (int i = 0; i < 200; ++i) rows.push_back(text_row("r" + std::to_string(i), "n", i));
    fw::Div intro = fw::div().w_full().h(fw::px(100)).flex_shrink(0);
    fw::Div area = fw::div().id("area").w_full().h(fw::px(300)).flex().flex_col();
    area.style().overflow_y = fw::layout::Overflow::Scroll;
    return fw::AnyElement(
        std::move(area)
            .track_scroll(area_scroll)
            .child(fw::AnyElement(std::move(intro)))
            .child(fw::AnyElement(Table("inner")
                                      .with_columns({TableColumn("name", "Name")})
                                      .with_rows(std::move(rows))
                                      .with_virtualization(53, 0)
                                      .with_sticky(TableSticky::Header)
                                      .with_scroll_handle(area_scroll, 100))));
  });
  w.settle();
  const fw::Bounds area = *w.win->find("area");
  const float header = w.win->find("table-thead")->size.height;
  // 20 px into row 40 of the body, under the header that sticks at the area's top.
  area_scroll.set_offset({0, -(100 + header + 40 * 53 + 20)});
  for (int i = 0; i < 4; ++i) w.refresh();
  EXPECT_EQ(w.order({"r38", "r39", "r40", "r41"}), (std::vector<std::string>{"r40", "r41"}));
  const auto r40 = w.row("r40");
  ASSERT_TRUE(r40);
  EXPECT_NEAR(r40->origin.y, area.origin.y - 20, 2.0f);
  EXPECT_NEAR(w.win->find("table-thead")->origin.y, area.origin.y, 1.0f);
  // The table sets no size of its own: its box holds every row, drawn or not.
  EXPECT_NEAR(w.win->find("inner")->size.height, header + 200 * 53, 2.0f);
}

TEST(TableView, EmptyStateTakesEmptyThenEmptyTextThenTheLocaleText) {
  struct Case {
    std::optional<std::string> empty_text;
    bool custom;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {std::nullopt, false, "No data"},
      {std::string("Nothing here"), false, "Nothing here"},
      {std::string(""), false, ""},
      {std::string("Nothing here"), true, "Custom"},
  };
  for (const Case& c : cases) {
    TableWindow w([&] {
      Table table = Table("empty-table").with_columns({TableColumn("a", "A")});
      table.empty_text = c.empty_text;
      if (c.custom) table.empty = share_element(fw::text("Custom"));
      return fw::AnyElement(std::move(table));
    });
    w.settle();
    ASSERT_TRUE(w.win->find("table-empty"));
    const fw::accessibility::Node* table = w.node("empty-table");
    ASSERT_NE(table, nullptr);
    const std::string text = fw::accessibility::joined_text(w.window().accessibility_tree(), *table);
    if (!c.shown.empty()) {
      EXPECT_NE(text.find(c.shown), std::string::npos) << text;
    } else {
      EXPECT_EQ(text.find("No data"), std::string::npos) << text;
    }
  }
}

TEST(TableView, SortButtonsCycleAndAnotherColumnStartsAscending) {
  std::vector<ColumnSort> told;
  TableWindow w([&] {
    return fw::AnyElement(
        Table("sorted")
            .with_columns({TableColumn("name", "Name").with_sortable(true),
                           TableColumn("n", "N").with_sortable(true)})
            .with_rows({text_row("r1", "b", 3), text_row("r2", "A", 1), text_row("r3", "a", 2)})
            .with_on_sort_change([&](const ColumnSort& s, fw::Window&, fw::App&) {
              told.push_back(s);
            }));
  });
  w.settle();
  const std::vector<std::string> keys = {"r1", "r2", "r3"};
  EXPECT_EQ(w.order(keys), keys);
  w.win->click(w.sort_button(0));
  w.settle();
  EXPECT_EQ(w.order(keys), (std::vector<std::string>{"r2", "r3", "r1"}));
  w.win->click(w.sort_button(0));
  w.settle();
  EXPECT_EQ(w.order(keys), (std::vector<std::string>{"r1", "r2", "r3"}));
  w.win->click(w.sort_button(0));
  w.settle();
  w.win->click(w.sort_button(1));
  w.settle();
  EXPECT_EQ(w.order(keys), (std::vector<std::string>{"r2", "r3", "r1"}));
  using D = SortDirection;
  ASSERT_EQ(told.size(), 4u);
  EXPECT_EQ(told[0], (ColumnSort{"name", D::Ascending}));
  EXPECT_EQ(told[1], (ColumnSort{"name", D::Descending}));
  EXPECT_EQ(told[2], (ColumnSort{"name", D::Ascending}));
  EXPECT_EQ(told[3], (ColumnSort{"n", D::Ascending}));
}


// Defaults fill only what a column leaves open: a value the column set, even to the default's
// opposite, stays, and a compact column never becomes sortable.
TEST(TableView, ColumnDefaultsFillOnlyWhatAColumnLeavesOpen) {
  std::vector<std::string> headers_made;
  TableColumnDefaults d;
  d.width = 80;
  d.sortable = true;
  d.align = CellAlign::End;
  d.header_align = CellAlign::Center;
  d.header = std::make_shared<const HeaderFactory>(
      [&](const std::string& key, const std::string& header) {
        headers_made.push_back(key + ":" + header);
        return fw::AnyElement(fw::div());
      });
  std::vector<TableColumn> columns;
  columns.push_back(TableColumn("plain", "Plain"));
  columns.push_back(TableColumn("off", "Off").with_sortable(false).with_width(50));
  columns.push_back(TableColumn("narrow", "Narrow").with_compact(true));
  columns.push_back(TableColumn("own", "Own")
                        .with_header_content(fw::AnyElement(fw::div()))
                        .with_align(CellAlign::Start)
                        .with_header_align(CellAlign::End));
  const auto own_header = columns[3].header_content;
  for (TableColumn& c : columns) apply_column_defaults(c, d);

  struct Want {
    bool sortable;
    float width;
    CellAlign align, header_align;
  };
  const Want want[] = {{true, 80, CellAlign::End, CellAlign::Center},
                       {false, 50, CellAlign::End, CellAlign::Center},
                       {false, 80, CellAlign::End, CellAlign::Center},
                       {true, 80, CellAlign::Start, CellAlign::End}};
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const TableColumn& c = columns[i];
    EXPECT_EQ(c.sortable, want[i].sortable) << i;
    EXPECT_EQ(c.width, want[i].width) << i;
    EXPECT_EQ(c.align, want[i].align) << i;
    EXPECT_EQ(c.header_align, want[i].header_align) << i;
    EXPECT_TRUE(c.header_content) << i;
  }
  EXPECT_EQ(columns[3].header_content, own_header);
  EXPECT_EQ(headers_made, (std::vector<std::string>{"plain:Plain", "off:Off", "narrow:Narrow"}));
}
TEST(TableView, AControlledNoSortStaysUnsortedWhileClicksAreTold) {
  int told = 0;
  TableWindow w([&] {
    return fw::AnyElement(
        Table("held")
            .with_columns({TableColumn("name", "Name").with_sortable(true)})
            .with_rows({text_row("r1", "b", 3), text_row("r2", "a", 1)})
            .with_sort(std::nullopt)
            .with_on_sort_change([&](const ColumnSort&, fw::Window&, fw::App&) { ++told; }));
  });
  w.settle();
  w.win->click(w.sort_button(0));
  w.settle();
  EXPECT_EQ(told, 1);
  EXPECT_EQ(w.order({"r1", "r2"}), (std::vector<std::string>{"r1", "r2"}));
}

// A sort the table kept, then taken over by the caller for a frame: handed back, the table starts
// again from its start value (none here), not from the sort it had before.
TEST(TableView, AValueHandedBackStartsAgainFromItsStartValue) {
  bool controlled = false;
  TableWindow w([&] {
    Table table = Table("handed")
                      .with_columns({TableColumn("name", "Name").with_sortable(true)})
                      .with_rows({text_row("r1", "b", 3), text_row("r2", "a", 1)});
    if (controlled) (void)std::move(table).with_sort(std::nullopt);
    return fw::AnyElement(std::move(table));
  });
  w.settle();
  w.win->click(w.sort_button(0));
  w.settle();
  ASSERT_EQ(w.order({"r1", "r2"}), (std::vector<std::string>{"r2", "r1"}));
  controlled = true;
  w.refresh();
  w.settle();
  controlled = false;
  w.refresh();
  w.settle();
  EXPECT_EQ(w.order({"r1", "r2"}), (std::vector<std::string>{"r1", "r2"}));
}

TEST(TableView, SelectAllAndRowBoxesFollowTheSelection) {
  std::vector<RowKeys> told;
  TableWindow w([&] {
    return fw::AnyElement(
        Table("pick")
            .with_columns({TableColumn("sel", "").with_selection_column(true).with_compact(true),
                           TableColumn("name", "Name")})
            .with_rows({TableRow("a").with_cell(TableCell(fw::AnyElement(fw::text("a")))),
                        TableRow("b").with_cell(TableCell(fw::AnyElement(fw::text("b")))),
                        TableRow("c").with_disabled(true).with_cell(
                            TableCell(fw::AnyElement(fw::text("c"))))})
            .with_default_selection({"zz"})
            .with_on_selection_change(
                [&](const RowKeys& s, fw::Window&, fw::App&) { told.push_back(s); }));
  });
  w.settle();
  const fw::accessibility::Tree& tree = w.window().accessibility_tree();
  int row_boxes = 0;
  for (const auto& n : tree.nodes) row_boxes += n.name == "Select row" ? 1 : 0;
  EXPECT_EQ(row_boxes, 3);
  w.win->click(w.win->center_of(fw::ElementId("table-select-all", 0)));
  w.settle();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told.back(), (RowKeys{"zz", "a", "b"}));  // the disabled row is not covered
  w.win->click(w.win->center_of(fw::ElementId("table-select-all", 0)));
  w.settle();
  EXPECT_EQ(told.back(), (RowKeys{"zz"}));
}

// A virtualised body draws a few rows; select-all still covers every row of the list.
TEST(TableView, SelectAllOfAVirtualisedListCoversTheRowsNotDrawn) {
  std::vector<RowKeys> told;
  TableWindow w([&] {
    std::vector<TableRow> rows;
    for (int i = 0; i < 100; ++i) {
      const std::string key = "r" + std::to_string(i);
      rows.push_back(TableRow(key).with_disabled(i == 90).with_cell(
          TableCell(fw::AnyElement(fw::text(key)))));
    }
    return fw::AnyElement(
        Table("many")
            .with_columns({TableColumn("sel", "").with_selection_column(true).with_compact(true),
                           TableColumn("name", "Name")})
            .with_rows(std::move(rows))
            .with_virtualization(40, 2)
            .with_height(200)
            .with_on_selection_change(
                [&](const RowKeys& s, fw::Window&, fw::App&) { told.push_back(s); }));
  });
  w.settle();
  ASSERT_FALSE(w.row("r99"));
  w.win->click(w.win->center_of(fw::ElementId("table-select-all", 0)));
  w.settle();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told.back().size(), 99u);
  EXPECT_TRUE(told.back().contains("r99"));
  EXPECT_FALSE(told.back().contains("r90"));  // disabled
  // Every covered row is selected now, so the box is checked and a click clears them all.
  w.win->click(w.win->center_of(fw::ElementId("table-select-all", 0)));
  w.settle();
  ASSERT_EQ(told.size(), 2u);
  EXPECT_TRUE(told.back().empty());
}

TEST(TableView, RowClickToggleFollowsWhoOwnsTheSelection) {
  std::vector<std::string> calls;
  auto make = [&](bool controlled, bool with_click) {
    return [&calls, controlled, with_click] {
      Table table = Table("clicks")
                        .with_columns({TableColumn("name", "Name")})
                        .with_rows({TableRow("a").with_cell(TableCell(fw::AnyElement(fw::text("row a"))))})
                        .with_on_selection_change([&](const RowKeys& s, fw::Window&, fw::App&) {
                          calls.push_back("selection " + std::to_string(s.size()));
                        });
      if (controlled) {
        table.selection.value = RowKeys{};
      } else {
        table.selection.start = RowKeys{};
      }
      if (with_click) {
        table.on_row_click = std::make_shared<const RowEvent>(
            [&](const std::string& key, fw::Window&, fw::App&) { calls.push_back("click " + key); });
      }
      return fw::AnyElement(std::move(table));
    };
  };
  struct Case {
    bool controlled, with_click;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {false, false, {"selection 1"}},
      {true, false, {}},
      {true, true, {"selection 1", "click a"}},
  };
  for (const Case& c : cases) {
    calls.clear();
    TableWindow w(make(c.controlled, c.with_click));
    w.settle();
    w.win->click(w.row("a")->center());
    w.settle();
    EXPECT_EQ(calls, c.calls);
  }
}

// A click on a parent row selects it with the rows below it, drawn or not, and a click on a
// selected child row takes that row and the rows below it out again.
TEST(TableView, ARowClickSelectsTheRowWithTheRowsBelowIt) {
  std::vector<RowKeys> told;
  TableWindow w([&] {
    auto cell = [](const char* text) { return TableCell(fw::AnyElement(fw::text(text))); };
    return fw::AnyElement(
        Table("tree-clicks")
            .with_columns({TableColumn("name", "Name")})
            .with_rows(
                {TableRow("p")
                     .with_cell(cell("parent"))
                     .with_child(TableRow("c")
                                     .with_cell(cell("child"))
                                     .with_child(TableRow("g").with_cell(cell("grandchild"))))})
            .with_default_expanded(RowKeys{"p"})
            .with_default_selection(RowKeys{})
            .with_on_selection_change(
                [&](const RowKeys& s, fw::Window&, fw::App&) { told.push_back(s); }));
  });
  w.settle();
  ASSERT_TRUE(w.row("c"));
  EXPECT_FALSE(w.row("g"));
  w.win->click(w.row("p")->center());
  w.settle();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told.back(), (RowKeys{"p", "c", "g"}));
  w.win->click(w.row("c")->center());
  w.settle();
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told.back(), (RowKeys{"p"}));
}

TEST(TableView, ExpanderShowsChildrenAndIndentsThem) {
  TableWindow w([&] {
    return fw::AnyElement(
        Table("tree")
            .with_columns({TableColumn("name", "Name").with_expander_column(true)})
            .with_rows({TableRow("p")
                            .with_cell(TableCell(fw::AnyElement(fw::text("parent"))))
                            .with_child(TableRow("c").with_cell(
                                TableCell(fw::AnyElement(fw::text("child")))))}));
  });
  w.settle();
  EXPECT_FALSE(w.row("c"));
  const std::string before = fw::accessibility::describe(w.window().accessibility_tree());
  EXPECT_NE(before.find("Expand row"), std::string::npos);
  w.win->click(w.win->center_of("table-row-expander"));
  w.settle();
  ASSERT_TRUE(w.row("c"));
  EXPECT_GT(w.row("c")->origin.y, w.row("p")->origin.y);
  const std::string after = fw::accessibility::describe(w.window().accessibility_tree());
  EXPECT_NE(after.find("Collapse row"), std::string::npos);
}

TEST(TableView, ASearchOnALaterPageGoesBackToPageZeroOnce) {
  std::string search;
  std::vector<TablePagination> told;
  TablePagination page{3, 2};
  TableWindow w([&] {
    std::vector<TableRow> rows;
    for (int i = 0; i < 10; ++i) rows.push_back(text_row("r" + std::to_string(i), "n", i));
    return fw::AnyElement(Table("paged")
                              .with_columns({TableColumn("name", "Name"), TableColumn("n", "N")})
                              .with_rows(std::move(rows))
                              .with_search(search)
                              .with_pagination(page)
                              .with_on_pagination_change(
                                  [&](const TablePagination& p, fw::Window&, fw::App&) {
                                    told.push_back(p);
                                  }));
  });
  w.settle();
  EXPECT_TRUE(w.row("r6"));
  EXPECT_TRUE(told.empty());  // the first render never resets
  search = "n";
  w.refresh();
  w.settle();
  EXPECT_TRUE(w.row("r0"));  // page 0 at once, while the owner still says 3
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0], (TablePagination{0, 2}));
  // The owner ignores it: nothing more is asked while the key stays the same.
  w.refresh();
  w.settle();
  EXPECT_EQ(told.size(), 1u);
}

TEST(TableView, PagesClampOnceWhenRowsGoAway) {
  int rows_n = 10;
  std::vector<TablePagination> told;
  TableWindow w([&] {
    std::vector<TableRow> rows;
    for (int i = 0; i < rows_n; ++i) rows.push_back(text_row("r" + std::to_string(i), "n", i));
    return fw::AnyElement(Table("clamped")
                              .with_columns({TableColumn("name", "Name")})
                              .with_rows(std::move(rows))
                              .with_pagination(TablePagination{4, 2})
                              .with_on_pagination_change(
                                  [&](const TablePagination& p, fw::Window&, fw::App&) {
                                    told.push_back(p);
                                  }));
  });
  w.settle();
  EXPECT_TRUE(w.row("r8"));
  // Fewer rows change the rows hash: page 0 at once, asked once.
  rows_n = 4;
  w.refresh();
  w.settle();
  EXPECT_TRUE(w.row("r0"));
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0], (TablePagination{0, 2}));
  // The owner still says page 4 of what are now 2 pages: page 1 at once, asked once, and not
  // asked again while the owner ignores it.
  w.refresh();
  w.settle();
  EXPECT_TRUE(w.row("r2"));
  EXPECT_TRUE(w.row("r3"));
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[1], (TablePagination{1, 2}));
  w.refresh();
  w.settle();
  EXPECT_EQ(told.size(), 2u);
}

TEST(TableView, ResizeByKeysAndByDragging) {
  std::vector<ColumnSizes> told;
  bool live = false;
  TableWindow w([&] {
    return fw::AnyElement(Table("sized")
                              .with_columns({TableColumn("name", "Name").with_width(10),
                                             TableColumn("n", "N").with_width(100)})
                              .with_rows({text_row("r1", "a", 1)})
                              .with_resizable_columns(true)
                              .with_live_resize(live)
                              .with_on_column_sizes_change(
                                  [&](const ColumnSizes& s, fw::Window&, fw::App&) {
                                    told.push_back(s);
                                  }));
  });
  w.settle();
  const fw::accessibility::Tree& tree = w.window().accessibility_tree();
  bool named = false;
  for (const auto& n : tree.nodes) {
    if (n.name == "Resize Name") {
      named = true;
      EXPECT_EQ(n.properties.value_now, 10.0);
      EXPECT_EQ(n.properties.min, 32.0);
      EXPECT_FALSE(n.properties.max);
    }
  }
  EXPECT_TRUE(named);
  // Tab reaches the first handle; Right adds 10 to the header cell's width, stored with the
  // minimum as its floor.
  const float cell = w.win->find(fw::ElementId("table-cell", 0))->size.width;
  w.win->keystroke("tab");
  w.win->keystroke("right");
  w.settle();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told.back().at("name"), std::max(32.0f, std::round(cell + 10)));
  w.win->keystroke("end");  // no maximum: nothing
  w.win->keystroke("delete");
  w.settle();
  ASSERT_EQ(told.size(), 2u);
  EXPECT_TRUE(told.back().empty());

  // A drag of the second handle by 12.4 px stores 12 px more, once at the release.
  const fw::Point start = w.win->center_of(fw::ElementId("table-resize", 1));
  w.win->move_to(start);
  w.win->press(start);
  fw::testing::TestWindow& tw = *w.win;
  fw::HeldButtons left;
  left.set(fw::MouseButton::Left, true);
  tw.move_to({start.x + 6, start.y}, left);
  tw.move_to({start.x + 12.4f, start.y + 200}, left);  // outside the table
  EXPECT_EQ(tw.window().window_cursor(), fw::Cursor::ResizeLeftRight);
  EXPECT_TRUE(tw.find("table-resize-guide"));
  // Outside the window too: the window-wide listeners still hear the moves and the release.
  tw.move_to({start.x + 30, 700}, left);
  tw.move_to({start.x + 12.4f, 900}, left);
  EXPECT_EQ(tw.window().window_cursor(), fw::Cursor::ResizeLeftRight);
  EXPECT_EQ(told.size(), 2u);
  tw.release({start.x + 12.4f, 900});
  w.settle();
  ASSERT_EQ(told.size(), 3u);
  EXPECT_EQ(told.back().at("n"), 112.0f);
  EXPECT_FALSE(tw.find("table-resize-guide"));

  // The release of any button ends a drag, the left one held or not.
  const fw::Point again = w.win->center_of(fw::ElementId("table-resize", 1));
  tw.move_to(again);
  tw.press(again);
  tw.move_to({again.x + 5, again.y}, left);
  tw.release({again.x + 5, again.y}, fw::MouseButton::Right);
  w.settle();
  ASSERT_EQ(told.size(), 4u);
  EXPECT_EQ(told.back().at("n"), 117.0f);
  EXPECT_FALSE(tw.find("table-resize-guide"));
}

// A sort chosen in the header and a width stored by a resize carry the column's own key text,
// never a copy of its bytes, whether the width comes from the keyboard or from a drag.
TEST(TableView, SortAndSizesHoldTheColumnsOwnKeys) {
  const velpra::text::SharedString name("name"), n("n");
  std::vector<ColumnSort> sorts;
  std::vector<ColumnSizes> sizes;
  TableWindow w([&] {
    return fw::AnyElement(
        Table("shared-columns")
            .with_columns({TableColumn(name, "Name").with_width(60),
                           TableColumn(n, "N").with_sortable(true).with_width(100)})
            .with_rows({text_row("r1", "a", 1)})
            .with_resizable_columns(true)
            .with_on_sort_change(
                [&](const ColumnSort& s, fw::Window&, fw::App&) { sorts.push_back(s); })
            .with_on_column_sizes_change(
                [&](const ColumnSizes& s, fw::Window&, fw::App&) { sizes.push_back(s); }));
  });
  // The one entry of the newest sizes is stored under the very text of `key`.
  const auto expect_sized = [&](const velpra::text::SharedString& key) {
    ASSERT_FALSE(sizes.empty());
    ASSERT_EQ(sizes.back().size(), 1u);
    EXPECT_TRUE(sizes.back().begin()->first.shares(key)) << "a copy of \"" << key.str() << '"';
  };
  w.settle();
  w.win->keystroke("tab");  // the first handle
  w.win->keystroke("right");
  w.settle();
  expect_sized(name);
  w.win->keystroke("delete");
  w.settle();

  w.win->click(w.sort_button(1));
  w.settle();
  ASSERT_EQ(sorts.size(), 1u);
  EXPECT_TRUE(sorts[0].column.shares(n));

  const fw::Point start = w.win->center_of(fw::ElementId("table-resize", 1));
  fw::HeldButtons left;
  left.set(fw::MouseButton::Left, true);
  w.win->move_to(start);
  w.win->press(start);
  w.win->move_to({start.x + 12, start.y}, left);
  w.win->release({start.x + 12, start.y});
  w.settle();
  expect_sized(n);
}

// What a screen reader reads of a table: counts on the table, indices on rows and cells, the
// controls' names and the handles' values.
TEST(TableView, TheAccessibilityTreeReadsRowsCellsAndHandles) {
  using fw::accessibility::Role;
  TableWindow w([&] {
    return fw::AnyElement(
        Table("read-out")
            .with_label("Series list")
            .with_columns({TableColumn("pick", "").with_selection_column(true),
                           TableColumn("name", "Name").with_width(120),
                           TableColumn("n", "").with_footer(fw::AnyElement(fw::text("Total")))})
            .with_rows({TableRow("r1")
                            .with_value("name", CellValue::of_text("Berserk"))
                            .with_cell(TableCell(fw::AnyElement(fw::text("Berserk"))))
                            .with_cell(TableCell(fw::AnyElement(fw::text("41"))))
                            .with_expanded_content(fw::AnyElement(fw::text("More"))),
                        text_row("r2", "Monster", 18)})
            .with_resizable_columns(true));
  });
  w.settle();
  const fw::accessibility::Tree& tree = w.window().accessibility_tree();
  const fw::accessibility::Node* table = w.node("read-out");
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->role, Role::Table);
  EXPECT_EQ(table->name, "Series list");
  EXPECT_EQ(table->properties.row_count, 4) << "header, two rows, footer";
  EXPECT_EQ(table->properties.column_count, 3);
  // The cells below a node, with their role and column; nested controls are not cells.
  auto cells_of = [&](const fw::accessibility::Node& row) {
    std::vector<std::tuple<Role, int, std::string>> out;
    auto walk = [&](auto& self, const fw::accessibility::Node& n) -> void {
      for (std::size_t c : n.children) {
        const auto& k = tree.nodes[c];
        if (k.role == Role::Cell || k.role == Role::ColumnHeader) {
          out.emplace_back(k.role, k.properties.column_index.value_or(0), k.name);
        } else {
          self(self, k);
        }
      }
    };
    walk(walk, row);
    return out;
  };
  using C = std::tuple<Role, int, std::string>;
  const auto* header = w.node("table-header-row");
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->role, Role::Row);
  EXPECT_EQ(header->properties.row_index, 1);
  EXPECT_EQ(cells_of(*header), (std::vector<C>{{Role::ColumnHeader, 1, ""},
                                               {Role::ColumnHeader, 2, "Name"},
                                               {Role::ColumnHeader, 3, ""}}));
  const auto* r1 = w.node("r1");
  const auto* r2 = w.node("r2");
  ASSERT_TRUE(r1 && r2);
  EXPECT_EQ(r1->role, Role::Row);
  EXPECT_EQ(std::pair(r1->properties.row_index, r2->properties.row_index),
            std::pair(std::optional(2), std::optional(3)));
  EXPECT_EQ(cells_of(*r2), (std::vector<C>{{Role::Cell, 1, ""},  // the check box is named itself
                                           {Role::Cell, 2, "Monster"},
                                           {Role::Cell, 3, "18"}}));
  const auto* footer = w.node("table-footer-row");
  ASSERT_NE(footer, nullptr);
  EXPECT_EQ(footer->properties.row_index, 4);
  EXPECT_EQ(w.node("r1-expanded")->role, Role::Row);
  EXPECT_EQ(w.node("table-expanded-cell")->role, Role::Cell);

  std::map<std::string, const fw::accessibility::Node*> named;
  for (const auto& n : tree.nodes) named.emplace(n.name, &n);
  ASSERT_TRUE(named.contains("Select all") && named.contains("Select row"));
  EXPECT_EQ(named["Select all"]->role, Role::Checkbox);
  for (const char* handle : {"Resize Name", "Resize column 3", "Resize column 1"}) {
    ASSERT_TRUE(named.contains(handle)) << handle;
    EXPECT_EQ(named[handle]->role, Role::Splitter);
    EXPECT_TRUE(named[handle]->properties.focusable);
  }
  EXPECT_EQ(named["Resize Name"]->properties.value_now, 120.0);
}

// A row span that starts above the drawn rows still covers its places in them: the cells there
// are placeholders, for rows given directly (with their cells, or a kept list whose rows build
// them) and for a row source alike.
TEST(TableView, ASpanFromAboveTheDrawnRowsCoversThem) {
  auto make_row = [](std::size_t i) {
    TableCell first(fw::AnyElement(fw::text(std::to_string(i))));
    if (i == 0) first.row_span = 60;
    return TableRow("s" + std::to_string(i))
        .with_cell(TableCell(fw::AnyElement(fw::text("k"))))
        .with_cell(std::move(first))
        .with_cell(TableCell(fw::AnyElement(fw::div().id("c2-" + std::to_string(i)).child(
            fw::AnyElement(fw::text("v"))))));
  };
  enum class Given { Direct, Built, Source };
  std::vector<TableRow> built;
  for (std::size_t i = 0; i < 100; ++i) {
    built.push_back(TableRow("s" + std::to_string(i))
                        .with_cells_builder([&](const TableRow& r, fw::Window&, fw::App&) {
                          return make_row(std::stoul(std::string(r.key.substr(1)))).cells;
                        }));
  }
  const auto kept = std::make_shared<const std::vector<TableRow>>(std::move(built));
  for (Given given : {Given::Direct, Given::Built, Given::Source}) {
    const bool source = given == Given::Source;
    const char* id =
        source ? "spans-source" : (given == Given::Built ? "spans-built" : "spans-direct");
    TableWindow w([&] {
      Table table =
          Table(id)
              .with_columns({TableColumn("k", "K"), TableColumn("a", "A"), TableColumn("b", "B")})
              .with_virtualization(40, 1)
              .with_height(240);
      if (source) {
        return fw::AnyElement(std::move(table).with_row_count(100).with_row_builder(
            [&](std::size_t i, fw::Window&, fw::App&) { return make_row(i); }));
      }
      if (given == Given::Built) return fw::AnyElement(std::move(table).with_rows(kept));
      std::vector<TableRow> rows;
      for (std::size_t i = 0; i < 100; ++i) rows.push_back(make_row(i));
      return fw::AnyElement(std::move(table).with_rows(std::move(rows)));
    });
    w.settle();
    const fw::Bounds box = *w.win->find(id);
    for (int i = 0; i < 3; ++i) {
      w.win->scroll(box.center(), fw::pixel_delta(0, -400));
      w.win->advance_clock(std::chrono::milliseconds(500));
    }
    w.settle();
    EXPECT_FALSE(w.row("s0")) << "row 0 is scrolled away";
    // Rows 1..59 lie under row 0's span: their second cell is an empty placeholder, their third
    // cell is drawn; a row below the span has both.
    std::vector<std::string> drawn_covered, drawn_free;
    for (std::size_t i = 1; i < 100; ++i) {
      if (!w.row("s" + std::to_string(i))) continue;
      EXPECT_TRUE(w.win->find(fw::ElementId("c2-" + std::to_string(i)))) << i;
      (i < 60 ? drawn_covered : drawn_free).push_back(std::to_string(i));
    }
    ASSERT_FALSE(drawn_covered.empty()) << "the test scrolls into the span";
    const fw::accessibility::Tree& tree = w.window().accessibility_tree();
    for (const std::string& k : drawn_covered) {
      for (const auto& n : tree.nodes) {
        EXPECT_FALSE(n.role == fw::accessibility::Role::Cell && n.name == k)
            << "row " << k << " shows its covered cell (" << id << ")";
      }
    }
  }
}

TEST(TableView, RowDragReportsMovesWithinTheTableOnly) {
  std::vector<std::pair<std::string, std::string>> moves;
  TableWindow w([&] {
    return fw::AnyElement(
        Table("dragged")
            .with_columns({TableColumn("name", "Name")})
            .with_rows({TableRow("a").with_cell(TableCell(fw::AnyElement(fw::text("row a")))),
                        TableRow("b").with_cell(TableCell(fw::AnyElement(fw::text("row b")))),
                        TableRow("d").with_disabled(true).with_cell(
                            TableCell(fw::AnyElement(fw::text("row d"))))})
            .with_on_row_move([&](const std::string& from, const std::string& to, fw::Window&,
                                  fw::App&) { moves.emplace_back(from, to); }));
  });
  w.settle();
  fw::HeldButtons left;
  left.set(fw::MouseButton::Left, true);
  auto drag = [&](const std::string& from, const std::string& to) {
    const fw::Point a = w.row(from)->center(), b = w.row(to)->center();
    w.win->move_to(a);
    w.win->press(a);
    w.win->move_to({a.x + 10, a.y + 2}, left);
    w.win->move_to(b, left);
    w.win->release(b);
    w.settle();
  };
  drag("a", "b");
  drag("a", "a");
  drag("a", "d");
  drag("d", "a");
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0], (std::pair<std::string, std::string>{"a", "b"}));
}

// Two tables on one page: a row dragged over its own table tints the row under the pointer and
// drops there; over the other table it tints nothing and its drop reports nothing.
TEST(TableView, ARowDragCountsOnlyOverItsOwnTable) {
  std::vector<std::tuple<std::string, std::string, std::string>> moves;  // (table, from, to)
  const auto table = [&](std::string id, std::string first, std::string second) {
    return fw::AnyElement(
        Table(fw::ElementId(id))
            .with_columns({TableColumn("name", "Name")})
            .with_rows({TableRow(first).with_cell(TableCell(fw::AnyElement(fw::text(first)))),
                        TableRow(second).with_cell(TableCell(fw::AnyElement(fw::text(second))))})
            .with_on_row_move([&moves, id](const std::string& from, const std::string& to,
                                           fw::Window&, fw::App&) {
              moves.emplace_back(id, from, to);
            }));
  };
  TableWindow w(
      [&] {
        return fw::AnyElement(fw::div()
                                  .flex()
                                  .flex_col()
                                  .gap(fw::px(16))
                                  .child(table("first", "a", "b"))
                                  .child(table("second", "c", "d")));
      },
      {640, 480});
  w.settle();
  const fw::Hsla raised = theme::current_resolved_theme(w.t.app()).surface_raised;
  const fw::Fill tint(fw::Hsla{raised.h, raised.s, raised.l, raised.a * 0.5f});
  const auto tinted = [&](const std::string& key) {
    const fw::Bounds row = *w.row(key);
    for (const auto& p : w.win->window().scene().primitives) {
      const auto* q = std::get_if<fw::PaintQuad>(&p.kind);
      if (q && q->bounds == row && q->background == tint) return true;
    }
    return false;
  };
  fw::HeldButtons left;
  left.set(fw::MouseButton::Left, true);
  for (const std::string target : {"c", "b"}) {
    const fw::Point a = w.row("a")->center(), to = w.row(target)->center();
    w.win->move_to(a);
    w.win->press(a);
    w.win->move_to({a.x + 10, a.y + 2}, left);
    w.win->move_to(to, left);
    w.win->draw();
    EXPECT_EQ(tinted(target), target == "b") << target;
    w.win->release(to);
    w.settle();
  }
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0], std::make_tuple(std::string("first"), std::string("a"), std::string("b")));
}

// The chip under the pointer names the dragged row by its key, not its cells, for every frame of
// the drag, and goes with the drag.
TEST(TableView, ARowDragShowsTheRowsKeyUnderThePointerUntilTheDrop) {
  TableWindow w([&] {
    return fw::AnyElement(
        Table("previewed")
            .with_columns({TableColumn("name", "Name")})
            .with_rows({TableRow("key-a").with_cell(TableCell(fw::AnyElement(fw::text("Cell A")))),
                        TableRow("key-b").with_cell(TableCell(fw::AnyElement(fw::text("Cell B"))))})
            .with_on_row_move(
                [](const std::string&, const std::string&, fw::Window&, fw::App&) {}));
  });
  w.settle();
  const auto painted = [&](const std::string& text) {
    std::size_t n = 0;
    for (const auto& p : w.win->window().scene().primitives) {
      if (const auto* t = std::get_if<fw::PaintText>(&p.kind)) n += t->text == text;
    }
    return n;
  };
  fw::HeldButtons left;
  left.set(fw::MouseButton::Left, true);
  const fw::Point a = w.row("key-a")->center(), b = w.row("key-b")->center();
  w.win->move_to(a);
  w.win->press(a);
  for (const fw::Point at : {fw::Point{a.x + 10, a.y + 2}, fw::Point{b.x + 4, b.y}, b}) {
    w.win->move_to(at, left);
    w.win->draw();
    EXPECT_EQ(painted("key-a"), 1u) << at.x << "," << at.y;
    EXPECT_EQ(painted("Cell A"), 1u) << "the preview drew the row's cells";
  }
  w.win->release(b);
  w.settle();
  EXPECT_EQ(painted("key-a"), 0u) << "the preview outlived the drag";
}

TEST(TableView, ClickableRowsTakeFocusAndClickWithEnter) {
  std::vector<std::string> clicks;
  std::vector<std::optional<std::string>> hovers;
  TableWindow w([&] {
    return fw::AnyElement(
        Table("focusable")
            .with_columns({TableColumn("name", "Name"), TableColumn("t", "T").with_text_flag(true)})
            .with_rows({TableRow("a")
                            .with_cell(TableCell(fw::AnyElement(fw::text("row a"))))
                            .with_cell(TableCell(fw::AnyElement(fw::text("flagged"))))})
            .with_on_row_click(
                [&](const std::string& k, fw::Window&, fw::App&) { clicks.push_back(k); })
            .with_on_row_hover([&](const std::optional<std::string>& k, fw::Window&, fw::App&) {
              hovers.push_back(k);
            }));
  });
  w.settle();
  w.win->keystroke("tab");
  w.win->keystroke("enter");
  EXPECT_EQ(clicks, (std::vector<std::string>{"a"}));
  // A press inside a text-flag cell stays there; one elsewhere in the row clicks it.
  const fw::Bounds row = *w.row("a");
  const fw::Bounds flagged = *w.win->bounds_of({"focusable", "a", fw::ElementId("table-cell", 1)});
  w.win->click(flagged.center());
  EXPECT_EQ(clicks.size(), 1u);
  w.win->click({row.origin.x + 4, row.center().y});
  EXPECT_EQ(clicks.size(), 2u);
  w.win->move_to({600, 470});
  ASSERT_GE(hovers.size(), 2u);
  EXPECT_EQ(hovers.front(), std::optional<std::string>("a"));
  EXPECT_EQ(hovers.back(), std::nullopt);
}

TEST(TableView, RepeatedKeysDoNotBreakTheTable) {
  int clicks = 0;
  TableWindow w([&] {
    return fw::AnyElement(
        Table("twice")
            .with_columns({TableColumn("name", "Name").with_expander_column(true)})
            .with_rows({TableRow("a").with_cell(TableCell(fw::AnyElement(fw::text("one"))))
                            .with_expanded_content(fw::AnyElement(fw::text("more"))),
                        TableRow("a").with_cell(TableCell(fw::AnyElement(fw::text("two"))))
                            .with_expanded_content(fw::AnyElement(fw::text("more")))})
            .with_on_row_click([&](const std::string&, fw::Window&, fw::App&) { ++clicks; }));
  });
  w.settle();
  ASSERT_TRUE(w.row("a"));
  EXPECT_TRUE(w.win->find(fw::ElementId("a-expanded")));
  w.win->click(w.row("a")->center());
  EXPECT_EQ(clicks, 1);
}

// The filtered indices of a row source are kept: a change of the sort alone asks only for the
// sort column's values, once per index that passed.
TEST(TableView, ASortChangeReusesTheFilteredSourceRows) {
  std::map<std::string, int> asked;
  ColumnSort sort{"n", SortDirection::Ascending};
  TableWindow w([&] {
    return fw::AnyElement(
        Table("source")
            .with_columns({TableColumn("name", "Name"), TableColumn("n", "N")})
            .with_row_count(100)
            .with_row_builder([](std::size_t i, fw::Window&, fw::App&) {
              return TableRow("k" + std::to_string(i))
                  .with_cell(TableCell(fw::AnyElement(fw::text(std::to_string(i)))));
            })
            .with_row_value([&](std::size_t i, const std::string& column) {
              ++asked[column];
              return column == "n" ? CellValue::of_number(static_cast<double>(100 - i))
                                   : CellValue::of_text("row " + std::to_string(i));
            })
            .with_search("row 1")  // rows 1, 10–19 and 100-less: 11 rows
            .with_sort(sort));
  });
  w.settle();
  EXPECT_EQ(w.order({"k1", "k10", "k19"}), (std::vector<std::string>{"k19", "k10", "k1"}));
  asked.clear();
  sort = ColumnSort{"name", SortDirection::Ascending};
  w.refresh();
  w.settle();
  EXPECT_EQ(asked, (std::map<std::string, int>{{"name", 11}}));
  EXPECT_EQ(w.order({"k1", "k10", "k19"}), (std::vector<std::string>{"k1", "k10", "k19"}));
  asked.clear();
  w.refresh();
  EXPECT_TRUE(asked.empty());
}

// Pinned columns keep their place in the window while the body scrolls sideways; before that
// they sit where their column is.
// Six 200 px columns over one row, the first pinned left (and the last right when asked), wider
// than the window.
Table wide_pinned_table(bool pin_last) {
  std::vector<TableColumn> columns;
  for (int i = 0; i < 6; ++i) {
    TableColumn c("c" + std::to_string(i), "C" + std::to_string(i));
    c.width = 200;
    if (i == 0) c.pin = ColumnPin::Left;
    if (i == 5 && pin_last) c.pin = ColumnPin::Right;
    columns.push_back(std::move(c));
  }
  TableRow row("r");
  for (int i = 0; i < 6; ++i) {
    row.cells.push_back(TableCell(fw::AnyElement(fw::text("v" + std::to_string(i)))));
  }
  std::vector<TableRow> rows;
  rows.push_back(std::move(row));
  return Table("wide").with_columns(std::move(columns)).with_rows(std::move(rows));
}

TEST(TableView, PinnedColumnsStayWhileTheBodyScrollsSideways) {
  TableWindow w([&] { return fw::AnyElement(wide_pinned_table(true)); });
  w.settle();
  auto cell = [&](int i) { return w.win->bounds_of({"wide", "r", fw::ElementId("table-cell", i)}); };
  ASSERT_TRUE(cell(0) && cell(1) && cell(5));
  const float left0 = cell(0)->origin.x, x1 = cell(1)->origin.x, right5 = cell(5)->right();
  const fw::Bounds box = *w.win->find("wide");
  EXPECT_NEAR(right5, box.right(), 1.0f);  // the right pin keeps to the right edge
  for (int i = 0; i < 5; ++i) {
    w.win->scroll(box.center(), fw::pixel_delta(-100, 0));
    w.win->advance_clock(std::chrono::milliseconds(500));
  }
  w.settle();
  ASSERT_TRUE(cell(0) && cell(1) && cell(5));
  EXPECT_LT(cell(1)->origin.x, x1 - 50);  // the body moved
  EXPECT_NEAR(cell(0)->origin.x, left0, 1.0f);
  EXPECT_NEAR(cell(5)->right(), right5, 1.0f);
}

// The guide of a drag starts at the dragged edge where it stands with the body scrolled
// sideways, for a pinned column and for one that scrolls.
TEST(TableView, APinnedColumnsResizeGuideStartsAtItsVisibleEdge) {
  TableWindow w([&] { return fw::AnyElement(wide_pinned_table(false).with_resizable_columns(true)); });
  w.settle();
  const fw::Bounds box = *w.win->find("wide");
  for (int i = 0; i < 5; ++i) {
    w.win->scroll(box.center(), fw::pixel_delta(-100, 0));
    w.win->advance_clock(std::chrono::milliseconds(500));
  }
  w.settle();
  fw::testing::TestWindow& tw = *w.win;
  const fw::Point start = tw.center_of(fw::ElementId("table-resize", 0));
  ASSERT_NEAR(start.x, box.origin.x + 200 - 4, 2.0f);  // the pinned column stayed in view
  tw.move_to(start);
  tw.press(start);
  fw::HeldButtons left;
  left.set(fw::MouseButton::Left, true);
  tw.move_to({start.x + 1, start.y}, left);
  w.settle();
  const auto guide = tw.find("table-resize-guide");
  ASSERT_TRUE(guide);
  EXPECT_NEAR(guide->origin.x, start.x + 4, 2.0f);
  tw.release({start.x + 1, start.y});
  w.settle();
  // A column that scrolls with the body: the same.
  const fw::Point other = tw.center_of(fw::ElementId("table-resize", 3));
  tw.move_to(other);
  tw.press(other);
  tw.move_to({other.x + 1, other.y}, left);
  w.settle();
  const auto moved = tw.find("table-resize-guide");
  ASSERT_TRUE(moved);
  EXPECT_NEAR(moved->origin.x, other.x + 4, 2.0f);
  tw.release({other.x + 1, other.y});
}

TEST(TableView, StickyFooterStaysAtTheBottomOfAScrollingBody) {
  struct Case {
    const char* name;
    TableSticky sticky;
    std::optional<float> height;
    bool footer;
    bool header_background, footer_at_bottom;
  };
  const std::vector<Case> cases = {
      {"footer sticky", TableSticky::Footer, 200.0f, true, false, true},
      {"both sticky", TableSticky::Both, 200.0f, true, true, true},
      {"no vertical scrolling", TableSticky::Both, std::nullopt, true, false, false},
      {"no footer content", TableSticky::Both, 200.0f, false, true, false},
  };
  for (const Case& c : cases) {
    TableWindow w([&] {
      TableColumn col("name", "Name");
      if (c.footer) col.footer = share_element(fw::text("Total"));
      std::vector<TableRow> rows;
      for (int i = 0; i < 20; ++i) rows.push_back(text_row("r" + std::to_string(i), "n", i));
      Table table = Table("foot").with_columns({std::move(col)}).with_rows(std::move(rows));
      table.sticky = c.sticky;
      table.height = c.height;
      return fw::AnyElement(std::move(table));
    });
    w.settle();
    const auto foot = w.win->find("table-tfoot");
    EXPECT_EQ(foot.has_value(), c.footer) << c.name;
    const auto head = w.win->style_of("table-thead");
    ASSERT_TRUE(head) << c.name;
    EXPECT_EQ(head->background.has_value(), c.header_background) << c.name;
    if (c.footer_at_bottom) {
      ASSERT_TRUE(foot);
      EXPECT_NEAR(foot->bottom(), w.win->find("foot")->bottom(), 1.0f) << c.name;
    }
  }
}

TEST(TableView, ScrollEndIsToldNearTheBottomOnlyWhenTheBodyScrolls) {
  for (const bool bounded : {true, false}) {
    int told = 0;
    TableWindow w([&] {
      std::vector<TableRow> rows;
      for (int i = 0; i < 20; ++i) rows.push_back(text_row("r" + std::to_string(i), "n", i));
      Table table = Table("ending")
                        .with_columns({TableColumn("name", "Name")})
                        .with_rows(std::move(rows))
                        .with_on_scroll_end(100, [&](fw::Window&, fw::App&) { ++told; });
      if (bounded) table.height = 200;
      return fw::AnyElement(std::move(table));
    });
    w.settle();
    const fw::Point at = w.win->find("ending")->center();
    w.win->scroll(at, fw::pixel_delta(0, -10));
    EXPECT_EQ(told, 0);  // far from the end
    for (int i = 0; i < 10; ++i) {
      w.win->scroll(at, fw::pixel_delta(0, -400));
      w.win->advance_clock(std::chrono::milliseconds(500));
    }
    if (bounded) {
      EXPECT_GE(told, 1);
    } else {
      EXPECT_EQ(told, 0);
    }
  }
}

TEST(TableView, ContextMenuAndLoadingColour) {
  std::vector<std::pair<std::string, fw::Point>> menus;
  theme::ColorRole colour = theme::ColorRole::Neutral;
  TableWindow w([&] {
    return fw::AnyElement(
        Table("menu")
            .with_columns({TableColumn("name", "Name")})
            .with_rows({TableRow("a").with_cell(TableCell(fw::AnyElement(fw::text("row a"))))})
            .with_loading(true)
            .with_color(colour)
            .with_on_row_context_menu([&](const std::string& k, fw::Point at, fw::Window&,
                                          fw::App&) { menus.emplace_back(k, at); }));
  });
  w.settle();
  const fw::Point at = w.row("a")->center();
  w.win->click(at);
  EXPECT_TRUE(menus.empty()) << "the left button opens no menu";
  w.win->click(at, fw::MouseButton::Right);
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0].first, "a");
  EXPECT_EQ(menus[0].second, at);
  const theme::ResolvedTheme& t = theme::current_resolved_theme(w.app());
  auto fill = [&] {
    auto style = w.win->style_of("table-loading-indicator");
    return style && style->background ? std::get<fw::Hsla>(*style->background) : fw::Hsla{};
  };
  EXPECT_EQ(fill(), t.surface_inverse);
  colour = theme::ColorRole::Error;
  w.refresh();
  EXPECT_EQ(fill(), t.error);
}

// What a row's handlers hand on is the row's own key, shared, never a copy of its bytes: the
// click, the hover, the context menu, both ends of a move, and the keys of the selected and
// expanded sets the table makes from them.
TEST(TableView, RowHandlersHandOnTheRowsOwnKeys) {
  const RowKey a("a"), b("b"), c("c");
  std::vector<std::pair<std::string, RowKey>> heard;
  TableWindow w([&] {
    const auto row = [](const RowKey& k) {
      return TableRow(k).with_cell(TableCell(fw::AnyElement(fw::text("row " + k))));
    };
    const auto tell = [&heard](const char* what, const RowKeys& keys) {
      for (const RowKey& k : keys) heard.emplace_back(what, k);
    };
    return fw::AnyElement(
        Table("shared-keys")
            .with_columns({TableColumn("name", "Name").with_expander_column(true)})
            .with_rows({row(a).with_child(row(c)), row(b)})
            .with_on_row_click(
                [&](const RowKey& k, fw::Window&, fw::App&) { heard.emplace_back("click", k); })
            .with_on_row_hover([&](const std::optional<RowKey>& k, fw::Window&, fw::App&) {
              if (k) heard.emplace_back("hover", *k);
            })
            .with_on_row_context_menu([&](const RowKey& k, fw::Point, fw::Window&, fw::App&) {
              heard.emplace_back("menu", k);
            })
            .with_on_row_move([&](const RowKey& from, const RowKey& to, fw::Window&, fw::App&) {
              heard.emplace_back("from", from);
              heard.emplace_back("to", to);
            })
            .with_on_selection_change(
                [tell](const RowKeys& s, fw::Window&, fw::App&) { tell("selected", s); })
            .with_on_expanded_change(
                [tell](const RowKeys& s, fw::Window&, fw::App&) { tell("expanded", s); }));
  });
  // Every key heard under `what` is the very text of one of `keys`, and each of them was heard.
  const auto expect_heard = [&](const std::string& what, const std::vector<RowKey>& keys) {
    std::vector<bool> found(keys.size(), false);
    for (const auto& [name, key] : heard) {
      if (name != what) continue;
      const auto at = std::ranges::find_if(keys, [&](const RowKey& k) { return key.shares(k); });
      EXPECT_NE(at, keys.end()) << what << " was handed a copy of \"" << key.str() << '"';
      if (at != keys.end()) found[static_cast<std::size_t>(at - keys.begin())] = true;
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
      EXPECT_TRUE(found[i]) << what << " never heard \"" << keys[i].str() << '"';
    }
  };
  w.settle();
  w.win->click(w.row("a")->center());
  w.settle();
  expect_heard("hover", {a});
  expect_heard("click", {a});
  expect_heard("selected", {a, c});  // c from the rows as given, not drawn yet
  heard.clear();
  w.win->click(w.win->center_of("table-row-expander"));
  w.settle();
  ASSERT_TRUE(w.row("c"));
  expect_heard("expanded", {a});
  heard.clear();
  w.win->click(w.row("b")->center(), fw::MouseButton::Right);
  expect_heard("menu", {b});
  heard.clear();
  fw::HeldButtons left;
  left.set(fw::MouseButton::Left, true);
  const fw::Point from = w.row("b")->center(), to = w.row("a")->center();
  w.win->move_to(from);
  w.win->press(from);
  w.win->move_to({from.x + 10, from.y + 2}, left);
  w.win->move_to(to, left);
  w.win->release(to);
  w.settle();
  expect_heard("from", {b});
  expect_heard("to", {a});
}

// A table drawn again under the same identity starts from the widths it measured before.
TEST(TableView, ATableBuiltAgainShowsItsWidthsInItsFirstFrame) {
  bool shown = true;
  TableWindow w([&] {
    if (!shown) return fw::AnyElement(fw::div());
    return fw::AnyElement(Table("again")
                              .with_columns({TableColumn("name", "Name"), TableColumn("n", "N")})
                              .with_rows({text_row("r1", "a much longer name than the header", 1)}));
  });
  w.settle();
  auto width = [&] { return w.win->bounds_of({"again", "r1", fw::ElementId("table-cell", 1)}); };
  ASSERT_TRUE(width());
  const float before = width()->origin.x;
  shown = false;
  w.refresh();
  w.settle();
  EXPECT_FALSE(width());
  shown = true;
  // Exactly one frame.
  w.t.update([&](fw::App& a) {
    w.page.update(a, [](ActionWindow::Page&, fw::Context<ActionWindow::Page>& cx) { cx.notify(); });
  });
  w.window().draw(w.app());
  ASSERT_TRUE(width());
  EXPECT_NEAR(width()->origin.x, before, 0.5f);
}

// A virtualised table built again draws the rows its measured heights fit in view, not as many
// as the estimate would.
TEST(TableView, AVirtualisedTableBuiltAgainKeepsItsRowHeights) {
  bool shown = true;
  std::vector<std::size_t> built;
  TableWindow w([&] {
    if (!shown) return fw::AnyElement(fw::div());
    return fw::AnyElement(
        Table("again-virtual")
            .with_columns({TableColumn("x", "X")})
            .with_row_count(200)
            .with_row_builder([&](std::size_t i, fw::Window&, fw::App&) {
              built.push_back(i);
              return TableRow("p" + std::to_string(i))
                  .with_cell(TableCell(fw::AnyElement(fw::text(std::to_string(i)))));
            })
            .with_virtualization(10, 2)  // rows are far taller than the estimate
            .with_height(300));
  });
  w.settle();
  built.clear();
  w.refresh();
  const std::size_t settled = built.size();
  ASSERT_GT(settled, 0u);
  shown = false;
  w.refresh();
  w.settle();
  shown = true;
  built.clear();
  // Exactly one frame.
  w.t.update([&](fw::App& a) {
    w.page.update(a, [](ActionWindow::Page&, fw::Context<ActionWindow::Page>& cx) { cx.notify(); });
  });
  w.window().draw(w.app());
  // The first frame knows no view height yet; the next one draws what fits.
  built.clear();
  w.refresh();
  EXPECT_EQ(built.size(), settled);
}

// During a column resize the rows keep the order derived before it; afterwards they sort anew.
TEST(TableView, AResizeDragKeepsTheDerivedRowOrder) {
  std::vector<double> values = {1, 2, 3};
  TableWindow w([&] {
    std::vector<TableRow> rows;
    for (int i = 0; i < 3; ++i) rows.push_back(text_row("r" + std::to_string(i), "x", values[i]));
    return fw::AnyElement(Table("kept")
                              .with_columns({TableColumn("name", "Name"), TableColumn("n", "N")})
                              .with_rows(std::move(rows))
                              .with_default_sort(ColumnSort{"n", SortDirection::Ascending})
                              .with_resizable_columns(true));
  });
  w.settle();
  const std::vector<std::string> keys = {"r0", "r1", "r2"};
  EXPECT_EQ(w.order(keys), keys);
  const fw::Point start = w.start_resize_drag();
  values = {3, 2, 1};
  w.refresh();
  EXPECT_EQ(w.order(keys), keys);
  w.win->release({start.x + 5, start.y});
  w.refresh();
  w.settle();
  EXPECT_EQ(w.order(keys), (std::vector<std::string>{"r2", "r1", "r0"}));
}

// During a resize drag the kept order hands out rows by key: a list handed in another order
// keeps the order derived before, a row whose key is gone is left out, and a column's own filter
// test does not stop the reuse. After the release the rows are derived anew.
TEST(TableView, AResizeDragTakesTheKeptRowsByKey) {
  for (const bool own_test : {false, true}) {
    std::vector<std::pair<std::string, double>> given = {{"r0", 1}, {"r1", 2}, {"r2", 3}};
    TableWindow w([&] {
      std::vector<TableRow> rows;
      for (const auto& [key, n] : given) rows.push_back(text_row(key, "x", n));
      TableColumn name("name", "Name");
      if (own_test) {
        name = std::move(name).with_filter(
            [](const std::optional<CellValue>& v, const FilterValue&) { return v.has_value(); });
      }
      return fw::AnyElement(Table("kept")
                                .with_columns({std::move(name), TableColumn("n", "N")})
                                .with_rows(std::move(rows))
                                .with_column_filters({{"name", FilterValue::of_text("x")}})
                                .with_default_sort(ColumnSort{"n", SortDirection::Ascending})
                                .with_resizable_columns(true));
    });
    w.settle();
    using Keys = std::vector<std::string>;
    const Keys keys = {"r0", "r1", "r2", "r9"};
    EXPECT_EQ(w.order(keys), (Keys{"r0", "r1", "r2"})) << own_test;
    const fw::Point start = w.start_resize_drag();
    given = {{"r2", 1}, {"r9", 2}, {"r0", 3}};
    w.refresh();
    EXPECT_EQ(w.order(keys), (Keys{"r0", "r2"})) << own_test;
    w.win->release({start.x + 5, start.y});
    w.refresh();
    w.settle();
    EXPECT_EQ(w.order(keys), (Keys{"r2", "r9", "r0"})) << own_test;
  }
}

// During a resize drag the kept order still takes each row's descendants from the rows as given:
// a child added to a collapsed parent mixes the parent's box and select-all in the same frame.
TEST(TableView, AResizeDragCoversTheDescendantsOfTheRowsAsGiven) {
  struct Case {
    RowKeys selection;
    fw::ElementId box;
    fw::accessibility::Toggle before, during;
  };
  using fw::accessibility::Toggle;
  const std::vector<Case> cases = {
      {{"c1"}, fw::ElementId("table-select-row"), Toggle::False, Toggle::Mixed},
      {{"p", "c1"}, fw::ElementId("table-select-all", 0), Toggle::True, Toggle::Mixed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selection.size());
    bool second_child = false;
    TableWindow w([&] {
      TableRow parent = text_row("p", "parent", 1).with_child(text_row("c1", "child", 2));
      if (second_child) parent.children.push_back(text_row("c2", "child", 3));
      return fw::AnyElement(
          Table("kept-tree")
              .with_columns({TableColumn("sel", "").with_selection_column(true).with_compact(true),
                             TableColumn("name", "Name"), TableColumn("n", "N")})
              .with_rows({std::move(parent)})
              .with_default_selection(c.selection)
              .with_resizable_columns(true));
    });
    w.settle();
    auto mark = [&] {
      const fw::accessibility::Node* n = w.node(c.box);
      return n ? n->properties.checked : std::nullopt;
    };
    EXPECT_EQ(mark(), c.before);
    const fw::Point start = w.start_resize_drag();
    second_child = true;
    w.refresh();
    EXPECT_EQ(mark(), c.during);
    w.win->release({start.x + 5, start.y});
    w.refresh();
    w.settle();
    EXPECT_EQ(mark(), c.during);
  }
}

// Renders whose rows and settings did not change reuse the derived order; a changed value, pin
// or child shows in the same frame.
TEST(TableView, TheKeptOrderFollowsValuesPinsAndChildren) {
  std::vector<double> values = {1, 2, 3};
  std::optional<RowPin> pin;
  bool child = false;
  TableWindow w([&] {
    std::vector<TableRow> rows;
    for (int i = 0; i < 3; ++i) rows.push_back(text_row("r" + std::to_string(i), "x", values[i]));
    if (pin) rows[1].pin = *pin;
    if (child) rows[1].children.push_back(text_row("c", "child", 0));
    return fw::AnyElement(Table("kept")
                              .with_columns({TableColumn("name", "Name"), TableColumn("n", "N")})
                              .with_rows(std::move(rows))
                              .with_default_sort(ColumnSort{"n", SortDirection::Descending})
                              .with_default_expanded({"r1"}));
  });
  w.settle();
  const std::vector<std::string> keys = {"r0", "r1", "r2", "c"};
  using Keys = std::vector<std::string>;
  EXPECT_EQ(w.order(keys), (Keys{"r2", "r1", "r0"}));
  w.refresh();
  EXPECT_EQ(w.order(keys), (Keys{"r2", "r1", "r0"}));
  values = {5, 2, 3};
  w.refresh();
  EXPECT_EQ(w.order(keys), (Keys{"r0", "r2", "r1"}));
  pin = RowPin::Top;
  w.refresh();
  EXPECT_EQ(w.order(keys), (Keys{"r1", "r0", "r2"}));
  child = true;
  w.refresh();
  EXPECT_EQ(w.order(keys), (Keys{"r1", "c", "r0", "r2"}));
}

// A fresh list of as many rows, one of them changed in place by one byte of a text, sorts anew
// in the same frame: at every place of texts up to past a word long.
TEST(TableView, AFreshListWithARowChangedInPlaceSortsAnew) {
  for (std::size_t length = 1; length <= 10; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      SCOPED_TRACE(::testing::Message() << length << " bytes, changed at " << at);
      const auto name = [&](char c) {
        std::string out(length, 'a');
        out[at] = c;
        return out;
      };
      char middle = 'b';
      TableWindow w([&] {
        std::vector<TableRow> rows = {text_row("r0", name('a'), 0), text_row("r1", name(middle), 0),
                                      text_row("r2", name('c'), 0)};
        return fw::AnyElement(Table("fresh")
                                  .with_columns({TableColumn("name", "Name"), TableColumn("n", "N")})
                                  .with_rows(std::move(rows))
                                  .with_default_sort(ColumnSort{"name", SortDirection::Ascending}));
      });
      w.settle();
      const std::vector<std::string> keys = {"r0", "r1", "r2"};
      ASSERT_EQ(w.order(keys), keys);
      middle = 'd';
      w.refresh();
      EXPECT_EQ(w.order(keys), (std::vector<std::string>{"r0", "r2", "r1"}));
    }
  }
}

// A caller handing a fresh list of many equal rows each render: the page shows the same rows, the
// elements of the rows it leaves out are let go with the frame, and a row that changes is still
// seen and moves onto the page.
TEST(TableView, FreshListsOfManyRowsShowTheSameRowsAndAChangeStillShows) {
  constexpr int kRows = 600;
  double first = 1000;  // row 0 sorts last until it changes
  std::vector<std::weak_ptr<ElementBox>> left_out;
  TableWindow w([&] {
    std::vector<TableRow> rows;
    for (int i = 0; i < kRows; ++i) {
      rows.push_back(text_row("r" + std::to_string(i), "x", i == 0 ? first : i));
    }
    left_out.clear();
    for (int i = 50; i < kRows; i += 97) left_out.push_back(rows[i].cells[0].content);
    return fw::AnyElement(Table("fresh-many")
                              .with_columns({TableColumn("name", "Name"), TableColumn("n", "N")})
                              .with_rows(std::move(rows))
                              .with_default_sort(ColumnSort{"n", SortDirection::Ascending})
                              .with_default_pagination(TablePagination{0, 10}));
  });
  w.settle();
  std::vector<std::string> keys;
  for (int i = 0; i < kRows; ++i) keys.push_back("r" + std::to_string(i));
  using Keys = std::vector<std::string>;
  const Keys page = {"r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9", "r10"};
  for (int frame = 0; frame < 3; ++frame) {
    w.refresh();
    EXPECT_EQ(w.order(keys), page) << "frame " << frame;
    for (const auto& e : left_out) EXPECT_TRUE(e.expired()) << "frame " << frame;
  }
  first = 0.5;
  w.refresh();
  EXPECT_EQ(w.order(keys), (Keys{"r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9"}));
}

// A caller handing fresh lists, each equal to the one before until one changes (a value at the end,
// a child deep in a tree, a row less): each frame shows the rows a table handed that list first
// shows, in the frame of the change and in the equal frames after it, which reuse the kept order.
TEST(TableView, FreshListsShowWhatAFirstRenderOfTheirRowsShows) {
  enum class Rows { Base, LastValue, DeepChild, RowLess };
  auto make_rows = [](Rows v) {
    std::vector<TableRow> rows;
    for (int i = 0; i < 30; ++i) {
      const double n = (v == Rows::LastValue && i == 29) ? 0.5 : i + 1;
      rows.push_back(text_row("r" + std::to_string(i), "x", n));
    }
    rows[2].children.push_back(text_row("c0", "x", 2));
    TableRow c1 = text_row("c1", "x", 1);
    c1.children.push_back(text_row("g0", "x", 1));
    c1.children.push_back(text_row("g1", "x", v == Rows::DeepChild ? 0.5 : 2));
    rows[2].children.push_back(std::move(c1));
    if (v == Rows::RowLess) rows.erase(rows.begin());
    return rows;
  };
  auto table = [](std::vector<TableRow> rows) {
    return fw::AnyElement(Table("fresh-compared")
                              .with_columns({TableColumn("name", "Name"), TableColumn("n", "N")})
                              .with_rows(std::move(rows))
                              .with_default_sort(ColumnSort{"n", SortDirection::Ascending})
                              .with_default_expanded({"r2", "c1"})
                              .with_default_pagination(TablePagination{0, 10}));
  };
  std::vector<std::string> keys = {"c0", "c1", "g0", "g1"};
  for (int i = 0; i < 30; ++i) keys.push_back("r" + std::to_string(i));
  const Rows sequence[] = {Rows::Base, Rows::LastValue, Rows::DeepChild, Rows::RowLess, Rows::Base};
  std::map<Rows, std::vector<std::string>> first_shown;
  for (Rows v : sequence) {
    TableWindow w([&] { return table(make_rows(v)); });
    w.settle();
    first_shown[v] = w.order(keys);
  }
  ASSERT_EQ(first_shown[Rows::Base].size(), 10u);
  for (Rows v : {Rows::LastValue, Rows::DeepChild, Rows::RowLess}) {
    ASSERT_NE(first_shown[v], first_shown[Rows::Base]);
  }
  Rows now = Rows::Base;
  TableWindow w([&] { return table(make_rows(now)); });
  w.settle();
  for (Rows v : sequence) {
    now = v;
    // The first frame of a change derives the order; those after find the list equal.
    for (int frame = 0; frame < 4; ++frame) {
      w.refresh();
      EXPECT_EQ(w.order(keys), first_shown[v]) << static_cast<int>(v) << ", frame " << frame;
    }
  }
}

// A fresh list of many rows each render: what its unshown rows hold that is bound to the UI thread
// (elements with callbacks, builders) is let go of within the frame, and their plain text cells
// only once the queued background work runs. Each case puts such a thing in row 200 of 300 (pages
// of 10); one also draws such a cell in a shown row, whose box is emptied during the frame.
TEST(TableView, AFreshListLetsGoOfWhatIsBoundToTheUiThreadWithinTheFrame) {
  using Plant = std::function<void(std::vector<TableRow>&, std::shared_ptr<int>)>;
  auto bound_element = [](std::shared_ptr<int> held) {
    return fw::AnyElement(fw::div().id("bound").on_click(
        [held = std::move(held)](const fw::ClickEvent&, fw::Window&, fw::App&) {}));
  };
  struct Case {
    const char* name;
    Plant plant;
    bool search = false;  // "x": row 200 is named "y" and left out
  };
  const Case cases[] = {
      {"a cell element",
       [&](std::vector<TableRow>& rows, std::shared_ptr<int> held) {
         rows[200].cells[0] = TableCell(bound_element(std::move(held)));
       }},
      {"the expanded element",
       [&](std::vector<TableRow>& rows, std::shared_ptr<int> held) {
         rows[200].expanded_content = share_element(bound_element(std::move(held)));
       }},
      {"a child row's cell",
       [&](std::vector<TableRow>& rows, std::shared_ptr<int> held) {
         rows[200].children.push_back(
             TableRow("child").with_cell(TableCell(bound_element(std::move(held)))));
       }},
      {"a row the search leaves out",
       [&](std::vector<TableRow>& rows, std::shared_ptr<int> held) {
         rows[200].values[0].second = CellValue::of_text("y");
         rows[200].cells[1] = TableCell(bound_element(std::move(held)));
       },
       true},
      {"a cells builder",
       [](std::vector<TableRow>& rows, std::shared_ptr<int> held) {
         rows[200].cells_builder = std::make_shared<const TableCellsBuilder>(
             [held = std::move(held)](const TableRow&, fw::Window&, fw::App&) {
               return std::vector<TableCell>{};
             });
       }},
      {"an expanded builder",
       [](std::vector<TableRow>& rows, std::shared_ptr<int> held) {
         rows[200].expanded_builder = std::make_shared<const TableContentBuilder>(
             [held = std::move(held)](const TableRow&, fw::Window&, fw::App&) {
               return fw::AnyElement(fw::text("more"));
             });
       }},
      {"a child row's cells builder",
       [](std::vector<TableRow>& rows, std::shared_ptr<int> held) {
         rows[200].children.push_back(TableRow("child").with_cells_builder(
             [held = std::move(held)](const TableRow&, fw::Window&, fw::App&) {
               return std::vector<TableCell>{};
             }));
       }},
      {"the builder of a row the search leaves out",
       [](std::vector<TableRow>& rows, std::shared_ptr<int> held) {
         rows[200].values[0].second = CellValue::of_text("y");
         rows[200].expanded_builder = std::make_shared<const TableContentBuilder>(
             [held = std::move(held)](const TableRow&, fw::Window&, fw::App&) {
               return fw::AnyElement(fw::text("more"));
             });
       },
       true},
      {"a cell element, and one drawn in a shown row",
       [&](std::vector<TableRow>& rows, std::shared_ptr<int> held) {
         rows[1].cells[0] = TableCell(bound_element(std::make_shared<int>(0)));
         rows[200].cells[0] = TableCell(bound_element(std::move(held)));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::weak_ptr<int> bound;
    std::weak_ptr<ElementBox> plain;
    TableWindow w([&] {
      std::vector<TableRow> rows;
      for (int i = 0; i < 300; ++i) rows.push_back(text_row("r" + std::to_string(i), "x", i));
      auto held = std::make_shared<int>(0);
      bound = held;
      c.plant(rows, std::move(held));
      plain = rows[100].cells[0].content;
      Table table = Table("fresh-bound")
                        .with_columns({TableColumn("name", "Name"), TableColumn("n", "N")})
                        .with_rows(std::move(rows))
                        .with_default_sort(ColumnSort{"n", SortDirection::Ascending})
                        .with_default_pagination(TablePagination{0, 10});
      if (c.search) table.search = "x";
      return fw::AnyElement(std::move(table));
    });
    w.settle();
    // The first frame derives the order; the later ones reuse it for an equal list.
    for (int frame = 0; frame < 3; ++frame) {
      SCOPED_TRACE(frame);
      w.t.update([&](fw::App& a) {
        w.page.update(
            a, [](ActionWindow::Page&, fw::Context<ActionWindow::Page>& cx) { cx.notify(); });
      });
      w.window().draw(w.app());
      EXPECT_TRUE(bound.expired());
      EXPECT_FALSE(plain.expired());
      w.t.run_until_parked();
      EXPECT_TRUE(plain.expired());
      w.win->draw();
    }
  }
}

// A list the caller keeps and hands again: a tree row in it expands in the same frame, and an
// equal list handed anew or a list with changed values is read from then on.
TEST(TableView, AKeptListExpandsAndAListHandedAnewIsReadFromThenOn) {
  auto make = [](std::vector<double> values) {
    std::vector<TableRow> rows;
    for (std::size_t i = 0; i < values.size(); ++i) {
      rows.push_back(text_row("r" + std::to_string(i), "x", values[i]));
    }
    rows[0].children.push_back(text_row("c", "child", 0));
    return std::make_shared<const std::vector<TableRow>>(std::move(rows));
  };
  auto rows = make({1, 2, 3});
  RowKeys expanded;
  TableWindow w([&] {
    return fw::AnyElement(Table("kept-list")
                              .with_columns({TableColumn("name", "Name"), TableColumn("n", "N")})
                              .with_rows(rows)
                              .with_sort(ColumnSort{"n", SortDirection::Descending})
                              .with_expanded(expanded));
  });
  w.settle();
  using Keys = std::vector<std::string>;
  const Keys keys = {"r0", "r1", "r2", "c"};
  EXPECT_EQ(w.order(keys), (Keys{"r2", "r1", "r0"}));
  expanded = {"r0"};
  w.refresh();
  EXPECT_EQ(w.order(keys), (Keys{"r2", "r1", "r0", "c"}));
  rows = make({1, 2, 3});
  w.refresh();
  w.refresh();
  EXPECT_EQ(w.order(keys), (Keys{"r2", "r1", "r0", "c"}));
  expanded = {};
  w.refresh();
  EXPECT_EQ(w.order(keys), (Keys{"r2", "r1", "r0"}));
  rows = make({3, 2, 1});
  w.refresh();
  EXPECT_EQ(w.order(keys), (Keys{"r0", "r1", "r2"}));
}

// Rows whose cells are built from their values, for each render that shows them.
std::shared_ptr<const std::vector<TableRow>> built_rows(const std::vector<std::string>& names) {
  auto cells =
      std::make_shared<const TableCellsBuilder>([](const TableRow& r, fw::Window&, fw::App&) {
        std::vector<TableCell> out;
        for (const auto& [column, value] : r.values) {
          out.emplace_back(fw::AnyElement(fw::text(value.kind() == CellValue::Kind::Text
                                                       ? std::string(value.text())
                                                       : column.str() + std::to_string(value.number()))));
        }
        return out;
      });
  std::vector<TableRow> rows;
  for (std::size_t i = 0; i < names.size(); ++i) {
    rows.push_back(TableRow("r" + std::to_string(i))
                       .with_value("name", CellValue::of_text(names[i]))
                       .with_cells_builder(cells));
  }
  rows[0].expanded_builder =
      std::make_shared<const TableContentBuilder>([](const TableRow& r, fw::Window&, fw::App&) {
        return fw::AnyElement(fw::text("more about " + std::string(r.values[0].second.text())));
      });
  return std::make_shared<const std::vector<TableRow>>(std::move(rows));
}

// A list drawn again, as the caller keeps it or as a copy of it, shows its cells and expanded
// content in every frame: a plain frame, a hover, a sort change.
TEST(TableView, RowsDrawnAgainShowTheirCellsInEveryFrame) {
  for (const bool kept : {true, false}) {
    SCOPED_TRACE(kept ? "kept" : "copied");
    const auto rows = built_rows({"alpha", "beta", "gamma"});
    std::optional<ColumnSort> sort;
    TableWindow w([&] {
      Table table = Table("drawn-again")
                        .with_columns({TableColumn("name", "Name")})
                        .with_sort(sort)
                        .with_on_row_hover([](const auto&, fw::Window&, fw::App&) {});
      if (kept) {
        table.shared_rows = rows;
      } else {
        table.rows = *rows;
      }
      return fw::AnyElement(std::move(table));
    });
    auto text = [&] {
      const fw::accessibility::Node* table = w.node("drawn-again");
      return table ? fw::accessibility::joined_text(w.window().accessibility_tree(), *table)
                   : std::string();
    };
    w.settle();
    for (int frame = 0; frame < 4; ++frame) {
      SCOPED_TRACE(frame);
      if (frame == 1) w.win->move_to(w.win->center_of(fw::ElementId("r1")));
      if (frame == 2) sort = ColumnSort{"name", SortDirection::Descending};
      w.refresh();
      const std::string shown = text();
      for (const char* name : {"alpha", "beta", "gamma", "more about alpha"}) {
        EXPECT_NE(shown.find(name), std::string::npos) << shown;
      }
    }
    using Keys = std::vector<std::string>;
    EXPECT_EQ(w.order({"r0", "r1", "r2"}), (Keys{"r2", "r1", "r0"}));
  }
}

// One kept list rendered twice in a frame, by two tables: both show its cells.
TEST(TableView, AKeptListShownByTwoTablesFillsBoth) {
  const auto rows = built_rows({"alpha", "beta"});
  TableWindow w([&] {
    return fw::AnyElement(
        fw::div()
            .child(Table("first").with_columns({TableColumn("name", "Name")}).with_rows(rows))
            .child(Table("second").with_columns({TableColumn("name", "Name")}).with_rows(rows)));
  });
  w.settle();
  for (int frame = 0; frame < 2; ++frame) {
    w.refresh();
    for (const char* id : {"first", "second"}) {
      const fw::accessibility::Node* table = w.node(id);
      ASSERT_NE(table, nullptr) << id;
      const std::string shown =
          fw::accessibility::joined_text(w.window().accessibility_tree(), *table);
      EXPECT_NE(shown.find("alpha"), std::string::npos) << id << ": " << shown;
      EXPECT_NE(shown.find("beta"), std::string::npos) << id << ": " << shown;
    }
  }
}

}  // namespace
}  // namespace vorl::components
