// Resizing a dashboard panel: a typical page (group, inline sidebar with ten links, a panel with
// navbar, toolbar and a body of 10 sections) re-laid out per pointer move of a drag of the
// sidebar's handle, whole frames on the test platform (dispatch, render, layout, prepaint, paint);
// opening and closing the search with Ctrl+K, frame by frame; and the UI thread's share of a
// changing `set` on the file storage (the end of a drag), in the system's temporary folder.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/element/text.h"
#include "framework/window/view.h"
#include "framework/window/window.h"
#include "scratch_folder.h"
#include "ui-library/components/dashboard/group.h"
#include "ui-library/components/dashboard/navbar.h"
#include "ui-library/components/dashboard/panel.h"
#include "ui-library/components/dashboard/search.h"
#include "ui-library/components/dashboard/search_button.h"
#include "ui-library/components/dashboard/sidebar.h"
#include "ui-library/components/dashboard/storage.h"
#include "ui-library/components/input/state.h"
#include "ui-library/components/sectioned_scroll/sectioned_scroll.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace vc = vorl::components;

// Sorts the caller's samples in place, so their time order is gone afterwards. An empty list
// returns early, leaving the counters unset, because back() and the indexing below need at least
// one sample.
void report_resize_frames(benchmark::State& state, std::vector<double>& ms) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  // With an even count this is the upper of the two middle samples: of 4, the third.
  state.counters["median_ms"] = ms[ms.size() / 2];
  // Up to 100 samples this index is the last one, so the figure equals the maximum; with 200
  // samples it is 198, the second longest.
  state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
  state.counters["max_ms"] = ms.back();
}

// 20 rows of a text each.
struct ResizeBenchSection {
  // Sets where the row numbers begin: section 3 draws "Series 60" to "Series 79", so no two
  // sections show the same text.
  int index = 0;
  fw::AnyElement render(fw::Window&, fw::Context<ResizeBenchSection>&) {
    fw::Div column = fw::div().flex_col().gap(fw::px(4));
    for (int r = 0; r < 20; ++r) {
      column = fw::Div(std::move(column).child(fw::AnyElement(
          fw::div().h(fw::px(28)).flex().items_center().child(fw::AnyElement(
              std::string("Series ") + std::to_string(index * 20 + r))))));
    }
    return fw::AnyElement(std::move(column));
  }
};

// The elements are built anew in each render, while the section entities and the search's input
// state live here and carry over from frame to frame.
struct ResizeBenchPage {
  std::vector<fw::Entity<ResizeBenchSection>> sections;
  std::optional<fw::Entity<vc::InputState>> input;
  fw::AnyElement render(fw::Window&, fw::Context<ResizeBenchPage>& cx) {
    // Made in the first render, where a context is at hand, and kept; without the check each frame
    // would start with a new input state.
    if (!input) input = vc::new_input_state_with_str(cx);
    vc::DashboardGroup group;
    group.persistent = false;
    group.unit = vc::DashboardSizeUnit::Percent;
    // The benchmark finds the column and its handle through this id, so "main" here must match the
    // one in BM_SidebarHandleDrag.
    vc::DashboardSidebar sidebar("main");
    sidebar.resizable = true;
    sidebar.collapsible = true;
    sidebar.header = [](bool collapsed, bool, fw::Window&, fw::App&) {
      vc::DashboardSearchButton button;
      button.shortcut_keys = {"meta", "k"};
      button.icon = "i-lucide-search";
      button.collapsed = collapsed;
      button.block = true;
      return fw::AnyElement(std::move(button));
    };
    for (int i = 0; i < 10; ++i) {
      sidebar.children.push_back(fw::AnyElement(
          fw::div().h(fw::px(32)).flex().items_center().child(fw::text("Link " + std::to_string(i)))));
    }
    vc::DashboardNavbar navbar("page-navbar");
    navbar.title = "Library";
    vc::DashboardToolbar toolbar("page-toolbar");
    toolbar.left.push_back(fw::AnyElement(fw::div().child(fw::AnyElement("All shelves"))));
    vc::SectionedScroll body("page-sections");
    body.style.width = fw::layout::percent(100);
    body.style.height = fw::layout::percent(100);
    std::vector<fw::AnyView> views;
    for (const auto& s : sections) views.emplace_back(s);
    body.sections = std::move(views);
    vc::DashboardPanel panel("page");
    panel.header.push_back(fw::AnyElement(std::move(navbar)));
    panel.header.push_back(fw::AnyElement(std::move(toolbar)));
    panel.body.push_back(fw::AnyElement(std::move(body)));
    group.child(fw::AnyElement(std::move(sidebar)));
    group.child(fw::AnyElement(std::move(panel)));
    group.child(fw::AnyElement(vc::DashboardSearch("search", *input)));
    return fw::AnyElement(fw::div().relative().size_full().child(fw::AnyElement(std::move(group))));
  }
};

// The app is declared first because the window and the entities are made from it; members are
// destroyed in reverse order, so it also outlives them.
struct OpenShell {
  fw::TestApp t;
  fw::Window window;
  fw::Entity<ResizeBenchPage> view;

  OpenShell() : window(t.app(), fw::WindowOptions{{1280, 800}, 16, 1}), view(make(t)) {
    window.set_root(fw::AnyView(view));
    // Frames drawn before any measuring: they keep the first layout out of the samples and give
    // bounds_of drawn elements to search.
    for (int i = 0; i < 4; ++i) frame();
  }
  // Static, as it runs in the constructor's initialiser list before `view` exists; it uses only
  // the app it is handed.
  static fw::Entity<ResizeBenchPage> make(fw::TestApp& t) {
    ResizeBenchPage page;
    for (int i = 0; i < 10; ++i) {
      page.sections.push_back(t.app().new_entity<ResizeBenchSection>(ResizeBenchSection{i}));
    }
    return t.app().new_entity<ResizeBenchPage>(std::move(page));
  }
  // Draws only when the window asks for it, then runs the work that is ready, so an event that
  // changes nothing costs no draw in the sample.
  void frame() {
    t.update([&](fw::App& a) {
      if (window.needs_draw()) window.draw(a);
    });
    t.run_until_parked();
  }
  std::optional<fw::Bounds> bounds_of(const fw::ElementId& id) const {
    for (const auto& [gid, bounds] : window.drawn_elements()) {
      // Compares just the last part of the path, and the first match wins, so an id looked up here
      // should be unique among the drawn elements. The empty check comes first because back()
      // needs an element.
      if (!gid.path.empty() && gid.path.back() == id) return bounds;
    }
    return std::nullopt;
  }
  std::optional<fw::Point> centre_of(const fw::ElementId& id) const {
    const auto b = bounds_of(id);
    if (!b) return std::nullopt;
    return fw::Point{b->origin.x + b->size.width / 2, b->origin.y + b->size.height / 2};
  }
  // Only dispatches; the result shows in drawn_elements after the next frame().
  void send(const fw::PlatformInput& input) {
    t.update([&](fw::App& a) { window.dispatch_event(input, a); });
  }
};

void BM_SidebarHandleDrag(benchmark::State& state) {
  OpenShell open;
  const auto start = open.centre_of(fw::child_id(fw::child_id("main", "handle"), "hit-area"));
  if (!start) {
    state.SkipWithError("the sidebar's handle was not drawn");
    return;
  }
  fw::HeldButtons left;
  left.set(fw::MouseButton::Left, true);
  // The pointer reaches the handle with no button held before the press; the moves in the loop
  // pass `left` to count as a drag.
  open.send(fw::MouseMoveEvent{*start, {}, {}});
  open.send(fw::MouseDownEvent{fw::MouseButton::Left, *start, {}, 1});
  open.frame();
  std::vector<double> ms;
  // Starting values that any real width replaces; if the sidebar were never found, the counters
  // would show 1e9 and 0.
  float narrowest = 1e9f, widest = 0;
  int step = 0;
  for (auto _ : state) {
    // Back and forth over 60 px, inside the 10 %–20 % range (128–256 px).
    const float dx = static_cast<float>((step++ % 30) - 15) * 2;
    const auto begin = Clock::now();
    // The position is taken from the start point, not the last move, so errors don't add up. It
    // runs from -30 to +28 px in steps of 2, then returns to -30 in one move, every 30 iterations.
    open.send(fw::MouseMoveEvent{{start->x + dx, start->y}, left, {}});
    open.frame();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
    // The sample is already taken; pausing also keeps the search through the drawn elements out of
    // the benchmark's own time.
    state.PauseTiming();
    if (const auto b = open.bounds_of("main")) {
      narrowest = std::min(narrowest, b->size.width);
      widest = std::max(widest, b->size.width);
    }
    state.ResumeTiming();
  }
  // The drag really resized: the column's width range over the frames.
  state.counters["sidebar_min_px"] = narrowest;
  state.counters["sidebar_max_px"] = widest;
  // Lets the button go so that the drag is over before the shell is torn down.
  open.send(fw::MouseUpEvent{fw::MouseButton::Left, *start, {}, 1});
  report_resize_frames(state, ms);
}
BENCHMARK(BM_SidebarHandleDrag);

void BM_SearchOpenAndClose(benchmark::State& state) {
  OpenShell open;
  fw::Keystroke ctrl_k;
  ctrl_k.key = "k";
  ctrl_k.modifiers.control = true;
  std::vector<double> ms;
  for (auto _ : state) {
    const auto begin = Clock::now();
    open.send(fw::KeyDownEvent{ctrl_k, false});
    open.frame();
    // Moves the test app's virtual clock, so the 250 ms are not waited for and the sample holds
    // only the work of the two frames around it.
    open.t.advance_clock(std::chrono::milliseconds(250));
    open.frame();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
  }
  report_resize_frames(state, ms);
}
BENCHMARK(BM_SearchOpenAndClose);

// A window's worth of records (a few groups, each with panels and a sidebar); every set changes one.
void BM_FileStorageChangingSet(benchmark::State& state) {
  const auto folder = velpra::bench::make_scratch_folder("velpra-dashboard");
  if (folder.empty()) {
    state.SkipWithError("no scratch folder");
    return;
  }
  vc::FileDashboardStorage storage(folder / "dashboard.json");
  // Written before the timing starts, so each measured set works on a storage that already holds
  // these 12 records.
  for (int i = 0; i < 12; ++i) storage.set("dashboard-panel-page-" + std::to_string(i), 50, false);
  std::vector<double> ms;
  float size = 10;
  for (auto _ : state) {
    // Each value differs from the one before, so no set repeats the stored size: 10.5, 11 and so
    // on to 20, then 10 again, a round of 21 sets.
    size = size >= 20 ? 10 : size + 0.5f;
    const auto begin = Clock::now();
    storage.set("dashboard-sidebar-main", size, false);
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
  }
  report_resize_frames(state, ms);
}
BENCHMARK(BM_FileStorageChangingSet);

}  // namespace

BENCHMARK_MAIN();
