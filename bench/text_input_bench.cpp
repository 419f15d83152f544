// Editing and drawing text fields. A 10,000-line textarea (lines of 40–80 characters, wrapped at
// 600 px, in a 1180 × 760 window): one typed character's edit (undo grouping, notify, change
// callback), goal under 1 ms, and the frame after it (layout with only the edited line shaped
// again, paint of the visible rows, write-back), goal under 4 ms; the "shaped" counter is the
// lines shaped per keystroke and "allocs" the allocations of the timed part. A single-line field:
// an edit under 20 µs, its frame under 1 ms. Caret moves and input-method queries on a 1 MB text:
// each under 1 ms.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "framework/app/app.h"
#include "framework/element/div.h"
#include "framework/platform/qt/qt_platform.h"
#include "framework/platform/qt/qt_text_system.h"
#include "framework/text/bundled_fonts.h"
#include "framework/window/view.h"
#include "framework/window/window.h"
#include "ui-library/components/input/edit.h"
#include "ui-library/components/input/state.h"
#include "ui-library/theme/design.h"
// This program counts allocations with the test programs' counting allocator, taken in whole.
#include "ui-library/testing/alloc_count.cpp"

namespace {

using vorl::components::InputState;

constexpr fw::Size kViewport{1180, 760};

std::string long_text(std::size_t lines) {
  std::string text;
  const std::string words = "lorem ipsum dolor sit amet consectetur adipiscing elit sed do ";
  for (std::size_t i = 0; i < lines; ++i) {
    const std::size_t len = 40 + (i * 7919) % 41;
    for (std::size_t k = 0; k < len; ++k) text += words[(i + k) % words.size()];
    if (i + 1 < lines) text += '\n';
  }
  return text;
}

struct Root {
  fw::Entity<InputState> field;
  float width = 600;
  fw::AnyElement render(fw::Window&, fw::Context<Root>&) {
    return fw::div().size_full().child(
        fw::div().w(fw::layout::px(width)).h(fw::layout::px(760)).child(fw::AnyView(field)));
  }
};

struct Bench {
  std::shared_ptr<fw::platform::Platform> platform;
  std::shared_ptr<fw::App> app;
  std::shared_ptr<fw::TextSystem> text;
  Bench() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    platform = fw::platform::make_qt_platform();
    app = fw::App::create(platform);
    text = fw::platform::make_qt_text_system();
    if (!text->add_fonts(fw::bundled_fonts())) std::abort();
    app->update([](fw::App& a) { vorl::theme::apply_theme(a); });
  }
};

Bench& bench() {
  static Bench b;
  return b;
}

struct Field {
  fw::Entity<InputState> state = bench().app->update(
      [](fw::App& a) { return vorl::components::new_input_state_with_str(a, ""); });
  std::unique_ptr<fw::Window> window;
  int changes = 0;

  Field(std::string content, bool multi_line, float width) {
    auto& b = bench();
    window = std::make_unique<fw::Window>(
        *b.app, fw::WindowOptions{kViewport, 16, 1, fw::layout::Direction::Ltr, b.text});
    b.app->update([&](fw::App& a) {
      state.update(a, [&](InputState& s, fw::Context<InputState>& cx) {
        s.multi_line = multi_line;
        s.on_change = std::make_shared<const vorl::components::InputChangeCallback>(
            [this](const vorl::components::SharedText&, fw::Window&, fw::App&) { ++changes; });
        vorl::components::set_input_text(s, cx, vorl::components::shared_text(std::move(content)));
        vorl::components::move_caret_to(s, cx, s.text->size() / 2);
      });
      window->set_root(fw::AnyView(a.new_entity<Root>(Root{state, width})));
    });
    focus();
    draw();
  }
  Field(const Field&) = delete;
  Field& operator=(const Field&) = delete;
  void focus() {
    bench().app->update([&](fw::App& a) { window->focus(state.read(a).focus_handle); });
  }
  void draw() {
    bench().app->update([&](fw::App& a) { window->draw(a); });
  }
  void type(std::string_view ch) {
    bench().app->update([&](fw::App& a) {
      state.update(a, [&](InputState& s, fw::Context<InputState>& cx) {
        vorl::components::insert_input_text(s, *window, cx, ch);
      });
    });
  }
  template <class F>
  void run(F&& f) {
    bench().app->update([&](fw::App& a) {
      state.update(a, [&](InputState& s, fw::Context<InputState>& cx) { f(s, cx); });
    });
  }
  std::vector<fw::WrappedLine> shaped() {
    std::vector<fw::WrappedLine> out;
    bench().app->update([&](fw::App& a) {
      for (const auto& l : state.read(a).lines) out.push_back(l.shaped);
    });
    return out;
  }
};

void count_allocs(benchmark::State& st, std::size_t allocs) {
  st.counters["allocs"] =
      benchmark::Counter(static_cast<double>(allocs), benchmark::Counter::kAvgIterations);
}

// Every 16 keystrokes the caret moves on to another line (and the view follows it), so that no
// line grows far beyond the 40–80 characters of the text. Not timed.
void move_on_now_and_then(Field& f, std::size_t keystroke) {
  if (keystroke % 16 != 0) return;
  f.run([](InputState& s, fw::Context<InputState>& cx) {
    vorl::components::move_caret_to(s, cx, (s.caret() + 7919 * 13) % s.text->size());
  });
  f.draw();
}

void BM_TextareaKeystrokeEdit(benchmark::State& st) {
  Field f(long_text(10'000), true, 600);
  std::size_t allocs = 0, keystrokes = 0;
  for (auto _ : st) {
    allocs += vorl::testing::allocations_during([&] { f.type("x"); });
    st.PauseTiming();
    f.draw();
    move_on_now_and_then(f, ++keystrokes);
    st.ResumeTiming();
  }
  count_allocs(st, allocs);
}
BENCHMARK(BM_TextareaKeystrokeEdit)->Unit(benchmark::kMicrosecond);

void BM_TextareaKeystrokeFrame(benchmark::State& st) {
  Field f(long_text(10'000), true, 600);
  double shaped = 0;
  std::size_t allocs = 0, keystrokes = 0;
  for (auto _ : st) {
    st.PauseTiming();
    move_on_now_and_then(f, ++keystrokes);
    auto before = f.shaped();
    f.type("x");
    st.ResumeTiming();
    allocs += vorl::testing::allocations_during([&] { f.draw(); });
    st.PauseTiming();
    auto after = f.shaped();
    for (std::size_t i = 0; i < after.size(); ++i) {
      if (i >= before.size() || !(after[i] == before[i])) ++shaped;
    }
    st.ResumeTiming();
  }
  st.counters["shaped"] = benchmark::Counter(shaped, benchmark::Counter::kAvgIterations);
  count_allocs(st, allocs);
}
BENCHMARK(BM_TextareaKeystrokeFrame)->Unit(benchmark::kMillisecond);

void BM_SingleLineKeystrokeEdit(benchmark::State& st) {
  Field f("a search term", false, 300);
  std::size_t allocs = 0;
  for (auto _ : st) {
    allocs += vorl::testing::allocations_during([&] { f.type("x"); });
    st.PauseTiming();
    f.run([](InputState& s, fw::Context<InputState>& cx) {
      if (s.text->size() > 200)
        vorl::components::set_input_text(s, cx, vorl::components::shared_text("a"));
    });
    st.ResumeTiming();
  }
  count_allocs(st, allocs);
}
BENCHMARK(BM_SingleLineKeystrokeEdit)->Unit(benchmark::kMicrosecond);

void BM_SingleLineKeystrokeFrame(benchmark::State& st) {
  Field f("a search term", false, 300);
  std::size_t allocs = 0;
  for (auto _ : st) {
    st.PauseTiming();
    // A field's text stays short, as in the edit above.
    f.run([](InputState& s, fw::Context<InputState>& cx) {
      if (s.text->size() > 200)
        vorl::components::set_input_text(s, cx, vorl::components::shared_text("a search term"));
    });
    f.draw();
    f.type("x");
    st.ResumeTiming();
    allocs += vorl::testing::allocations_during([&] { f.draw(); });
  }
  count_allocs(st, allocs);
}
BENCHMARK(BM_SingleLineKeystrokeFrame)->Unit(benchmark::kMicrosecond);

// 1 MB: about 16,500 lines.
void BM_CaretMovesOnAMegabyte(benchmark::State& st) {
  Field f(long_text(16'500), true, 600);
  const auto op = st.range(0);
  fw::Utf16Range around;
  f.run([&](InputState& s, fw::Context<InputState>&) {
    const auto sel = vorl::components::selected_utf16_range(s).range;
    around = {sel.start, sel.start + 40};
  });
  for (auto _ : st) {
    f.run([&](InputState& s, fw::Context<InputState>& cx) {
      // Moves start again from the middle once they reach the end.
      if (s.caret() + 200 >= s.text->size())
        vorl::components::move_caret_to(s, cx, s.text->size() / 2);
      switch (op) {
        case 0:
          vorl::components::move_word_right(s, *f.window, cx);
          break;
        case 1:
          vorl::components::move_down(s, *f.window, cx);
          break;
        case 2:
          vorl::components::move_end(s, *f.window, cx);
          break;
        case 3:
          benchmark::DoNotOptimize(vorl::components::selected_utf16_range(s));
          break;
        default: {
          std::optional<fw::Utf16Range> adjusted;
          benchmark::DoNotOptimize(vorl::components::text_for_utf16_range(s, around, adjusted));
        }
      }
    });
  }
}
BENCHMARK(BM_CaretMovesOnAMegabyte)
    ->ArgName("word_right/down/end/selected_range/text_for_range")
    ->DenseRange(0, 4)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
