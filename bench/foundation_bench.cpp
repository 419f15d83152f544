// The component library's foundation between a keystroke and its answer, and around a frame:
// - `init_component_library` on a fresh app with the Qt text system (goal: under 20 ms);
// - a keystroke through an attached shortcut set of 50 entries, and an arrow key in a roving
//   toolbar of 10 items (goal: under 2 µs each);
// - Shift+Tab out of the first element of a 10-element focus trap in a window with 2,000 tab
//   stops (goal: under 1 ms);
// - a 1180 × 760 frame with and without `WindowFrame` and a `TitleBar` (goal: the frame adds under
//   0.3 ms; an unchanged frame makes no platform call, counted as `platform_calls`);
// - an announcement and the frame after it (goal: one re-render of the live regions, under 0.2 ms).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/app/app.h"
#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/element/text.h"
#include "framework/platform/qt/qt_platform.h"
#include "framework/platform/qt/qt_text_system.h"
#include "framework/testing/fake_platform_window.h"
#include "framework/window/view.h"
#include "framework/window/window.h"
#include "framework/window/window_host.h"
#include "ui-library/components/action/catalog.h"
#include "ui-library/components/announce.h"
#include "ui-library/components/focus.h"
#include "ui-library/components/providers.h"
#include "ui-library/components/roving.h"
#include "ui-library/components/shortcuts.h"
#include "ui-library/components/window.h"
#include "ui-library/launch/launch.h"
#include "ui-library/theme/design.h"

namespace {

using namespace vorl::components;

// Times one step per pass, an initialisation, a key press or a frame, with the setup kept out of
// the measurement. The key benchmarks share an order: make an app and a window, set a page entity
// as its root, draw once so that the page's elements and focus handles are in the window, then
// focus an element and dispatch a prepared key event. The frame benchmarks also draw once before
// the loop and take their counters as differences from that point. What a time can't show, such as
// where the focus landed or how often a view rendered, is checked or reported after the loop.
void BM_InitComponentLibrary(benchmark::State& state) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The benchmark library calls this function several times while it looks for an iteration count,
  // so the platform is static and made once. The environment variable has to be set before this
  // line, as Qt reads it when the application object is created.
  static auto platform = fw::platform::make_qt_platform();
  for (auto _ : state) {
    // Initialisation is measured on a fresh app, so each pass builds and destroys its own with the
    // clock stopped. Only the init_component_library call runs while it is going.
    state.PauseTiming();
    auto app = fw::App::create(platform);
    auto text = fw::platform::make_qt_text_system();
    app->update([&](fw::App& a) {
      fw::install_window_platform(
          a,
          [](const fw::WindowOpenOptions&)
              -> std::expected<std::unique_ptr<fw::PlatformWindow>, fw::WindowError> {
            // The opener refuses to open windows: the setup needs a window platform and the text
            // system installed, but no window is created here.
            return std::unexpected(fw::WindowError{});
          },
          text);
    });
    state.ResumeTiming();
    app->update([](fw::App& a) { vorl::launch::init_component_library(a); });
    state.PauseTiming();
    app.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_InitComponentLibrary)->Unit(benchmark::kMillisecond)->UseRealTime();

// Absolute position takes the box out of the flow, so the pages can place many of them by
// coordinates and they don't push one another around.
fw::Div cell(float left, float top) {
  fw::Div d;
  d.style().position = fw::layout::Position::Absolute;
  d.style().inset.left = fw::px(left);
  d.style().inset.top = fw::px(top);
  d.style().width = fw::px(10);
  d.style().height = fw::px(10);
  return d;
}

struct KeyPage {
  fw::FocusHandle field;
  // Empty in the shortcut benchmarks, where the page is just the field. With a value, render adds
  // the toolbar below it.
  std::optional<RovingFocus> roving;
  fw::AnyElement render(fw::Window&, fw::Context<KeyPage>& cx) {
    auto root = fw::div().id("root").size_full().child(
        fw::AnyElement(cell(0, 0).id("field").track_focus(field)));
    if (roving) {
      auto bar = fw::div().id("toolbar").flex();
      for (std::size_t i = 0; i < roving->count; ++i) {
        // Ten items sit at x = 0, 20, up to 180 and y = 40, clear of the field in the top left
        // corner.
        bar.child(fw::AnyElement(cell(20.0f * static_cast<float>(i), 40)
                                     .id(fw::ElementId("tool", static_cast<std::uint64_t>(i)))
                                     .track_focus(roving_item_handle(*roving, i, roving->count,
                                                                     cx.app()))));
      }
      // The handler captures its own copy of the group, so it holds no reference into the page
      // entity.
      auto group = *roving;
      root.child(fw::AnyElement(std::move(bar).on_key_down(
          [group](const fw::KeyDownEvent& e, fw::Window& w, fw::App& a) {
            handle_roving_key(group, e, w, a);
          })));
    }
    return fw::AnyElement(std::move(root));
  }
};

// Builds a key event without modifiers. Only a one-character name also becomes the typed
// character: "x" types "x", while "right" and "tab" type nothing.
fw::KeyDownEvent key(std::string name) {
  fw::KeyDownEvent e;
  e.keystroke.key = name;
  e.keystroke.key_char = name.size() == 1 ? std::optional<std::string>(name) : std::nullopt;
  return e;
}

void BM_ShortcutKeystroke50(benchmark::State& state) {
  fw::TestApp t;
  fw::Window window(t.app(), fw::WindowOptions{{400, 200}});
  auto page = t.app().new_entity<KeyPage>(KeyPage{});
  window.set_root(fw::AnyView(page));
  ShortcutSet set;
  // The callbacks hold a reference to this counter, so it is declared before the subscription and
  // outlives it.
  int ran = 0;
  for (int i = 0; i < 50; ++i) {
    // Even and odd numbers share a letter: i = 0 gives "g-a", i = 1 gives "meta_a", and i = 49
    // gives "meta_y". That makes 50 distinct texts over 25 letters. "g-x" and "meta_x" are among
    // them, but a bare x is not.
    const std::string text = i % 2 == 0 ? "g-" + std::string(1, static_cast<char>('a' + i / 2))
                                        : "meta_" + std::string(1, static_cast<char>('a' + i / 2));
    bind_shortcut_text(set, text, [&ran](fw::Window&, fw::App&) { ++ran; });
  }
  // Optional because the subscription is created inside the update below but has to last through
  // the timed loop.
  std::optional<fw::Subscription> attached;
  t.update([&](fw::App& app) {
    register_library_actions(app);
    attached.emplace(attach_shortcuts(std::move(set), window, app));
    // The draw comes before the focus, so the page has rendered and its field is tracked in the
    // window when it is focused.
    window.draw(app);
    page.read(app).field.focus(window);
  });
  const auto x = key("x");  // matches nothing: every entry is tried, and it becomes pending
  for (auto _ : state) {
    t.update([&](fw::App& app) { benchmark::DoNotOptimize(window.dispatch_event(x, app)); });
  }
  // A callback that ran would mean that the key matched an entry and the loop timed something
  // other than a full miss.
  if (ran != 0) state.SkipWithError("a shortcut ran");
}
BENCHMARK(BM_ShortcutKeystroke50);

// The baseline for the benchmark above: same page, focus and key, with the library actions
// registered but no shortcut set attached. The difference between the two times is the cost of the
// set.
void BM_KeystrokeWithoutShortcuts(benchmark::State& state) {
  fw::TestApp t;
  fw::Window window(t.app(), fw::WindowOptions{{400, 200}});
  auto page = t.app().new_entity<KeyPage>(KeyPage{});
  window.set_root(fw::AnyView(page));
  t.update([&](fw::App& app) {
    register_library_actions(app);
    window.draw(app);
    page.read(app).field.focus(window);
  });
  const auto x = key("x");
  for (auto _ : state) {
    t.update([&](fw::App& app) { benchmark::DoNotOptimize(window.dispatch_event(x, app)); });
  }
}
BENCHMARK(BM_KeystrokeWithoutShortcuts);

void BM_RovingKey(benchmark::State& state) {
  fw::TestApp t;
  fw::Window window(t.app(), fw::WindowOptions{{400, 200}});
  // The page is built inside an update because its signal needs the app. The inner update finishes
  // before new_entity is called with its result.
  auto page = t.app().new_entity<KeyPage>(t.update([](fw::App& app) {
    KeyPage p;
    p.roving = RovingFocus{.active = vorl::use::Signal<std::size_t>(0, app),
                           .looping = true,
                           .count = 10};
    return p;
  }));
  window.set_root(fw::AnyView(page));
  t.update([&](fw::App& app) {
    // Rendering asks for the handle of each of the ten items, so the draw has to come before the
    // next line takes handle 0 and focuses it.
    window.draw(app);
    (*page.read(app).roving->handles)[0].focus(window);
  });
  const auto right = key("right");
  // The same key is sent without refocusing, so the starting item differs from pass to pass. The
  // group is set to loop, so that presses past the tenth item still have somewhere to go.
  for (auto _ : state) {
    t.update([&](fw::App& app) { benchmark::DoNotOptimize(window.dispatch_event(right, app)); });
  }
}
BENCHMARK(BM_RovingKey);

// A page with many tab stops outside a focus trap and a few inside it. The vectors are filled
// before the entity is created, and render makes one box per handle.
struct TrapPage {
  std::vector<fw::FocusHandle> stops;
  std::vector<fw::FocusHandle> inside;
  fw::FocusHandle trap;
  fw::AnyElement render(fw::Window&, fw::Context<TrapPage>&) {
    auto root = fw::div().id("root").size_full();
    for (std::size_t i = 0; i < stops.size(); ++i) {
      // A hundred stops to a row, 12 px apart, from y = 100 down. Stop 250 is at x = 50 * 12 = 600
      // and y = 2 * 12 + 100 = 124; the 2,000 stops fill 20 rows and fit in the window.
      root.child(fw::AnyElement(cell(static_cast<float>(i % 100) * 12,
                                     static_cast<float>(i / 100) * 12 + 100)
                                    .id(fw::ElementId("stop", static_cast<std::uint64_t>(i)))
                                    .track_focus(stops[i])));
    }
    auto panel = fw::div().id("trap").track_focus(trap);
    for (std::size_t i = 0; i < inside.size(); ++i) {
      panel.child(fw::AnyElement(cell(static_cast<float>(i) * 12, 0)
                                     .id(fw::ElementId("in", static_cast<std::uint64_t>(i)))
                                     .track_focus(inside[i])));
    }
    // The trap is added after the stops, so its first element directly follows stop 1999 in child
    // order. Without the trap, going back from that element would leave the panel.
    root.child(fw::AnyElement(trap_focus(std::move(panel), trap)));
    return fw::AnyElement(std::move(root));
  }
};

void BM_ShiftTabOutOfTrapIn2000Stops(benchmark::State& state) {
  fw::TestApp t;
  fw::Window window(t.app(), fw::WindowOptions{{1280, 800}});
  TrapPage p;
  p.stops.resize(2000);
  p.inside.resize(10);
  for (auto& h : p.stops) h.tab_stop(true);
  for (auto& h : p.inside) h.tab_stop(true);
  // Both handles are copied before p is moved into the entity below. The loop and the final check
  // rely on a copy standing for the same focus as the handle in the page.
  const auto first = p.inside.front();
  const auto last = p.inside.back();
  auto page = t.app().new_entity<TrapPage>(std::move(p));
  window.set_root(fw::AnyView(page));
  t.update([&](fw::App& app) {
    register_library_actions(app);
    register_focus_bindings(app);
    window.draw(app);
  });
  auto shift_tab = key("tab");
  shift_tab.keystroke.key_char.reset();
  shift_tab.keystroke.modifiers.shift = true;
  for (auto _ : state) {
    t.update([&](fw::App& app) {
      // The press moves the focus away, so it is put back on the first element in each pass.
      // Otherwise later passes would time an ordinary step inside the trap. This call is part of
      // the measured time.
      first.focus(window);
      window.dispatch_event(shift_tab, app);
    });
  }
  // Looks at the state after the final pass, so a press that left the trap or did nothing is
  // reported as an error instead of a fast time.
  if (!last.is_focused(window)) state.SkipWithError("the focus did not land on the last element");
}
BENCHMARK(BM_ShiftTabOutOfTrapIn2000Stops)->Unit(benchmark::kMicrosecond);

// A page of 300 rows of text, alone or under the frame and a title bar.
struct FramePage {
  bool framed = false;
  fw::AnyElement render(fw::Window& window, fw::Context<FramePage>& cx) {
    auto list = fw::div().id("list").flex().flex_col().w_full();
    // Under a title bar a page takes the rest of the column, as the app's page area does.
    if (framed) {
      // The 300 rows of 20 px need 6,000 px. A minimum height of 0 lets the list shrink to what
      // the title bar leaves of the 760 px, where a flex item would otherwise keep at least its
      // content's height.
      list.flex_1().min_h(fw::px(0));
    } else {
      list.h_full();
    }
    for (int i = 0; i < 300; ++i) {
      list.child(fw::AnyElement(fw::div().h(fw::px(20)).child(
          fw::AnyElement(fw::text("Row " + std::to_string(i))))));
    }
    if (!framed) return fw::AnyElement(std::move(list));
    TitleBar bar;
    bar.title = "Velpra";
    bar.show_icon = true;
    return WindowFrame{}
        .child(std::move(bar).render(window, cx.app()))
        .child(fw::AnyElement(std::move(list)))
        .render(window, cx.app());
  }
};

// Opens the window through the fake platform instead of constructing one directly, because the
// platform records the requests it receives and the counter is read from them.
void frame_bench(benchmark::State& state, bool framed) {
  fw::TestApp t;
  auto platform = fw::testing::install_fake_windows(t.app());
  t.update([](fw::App& app) { vorl::theme::apply_theme(app); });
  fw::WindowOpenOptions options;
  options.bounds = fw::Bounds{{0, 0}, {1180, 760}};
  std::optional<fw::Entity<FramePage>> page;
  auto handle = *fw::open_window(t.app(), options, [&](fw::Window&, fw::App& app) {
    page = app.new_entity<FramePage>(FramePage{framed});
    return fw::AnyView(*page);
  });
  auto* native = platform->last();
  // The first frame is run before the request count is taken, so calls made while opening and
  // first showing the window are left out.
  native->refresh();
  const auto requests = native->requests().size();
  for (auto _ : state) {
    // Marks the window as needing a frame even though nothing changed; the refresh after it then
    // makes the platform window run that frame.
    t.update([&](fw::App& app) {
      static_cast<void>(fw::update_window(
          app, handle, [](fw::Window& w, fw::PlatformWindow&, fw::App&) { w.refresh(); }));
    });
    native->refresh();
  }
  // A total over the whole run, not an average: one call per frame over 1,000 passes would show as
  // 1,000.
  state.counters["platform_calls"] = static_cast<double>(native->requests().size() - requests);
}

void BM_Frame1180x760_Bare(benchmark::State& state) { frame_bench(state, false); }
void BM_Frame1180x760_WindowFrameAndTitleBar(benchmark::State& state) { frame_bench(state, true); }
BENCHMARK(BM_Frame1180x760_Bare)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Frame1180x760_WindowFrameAndTitleBar)->Unit(benchmark::kMicrosecond);

// A long page inside the library's root component. App here is the one from vorl::components, not
// fw::App.
struct AnnouncePage {
  fw::AnyElement render(fw::Window& window, fw::Context<AnnouncePage>& cx) {
    auto list = fw::div().id("list").flex().flex_col().size_full();
    for (int i = 0; i < 300; ++i) {
      list.child(fw::AnyElement(fw::div().h(fw::px(20)).child(
          fw::AnyElement(fw::text("Row " + std::to_string(i))))));
    }
    return App{}.child(fw::AnyElement(std::move(list))).render(window, cx.app());
  }
};

void BM_AnnouncementAndItsFrame(benchmark::State& state) {
  fw::TestApp t;
  fw::Window window(t.app(), fw::WindowOptions{{1180, 760}});
  t.update([](fw::App& app) { vorl::theme::apply_theme(app); });
  auto page = t.app().new_entity<AnnouncePage>(AnnouncePage{});
  window.set_root(fw::AnyView(page));
  std::uint64_t page_renders = 0, region_renders = 0;
  // The first draw renders everything once, so the render counts are read after it and serve as
  // the zero point for the counters below.
  t.update([&](fw::App& app) {
    window.draw(app);
    page_renders = window.render_count(page.id());
    region_renders = window.render_count(live_regions_for_app(app).entity_id());
  });
  int n = 0;
  for (auto _ : state) {
    t.update([&](fw::App& app) {
      // The two texts alternate, "Saved" on even passes and the other on odd ones, so an
      // announcement always differs from the one before it.
      announce(n++ % 2 == 0 ? "Saved" : "Chapter 3 downloaded", app);
      window.draw(app);
    });
  }
  t.update([&](fw::App& app) {
    // The page counter is a total and stays 0 if announcements leave the page alone. The live
    // region counter is divided by the passes: 5,000 further renders in 5,000 passes give 1.
    state.counters["page_renders"] =
        static_cast<double>(window.render_count(page.id()) - page_renders);
    state.counters["live_region_renders_per_announcement"] =
        static_cast<double>(window.render_count(live_regions_for_app(app).entity_id()) -
                            region_renders) /
        static_cast<double>(state.iterations());
  });
}
BENCHMARK(BM_AnnouncementAndItsFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
