// The markdown view on the off-screen Qt backend at 1280 × 800 with the generated 1 MiB document
// (bench/markdown_document.h): the first frame of a new view, frames while scrolling 60 px at a
// time, pointer moves of a selection drag, the parse step of appending 100 bytes, and the parse
// of hostile inputs at 10k, 20k and 40k.

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/markdown_document.h"
#include "bench/offscreen_app.h"
#include "framework/element/div.h"
#include "framework/window/scroll.h"
#include "framework/window/view.h"
#include "ui-library/components/markdown/parse.h"
#include "ui-library/components/markdown/view.h"

namespace {

using namespace vorl::components;
constexpr fw::Size kViewport = {1280, 800};

// Shared with the pages as a caller that keeps its text shares it, so a render reads it in place.
const std::shared_ptr<const std::string>& shared_document() {
  static const auto text = std::make_shared<const std::string>(bench_markdown::generate_document());
  return text;
}
const std::string& document() { return *shared_document(); }

struct Page {
  std::string id;
  std::shared_ptr<const std::string> source;
  fw::ScrollHandle handle;
  fw::AnyElement render(fw::Window&, fw::Context<Page>&) {
    return fw::AnyElement(fw::div()
                              .id("scroll")
                              .size_full()
                              .overflow_y_scroll()
                              .track_scroll(handle)
                              .child(fw::AnyElement(Markdown(fw::ElementId(id), source))));
  }
};

struct Fixture : OffscreenApp {
  Fixture() : OffscreenApp(kViewport) {}
  std::unique_ptr<fw::Window> window(std::string id, std::shared_ptr<const std::string> source,
                                     fw::ScrollHandle handle) {
    auto w = std::make_unique<fw::Window>(
        *app, fw::WindowOptions{kViewport, 16, 1, fw::layout::Direction::Ltr, text});
    auto root = app->update([&](fw::App& a) {
      return a.new_entity<Page>(Page{std::move(id), std::move(source), handle});
    });
    w->set_root(fw::AnyView(root));
    return w;
  }
  // `shown`: painted as a window paints a frame after the one it shows, only what changed.
  void frame(fw::Window& w, bool shown = false) {
    // What the event loop runs between frames, as in the app: decoded pictures (the code blocks'
    // file icons) arriving from the background.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    app->update([&](fw::App& a) { w.draw(a); });
    if (shown) present(w);
    else paint(w);
  }
  void send(fw::Window& w, fw::PlatformInput input) {
    app->update([&](fw::App& a) { w.dispatch_event(input, a); });
  }
};

Fixture& fixture() {
  static Fixture f;
  static bool warmed = [] {
    // Fonts, icons and the tokenizer are set up once, apart from what is measured.
    auto w = f.window("warm-up",
                      std::make_shared<const std::string>(
                          "# Warm up\n\nSome *text* with `code`.\n\n```ts\nlet a = 1;\n```\n"),
                      fw::ScrollHandle());
    f.frame(*w);
    return true;
  }();
  (void)warmed;
  return f;
}

// Percentiles of per-iteration times, in ms.
void report_percentiles(benchmark::State& state, std::vector<double> ms) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) { return ms[static_cast<std::size_t>(q * static_cast<double>(ms.size() - 1))]; };
  state.counters["p50_ms"] = at(0.5);
  state.counters["p99_ms"] = at(0.99);
  state.counters["max_ms"] = ms.back();
}

// Parse, build, layout and paint of the whole document in a view that has not drawn before.
void BM_MarkdownFirstFrame(benchmark::State& state) {
  auto& f = fixture();
  std::size_t n = 0;
  for (auto _ : state) {
    auto w = f.window("doc-" + std::to_string(n++), shared_document(), fw::ScrollHandle());
    f.frame(*w);
    // The view closes with the clock stopped: otherwise the next step's first update let go of
    // this window's parse and elements, a teardown that is no part of a first frame.
    state.PauseTiming();
    w.reset();
    f.app->update([](fw::App&) {});
    state.ResumeTiming();
  }
  state.counters["bytes"] = static_cast<double>(document().size());
}
BENCHMARK(BM_MarkdownFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

// One frame per 60 px step from the top towards the end, starting over at the end.
void BM_MarkdownScrollFrame(benchmark::State& state) {
  auto& f = fixture();
  fw::ScrollHandle handle;
  auto w = f.window("scrolled", shared_document(), handle);
  // Shown, as a window shows its first frame: the first step then moves what is on screen, as
  // every later one does, instead of painting all of the window.
  f.frame(*w, true);
  std::vector<double> ms;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (-handle.offset().y + 60 > handle.max_offset().height) {
      // At the end: back to the top (not a 60 px step; it is measured all the same).
      handle.set_offset({0, 0});
      w->refresh();
    } else {
      f.send(*w, fw::ScrollWheelEvent{{640, 400},
                                      fw::ScrollDelta{fw::ScrollDelta::Kind::Pixels, {0, -60}},
                                      {},
                                      fw::TouchPhase::None});
    }
    f.frame(*w, true);
    // A frame that asked for another (blocks coming into range) is part of the step.
    if (w->needs_draw()) f.frame(*w, true);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
  }
  report_percentiles(state, std::move(ms));
}
BENCHMARK(BM_MarkdownScrollFrame)->Unit(benchmark::kMillisecond)->Iterations(200);

// A selection drag: each pointer move down the view and the frame it causes.
void BM_MarkdownSelectionDragFrame(benchmark::State& state) {
  auto& f = fixture();
  auto w = f.window("dragged", shared_document(), fw::ScrollHandle());
  // Shown, as a window shows its frames: a move then paints what the selection changed, not
  // the whole window.
  f.frame(*w, true);
  const fw::Point start{200, 120};
  f.send(*w, fw::MouseMoveEvent{start, {}, {}});
  f.send(*w, fw::MouseDownEvent{fw::MouseButton::Left, start, {}, 1});
  f.frame(*w, true);
  fw::HeldButtons held;
  held.set(fw::MouseButton::Left, true);
  std::vector<double> ms;
  float y = start.y;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    y = y + 7 > kViewport.height - 20 ? start.y : y + 7;
    f.send(*w, fw::MouseMoveEvent{{600, y}, held, {}});
    f.frame(*w, true);
    ms.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  f.send(*w, fw::MouseUpEvent{fw::MouseButton::Left, {600, y}, {}, 1});
  report_percentiles(state, std::move(ms));
}
BENCHMARK(BM_MarkdownSelectionDragFrame)->Unit(benchmark::kMillisecond)->Iterations(100);

// The parse of the whole document into a new state: the part of the first frame before any block
// is built.
void BM_MarkdownFullParse(benchmark::State& state) {
  for (auto _ : state) {
    auto s = std::make_unique<MarkdownParse>();
    parse_markdown_source(*s, document());
    benchmark::DoNotOptimize(s->blocks.size());
    // Letting the parse go is not part of a first frame.
    state.PauseTiming();
    s.reset();
    state.ResumeTiming();
  }
  state.counters["blocks"] = [] {
    MarkdownParse s;
    parse_markdown_source(s, document());
    return static_cast<double>(s.blocks.size());
  }();
}
BENCHMARK(BM_MarkdownFullParse)->Unit(benchmark::kMillisecond);

// The parse step of 100 more bytes at the end; argument 1 appends a reference definition ("]:"),
// which the document model answers with a full parse.
void BM_MarkdownAppendParse(benchmark::State& state) {
  MarkdownParse base;
  parse_markdown_source(base, document());
  const std::string more =
      state.range(0) != 0
          ? std::string("\n\n[ref]: https://example.org/") + std::string(70, 'r') + "\n"
          : std::string("\n\nA streamed sentence of one hundred bytes, with `code` and *emphasis*, ") +
                std::string(29, 'x');
  const std::string grown = document() + more.substr(0, 100);
  std::optional<MarkdownParse> s;
  for (auto _ : state) {
    // The copy, and the previous copy's release, are not part of the step.
    state.PauseTiming();
    s.emplace(base);
    state.ResumeTiming();
    parse_markdown_source(*s, grown);
    benchmark::DoNotOptimize(s->blocks.size());
  }
  state.SetLabel(state.range(0) != 0 ? "with ]: (full parse)" : "plain text");
}
BENCHMARK(BM_MarkdownAppendParse)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Text streaming in: one state takes 100 more bytes per step, as a view does while a text arrives
// (the state has grown before, so its buffers have room as they do after earlier appends).
void BM_MarkdownStreamParse(benchmark::State& state) {
  MarkdownParse s;
  std::string text = document();
  parse_markdown_source(s, text);
  std::size_t n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::string more = "\n\nStreamed sentence " + std::to_string(n++) +
                       " with `code`, *emphasis* and a [link](https://example.org). ";
    more.resize(100, 'x');
    text += more;
    state.ResumeTiming();
    parse_markdown_source(s, text);
    benchmark::DoNotOptimize(s.blocks.size());
  }
}
BENCHMARK(BM_MarkdownStreamParse)->Unit(benchmark::kMicrosecond)->Iterations(2000);

// Hostile shapes, each at n = 10k, 20k and 40k repetitions of its unit; nested ">" and unclosed
// "::a" also at 100k.
std::string hostile(int shape, std::size_t n) {
  std::string out;
  auto repeat = [&](std::string_view unit) {
    for (std::size_t i = 0; i < n; ++i) out += unit;
  };
  switch (shape) {
    case 0: repeat("["); repeat("]"); break;
    case 1: repeat(">"); out += " a"; break;
    case 2: repeat("*a **a "); break;
    case 3: repeat("_a "); break;
    case 4: repeat("[a](b "); break;
    case 5: repeat("[a](<b "); break;
    case 6: repeat("<!-- "); break;
    case 7:
      for (std::size_t i = 0; i < n; ++i) out += std::string(1 + i % 20, '`') + "a ";
      break;
    case 8: out += "|"; repeat("a|"); out += "\n|"; repeat("-|"); out += "\n"; break;
    case 9: out += "| a |\n| - |\n"; repeat("| b |\n"); break;
    case 10: repeat("::a\n"); break;
    case 11: repeat(":a["); break;
    case 12: repeat(":a{b=\""); break;
    case 13: repeat("^a "); break;
    case 14: repeat("~a "); break;
    case 15:
      for (std::size_t i = 0; i < n; ++i) out += "[^a" + std::to_string(i) + "]: x\n";
      break;
    case 16: repeat("- "); out += "a"; break;
    case 17: repeat("[\\^a] "); break;
  }
  return out;
}
const char* const kHostileNames[] = {"nested brackets", "nested >", "*a **a", "_a", "[a](b",
                                     "[a](<b", "<!--", "backtick runs", "wide table",
                                     "long table", "unclosed ::a", ":a[ without ]",
                                     "unclosed quotes", "^a", "~a",
                                     "footnote definitions", "nested list items", "[\\^a]"};

void BM_MarkdownHostileParse(benchmark::State& state) {
  const std::string text = hostile(static_cast<int>(state.range(0)), static_cast<std::size_t>(state.range(1)));
  for (auto _ : state) {
    MarkdownParse s;
    parse_markdown_source(s, text);
    benchmark::DoNotOptimize(s.blocks.size());
  }
  state.SetLabel(kHostileNames[state.range(0)]);
}
BENCHMARK(BM_MarkdownHostileParse)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 17, 1), {10000, 20000, 40000}})
    ->Args({1, 100000})
    ->Args({10, 100000})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
