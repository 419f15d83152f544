// The command palette with 2,000 commands (20 groups of 100; labels of one to six words,
// descriptions, suffixes, key hints on some) on a 1180 × 760 test window: the first frame with
// the dashboard search's options (12 hits) and with the virtual list holding every row; a
// keystroke in the search field with its frame; the search alone per keystroke for terms of 1, 3,
// 9, 12 and 25 characters with highlights (the last two allow edits); and a hover re-render with
// its frame.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/window/testing/test_window.h"
#include "ui-library/components/action/catalog.h"
#include "ui-library/components/focus.h"
#include "ui-library/components/icon_collection.h"
#include "ui-library/components/input/view.h"
#include "ui-library/components/menu/items.h"
#include "ui-library/components/menu/palette.h"
// The test window is the tests' own; this program takes it in whole.
#include "framework/window/testing/test_window.cpp"

namespace {

using namespace vorl::components;

constexpr std::size_t kGroups = 20;
constexpr std::size_t kPerGroup = 100;

const char* const kWords[] = {"open",    "read",    "download", "share",   "remove",
                              "rename",  "shelf",   "cover",    "mark",    "history",
                              "library", "chapter", "series",   "setting", "theme",
                              "export",  "import",  "source",   "update",  "reader"};

std::vector<CommandPaletteGroup> bench_palette_groups() {
  std::vector<CommandPaletteGroup> groups(kGroups);
  for (std::size_t g = 0; g < kGroups; ++g) {
    groups[g].label = std::string(kWords[g]) + " commands";
    for (std::size_t k = 0; k < kPerGroup; ++k) {
      const std::size_t i = g * kPerGroup + k;
      CommandPaletteItem item;
      // One to six words.
      const std::size_t words = 1 + i % 6;
      for (std::size_t w = 0; w < words; ++w) {
        if (w > 0) item.label += ' ';
        item.label += kWords[(i * 7 + w * 3) % 20];
      }
      item.label += ' ' + std::to_string(i);
      item.value = "command-" + std::to_string(i);
      item.description =
          std::string("Runs the ") + kWords[(i / 3) % 20] + " " + kWords[(i / 11) % 20] + " step";
      if (i % 4 == 0) item.suffix = std::string("in ") + kWords[g];
      if (i % 3 == 0) item.icon = "i-lucide-folder";
      if (i % 7 == 0) item.kbds = {"ctrl", std::string(1, static_cast<char>('a' + i % 26))};
      groups[g].items.push_back(std::move(item));
    }
  }
  return groups;
}

// The items are shared with each render's copy of the groups, as the dashboard search's long
// library group shares them.
const std::vector<CommandPaletteGroup>& shared_groups() {
  static const std::vector<CommandPaletteGroup> groups = [] {
    std::vector<CommandPaletteGroup> built = bench_palette_groups();
    for (CommandPaletteGroup& g : built) {
      g.shared_items = std::make_shared<const std::vector<CommandPaletteItem>>(std::move(g.items));
      g.items.clear();
    }
    return built;
  }();
  return groups;
}

// A palette as the dashboard search shows it (12 hits), or every row in the virtual list.
struct PalettePage {
  fw::TestApp t;
  std::optional<fw::Entity<InputState>> input;
  std::optional<fw::testing::TestWindow> win;
  bool shown = false;
  bool all_rows = false;

  explicit PalettePage(bool virtualize) : all_rows(virtualize) {
    t.update([](fw::App& app) {
      register_library_actions(app);
      register_focus_bindings(app);
      register_text_input_bindings(app);
      install_builtin_icons(app);
    });
    win.emplace(t, fw::Size{1180, 760}, [this](fw::Window&, fw::App& app) -> fw::AnyElement {
      if (!input) input = new_input_state_with_str(app);
      fw::Div root = fw::div().id("root").size_full();
      if (!shown) return root;
      CommandPalette palette("bench-palette");
      palette.groups = shared_groups();
      palette.input_state = *input;
      if (all_rows) {
        palette.virtualize = true;
        palette.search_options.limit = kGroups * kPerGroup;
      }
      root.child(fw::div()
                     .w(fw::px(640))
                     .h(fw::px(480))
                     .flex()
                     .flex_col()
                     .child(fw::AnyElement(std::move(palette))));
      return root;
    });
    win->draw();
  }
  void show(bool on) {
    shown = on;
    win->refresh();
  }
  const char* label() const { return all_rows ? "virtual list, limit 2000" : "limit 12"; }
};

void BM_PaletteFirstFrame(benchmark::State& state) {
  PalettePage page(state.range(0) != 0);
  for (auto _ : state) {
    page.show(true);  // the frame that shows the palette
    state.PauseTiming();
    page.show(false);
    state.ResumeTiming();
  }
  state.SetLabel(page.label());
}
BENCHMARK(BM_PaletteFirstFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PaletteKeystroke(benchmark::State& state) {
  PalettePage page(state.range(0) != 0);
  page.show(true);
  page.win->draw();  // the deferred first focus
  std::size_t i = 0;
  for (auto _ : state) {
    // Type "sh", then take it back: the term grows and shrinks by one each keystroke.
    const std::size_t step = i++ % 4;
    if (step < 2) {
      page.win->type_text(step == 0 ? "s" : "h");
    } else {
      page.win->keystroke("backspace");
    }
    page.win->draw();
  }
  state.SetLabel(page.label());
}
BENCHMARK(BM_PaletteKeystroke)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The pointer moves between two rows: each move highlights the row under it, a re-render with
// the same term, and draws the frame.
void BM_PaletteHoverFrame(benchmark::State& state) {
  PalettePage page(state.range(0) != 0);
  page.show(true);
  page.win->draw();
  const fw::ElementId palette("bench-palette");
  const fw::Point a = page.win->center_of(format_element_id(palette, "item", 1));
  const fw::Point b = page.win->center_of(format_element_id(palette, "item", 2));
  std::size_t i = 0;
  for (auto _ : state) page.win->move_to(i++ % 2 == 0 ? a : b);
  state.SetLabel(page.label());
}
BENCHMARK(BM_PaletteHoverFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The search alone, with highlights, for a term of `range(0)` characters (one word typed on
// letter by letter: each keystroke searches the term so far, the benchmark its last length).
void BM_PaletteSearch(benchmark::State& state) {
  const std::vector<CommandPaletteGroup>& groups = shared_groups();
  PaletteSearchOptions options;
  options.highlight = true;
  const std::string words = "library chapter download share";
  const std::string term = words.substr(0, static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(search_palette_items(groups, term, options, false));
  }
  state.SetLabel("\"" + term + "\"");
}
BENCHMARK(BM_PaletteSearch)
    ->Arg(1)
    ->Arg(3)
    ->Arg(9)
    ->Arg(12)
    ->Arg(25)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
