// Frames of the form controls and the navigation menu on the off-screen Qt backend at 1180 × 760.

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench/offscreen_app.h"
#include "framework/accessibility/accessibility.h"
#include "framework/app/app.h"
#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/element/text.h"
#include "framework/platform/qt/detail/qt_scene_painter.h"
#include "framework/platform/qt/qt_platform.h"
#include "framework/platform/qt/qt_text_system.h"
#include "framework/platform/qt/scene_renderer.h"
#include "framework/text/bundled_fonts.h"
#include "framework/window/view.h"
#include "framework/window/window.h"
#include "ui-library/components/form_field/form_field.h"
#include "ui-library/components/forms/accordion.h"
#include "ui-library/components/forms/checkbox.h"
#include "ui-library/components/forms/collapsible.h"
#include "ui-library/components/forms/slider.h"
#include "ui-library/components/forms/switch.h"
#include "ui-library/components/forms/tabs.h"
#include "ui-library/components/icon_collection.h"
#include "ui-library/components/navigation/navigation_menu.h"
#include "ui-library/theme/design.h"

namespace {

using namespace vorl::components;
using namespace std::chrono_literals;
constexpr fw::Size kFormsViewport = {1180, 760};

struct FormsFixture : OffscreenApp {
  FormsFixture() : OffscreenApp(kFormsViewport) {}
  template <class Page>
  std::pair<std::unique_ptr<fw::Window>, fw::Entity<Page>> window(Page page) {
    auto w = std::make_unique<fw::Window>(
        *app, fw::WindowOptions{kFormsViewport, 16, 1, fw::layout::Direction::Ltr, text});
    auto root = app->update([&](fw::App& a) { return a.new_entity<Page>(std::move(page)); });
    w->set_root(fw::AnyView(root));
    app->update([&](fw::App& a) { w->draw(a); });
    return {std::move(w), root};
  }
  // The page drawn as a cached view inside the root, so that its render count shows whether
  // anything made it render again.
  template <class Page>
  struct Shell {
    fw::Entity<Page> page;
    fw::AnyElement render(fw::Window&, fw::Context<Shell>&) {
      fw::StyleRefinement full;
      full.width = fw::layout::percent(100);
      full.height = fw::layout::percent(100);
      return fw::AnyView(page).cached(full);
    }
  };
  template <class Page>
  std::pair<std::unique_ptr<fw::Window>, fw::EntityId> cached_window(Page page) {
    auto w = std::make_unique<fw::Window>(
        *app, fw::WindowOptions{kFormsViewport, 16, 1, fw::layout::Direction::Ltr, text});
    auto [root, id] = app->update([&](fw::App& a) {
      auto inner = a.new_entity<Page>(std::move(page));
      return std::pair(a.new_entity<Shell<Page>>(Shell<Page>{inner}), inner.id());
    });
    w->set_root(fw::AnyView(root));
    app->update([&](fw::App& a) { w->draw(a); });
    return {std::move(w), id};
  }
  void draw(fw::Window& w, bool refresh = true) {
    if (refresh) w.refresh();
    app->update([&](fw::App& a) { w.draw(a); });
  }
  bool move(fw::Window& w, fw::Point at) {
    return app->update([&](fw::App& a) {
      return w.dispatch_event(fw::PlatformInput(fw::MouseMoveEvent{at, {}, {}}), a);
    });
  }
};

FormsFixture& forms_fixture() {
  static FormsFixture f;
  return f;
}

// ---- Navigation menu ----

NavigationMenuItem nav_bench_item(std::string label, std::string path) {
  NavigationMenuItem item;
  item.label = std::move(label);
  item.icon = "i-lucide-book";
  item.to = vorl::router::Location{std::move(path), "", ""};
  return item;
}

// 20 top items, each with 3 children holding 2 leaves (200 items); 10 top items and one child of
// each of them open (20 expanded).
fw::AnyElement nav_vertical_menu() {
  std::vector<NavigationMenuItem> items;
  NavValues open;
  for (int i = 0; i < 20; ++i) {
    NavigationMenuItem top =
        nav_bench_item("Section " + std::to_string(i), "/s/" + std::to_string(i));
    top.to.reset();
    for (int j = 0; j < 3; ++j) {
      NavigationMenuItem mid = nav_bench_item("Group " + std::to_string(j), "/g");
      mid.to.reset();
      mid.default_open = i < 10 && j == 0;
      for (int k = 0; k < 2; ++k) {
        mid.children.push_back(nav_bench_item("Page " + std::to_string(k),
                                              "/p/" + std::to_string(i * 10 + j * 2 + k)));
      }
      top.children.push_back(std::move(mid));
    }
    if (i < 10) open.push_back("item-" + std::to_string(i));
    items.push_back(std::move(top));
  }
  return fw::AnyElement(
      fw::div()
          .w(fw::px(280))
          .child(fw::AnyElement(NavigationMenu("nav", std::move(items))
                                    .with_orientation(NavMenuOrientation::Vertical)
                                    .with_default_value(std::move(open)))));
}
struct NavVerticalPage {
  fw::AnyElement render(fw::Window&, fw::Context<NavVerticalPage>&) { return nav_vertical_menu(); }
};

// A bar of 20 triggers with content; for the sweep, an open delay keeps anything from opening
// while the pointer moves on.
fw::AnyElement nav_bar_menu(fw::Duration open_delay) {
  std::vector<NavigationMenuItem> items;
  for (int i = 0; i < 20; ++i) {
    NavigationMenuItem top;
    top.label = "T" + std::to_string(i);
    top.children.push_back(nav_bench_item("Link", "/l/" + std::to_string(i)));
    items.push_back(std::move(top));
  }
  return fw::AnyElement(fw::div().w_full().child(
      fw::AnyElement(NavigationMenu("nav", std::move(items)).with_open_delay(open_delay))));
}
struct NavBarPage {
  fw::AnyElement render(fw::Window&, fw::Context<NavBarPage>&) { return nav_bar_menu(300ms); }
};

// Whole frames of a page (argument 1: painted with QPainter too).
template <class Page>
void nav_frames(benchmark::State& state, Page page, const char* label) {
  auto& f = forms_fixture();
  auto [w, entity] = f.window(std::move(page));
  for (auto _ : state) {
    f.draw(*w);
    if (state.range(0) != 0) f.paint(*w);
  }
  state.SetLabel(state.range(0) != 0 ? label : "the same into the scene only");
}

void BM_NavVerticalFrame(benchmark::State& state) {
  nav_frames(state, NavVerticalPage{}, "200 items, 20 expanded: render, layout, paint");
}
BENCHMARK(BM_NavVerticalFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A horizontal bar of 10 triggers with 20 links each; with `unmount_on_hide` off every content is
// built and laid out, the first one shown.
struct NavHorizontalPage {
  fw::AnyElement render(fw::Window&, fw::Context<NavHorizontalPage>&) {
    std::vector<NavigationMenuItem> items;
    for (int i = 0; i < 10; ++i) {
      NavigationMenuItem top;
      top.label = "Menu " + std::to_string(i);
      for (int j = 0; j < 20; ++j) {
        top.children.push_back(
            nav_bench_item("Link " + std::to_string(j), "/h/" + std::to_string(i * 20 + j)));
      }
      items.push_back(std::move(top));
    }
    return fw::AnyElement(
        fw::div().w_full().child(fw::AnyElement(NavigationMenu("nav", std::move(items))
                                                    .with_unmount_on_hide(false)
                                                    .with_default_value(NavValues{"item-0"}))));
  }
};

void BM_NavHorizontalFrame(benchmark::State& state) {
  nav_frames(state, NavHorizontalPage{}, "10 x 20 links kept mounted: render, layout, paint");
}
BENCHMARK(BM_NavHorizontalFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_NavTriggerSweep(benchmark::State& state) {
  auto& f = forms_fixture();
  auto [w, page] = f.window(NavBarPage{});
  const auto renders = [&] { return w->render_count(page.id()); };
  const auto before = renders();
  float x = 0;
  std::int64_t moves = 0;
  for (auto _ : state) {
    x = x > 1170 ? 0 : x + 5;
    benchmark::DoNotOptimize(f.move(*w, {x, 20}));
    if (w->needs_draw()) f.draw(*w, false);
    ++moves;
  }
  state.counters["renders_per_move"] =
      moves ? static_cast<double>(renders() - before) / static_cast<double>(moves) : 0;
}
BENCHMARK(BM_NavTriggerSweep)->Unit(benchmark::kMicrosecond);

}  // namespace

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

// ---- Navigation menu: frames from the last input until idle ----
// The vertical menu of the frame case: a click on one of the first five section triggers in turn
// (each closes, and on the next round opens again); the bar: the pointer moved onto one trigger
// after another, its panel opening at once. Counted as for tabs.

struct NavClickPage {
  bool bar = false;
  fw::AnyElement render(fw::Window&, fw::Context<NavClickPage>&) {
    return bar ? nav_bar_menu(fw::Duration{}) : nav_vertical_menu();
  }
};

void BM_NavMenuFramesFromInputToIdle(benchmark::State& state) {
  const bool bar = state.range(0) != 0;
  fw::TestApp t;
  // Tall enough for the whole vertical menu with every section open: a click is never off screen.
  fw::Window window(t.app(), fw::WindowOptions{{1180, bar ? 760.0f : 2400.0f}, 16, 1});
  auto view = t.app().new_entity<NavClickPage>(NavClickPage{bar});
  window.set_root(fw::AnyView(view));
  (void)frames_until_idle(t, window);
  int worst = 0;
  std::size_t inputs = 0;
  for (auto _ : state) {
    const auto index = std::to_string(bar ? inputs % 2 : inputs % 5);
    const std::optional<fw::Point> at =
        center_of_node(window, fw::child_id("nav", "link-item-" + index));
    if (!at) {
      state.SkipWithError("the trigger was not drawn");
      return;
    }
    if (bar) {
      t.update([&](fw::App& a) { window.dispatch_event(fw::MouseMoveEvent{*at, {}, {}}, a); });
    } else {
      click_at(t, window, *at);
    }
    const int frames = frames_until_idle(t, window);
    // The first round closes sections that were open from the start.
    if (inputs++ >= 5) worst = std::max(worst, frames);
  }
  state.counters["frames_to_idle"] = worst;
  state.SetLabel(bar ? "bar: pointer onto a trigger" : "vertical: click on a section");
}
BENCHMARK(BM_NavMenuFramesFromInputToIdle)->Arg(0)->Arg(1)->Iterations(20);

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

namespace {

using namespace vorl::components;

// ---- Slider ----

constexpr fw::Size kSliderViewport = {480, 120};

// One reader-settings slider (maximum width, 10 to 100 in steps of 5) with its bubble.
struct SliderPage {
  fw::AnyElement render(fw::Window&, fw::Context<SliderPage>&) {
    fw::Div holder = fw::div().p(fw::px(40)).size_full();
    holder.child(fw::AnyElement(new_slider("max-width")
                                    .with_range(10, 100)
                                    .with_step(5)
                                    .with_default_value({60})
                                    .with_tooltip(true)));
    return fw::AnyElement(std::move(holder));
  }
};

struct SliderFixture : OffscreenApp {
  std::unique_ptr<fw::Window> window;

  SliderFixture() : OffscreenApp(kSliderViewport) {
    window = std::make_unique<fw::Window>(
        *app, fw::WindowOptions{kSliderViewport, 16, 1, fw::layout::Direction::Ltr, text});
    auto root = app->update([](fw::App& a) { return a.new_entity<SliderPage>(SliderPage{}); });
    window->set_root(fw::AnyView(root));
    draw();
    draw();  // the track's bounds are kept from the first layout
  }
  void draw() {
    app->update([&](fw::App& a) { window->draw(a); });
  }
  void paint() { OffscreenApp::paint(*window); }
  void send(fw::PlatformInput input) {
    app->update([&](fw::App& a) { window->dispatch_event(input, a); });
  }
};

// One step of a thumb drag: a pointer move sets the value, the slider renders again and the
// frame is painted. The pointer sweeps back and forth so that every step changes the value.
void BM_SliderDragStep(benchmark::State& state) {
  SliderFixture f;
  fw::HeldButtons left;
  left.set(fw::MouseButton::Left, true);
  const float y = 48;  // the track's middle line
  f.send(fw::MouseDownEvent{fw::MouseButton::Left, {240, y}, {}, 1});
  f.draw();
  f.send(fw::MouseMoveEvent{{260, y}, left, {}});  // past the drag threshold
  f.draw();
  const fw::EntityId view = *f.window->drawn_views().begin();
  const auto renders = f.window->render_count(view);
  float x = 60;
  float dx = 45;
  for (auto _ : state) {
    x += dx;
    if (x > 420 || x < 60) dx = -dx;
    f.send(fw::MouseMoveEvent{{x, y}, left, {}});
    f.draw();
    f.paint();
  }
  if (f.window->active_drag() == nullptr) state.SkipWithError("the drag did not start");
  // Every step must have moved the thumb and rendered the slider again.
  const auto rendered =
      static_cast<benchmark::IterationCount>(f.window->render_count(view) - renders);
  if (rendered < state.iterations()) {
    state.SkipWithError("a step left the value where it was");
  }
}
BENCHMARK(BM_SliderDragStep)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace forms_page_bench {

using namespace vorl::components;
// ---- Checkbox, switch, form field ----

// A settings-like page: 40 form fields in two columns, alternately a switch and a checkbox
// (every fourth a card), each field with a hint, every fifth with an error.
struct ToggleSettingsPage {
  int only = 0;  // 0 mixed; 1 switches, 2 list checkboxes, 3 card checkboxes only
  fw::AnyElement render(fw::Window&, fw::Context<ToggleSettingsPage>&) {
    fw::Div grid = fw::div().flex().flex_wrap().gap(fw::px(12)).p(fw::px(16)).size_full();
    for (int i = 0; i < 40; ++i) {
      FormField field = new_form_field("Setting " + std::to_string(i)).with_hint("Hint");
      if (i % 5 == 0) (void)std::move(field).with_error("Needs a value.");
      (void)std::move(field).with_control([i, only = only](const FormFieldContext& cx, fw::App&) {
        if (only == 1 || (only == 0 && i % 2 == 0)) {
          return FormControl{fw::AnyElement(new_switch(fw::ElementId("switch", i))
                                                .with_label("Enabled")
                                                .with_default_value(i % 3 == 0)
                                                .with_field(cx)),
                             std::nullopt};
        }
        Checkbox box = new_checkbox(fw::ElementId("check", i))
                           .with_label("Include")
                           .with_description("Applies to new series")
                           .with_default_value(CheckState(i % 3))
                           .with_field(cx);
        if (only == 3 || (only == 0 && i % 4 == 1)) {
          (void)std::move(box).with_variant(CheckboxVariant::Card);
        }
        return FormControl{fw::AnyElement(std::move(box)), std::nullopt};
      });
      grid.child(fw::AnyElement(fw::div().w(fw::px(270)).child(fw::AnyElement(std::move(field)))));
    }
    return fw::AnyElement(std::move(grid));
  }
};

// Render, layout and paint into the scene; the argument adds QPainter.
void BM_ToggleSettingsFrame(benchmark::State& state) {
  auto& f = forms_fixture();
  auto w = f.cached_window(ToggleSettingsPage{}).first;
  for (auto _ : state) {
    f.draw(*w);
    if (state.range(0) != 0) f.paint(*w);
  }
  state.SetLabel(state.range(0) != 0 ? "with QPainter" : "into the scene");
}
BENCHMARK(BM_ToggleSettingsFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Pointer moves across the page, each followed by a frame: switches and list checkboxes keep no
// hover state, so the page does not render; unchecked cards change their look under the pointer.
void BM_ToggleSettingsPointerSweep(benchmark::State& state) {
  auto& f = forms_fixture();
  auto [w, page] = f.cached_window(ToggleSettingsPage{static_cast<int>(state.range(0))});
  const auto renders = w->render_count(page);
  float x = 0;
  for (auto _ : state) {
    x = x > 1170 ? 0 : x + 7;
    benchmark::DoNotOptimize(f.move(*w, {x, 40 + static_cast<float>(static_cast<int>(x) % 600)}));
    f.draw(*w, false);
  }
  // Only the cards' hover look renders the page (entering or leaving a card).
  state.counters["page renders"] = static_cast<double>(w->render_count(page) - renders);
}
BENCHMARK(BM_ToggleSettingsPointerSweep)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace forms_page_bench

BENCHMARK_MAIN();
