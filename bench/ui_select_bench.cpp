// Choice controls and the date texts of the file lists.
// The listbox on a 1180 × 760 test window. The stand-alone listbox over 10,000 options in
// its virtual mode: the frame that first shows it, a highlight move with its frame, and one
// typed character in its search field with the frame after it (filtering and ranking every
// option). The filter alone per keystroke, for ASCII and for accented labels, at terms of 1, 3
// and 10 characters. A virtual listbox over 100,000 shared options: a highlight move with its
// frame and the rows it built. The path field's input menu over 10,000 suggestions, per typed
// character.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/accessibility/accessibility.h"
#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/window/testing/test_window.cpp"
#include "framework/window/testing/test_window.h"
#include "ui-library/components/action/catalog.h"
#include "ui-library/components/calendar/calendar.h"
#include "ui-library/components/focus.h"
#include "ui-library/components/icon_collection.h"
#include "ui-library/components/input/state.h"
#include "ui-library/components/input/view.h"
#include "ui-library/components/input_menu/input_menu.h"
#include "ui-library/components/listbox/listbox.h"
#include "ui-library/components/select/select.h"
#include "ui-library/testing/alloc_count.cpp"

namespace {

using vorl::components::CalendarDate;
using vorl::components::CalendarSystem;

// A file browser column: one short date per row, from file days spread over fifty-five years.
void BM_FormatDateShort10000(benchmark::State& state) {
  std::vector<CalendarDate> dates;
  dates.reserve(10000);
  for (std::int64_t i = 0; i < 10000; ++i) dates.push_back(vorl::components::date_from_days(i * 2));
  for (auto _ : state) {
    for (const CalendarDate& date : dates) {
      std::string text = vorl::components::format_date_short(date);
      benchmark::DoNotOptimize(text.data());
    }
  }
}
BENCHMARK(BM_FormatDateShort10000)->Unit(benchmark::kMicrosecond);

void BM_GregorianRoundTrip(benchmark::State& state) {
  std::int64_t n = -800000;
  const auto before = vorl::testing::allocation_count();
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        vorl::components::calendar_date_to_days(vorl::components::date_from_days(n)));
    n = n < 800000 ? n + 1 : -800000;
  }
  state.counters["allocs"] =
      benchmark::Counter(static_cast<double>(vorl::testing::allocation_count() - before),
                         benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_GregorianRoundTrip);

void BM_HebrewToDays(benchmark::State& state) {
  std::int32_t year = 5600;
  std::uint8_t month = 1;
  const auto before = vorl::testing::allocation_count();
  for (auto _ : state) {
    benchmark::DoNotOptimize(vorl::components::calendar_date_to_days(
        CalendarDate{year, month, 15, CalendarSystem::Hebrew}));
    month = month == 13 ? 1 : month + 1;
    if (month == 1) year = year == 6000 ? 5600 : year + 1;
  }
  state.counters["allocs"] =
      benchmark::Counter(static_cast<double>(vorl::testing::allocation_count() - before),
                         benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_HebrewToDays);

using namespace vorl::components;

const char* const kSelectWords[] = {"chapter", "volume", "extra",   "prologue",  "side story",
                                    "omake",   "finale", "special", "interlude", "epilogue"};
const char* const kSelectAccented[] = {"chapître", "Éducation", "été",  "Ångström", "naïve",
                                       "façade",   "Señor",     "Über", "crème",    "Øresund"};

std::vector<ListboxGroup> select_bench_items(std::size_t n, bool accented) {
  const char* const* words = accented ? kSelectAccented : kSelectWords;
  ListboxGroup g;
  g.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    g.emplace_back("v" + std::to_string(i), std::string(words[i % 10]) + " " +
                                                words[(i / 10) % 10] + " " + std::to_string(i));
  }
  return {std::move(g)};
}

struct ListboxPage {
  fw::TestApp t;
  std::vector<ListboxGroup> items;
  // Options the caller keeps and hands over without a copy (they are shown unfiltered).
  std::shared_ptr<const std::vector<ListboxGroup>> shared;
  std::optional<fw::Entity<InputState>> input;
  std::optional<fw::testing::TestWindow> win;
  bool shown = false;
  std::size_t renders = 0;

  explicit ListboxPage(std::size_t options = 10000, bool share = false)
      : items(select_bench_items(options, false)) {
    if (share) shared = std::make_shared<const std::vector<ListboxGroup>>(std::move(items));
    t.update([](fw::App& app) {
      register_library_actions(app);
      register_focus_bindings(app);
      register_text_input_bindings(app);
      install_builtin_icons(app);
    });
    win.emplace(t, fw::Size{1180, 760}, [this](fw::Window& w, fw::App& a) -> fw::AnyElement {
      fw::Div root = fw::div().id("root").size_full();
      if (!shown) return root;
      if (!input) input = new_input_state_with_str(a);
      ++renders;
      Listbox box(fw::ElementId("bench-listbox"));
      if (shared) {
        box.shared_items = shared;
      } else {
        box.items = items;
      }
      box.virtualize = true;
      box.search_input = input;
      box.search_term = *input->read(a).text;
      root.child(std::move(box).render(w, a));
      return root;
    });
    win->draw();
  }
};

void BM_ListboxOpenFrame(benchmark::State& state) {
  ListboxPage page;
  for (auto _ : state) {
    page.shown = true;
    page.win->refresh();
    state.PauseTiming();
    page.shown = false;
    page.win->refresh();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ListboxOpenFrame)->Unit(benchmark::kMillisecond);

void BM_ListboxHighlightMoveFrame(benchmark::State& state) {
  ListboxPage page;
  page.shown = true;
  page.win->refresh();
  page.win->window().focus(page.input->read(page.t.app()).focus_handle);
  page.win->refresh();
  for (auto _ : state) page.win->keystroke("down");
}
BENCHMARK(BM_ListboxHighlightMoveFrame)->Unit(benchmark::kMillisecond);

// A virtual listbox over 100,000 options the caller shares: a highlight move with its frame, and
// how many rows were built against how many are in view.
void BM_VirtualListbox100kHighlightMoveFrame(benchmark::State& state) {
  ListboxPage page(100000, true);
  page.shown = true;
  page.win->refresh();
  page.win->window().focus(page.input->read(page.t.app()).focus_handle);
  page.win->refresh();
  for (auto _ : state) page.win->keystroke("down");
  std::size_t rows = 0;
  for (const auto& n : page.win->window().accessibility_tree().nodes) {
    if (n.role == fw::accessibility::Role::Option) ++rows;
  }
  const auto content = page.win->find(fw::child_id(fw::ElementId("bench-listbox"), "content"));
  const float row_height = 32;  // md
  state.counters["rows_built"] = static_cast<double>(rows);
  state.counters["rows_in_view"] = content ? std::ceil(content->size.height / row_height) : 0;
}
BENCHMARK(BM_VirtualListbox100kHighlightMoveFrame)->Unit(benchmark::kMillisecond);

void BM_ListboxTypedCharacterFrame(benchmark::State& state) {
  ListboxPage page;
  page.shown = true;
  page.win->refresh();
  page.win->window().focus(page.input->read(page.t.app()).focus_handle);
  page.win->refresh();
  const std::size_t renders_before = page.renders;
  for (auto _ : state) {
    page.win->type_text("e");
    state.PauseTiming();
    page.win->keystroke("backspace");
    state.ResumeTiming();
  }
  state.counters["renders"] = benchmark::Counter(
      static_cast<double>(page.renders - renders_before) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_ListboxTypedCharacterFrame)->Unit(benchmark::kMillisecond);

// Argument 2: 0, the select's search over the items its caller keeps (it picks them by
// address); 1, the stand-alone listbox's over items handed to it by value.
void BM_ListboxFilterKeystroke(benchmark::State& state) {
  const bool accented = state.range(0) != 0;
  const std::vector<ListboxGroup> items = select_bench_items(10000, accented);
  // Terms of 1, 3 and 10 characters; "e" matches every label, the worst case.
  const char* const ascii[] = {"e", "sid", "side story"};
  const char* const accents[] = {"é", "été", "été Ångstr"};
  const std::size_t which = state.range(1) == 1 ? 0 : state.range(1) == 3 ? 1 : 2;
  const std::string term = accented ? accents[which] : ascii[which];
  const bool by_value = state.range(2) != 0;
  for (auto _ : state) {
    if (!by_value) {
      benchmark::DoNotOptimize(filter_and_rank_group_refs(items, term));
      continue;
    }
    // The caller hands its items over by value; the copy is its own, not the keystroke's.
    state.PauseTiming();
    std::vector<ListboxGroup> copy = items;
    state.ResumeTiming();
    benchmark::DoNotOptimize(filter_and_rank_groups(std::move(copy), term));
  }
}
BENCHMARK(BM_ListboxFilterKeystroke)
    ->ArgsProduct({{0, 1}, {1, 3, 10}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// A select menu over 10,000 options with its virtual list, as the reader's chapter select: the
// caller shares its items, or hands the select a copy on every render.
struct SelectMenuPage {
  fw::TestApp t;
  std::vector<ListboxGroup> items;
  std::shared_ptr<const std::vector<ListboxGroup>> shared;
  std::optional<fw::testing::TestWindow> win;
  bool shown = false;

  SelectMenuPage(bool accented, bool copied) : items(select_bench_items(10000, accented)) {
    if (!copied) shared = std::make_shared<const std::vector<ListboxGroup>>(items);
    t.update([](fw::App& app) {
      register_library_actions(app);
      register_focus_bindings(app);
      register_text_input_bindings(app);
      install_builtin_icons(app);
    });
    win.emplace(t, fw::Size{1180, 760}, [this](fw::Window& w, fw::App& a) -> fw::AnyElement {
      fw::Div root = fw::div().id("root").size_full();
      if (!shown) return root;
      SelectProps p = select_menu_props(fw::ElementId("bench-select"));
      if (shared) {
        p.shared_items = shared;
      } else {
        p.items = items;
      }
      p.virtualize = true;
      p.width = 300;
      root.child(render_select(std::move(p), w, a));
      return root;
    });
    win->draw();
  }
  fw::Point trigger() {
    return win->center_of(fw::child_id(fw::ElementId("bench-select"), "trigger"));
  }
};

// From a drawn, closed select to the first frame with the popup (render, layout, paint).
// Argument: 0 shared items, 1 copied.
void BM_SelectMenuOpenFrame(benchmark::State& state) {
  SelectMenuPage page(false, state.range(0) != 0);
  page.shown = true;
  page.win->refresh();
  page.win->keystroke("tab");  // the trigger takes the focus
  for (auto _ : state) {
    page.win->keystroke("enter");
    state.PauseTiming();
    page.win->keystroke("escape");
    page.win->advance_clock(std::chrono::milliseconds(200));  // the fade-out ends
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SelectMenuOpenFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One character typed into the open menu's search field, with the frame after it: every
// option filtered and ranked. ASCII and accented labels; shared items (0) or copied (1).
void BM_SelectMenuTypedCharacterFrame(benchmark::State& state) {
  SelectMenuPage page(state.range(0) != 0, state.range(1) != 0);
  page.shown = true;
  page.win->refresh();
  page.win->click(page.trigger());
  const std::string typed = state.range(0) != 0 ? "é" : "e";
  const auto before = vorl::testing::allocation_count();
  for (auto _ : state) {
    page.win->type_text(typed);
    state.PauseTiming();
    page.win->keystroke("backspace");
    state.ResumeTiming();
  }
  state.counters["allocs"] =
      benchmark::Counter(static_cast<double>(vorl::testing::allocation_count() - before),
                         benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SelectMenuTypedCharacterFrame)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The path field's input menu over 10,000 suggestions (free text, no filter, virtual list): one
// typed character end to end (the observer, opening, the highlight, render and frame).
void BM_PathInputMenuTypedCharacterFrame(benchmark::State& state) {
  fw::TestApp t;
  t.update([](fw::App& app) {
    register_library_actions(app);
    register_focus_bindings(app);
    register_text_input_bindings(app);
    install_builtin_icons(app);
  });
  const auto input = t.update([](fw::App& app) { return new_input_state_with_str(app); });
  ListboxGroup group;
  group.reserve(10000);
  for (int i = 0; i < 10000; ++i) {
    const std::string name = "folder-" + std::to_string(i);
    group.emplace_back("/home/ana/" + name + "/", name);
  }
  // Argument 0: the caller keeps its listing and shares it with the menu; 1: it hands the menu a
  // copy on every render.
  const bool copied = state.range(0) != 0;
  const auto suggestions = std::make_shared<const std::vector<ListboxGroup>>(
      std::vector<ListboxGroup>{std::move(group)});
  fw::testing::TestWindow win(t, fw::Size{1180, 760}, [&](fw::Window& w, fw::App& a) {
    InputMenu menu(fw::ElementId("bench-path"), input);
    menu.free_text = true;
    menu.ignore_filter = true;
    menu.virtual_list = true;
    menu.trailing = TrailingMode::Off;
    menu.leading_icon = "i-lucide-folder";
    if (copied) {
      menu.items = *suggestions;
    } else {
      menu.shared_items = suggestions;
    }
    return fw::AnyElement(
        fw::div().id("root").size_full().p(fw::px(40)).child(std::move(menu).render(w, a)));
  });
  win.draw();
  win.click(win.center_of(fw::child_id(fw::ElementId("bench-path"), "input")));
  win.type_text("/home/ana/");
  const auto before = vorl::testing::allocation_count();
  for (auto _ : state) {
    win.type_text("f");
    state.PauseTiming();
    win.keystroke("backspace");
    state.ResumeTiming();
  }
  state.counters["allocs"] =
      benchmark::Counter(static_cast<double>(vorl::testing::allocation_count() - before),
                         benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PathInputMenuTypedCharacterFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
