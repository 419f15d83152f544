// Pointer dispatch: 10,000 pointer moves over a frame of 5,000 hitboxes (a 100 × 50 grid of
// cells with hover styles, a pointer-move listener on the grid). Each move finds what lies under
// the pointer, updates hover and runs the listeners. Goal: under 2 µs per event, that is more
// than 500k items per second.
#include <benchmark/benchmark.h>

#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/window/view.h"
#include "framework/window/window.h"

namespace {

constexpr int kColumns = 100;
constexpr int kRows = 50;
constexpr int kMoves = 10'000;

struct Grid {
  int moves = 0;
  fw::AnyElement render(fw::Window&, fw::Context<Grid>&) {
    auto grid = fw::div().size_full();
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < kColumns; ++c) {
        fw::StyleRefinement hover;
        hover.background = fw::rgb(0xe4e4e7);
        fw::Div cell;
        cell.style().position = fw::layout::Position::Absolute;
        cell.style().inset.left = fw::px(static_cast<float>(c) * 12);
        cell.style().inset.top = fw::px(static_cast<float>(r) * 16);
        cell.style().width = fw::px(12);
        cell.style().height = fw::px(16);
        grid.child(std::move(cell).hover(hover));
      }
    }
    return fw::AnyElement(std::move(grid).id("grid").on_mouse_move(
        [this](const fw::MouseMoveEvent&, fw::Window&, fw::App&) { ++moves; }));
  }
};

void BM_PointerMoves(benchmark::State& state) {
  fw::TestApp t;
  fw::Window window(t.app(), fw::WindowOptions{{1200, 800}});
  auto root = t.app().new_entity<Grid>(Grid{});
  window.set_root(fw::AnyView(root));
  window.draw(t.app());
  if (window.hitboxes().size() < kColumns * kRows) state.SkipWithError("hitboxes missing");
  for (auto _ : state) {
    for (int i = 0; i < kMoves; ++i) {
      // A diagonal sweep back and forth across the grid.
      float x = static_cast<float>((i * 7) % 1200);
      float y = static_cast<float>((i * 3) % 800);
      window.dispatch_event(fw::MouseMoveEvent{{x, y}, {}, {}}, t.app());
    }
  }
  state.SetItemsProcessed(state.iterations() * kMoves);
}
BENCHMARK(BM_PointerMoves)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
