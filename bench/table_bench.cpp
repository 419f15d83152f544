// The data table. Synthetic rows of 8 columns: four texts (mixed case, some non-ASCII) and four
// numbers (some NaN, some empty).
// - Sorting 100,000 rows: a sort change on a row source (a text and a number column), counting
//   the row_value calls, and rows given directly (flat).
// - A scrolled frame: a 1180 × 760 window showing a virtualised row source scrolled to its middle,
//   one wheel step a frame (render, layout, prepaint, paint and the measurement write-back), at
//   10,000, 100,000 and 1,000,000 rows, with the allocations a frame.
// - Search typing over 100,000 source rows (4 searchable columns), and the sort change after it.
// - 10,000 rows given directly with pages (flat and as trees of depth 3): a render with no input
//   change, with the rows handed as a copy each render or as the list the caller keeps (their rows
//   build their cells for each render that shows them), or as a fresh list of cell elements; and
//   the pass that hashes a fresh list by itself.
// - A column-resize drag over 10,000 rows given directly (a copy, or the kept list): one pointer
//   move a frame.
// - The virtual row window at 1,000,000 rows.
// The values of the first 100,000 rows are made once, outside the timing.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/element/text.h"
#include "framework/window/testing/test_window.h"
#include "ui-library/components/action/catalog.h"
#include "ui-library/components/collections/row_model.h"
#include "ui-library/components/collections/table.h"
#include "ui-library/components/collections/virtual_window.h"
#include "ui-library/components/focus.h"
#include "framework/window/testing/test_window.cpp"
#include "ui-library/testing/alloc_count.cpp"

namespace {

using namespace vorl::components;

const char* const kTableWords[] = {"Berserk", "monster", "Vinland", "ÉTOILE", "akira",
                                   "Ōoku",    "Dorohedoro", "pluto", "Çağ",  "Nausicaä"};

// The value of row i under one of the 8 columns "t0".."t3" (texts) and "n0".."n3" (numbers).
CellValue table_bench_value(std::size_t i, const std::string& column) {
  const std::size_t c = static_cast<std::size_t>(column[1] - '0');
  const std::size_t h = (i * 2654435761u + c * 40503u) % 1000003u;
  if (column[0] == 't') {
    return CellValue::of_text(std::string(kTableWords[h % 10]) + " " + kTableWords[(h / 10) % 10] +
                              " " + std::to_string(h));
  }
  if (h % 50 == 0) return CellValue::of_number(std::numeric_limits<double>::quiet_NaN());
  if (h % 50 == 1) return CellValue::empty();
  return CellValue::of_number(static_cast<double>(h % 10007) / 7.0);
}

const char* const kTableColumns[] = {"t0", "n0", "t1", "n1", "t2", "n2", "t3", "n3"};

// The values of the first 100,000 rows made once, so that sorting and searching measure the
// table, not the making of the synthetic texts. One array, a row's 8 values after another, as a
// source over records keeps them: rows of separate blocks were spaced by how many of their texts
// took blocks of their own, and the timing followed the prefetcher rather than the table.
constexpr std::size_t kTableBenchColumns = std::size(kTableColumns);

const std::vector<CellValue>& table_bench_values() {
  static const std::vector<CellValue> values = [] {
    std::vector<CellValue> out;
    out.reserve(100000 * kTableBenchColumns);
    for (std::size_t i = 0; i < 100000; ++i) {
      for (const char* k : kTableColumns) out.push_back(table_bench_value(i, k));
    }
    return out;
  }();
  return values;
}

const CellValue& table_bench_stored(std::size_t i, const std::string& column) {
  const std::size_t c = static_cast<std::size_t>(column[1] - '0') * 2 + (column[0] == 'n' ? 1 : 0);
  return table_bench_values()[i * kTableBenchColumns + c];
}

std::vector<TableColumn> table_bench_columns() {
  std::vector<TableColumn> out;
  for (const char* k : kTableColumns) {
    TableColumn c(k, std::string("Column ") + k);
    // Four searchable columns: the texts.
    out.push_back(std::move(c).with_sortable(true).with_searchable(k[0] == 't').with_width(130));
  }
  return out;
}

TableCell table_bench_cell(const CellValue& v) {
  return TableCell(
      fw::AnyElement(fw::text(v.kind() == CellValue::Kind::Text     ? std::string(v.text())
                              : v.kind() == CellValue::Kind::Number ? std::to_string(v.number())
                                                                  : std::string())));
}

TableRow table_bench_row(std::size_t i) {
  TableRow r("r" + std::to_string(i));
  for (const char* k : kTableColumns) {
    CellValue v = table_bench_value(i, k);
    r.cells.push_back(table_bench_cell(v));
    r.values.emplace_back(k, std::move(v));
  }
  return r;
}

// Rows whose cells were built: the renders below show that they draw their cells.
std::size_t table_bench_rows_built = 0;

// The cells of a row drawn again, built from its values for each render that shows it.
const std::shared_ptr<const TableCellsBuilder>& table_bench_cells_builder() {
  static const auto builder =
      std::make_shared<const TableCellsBuilder>([](const TableRow& r, fw::Window&, fw::App&) {
        ++table_bench_rows_built;
        std::vector<TableCell> cells;
        cells.reserve(r.values.size());
        for (const auto& [column, v] : r.values) cells.push_back(table_bench_cell(v));
        return cells;
      });
  return builder;
}

// A row of a list drawn again: the values of `table_bench_row` and the cells builder.
TableRow table_bench_built_row(std::size_t i) {
  TableRow r("r" + std::to_string(i));
  for (const char* k : kTableColumns) r.values.emplace_back(k, table_bench_value(i, k));
  r.cells_builder = table_bench_cells_builder();
  return r;
}

// A test window showing one table, drawn again on demand.
struct TableBenchPage {
  fw::TestApp t;
  std::optional<fw::testing::TestWindow> win;
  std::function<fw::AnyElement()> build;

  explicit TableBenchPage(std::function<fw::AnyElement()> b) : build(std::move(b)) {
    reset_table_caches();
    t.update([](fw::App& a) {
      register_library_actions(a);
      register_focus_bindings(a);
    });
    win.emplace(t, fw::Size{1180, 760}, [this](fw::Window&, fw::App&) -> fw::AnyElement {
      return fw::AnyElement(fw::div().id("root").size_full().child(build()));
    });
    // The program's windows keep no copy of each element's style: only tests read them.
    win->window().set_recording_styles(false);
    for (int i = 0; i < 4; ++i) win->draw();
  }
  ~TableBenchPage() { reset_table_caches(); }

  // Runs one frame and sets the iteration's time to the UI thread's share: what the render hands
  // to the background executor (freeing spent rows) runs on this thread on the test platform and is
  // taken out, as on the real one it runs elsewhere. Returns that background time in ms.
  template <class Frame>
  double time_ui_thread(benchmark::State& state, Frame&& frame) {
    const auto busy = t.dispatcher().background_busy();
    const auto began = std::chrono::steady_clock::now();
    frame();
    const auto background = t.dispatcher().background_busy() - busy;
    const auto spent = std::chrono::steady_clock::now() - began - background;
    state.SetIterationTime(std::chrono::duration<double>(spent).count());
    return std::chrono::duration<double, std::milli>(background).count();
  }
};

// ---- Sorting ----

void BM_TableSortSourceFrame(benchmark::State& state) {
  const bool text = state.range(0) == 0;
  const std::size_t n = 100000;
  (void)table_bench_values();
  std::size_t calls = 0;
  std::optional<ColumnSort> sort;
  TableBenchPage page([&] {
    return fw::AnyElement(Table("bench-sort")
                              .with_columns(table_bench_columns())
                              .with_row_count(n)
                              .with_row_value([&](std::size_t i, const std::string& c) {
                                ++calls;
                                return table_bench_stored(i, c);
                              })
                              .with_row_builder([](std::size_t i, fw::Window&, fw::App&) {
                                return table_bench_row(i);
                              })
                              .with_sort(sort)
                              .with_virtualization(53, 8)
                              .with_height(700)
                              .with_sticky(TableSticky::Header));
  });
  const std::string column = text ? "t0" : "n0";
  bool up = true;
  calls = 0;
  for (auto _ : state) {
    sort = ColumnSort{column, up ? SortDirection::Ascending : SortDirection::Descending};
    up = !up;
    page.win->refresh();
  }
  state.counters["row_value_calls"] =
      benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TableSortSourceFrame)->Arg(0)->Arg(1)->ArgName("number")->Unit(benchmark::kMillisecond);

void BM_TableSortDirectFlat(benchmark::State& state) {
  std::vector<TableRow> rows;
  rows.reserve(100000);
  for (std::size_t i = 0; i < 100000; ++i) {
    TableRow r("r" + std::to_string(i));
    for (const char* k : kTableColumns) r.values.emplace_back(k, table_bench_stored(i, k));
    rows.push_back(std::move(r));
  }
  bool up = true;
  for (auto _ : state) {
    sort_row_list(rows, ColumnSort{"t1", up ? SortDirection::Ascending : SortDirection::Descending});
    up = !up;
    benchmark::DoNotOptimize(rows.data());
  }
}
BENCHMARK(BM_TableSortDirectFlat)->Unit(benchmark::kMillisecond);

// ---- A scrolled frame ----

void BM_TableScrolledFrame(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  TableBenchPage page([n] {
    return fw::AnyElement(Table("bench-scroll")
                              .with_columns(table_bench_columns())
                              .with_row_count(n)
                              .with_row_builder([](std::size_t i, fw::Window&, fw::App&) {
                                return table_bench_row(i);
                              })
                              .with_virtualization(53, 8)
                              .with_height(700)
                              .with_sticky(TableSticky::Header));
  });
  // To the middle: big wheel turns, each followed by frames until the spring rests.
  const fw::Point at{590, 400};
  const float target = 53.0f * static_cast<float>(n / 2);
  for (float moved = 0; moved < target; moved += 20000) {
    page.win->scroll(at, fw::pixel_delta(0, -std::min(20000.0f, target - moved)));
    page.win->advance_clock(std::chrono::seconds(2));
  }
  for (int i = 0; i < 4; ++i) page.win->draw();
  float sign = -1;
  std::size_t frames = 0;
  const auto before = vorl::testing::allocation_count();
  for (auto _ : state) {
    // One wheel step down, then up: the view stays near the middle.
    page.win->scroll(at, fw::pixel_delta(0, sign * 53));
    page.win->advance_clock(std::chrono::milliseconds(16));
    sign = -sign;
    ++frames;
  }
  state.counters["allocs_per_frame"] =
      benchmark::Counter(static_cast<double>(vorl::testing::allocation_count() - before) /
                         static_cast<double>(std::max<std::size_t>(frames, 1)));
}
BENCHMARK(BM_TableScrolledFrame)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// ---- Search typing ----

void BM_TableSearchKeystroke(benchmark::State& state) {
  const std::size_t n = 100000;
  (void)table_bench_values();
  std::size_t calls = 0;
  RowValueFn value = [&](std::size_t i, const std::string& c) {
    ++calls;
    return table_bench_stored(i, c);
  };
  const std::vector<std::string> searched = {"t0", "t1", "t2", "t3"};
  const char* const terms[] = {"b", "be", "ber", "berserk"};
  std::size_t k = 0;
  std::size_t found = 0;
  for (auto _ : state) {
    RowSearch search;
    search.needle = terms[k++ % 4];
    auto rows = filter_source_rows(n, value, search, searched, {});
    found += rows.size();
    benchmark::DoNotOptimize(rows.data());
  }
  state.counters["row_value_calls"] =
      benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kAvgIterations);
  benchmark::DoNotOptimize(found);
}
BENCHMARK(BM_TableSearchKeystroke)->Unit(benchmark::kMillisecond);

// A typed search in the window, then sort changes that reuse the filtered list.
void BM_TableSortAfterSearchFrame(benchmark::State& state) {
  const std::size_t n = 100000;
  std::optional<ColumnSort> sort;
  TableBenchPage page([&] {
    return fw::AnyElement(Table("bench-search")
                              .with_columns(table_bench_columns())
                              .with_row_count(n)
                              .with_row_value(table_bench_stored)
                              .with_row_builder([](std::size_t i, fw::Window&, fw::App&) {
                                return table_bench_row(i);
                              })
                              .with_search("ber")
                              .with_sort(sort)
                              .with_virtualization(53, 8)
                              .with_height(700));
  });
  bool up = true;
  for (auto _ : state) {
    sort = ColumnSort{"n2", up ? SortDirection::Ascending : SortDirection::Descending};
    up = !up;
    page.win->refresh();
  }
}
BENCHMARK(BM_TableSortAfterSearchFrame)->Unit(benchmark::kMillisecond);

// ---- Rows given directly, a render with no input change ----

// `built`: rows that build their cells when shown, for a list drawn again; otherwise rows with
// cell elements, drawn once.
std::vector<TableRow> table_bench_tree(std::size_t n, bool trees, bool built) {
  const auto row = built ? &table_bench_built_row : &table_bench_row;
  std::vector<TableRow> rows;
  if (!trees) {
    rows.reserve(n);
    for (std::size_t i = 0; i < n; ++i) rows.push_back(row(i));
    return rows;
  }
  // Depth 3: 10 children under each parent, 10 grandchildren under each child.
  for (std::size_t i = 0; i < n; i += 111) {
    TableRow top = row(i);
    for (std::size_t c = 0; c < 10; ++c) {
      TableRow child = row(i + 1 + c * 11);
      for (std::size_t g = 0; g < 10; ++g) {
        child.children.push_back(row(i + 2 + c * 11 + g));
      }
      top.children.push_back(std::move(child));
    }
    rows.push_back(std::move(top));
  }
  return rows;
}

// `kept`: the caller keeps its rows and hands the same list again; otherwise it hands a copy.
// Either way the rows are drawn again, so they build their cells.
Table table_bench_with_rows(Table table, const std::shared_ptr<const std::vector<TableRow>>& rows,
                            bool kept) {
  if (kept) return std::move(table).with_rows(rows);
  return std::move(table).with_rows(*rows);
}

// The settings both direct-rows renders use: a search, a sort, every row expanded, pages of 50.
Table table_bench_direct(Table table, RowKeys expanded) {
  return std::move(table)
      .with_columns(table_bench_columns())
      .with_search("e")
      .with_sort(ColumnSort{"n1", SortDirection::Ascending})
      .with_default_expanded(std::move(expanded))
      .with_default_pagination(TablePagination{0, 50});
}

// The copy a caller hands (`kept` 0) and the copy of the expanded keys handed with either list are
// made before the frame and moved in, outside the timing, as the fresh list's are: they are the
// caller's work, which `BM_TableRowsCopiedByTheCaller` times by itself, and the frame times what
// the table does with a copied list (it still hashes it and lets go of it).
void BM_TableDirectRender(benchmark::State& state) {
  const bool trees = state.range(0) != 0;
  const bool kept = state.range(1) != 0;
  const auto rows =
      std::make_shared<const std::vector<TableRow>>(table_bench_tree(10000, trees, true));
  RowKeys expanded;
  for (const TableRow& r : *rows) expanded.insert(r.key);
  std::vector<TableRow> copy;
  RowKeys next_expanded;
  auto make_copies = [&] {
    if (!kept) copy = *rows;
    next_expanded = expanded;
  };
  std::size_t builds = 0;
  TableBenchPage page([&] {
    ++builds;
    // A render the frame asks for again (none once settled) gets its own copies.
    if ((!kept && copy.empty()) || next_expanded.empty()) make_copies();
    Table table = kept ? Table("bench-direct").with_rows(rows)
                       : Table("bench-direct").with_rows(std::move(copy));
    return fw::AnyElement(table_bench_direct(std::move(table), std::move(next_expanded)));
  });
  builds = 0;
  table_bench_rows_built = 0;
  double background_ms = 0;
  for (auto _ : state) {
    make_copies();
    background_ms += page.time_ui_thread(state, [&] { page.win->refresh(); });
  }
  state.counters["builds_per_frame"] = static_cast<double>(builds) / state.iterations();
  state.counters["rows_built_per_frame"] =
      static_cast<double>(table_bench_rows_built) / state.iterations();
  state.counters["background_ms"] = background_ms / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TableDirectRender)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->ArgNames({"trees", "kept"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A caller that builds a fresh list of the same rows before each frame and moves it in: the render
// hashes them, finds them unchanged and drops the list of the frame before. The list is built
// outside the timing, and so is the copy of the expanded keys handed with it (in a flat list,
// 10,000 keys the caller would otherwise copy inside the frame), so this is the table's own share
// of a render with new but equal rows: it still lets go of both. Each list is built with cell
// elements of its own (`built` 0), as a caller's would be: a copy of one list shares its elements,
// which the first frame draws and so uses up, and later frames would draw empty cells; or of rows
// that build their cells when shown (`built` 1). The time is the UI thread's.
void BM_TableDirectRenderFreshList(benchmark::State& state) {
  const bool trees = state.range(0) != 0;
  const bool built = state.range(1) != 0;
  std::vector<TableRow> next = table_bench_tree(10000, trees, built);
  RowKeys expanded;
  for (const TableRow& r : next) expanded.insert(r.key);
  RowKeys next_expanded = expanded;
  std::size_t builds = 0;
  TableBenchPage page([&] {
    ++builds;
    // A render the frame asks for again (none once settled) gets its own list.
    if (next.empty()) next = table_bench_tree(10000, trees, built);
    if (next_expanded.empty()) next_expanded = expanded;
    return fw::AnyElement(table_bench_direct(Table("bench-direct").with_rows(std::move(next)),
                                             std::move(next_expanded)));
  });
  builds = 0;
  double background_ms = 0;
  for (auto _ : state) {
    next = table_bench_tree(10000, trees, built);
    next_expanded = expanded;
    background_ms += page.time_ui_thread(state, [&] { page.win->refresh(); });
  }
  state.counters["builds_per_frame"] = static_cast<double>(builds) / state.iterations();
  state.counters["background_ms"] = background_ms / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TableDirectRenderFreshList)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->ArgNames({"trees", "built"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// What a caller that copies its rows pays by itself (the copy and dropping it), which the
// copied-rows render above makes before its frame.
void BM_TableRowsCopiedByTheCaller(benchmark::State& state) {
  const bool trees = state.range(0) != 0;
  const auto rows =
      std::make_shared<const std::vector<TableRow>>(table_bench_tree(10000, trees, true));
  for (auto _ : state) {
    std::vector<TableRow> copy = *rows;
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(BM_TableRowsCopiedByTheCaller)->Arg(0)->Arg(1)->ArgName("trees")->Unit(benchmark::kMillisecond);

// The pass that hashes a fresh list of rows given directly, as a render makes it over the list it
// was handed: the list is built just before, outside the timing, so that its rows are as far from
// the caches as a caller's fresh list is.
void BM_TableRowsHashFreshList(benchmark::State& state) {
  const bool trees = state.range(0) != 0;
  std::size_t top_level = 0;
  std::uint64_t hash = 0;
  for (auto _ : state) {
    std::vector<TableRow> rows = table_bench_tree(10000, trees, false);
    std::vector<TableRow*> walk;
    const auto start = std::chrono::steady_clock::now();
    RowsHasher h;
    hash_row_list(
        h, rows, [&top_level](const TableRow&, bool top) { top_level += top ? 1 : 0; }, &walk);
    hash ^= h.finish();
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  benchmark::DoNotOptimize(hash);
  benchmark::DoNotOptimize(top_level);
}
BENCHMARK(BM_TableRowsHashFreshList)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("trees")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// ---- A column-resize drag ----

// `trees`: rows of three levels, every one expanded, whose descendants' keys each frame takes
// from the rows as given.
void BM_TableResizeDragFrame(benchmark::State& state) {
  const bool kept = state.range(0) != 0;
  const bool trees = state.range(1) != 0;
  const auto rows =
      std::make_shared<const std::vector<TableRow>>(table_bench_tree(10000, trees, true));
  RowKeys expanded;
  if (trees) {
    std::vector<const TableRow*> walk;
    for (const TableRow& r : *rows) walk.push_back(&r);
    while (!walk.empty()) {
      const TableRow* r = walk.back();
      walk.pop_back();
      if (!r->children.empty()) expanded.insert(r->key);
      for (const TableRow& c : r->children) walk.push_back(&c);
    }
  }
  TableBenchPage page([&] {
    return fw::AnyElement(table_bench_with_rows(Table("bench-resize"), rows, kept)
                              .with_default_expanded(expanded)
                              .with_columns(table_bench_columns())
                              .with_sort(ColumnSort{"t0", SortDirection::Ascending})
                              .with_resizable_columns(true)
                              .with_live_resize(true)
                              .with_virtualization(53, 8)
                              .with_height(700));
  });
  fw::testing::TestWindow& w = *page.win;
  const fw::Point start = w.center_of(fw::ElementId("table-resize", 0));
  w.move_to(start);
  w.press(start);
  fw::HeldButtons left;
  left.set(fw::MouseButton::Left, true);
  float dx = 0;
  table_bench_rows_built = 0;
  double background_ms = 0;
  for (auto _ : state) {
    dx = dx >= 60 ? 0 : dx + 4;
    background_ms += page.time_ui_thread(state, [&] {
      w.move_to({start.x + 4 + dx, start.y}, left);
    });
  }
  state.counters["rows_built_per_frame"] =
      static_cast<double>(table_bench_rows_built) / state.iterations();
  state.counters["background_ms"] = background_ms / static_cast<double>(state.iterations());
  w.release({start.x + 4 + dx, start.y});
}
BENCHMARK(BM_TableResizeDragFrame)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->ArgNames({"kept", "trees"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// ---- The virtual row window ----

void BM_TableVirtualWindow(benchmark::State& state) {
  const std::size_t n = 1000000;
  std::vector<float> heights(n / 2, 53.0f);  // half the rows measured
  for (std::size_t i = 0; i < heights.size(); i += 7) heights[i] = 61.0f;
  float offset = 53.0f * 400000;
  for (auto _ : state) {
    benchmark::DoNotOptimize(virtual_row_window(n, heights, 53, offset, 760, 8));
    offset = offset > 53.0f * 900000 ? 53.0f * 400000 : offset + 53;
  }
}
BENCHMARK(BM_TableVirtualWindow)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
