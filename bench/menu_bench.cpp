// Dropdown menus on a 1180 × 760 test window: the frame that shows an opened menu of 200 items
// (10 groups with icons, key hints, a checkbox and a radio group), and of 1,000 and 5,000 to show
// how it grows; a type-ahead keystroke with its frame in an open 200-item menu; and the search
// filter over 1,000 items per keystroke. The command palette with 1,000 commands: the frame that
// shows it, a keystroke in its search field with the frame after it, and the search alone.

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
#include "ui-library/components/menu/palette.h"
#include "ui-library/components/menu/root.h"
// The test window is the tests' own; this program takes it in whole.
#include "framework/window/testing/test_window.cpp"

namespace {

using namespace vorl::components;

const char* const kMenuWords[] = {"open",   "read",  "download", "share", "remove",
                                  "rename", "shelf", "cover",    "mark",  "history"};

std::vector<MenuGroup> bench_menu_groups(std::size_t items) {
  std::vector<MenuGroup> groups(10);
  for (std::size_t i = 0; i < items; ++i) {
    const std::string label = std::string(kMenuWords[i % 10]) + " " + kMenuWords[(i / 10) % 10] +
                              " " + std::to_string(i);
    MenuItem item = i % 10 == 3   ? menu_checkbox_item(label, i % 20 == 3, label)
                    : i % 10 == 4 ? menu_radio_item(label, i % 40 == 4, label)
                                  : menu_item(label, label);
    if (i % 3 == 0) item.icon = "i-lucide-folder";
    if (i % 5 == 0) item.kbds = {"ctrl", std::string(1, static_cast<char>('a' + i % 26))};
    groups[i % 10].push_back(std::move(item));
  }
  return groups;
}

struct MenuPage {
  fw::TestApp t;
  std::vector<MenuGroup> groups;
  std::optional<fw::testing::TestWindow> win;

  explicit MenuPage(std::size_t items) : groups(bench_menu_groups(items)) {
    t.update([](fw::App& app) {
      register_library_actions(app);
      register_focus_bindings(app);
      install_builtin_icons(app);
    });
    win.emplace(t, fw::Size{1180, 760}, [this](fw::Window&, fw::App&) -> fw::AnyElement {
      MenuContentOptions content = new_menu_props_with_static_id("bench-menu-content");
      content.groups = groups;
      fw::Div root = fw::div().id("root").size_full();
      root.child(fw::AnyElement(menu_with_trigger(
          "bench-menu", fw::AnyElement(fw::div().id("t").w(fw::px(80)).h(fw::px(24))),
          std::move(content))));
      return root;
    });
    win->draw();
  }
  fw::Point trigger() { return win->center_of(fw::child_id("bench-menu", "trigger")); }
};

void BM_MenuOpenFrame(benchmark::State& state) {
  MenuPage page(static_cast<std::size_t>(state.range(0)));
  const fw::Point at = page.trigger();
  for (auto _ : state) {
    page.win->press(at);  // opens, and draws the frame that shows the menu
    state.PauseTiming();
    page.win->release(at);
    page.win->keystroke("escape");
    page.win->advance_clock(std::chrono::milliseconds(200));
    state.ResumeTiming();
  }
}
BENCHMARK(BM_MenuOpenFrame)->Arg(200)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_MenuTypeaheadKeystroke(benchmark::State& state) {
  MenuPage page(200);
  page.win->click(page.trigger());
  page.win->advance_clock(std::chrono::milliseconds(200));
  const char* const keys[] = {"o", "r", "d", "s"};
  std::size_t i = 0;
  for (auto _ : state) {
    page.win->keystroke(keys[i++ % 4]);
    state.PauseTiming();
    page.win->advance_clock(std::chrono::milliseconds(1100));
    state.ResumeTiming();
  }
}
BENCHMARK(BM_MenuTypeaheadKeystroke)->Unit(benchmark::kMicrosecond);

void BM_MenuFilterKeystroke(benchmark::State& state) {
  const std::vector<MenuGroup> groups = bench_menu_groups(1000);
  const std::vector<std::string> fields = {"label"};
  const char* const terms[] = {"s", "sh", "sha", "shar", "share"};
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(filter_menu_groups(groups, terms[i++ % 5], fields));
  }
}
BENCHMARK(BM_MenuFilterKeystroke)->Unit(benchmark::kMicrosecond);

std::vector<CommandPaletteGroup> bench_palette_groups(std::size_t items) {
  std::vector<CommandPaletteGroup> groups(10);
  for (std::size_t g = 0; g < groups.size(); ++g) groups[g].label = kMenuWords[g];
  for (std::size_t i = 0; i < items; ++i) {
    CommandPaletteItem item;
    item.label = std::string(kMenuWords[i % 10]) + " " + kMenuWords[(i / 10) % 10] + " " +
                 std::to_string(i);
    item.value = "command-" + std::to_string(i);
    item.description = std::string("Runs ") + kMenuWords[(i / 100) % 10];
    if (i % 3 == 0) item.icon = "i-lucide-folder";
    if (i % 5 == 0) item.kbds = {"ctrl", std::string(1, static_cast<char>('a' + i % 26))};
    groups[i % 10].items.push_back(std::move(item));
  }
  return groups;
}

// A palette as the dashboard search shows it (the search's default limit of 12 hits), or every
// row in the virtual list.
struct PalettePage {
  fw::TestApp t;
  std::vector<CommandPaletteGroup> groups;
  std::optional<fw::Entity<InputState>> input;
  std::optional<fw::testing::TestWindow> win;
  bool shown = false;
  bool all_rows = false;

  PalettePage(std::size_t items, bool virtualize)
      : groups(bench_palette_groups(items)), all_rows(virtualize) {
    t.update([](fw::App& app) {
      register_library_actions(app);
      register_focus_bindings(app);
      register_text_input_bindings(app);
      install_builtin_icons(app);
    });
    win.emplace(t, fw::Size{1180, 760}, [this](fw::Window&, fw::App& app) -> fw::AnyElement {
      if (!input) input = new_input_state(app);
      fw::Div root = fw::div().id("root").size_full();
      if (!shown) return root;
      CommandPalette palette("bench-palette");
      palette.groups = groups;
      palette.input_state = *input;
      if (all_rows) {
        palette.virtualize = true;
        palette.search_options.limit = groups.size() * 1000;
      }
      root.child(fw::div().w(fw::px(640)).h(fw::px(480)).flex().flex_col().child(
          fw::AnyElement(std::move(palette))));
      return root;
    });
    win->draw();
  }
  void show(bool on) {
    shown = on;
    win->refresh();
  }
};

void BM_PaletteOpenFrame(benchmark::State& state) {
  PalettePage page(1000, state.range(0) != 0);
  for (auto _ : state) {
    page.show(true);  // the frame that shows the palette
    state.PauseTiming();
    page.show(false);
    state.ResumeTiming();
  }
  state.SetLabel(state.range(0) != 0 ? "virtual list, every row" : "limit 12");
}
BENCHMARK(BM_PaletteOpenFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PaletteKeystroke(benchmark::State& state) {
  PalettePage page(1000, state.range(0) != 0);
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
  state.SetLabel(state.range(0) != 0 ? "virtual list, every row" : "limit 12");
}
BENCHMARK(BM_PaletteKeystroke)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The search alone, the share of a keystroke that does not depend on the rows drawn.
void BM_PaletteSearchKeystroke(benchmark::State& state) {
  const std::vector<CommandPaletteGroup> groups = bench_palette_groups(1000);
  const PaletteSearchOptions options;
  const char* const terms[] = {"s", "sh", "sha", "shar", "share"};
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(search_palette_items(groups, terms[i++ % 5], options, false));
  }
}
BENCHMARK(BM_PaletteSearchKeystroke)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
