// Form controls on the test platform (render, layout, prepaint, paint and present; no
// rasterising), 1180 × 760.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "framework/accessibility/accessibility.h"
#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/element/text.h"
#include "framework/window/view.h"
#include "framework/window/window.h"
#include "ui-library/components/forms/accordion.h"
#include "ui-library/components/forms/collapsible.h"
#include "ui-library/components/forms/tabs.h"

namespace {

using namespace std::chrono_literals;

// ---- Tabs and collapsible: frames from the last input until the window is idle ----
// A click on a tab (or on the collapsible's trigger), one frame, then the clock jumps past the
// 200 ms animation; the counter is the most frames any click took until nothing asked for another
// (the first click, which measures the collapsible's content, is left out).

struct FormsPage {
  bool collapsible = false;
  fw::AnyElement render(fw::Window&, fw::Context<FormsPage>&) {
    fw::Div page = fw::div().size_full().p(fw::px(16));
    if (collapsible) {
      page.child(fw::AnyElement(
          new_collapsible_for_bench().child(fw::AnyElement(fw::div().h(fw::px(120))))));
    } else {
      std::vector<vorl::components::TabsItem> items;
      for (const char* label : {"All", "In progress", "Downloaded"}) {
        items.push_back(
            vorl::components::set_tab_badge(vorl::components::TabsItem{.label = label}, "12"));
      }
      page.child(fw::AnyElement(vorl::components::new_tabs("tabs", std::move(items))));
    }
    return fw::AnyElement(std::move(page));
  }
  static vorl::components::Collapsible new_collapsible_for_bench() {
    return vorl::components::new_collapsible("section", "Details")
        .with_icon("i-lucide-chevron-down")
        .with_rotate_icon(true);
  }
};

std::optional<fw::Point> center_of_node(const fw::Window& window, const fw::ElementId& id) {
  for (const auto& n : window.accessibility_tree().nodes) {
    if (!n.key.id.path.empty() && n.key.id.path.back() == id) {
      return fw::Point{n.bounds.origin.x + n.bounds.size.width / 2,
                       n.bounds.origin.y + n.bounds.size.height / 2};
    }
  }
  return std::nullopt;
}

// Frames drawn until the window needs none; the clock jumps 200 ms after the first.
int frames_until_idle(fw::TestApp& t, fw::Window& window) {
  int frames = 0;
  while (window.needs_draw() && frames < 50) {
    t.update([&](fw::App& a) { window.draw(a); });
    if (++frames == 1) t.advance_clock(200ms);
  }
  return frames;
}

void click_at(fw::TestApp& t, fw::Window& window, fw::Point at) {
  t.update([&](fw::App& a) {
    window.dispatch_event(fw::MouseMoveEvent{at, {}, {}}, a);
    window.dispatch_event(fw::MouseDownEvent{fw::MouseButton::Left, at, {}, 1}, a);
    window.dispatch_event(fw::MouseUpEvent{fw::MouseButton::Left, at, {}, 1}, a);
  });
}

void frames_after_clicks(benchmark::State& state, bool collapsible) {
  fw::TestApp t;
  fw::Window window(t.app(), fw::WindowOptions{{1180, 760}, 16, 1});
  auto view = t.app().new_entity<FormsPage>(FormsPage{collapsible});
  window.set_root(fw::AnyView(view));
  (void)frames_until_idle(t, window);
  int worst = 0;
  std::size_t clicks = 0;
  for (auto _ : state) {
    const fw::ElementId target =
        collapsible ? fw::ElementId("section")
                    : fw::child_id("tabs", std::to_string(clicks % 2 == 0 ? 1 : 0));
    const std::optional<fw::Point> at = center_of_node(window, target);
    if (!at) {
      state.SkipWithError("the control was not drawn");
      return;
    }
    click_at(t, window, *at);
    const int frames = frames_until_idle(t, window);
    if (clicks++ > 0) worst = std::max(worst, frames);
  }
  state.counters["frames_to_idle"] = worst;
}

void BM_TabsFramesFromClickToIdle(benchmark::State& state) { frames_after_clicks(state, false); }
BENCHMARK(BM_TabsFramesFromClickToIdle)->Iterations(20);

void BM_CollapsibleFramesFromClickToIdle(benchmark::State& state) {
  frames_after_clicks(state, true);
}
BENCHMARK(BM_CollapsibleFramesFromClickToIdle)->Iterations(20);

// ---- Accordion: a frame of 100 items while one opens; frames from a click until idle ----

struct AccordionPage {
  std::vector<vorl::components::AccordionItem> items;
  fw::AnyElement render(fw::Window&, fw::Context<AccordionPage>&) {
    vorl::components::Accordion accordion;
    accordion.items = items;
    accordion.multiple = true;
    return fw::AnyElement(fw::div().size_full().overflow_hidden().child(std::move(accordion)));
  }
};

std::vector<vorl::components::AccordionItem> hundred_accordion_items() {
  std::vector<vorl::components::AccordionItem> items;
  for (int i = 0; i < 100; ++i) {
    items.push_back({.label = "Question " + std::to_string(i),
                     .content = "The answer to question " + std::to_string(i) + "."});
  }
  return items;
}

// A whole frame of 100 items while item 3 opens (the clock held halfway through its animation).
void BM_AccordionFrame_100Items_OneAnimating(benchmark::State& state) {
  fw::TestApp t;
  fw::Window window(t.app(), fw::WindowOptions{{1180, 760}, 16, 1});
  auto view = t.app().new_entity<AccordionPage>(AccordionPage{hundred_accordion_items()});
  window.set_root(fw::AnyView(view));
  t.update([&](fw::App& a) { window.draw(a); });
  const std::optional<fw::Point> at = center_of_node(window, fw::ElementId(std::int64_t(3)));
  if (!at) {
    state.SkipWithError("the trigger was not drawn");
    return;
  }
  click_at(t, window, *at);
  t.update([&](fw::App& a) { window.draw(a); });
  t.advance_clock(100ms);
  t.update([&](fw::App& a) { window.draw(a); });
  for (auto _ : state) {
    t.update([&](fw::App& a) {
      window.mark_view_dirty(view.id());
      window.draw(a);
    });
  }
  state.counters["primitives"] = static_cast<double>(window.scene().primitives.size());
}
BENCHMARK(BM_AccordionFrame_100Items_OneAnimating)->Unit(benchmark::kMicrosecond);

// Clicks on the first five triggers in turn (opening, then closing them), as for tabs.
void BM_AccordionFramesFromClickToIdle(benchmark::State& state) {
  fw::TestApp t;
  fw::Window window(t.app(), fw::WindowOptions{{1180, 760}, 16, 1});
  auto view = t.app().new_entity<AccordionPage>(AccordionPage{hundred_accordion_items()});
  window.set_root(fw::AnyView(view));
  (void)frames_until_idle(t, window);
  int worst = 0;
  std::size_t clicks = 0;
  for (auto _ : state) {
    const auto index = static_cast<std::int64_t>(clicks % 5);
    const std::optional<fw::Point> at = center_of_node(window, fw::ElementId(index));
    if (!at) {
      state.SkipWithError("the trigger was not drawn");
      return;
    }
    click_at(t, window, *at);
    const int frames = frames_until_idle(t, window);
    // Each item's first opening measures its body once.
    if (clicks++ >= 5) worst = std::max(worst, frames);
  }
  state.counters["frames_to_idle"] = worst;
}
BENCHMARK(BM_AccordionFramesFromClickToIdle)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
