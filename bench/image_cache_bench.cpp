// The library's picture books and loads (the image module):
// - the bookkeeping of one draw with 2,000 sized entries (it must not walk the lists); goal under
//   1 µs; and a whole warm `load_image_asset` call beside it;
// - a sweep over 2,000 entries; under 1 ms;
// - a 2000 × 3000 JPEG to a 160 px key on one background thread (read, decode, downscale);
//   under 20 ms;
// - scrolling a grid of 1,000 covers (files of the file browser, 160 × 240 each) for 2 s, 6 s and
//   20 s (the argument) on the virtual clock with the application's budget of 64 MiB: the most decoded bytes held, against
//   the budget plus what is on screen, loads a second, and reloads of a cover that stayed on
//   screen (0 is the goal).

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "framework/app/test_app.h"
#include "framework/asset/testing/test_pictures.cpp"
#include "framework/element/div.h"
#include "framework/window/testing/test_window.cpp"
#include "framework/window/testing/test_window.h"
#include "ui-library/components/image.h"
#include "ui-library/components/image_file_reader.h"
#include "ui-library/components/image_loader.h"

namespace {

using namespace std::chrono_literals;
using namespace vorl::components;
using Clock = std::chrono::steady_clock;

std::shared_ptr<const fw::RenderImage> picture(std::uint32_t w, std::uint32_t h) {
  return fw::make_render_image(
      w, h, {fw::ImageFrame{std::vector<std::uint8_t>(std::size_t(w) * h * 4, 90), {}}});
}

ImageLoadKey bytes_key(std::uint64_t i) {
  return ImageLoadKey{ImageBytes{nullptr, i}, 64, 96};
}

// Books with `n` decoded 64 × 96 pictures drawn a millisecond apart.
ImageCacheState books_of(std::size_t n, fw::Instant start) {
  ImageCacheState state;
  const auto shared = picture(64, 96);
  for (std::size_t i = 0; i < n; ++i) {
    note_image_drawn(state, bytes_key(i), shared, nullptr,
                     start + std::chrono::milliseconds(static_cast<int>(i)));
  }
  return state;
}

void BM_OneDrawsBookkeeping2000Entries(benchmark::State& state) {
  ImageCacheState books = books_of(2000, fw::Instant{});
  const auto shared = picture(64, 96);
  fw::Instant now = fw::Instant{} + 10s;
  std::uint64_t i = 0;
  for (auto _ : state) {
    now += std::chrono::microseconds(1);
    benchmark::DoNotOptimize(note_image_drawn(books, bytes_key(i++ % 2000), shared, nullptr, now));
  }
}
BENCHMARK(BM_OneDrawsBookkeeping2000Entries)->Unit(benchmark::kNanosecond);

// `load_image_asset` for a loaded picture, with 2,000 others in the books, inside a render.
void BM_WarmLoadImageAsset2000Entries(benchmark::State& state) {
  fw::TestApp t;
  static const std::vector<std::uint8_t> tiny = [] {
    return fw::testing::encode_test_jpeg(fw::testing::busy_page(8, 8));
  }();
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(tiny);
  std::vector<ImageOrigin> origins;
  for (std::uint64_t i = 0; i < 2000; ++i) origins.push_back(ImageBytes{bytes, i + 1});
  bool measure = false;
  std::size_t at = 0;
  fw::testing::TestWindow win(t, fw::Size{400, 400}, [&](fw::Window& w, fw::App& a) {
    if (!measure) {
      for (const auto& o : origins) load_image_asset(o, 40, 40, w, a);
    } else {
      for (auto _ : state) benchmark::DoNotOptimize(load_image_asset(origins[at++ % 2000], 40, 40, w, a));
    }
    return fw::AnyElement(fw::div());
  });
  t.run_until_parked();
  win.refresh();
  t.run_until_parked();
  measure = true;
  win.refresh();
  state.counters["entries"] = static_cast<double>(image_cache_state(t.app()).sized.size());
}
BENCHMARK(BM_WarmLoadImageAsset2000Entries)->Unit(benchmark::kNanosecond);

void BM_Sweep2000Entries(benchmark::State& state) {
  const fw::Instant start{};
  const ImageCacheState books = books_of(2000, start);
  // Half drawn before the marker, within 5 s; the budget keeps a part of them.
  const fw::Instant marker = start + 1000ms, now = start + 3s;
  const ImageCacheLimits limits{.decoded_budget = 16ull << 20, .encoded_budget = 8ull << 20};
  std::size_t removed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ImageCacheState copy = books;
    state.ResumeTiming();
    removed = sweep_images(copy, marker, now, limits).removed.size();
  }
  state.counters["removed"] = static_cast<double>(removed);
}
BENCHMARK(BM_Sweep2000Entries)->Unit(benchmark::kMicrosecond);

// Serves one JPEG for every path, counting the reads by path.
struct CoverReader : ImageFileReader {
  std::shared_ptr<const std::vector<std::uint8_t>> jpeg;
  std::map<std::string, int> reads;
  int total = 0;
  fw::Task<ImageFileBytes> read_image_file(std::filesystem::path path, std::uint64_t) override {
    ++reads[path.native()];
    ++total;
    co_return *jpeg;
  }
};

void BM_Jpeg2000x3000To160Key(benchmark::State& state) {
  auto reader = std::make_shared<CoverReader>();
  reader->jpeg = std::make_shared<const std::vector<std::uint8_t>>(
      fw::testing::encode_test_jpeg(fw::testing::busy_page(2000, 3000)));
  fw::TestApp t;
  std::uint64_t n = 0;
  std::optional<ImageOrigin> origin;
  std::uint32_t width = 0, height = 0;
  fw::testing::TestWindow win(t, fw::Size{400, 400}, [&](fw::Window& w, fw::App& a) {
    if (origin) {
      if (auto answer = load_image_asset(*origin, 160, 160, w, a); answer && *answer) {
        width = (*answer).value()->width;
        height = (*answer).value()->height;
      }
    }
    return fw::AnyElement(fw::div());
  });
  for (auto _ : state) {
    origin = FileSystemFile{reader, "/covers/" + std::to_string(n++) + ".jpg",
                            reader->jpeg->size(), 1};
    width = height = 0;
    const auto start = Clock::now();
    while (width == 0) {
      win.refresh();  // asks for the read, then for the decode
      t.run_until_parked();
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  win.refresh();
  state.counters["width"] = width;
  state.counters["height"] = height;
  state.counters["jpeg_kib"] = static_cast<double>(reader->jpeg->size()) / 1024;
}
BENCHMARK(BM_Jpeg2000x3000To160Key)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_CoverGrid1000Scroll(benchmark::State& state) {
  constexpr int kCovers = 1000, kColumns = 6;
  constexpr float kW = 160, kH = 240, kGap = 16, kViewW = 1180, kViewH = 760;
  auto reader = std::make_shared<CoverReader>();
  reader->jpeg = std::make_shared<const std::vector<std::uint8_t>>(
      fw::testing::encode_test_jpeg(fw::testing::busy_page(600, 900)));
  for (auto _ : state) {
    fw::TestApp t;
    t.update([](fw::App& a) {
      install_image_cache_limits(a, {.decoded_budget = 64ull << 20, .encoded_budget = 8ull << 20});
    });
    float top = 0;
    const int rows = (kCovers + kColumns - 1) / kColumns;
    const float max_top = rows * (kH + kGap) - kViewH;
    std::set<int> visible;
    fw::testing::TestWindow win(t, fw::Size{kViewW, kViewH}, [&](fw::Window&, fw::App&) {
      fw::Div grid = fw::div().relative().size_full().overflow_hidden();
      visible.clear();
      const int first = static_cast<int>(top / (kH + kGap));
      const int last = static_cast<int>((top + kViewH) / (kH + kGap));
      for (int r = first; r <= last && r < rows; ++r) {
        for (int c = 0; c < kColumns && r * kColumns + c < kCovers; ++c) {
          const int i = r * kColumns + c;
          visible.insert(i);
          FileSystemFile file{reader, "/covers/" + std::to_string(i) + ".jpg", reader->jpeg->size(),
                              1};
          grid.child(fw::AnyElement(fw::div()
                                        .absolute()
                                        .left(fw::px(c * (kW + kGap)))
                                        .top(fw::px(r * (kH + kGap) - top))
                                        .w(fw::px(kW))
                                        .h(fw::px(kH))
                                        .child(fw::AnyElement(
                                            image_element_sized(std::move(file), kW, kH)))));
        }
      }
      return fw::AnyElement(std::move(grid));
    });
    // Reads of a cover while it stayed on screen since its last read are reloads.
    std::map<int, bool> shown_since_read;
    std::map<std::string, int> reads_seen;
    int reloads = 0;
    std::uint64_t most_decoded = 0, on_screen_bytes = 0;
    const auto start = Clock::now();
    const int seconds = static_cast<int>(state.range(0));
    const int frames = seconds * 60;
    for (int f = 0; f < frames; ++f) {
      // Down at 1,200 px a second for 8 s, back up at 2,400 px a second, then idle.
      if (f < frames * 2 / 5) top = std::min(max_top, top + 20);
      else if (f < frames * 3 / 5) top = std::max(0.0f, top - 40);
      const std::set<int> before = visible;
      win.refresh();
      t.run_until_parked();
      win.refresh();
      for (auto& [i, stayed] : shown_since_read) stayed = stayed && visible.contains(i) && before.contains(i);
      for (const auto& [p, n] : reader->reads) {
        if (reads_seen[p] == n) continue;
        reads_seen[p] = n;
        const int i = std::stoi(p.substr(8));
        if (shown_since_read.contains(i) && shown_since_read[i]) ++reloads;
        shown_since_read[i] = true;
      }
      t.advance_clock(std::chrono::microseconds(16667));
      most_decoded = std::max(most_decoded, image_cache_state(t.app()).sized_total);
      on_screen_bytes = std::max<std::uint64_t>(on_screen_bytes, visible.size() * 160ull * 240 * 4);
    }
    const double spent = std::chrono::duration<double>(Clock::now() - start).count();
    state.counters["loads_per_s"] = reader->total / static_cast<double>(seconds);
    state.counters["most_decoded_mib"] = static_cast<double>(most_decoded) / (1 << 20);
    state.counters["budget_plus_screen_mib"] =
        static_cast<double>((64ull << 20) + on_screen_bytes) / (1 << 20);
    state.counters["reloads_on_screen"] = reloads;
    state.counters["wall_s"] = spent;
  }
}
BENCHMARK(BM_CoverGrid1000Scroll)->Arg(2)->Arg(6)->Arg(20)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
