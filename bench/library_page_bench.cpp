// The library page over 10,000 series on 30 shelves (37 tabs).
//
// What the page decides from its snapshots: the shown order as a memo hit (a render with nothing
// changed), as a miss (a keystroke in the filter, the title keys kept from the snapshot) and as a
// first sort (title keys made too), and the tab counts of one snapshot. Goals: a memo hit under
// 10 µs; a filter keystroke under 5 ms; the tab counts under 3 ms.
//
// The page in the program's window root, at 1180 × 760 on Qt's off-screen platform with the
// bundled fonts, over a file database of the generated library (40 chapters each, half read, one
// in ten linked) and covers as 600 × 900 JPEG files:
// - the first visit of "/library", from the navigation to the first painted frame that shows the
//   cards of the first screen: under 100 ms, of which the UI thread's part (everything but the
//   database read) under 30 ms;
// - scrolling the grid and the list from the top to the last series: every frame under 4 ms;
// - the duplicates query over the library: under 300 ms;
// - an announced scan of a library folder of 2,000 series folders: no UI-thread frame above
//   8 ms while it runs, and its result shown within a frame of its end.
// The page query alone is measured by storage_bench.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_update/app_update.h"
#include "app/data/fetchers.h"
#include "app/data/queries.h"
#include "app/library_folders/folder_scanner.h"
#include "app/pages/library/library_model.h"
#include "app/pages/library/library_order.h"
#include "app/root.h"
#include "app/services/covers.h"
#include "app/services/cubari_sync.h"
#include "app/services/download_queue.h"
#include "app/services/tamsel_sync.h"
#include "app/settings/persisted.h"
#include "app/start/services.h"
#include "app/updates/update_checker.h"
#include "base/heap/heap.h"
#include "base/images/decode_counts.h"
#include "base/text/case_mapping.h"
#include "bench/generated_library.h"
#include "bench/library_folder_tree.h"
#include "bench/offscreen_app.h"
#include "bench/process_memory.h"
#include "bench/thread_cpu.h"
#include "framework/accessibility/accessibility.h"
#include "framework/asset/asset_cache.h"
#include "framework/asset/testing/test_pictures.h"
#include "src/storage/database.h"
#include "src/storage/shelves.h"
#include "ui-library/router/location.h"
#include "ui-library/router/outlet.h"
#include "ui-library/router/router.h"
#include "ui-library/router/testing/router_fixture.h"
#include "ui-library/query/observer.h"
#include "ui-library/router/windows.h"
#include "ui-library/use/storage.h"
#include "bench/scratch_folder.h"

namespace {

using namespace velpra;
using namespace velpra::ui::pages::library;

constexpr int kSeries = 10'000;
constexpr int kShelves = 30;

constexpr const char* kWords[] = {"Ascending", "Chronicles", "Long", "Road", "Émile", "Ōkami",
                                  "Sky", "Harbour", "Lantern", "Tower", "Blue", "Garden"};

struct Snapshot {
  RowsPtr rows;
  records::Shelves shelves;
  std::vector<LibraryTab> tabs;
  LibraryTabSets sets;
};

const Snapshot& snapshot() {
  static const Snapshot made = [] {
    Snapshot s;
    auto rows = std::make_shared<LibraryRows>();
    for (int i = 0; i < kSeries; ++i) {
      records::LibraryEntry e;
      e.manga.id = records::MangaId{fmt::format("series-{:06}", i)};
      e.manga.title = fmt::format("{} {} of the {}, volume {}", kWords[i % 12], kWords[(i / 12) % 12],
                                  kWords[(i / 144) % 12], i);
      e.manga.attribution.source = records::SourceId{i % 3 == 0 ? "mangadex" : "weebcentral"};
      e.status = static_cast<records::LibraryStatus>(i % 5);
      e.favorite = i % 7 == 0;
      e.pinned = i % 500 == 0;
      e.added_at_unix = 1'700'000'000 + (i * 7919) % 5'000'000;
      if (i % 2 == 0) e.last_read_at_unix = e.added_at_unix + 1000;
      e.chapters = records::ChapterCounts{20, 40};
      rows->push_back(std::move(e));
    }
    for (int shelf = 1; shelf <= kShelves; ++shelf) {
      s.shelves.shelves.push_back({shelf, fmt::format("Shelf {}", shelf), 0});
      auto& members = s.shelves.members[shelf];
      for (int i = shelf; i < kSeries; i += 37) members.insert(records::series_ref((*rows)[i].manga));
    }
    s.rows = std::move(rows);
    s.tabs = library_filter_items(&s.shelves, nullptr, nullptr);
    s.sets = library_tab_sets(nullptr, nullptr);
    return s;
  }();
  return made;
}

// The order of the "All" tab filtered by `text`, as the page asks for it.
struct Order {
  LibraryOrderMemo<std::string> memo;
  SharedPositions sort(const Snapshot& s, const std::string& text, settings::LibrarySort by) {
    return memo.sort_library_rows(s.rows, text, by, [&](const LibraryRows& rows) {
      static const std::vector<std::string> keys = library_title_keys(rows);
      return library_filtered_positions(rows, s.tabs.front(), &s.shelves, s.sets,
                                        text::lowercase(text), keys);
    });
  }
};

void BM_LibraryOrderHit(benchmark::State& state) {
  const Snapshot& s = snapshot();
  Order order;
  const std::string text = "blue";
  order.sort(s, text, settings::LibrarySort::Title);
  for (auto _ : state) benchmark::DoNotOptimize(order.sort(s, text, settings::LibrarySort::Title));
}
BENCHMARK(BM_LibraryOrderHit)->Unit(benchmark::kMicrosecond);

// Each iteration types one more letter (then starts over), so every call is a miss.
void BM_LibraryOrderKeystroke(benchmark::State& state) {
  const Snapshot& s = snapshot();
  Order order;
  const std::string word = "lantern";
  order.sort(s, "", settings::LibrarySort::Title);
  std::size_t typed = 0;
  for (auto _ : state) {
    typed = typed % word.size() + 1;
    benchmark::DoNotOptimize(order.sort(s, word.substr(0, typed), settings::LibrarySort::Title));
  }
}
BENCHMARK(BM_LibraryOrderKeystroke)->Unit(benchmark::kMillisecond);

// A new snapshot sorted by title: the title keys are made again.
void BM_LibraryFirstTitleSort(benchmark::State& state) {
  const Snapshot& s = snapshot();
  for (auto _ : state) {
    state.PauseTiming();
    auto copy = std::make_shared<const LibraryRows>(*s.rows);
    Order order;
    state.ResumeTiming();
    benchmark::DoNotOptimize(order.memo.sort_library_rows(
        copy, std::string(), settings::LibrarySort::Title, [&](const LibraryRows& rows) {
          Positions all(rows.size());
          for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
          return all;
        }));
  }
}
BENCHMARK(BM_LibraryFirstTitleSort)->Unit(benchmark::kMillisecond);

void BM_LibraryTabCounts(benchmark::State& state) {
  const Snapshot& s = snapshot();
  for (auto _ : state) {
    benchmark::DoNotOptimize(library_tab_counts(*s.rows, s.tabs, &s.shelves, s.sets));
  }
  state.counters["tabs"] = static_cast<double>(s.tabs.size());
}
BENCHMARK(BM_LibraryTabCounts)->Unit(benchmark::kMillisecond);


// ---- The page in the program's window ----

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr fw::Size kViewport{1180, 760};
constexpr int kCoverFiles = 50;

double ms_since(Clock::time_point began) {
  return std::chrono::duration<double, std::milli>(Clock::now() - began).count();
}

// How many series of the generated library a window shows, by their accessible names.
std::size_t shown_series(const fw::Window& window) {
  std::size_t n = 0;
  for (const auto& node : window.accessibility_tree().nodes) {
    if (node.name.find("Chronicles of the Long Road") != std::string::npos) ++n;
  }
  return n;
}

struct PageBench {
  OffscreenApp off{kViewport};
  fs::path folder;
  std::shared_ptr<storage::LibraryDatabase> db;
  std::unique_ptr<fw::Window> window;
  std::optional<fw::Entity<ui::Root>> root;

  bool prepare() {
    folder = bench::make_scratch_folder("velpra-library");
    if (folder.empty()) return false;
    db = bench::open_generated_library(folder, kSeries);
    if (!db) return false;
    for (int shelf = 1; shelf <= kShelves; ++shelf) {
      auto id = storage::create_shelf(*db, fmt::format("Shelf {}", shelf));
      if (!id) return false;
      std::vector<records::SeriesRef> members;
      for (int i = shelf; i < kSeries; i += 37) {
        const auto m = bench::series_record(bench::kSources[i % 3], i);
        members.push_back(records::series_ref(m));
      }
      if (!storage::set_series_shelves(*db, *id, members, true)) return false;
    }
    if (!make_covers()) return false;
    fw::App& app = *off.app;
    vorl::use::set_storage_folder(app, folder / "settings");
    app.update([&](fw::App& a) {
      ui::start::install_services(
          a, db, folder,
          [](const fs::path&, std::shared_ptr<storage::LibraryDatabase>)
              -> std::expected<ui::start::SharedNetworkStack, std::string> {
            return std::unexpected(std::string("no network in this benchmark"));
          });
      auto windows = std::make_shared<vorl::router::testing::FakeRouterWindows>();
      windows->open = {vorl::router::WindowId{0}};
      vorl::router::set_router_windows(windows, a);
      ui::services::install_covers(a);
      ui::services::install_download_queue(a);
      ui::services::install_cubari_sync(a, false);
      ui::services::install_tamsel_sync(a, false);
      ui::updates::install_update_checker(a, false);
      ui::app_update::install_app_update(a, false);
      // Every series' cover is a file of the image cache already.
      auto& covers = a.global<ui::services::Covers>();
      for (int i = 0; i < kSeries; ++i) {
        const auto m = bench::series_record(bench::kSources[i % 3], i);
        ui::services::put_cover_state(
            covers, std::string(m.cover->href()),
            ui::services::CoverReady{folder / "covers" / fmt::format("{}.jpg", i)});
      }
    });
    rest_mb = bench::current_memory_mb();
    const std::uint64_t decodes_before = cover_decodes();
    bench::reset_peak_memory();
    open_at_library();
    settle(std::chrono::seconds(20));
    open_peak_mb = bench::peak_memory_mb();
    open_mb = bench::current_memory_mb();
    open_decodes = cover_decodes() - decodes_before;
    return true;
  }

  // Memory at rest, before the window opens at the page; resident and peak while it is open (the
  // peak from the window's opening to the settled page), and the covers decoded to show it.
  double rest_mb = 0, open_mb = 0, open_peak_mb = 0;
  std::uint64_t open_decodes = 0;
  static std::uint64_t cover_decodes() {
    const auto counts = images::jpeg_decode_counts();
    return counts.full + counts.scaled;
  }
  // Past the picture books' sweep (5 s after new pictures, once the window drew two more
  // frames), the pictures no longer drawn released.
  void settle_books() {
    settle();
    pump_until(Clock::now() + std::chrono::milliseconds(5500));
    settle();
    off.app->update([](fw::App& a) { fw::release_unused_assets(a); });
    pump_until(Clock::now() + std::chrono::milliseconds(200));
  }

  // The window opened at "/library" with nothing of the library read yet, drawn until a painted
  // frame shows the first screen's cards, each frame drawn when the program would draw it: the
  // time in all, and the UI thread's part of it (the window's set-up and every frame drawn
  // meanwhile; the rest is waiting for the database).
  // `open_read_ms` is when a frame first began with the library's rows there (the database read
  // ended before it), `open_page_ui_ms` the UI thread's part from that frame on: the page's own
  // work over the rows (filter, order, tab counts, parts, layout and paint of what shows), and
  // `open_page_cpu_ms` the same as the UI thread's CPU time, steadier on a loaded machine.
  double open_ms = 0, open_ui_ms = 0, open_setup_ms = 0, open_first_frame_ms = 0,
         open_last_frame_ms = 0, open_read_ms = 0, open_page_ui_ms = 0, open_page_cpu_ms = 0;
  int open_frames = 0;
  void open_at_library() {
    fw::App& app = *off.app;
    const auto began = Clock::now();
    window = std::make_unique<fw::Window>(
        app, fw::WindowOptions{kViewport, 16, 1, fw::layout::Direction::Ltr, off.text});
    off.follow(*window);
    root = app.update([&](fw::App& a) {
      return ui::new_root_around(ui::create_window_outlet(*window, "/library", a), *window, true,
                                 a);
    });
    window->set_root(fw::AnyView(*root));
    open_ui_ms = open_setup_ms = ms_since(began);
    // Observed once the page has asked for the rows, so that the read starts as the page starts it.
    std::shared_ptr<vorl::query::QueryObserver<ui::data::LibraryKey,
                                               std::vector<records::LibraryEntry>>>
        library;
    while (ms_since(began) < 20'000) {
      const auto step = Clock::now();
      const bool read = library && app.update([&](fw::App& a) { return library->data(a); });
      if (read && open_read_ms == 0) open_read_ms = ms_since(began);
      const double cpu_began = velpra::bench::thread_cpu_ms();
      frame();
      ++open_frames;
      open_last_frame_ms = ms_since(step);
      if (open_read_ms > 0) open_page_cpu_ms += velpra::bench::thread_cpu_ms() - cpu_began;
      if (open_frames == 1) open_first_frame_ms = open_last_frame_ms;
      open_ui_ms += open_last_frame_ms;
      if (open_read_ms > 0) open_page_ui_ms += open_last_frame_ms;
      if (!library) {
        library = app.update([](fw::App& a) {
          return vorl::query::
              QueryObserver<ui::data::LibraryKey, std::vector<records::LibraryEntry>>::observe(
                  ui::data::services_query_for_entry(a), a);
        });
      }
      if (shown_series(*window) >= 8) break;
      (void)off.wait_for_frame(*window, std::chrono::milliseconds(300));
    }
    open_ms = ms_since(began);
  }

  // 600 × 900 JPEGs of the size a cover has, one file per series (hard links to a few, so that
  // each series' picture is read and decoded on its own).
  bool make_covers() {
    const fs::path dir = folder / "covers";
    fs::create_directories(dir);
    std::vector<fs::path> made;
    for (int k = 0; k < kCoverFiles; ++k) {
      auto page = fw::testing::busy_page(600, 900);
      for (std::size_t p = 0; p + 3 < page.pixels.size(); p += 4) {
        page.pixels[p] = static_cast<std::uint8_t>(page.pixels[p] + k * 5);
      }
      const auto jpeg = fw::testing::encode_test_jpeg(page, 85);
      if (jpeg.empty()) return false;
      made.push_back(dir / fmt::format("base-{}.jpg", k));
      std::ofstream(made.back(), std::ios::binary)
          .write(reinterpret_cast<const char*>(jpeg.data()),
                 static_cast<std::streamsize>(jpeg.size()));
    }
    std::error_code error;
    for (int i = 0; i < kSeries; ++i) {
      fs::create_hard_link(made[i % kCoverFiles], dir / fmt::format("{}.jpg", i), error);
      if (error) return false;
    }
    return true;
  }

  // A frame as the program draws one: the views something invalidated render again (a wheel
  // step, covers that settled, a query's new data); `full` renders every view, as a resize does.
  double last_draw_ms = 0, last_paint_ms = 0;
  void frame(bool full = false) {
    if (full) window->refresh();
    const auto began = Clock::now();
    off.app->update([&](fw::App& a) { window->draw(a); });
    last_draw_ms = ms_since(began);
    const auto painted = Clock::now();
    off.present(*window);
    // The pictures the new frame no longer draws go, as after each frame the program draws.
    off.app->update([](fw::App& a) { fw::release_unused_assets(a); });
    last_paint_ms = ms_since(painted);
  }
  // Draws until nothing is left to draw for 300 ms, for at most `limit`.
  void settle(std::chrono::milliseconds limit = std::chrono::seconds(2)) {
    const auto ends = Clock::now() + limit;
    while (Clock::now() < ends) {
      const auto began = Clock::now();
      frame();
      pump_until(began + std::chrono::milliseconds(16));
      off.platform->run_until([&] { return window->needs_draw(); },
                              off.app->now() + std::chrono::milliseconds(300));
      if (!window->needs_draw()) return;
    }
  }
  // Runs the event loop (finished background work, timers) until `until`, as the program does
  // between frames; the loop alone would return at once while a frame is due.
  void pump_until(Clock::time_point until) {
    const auto left = until - Clock::now();
    if (left <= Clock::duration::zero()) {
      off.platform->run_until([] { return false; }, off.app->now() + std::chrono::milliseconds(1));
      return;
    }
    off.platform->run_until(
        [] { return false; },
        off.app->now() + std::chrono::duration_cast<std::chrono::nanoseconds>(left));
  }
  void navigate(std::string_view path) {
    off.app->update([&](fw::App& a) {
      root->read(a).outlet.read(a).router->navigate(vorl::router::parse_path_location(path),
                                                    vorl::router::HistoryMode::push(), a);
    });
  }
  void set_view(settings::LibraryView view) {
    off.app->update([&](fw::App& a) {
      auto prefs = ui::settings::library_prefs_setting(a);
      auto now = prefs.get_untracked(a);
      now.view = view;
      prefs.set(now, a);
    });
  }
  void wheel(float dy) {
    off.app->update([&](fw::App& a) {
      window->dispatch_event(
          fw::ScrollWheelEvent{{700, 500}, {fw::ScrollDelta::Kind::Pixels, {0, dy}}, {}, {}}, a);
    });
  }
  ~PageBench() {
    if (window) off.app->update([&](fw::App&) { window.reset(); });
    root.reset();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
};

PageBench& page_bench() {
  static PageBench* b = [] {
    auto* made = new PageBench;
    if (!made->prepare()) std::abort();
    return made;
  }();
  return *b;
}

// The page as the program opens it at "/library" (once per process: run it several times for a
// median). `ui_ms` is the UI thread's part.
void BM_LibraryOpen(benchmark::State& state) {
  auto& b = page_bench();
  for (auto _ : state) state.SetIterationTime(b.open_ms / 1000.0);
  state.counters["ui_ms"] = b.open_ui_ms;
  // The window's set-up, its first frame (the shell, the page waiting for its data) and the
  // frame that showed the cards.
  state.counters["setup_ms"] = b.open_setup_ms;
  state.counters["first_frame_ms"] = b.open_first_frame_ms;
  state.counters["cards_frame_ms"] = b.open_last_frame_ms;
  state.counters["frames"] = b.open_frames;
  state.counters["read_ms"] = b.open_read_ms;
  state.counters["page_ui_ms"] = b.open_page_ui_ms;
  state.counters["page_cpu_ms"] = b.open_page_cpu_ms;
  state.counters["cards"] = static_cast<double>(shown_series(*b.window));
  state.counters["rest_mb"] = b.rest_mb;
  state.counters["open_rss_mb"] = b.open_mb;
  state.counters["open_peak_mb"] = b.open_peak_mb;
  state.counters["covers_decoded"] = static_cast<double>(b.open_decodes);
}
BENCHMARK(BM_LibraryOpen)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();

// Leaving the page for the home page: what the process holds once the page's pictures went
// (past the books' sweep), against its memory at rest before the page opened.
void BM_LibraryLeave(benchmark::State& state) {
  auto& b = page_bench();
  double left_mb = 0;
  for (auto _ : state) {
    b.navigate("/");
    b.settle_books();
    left_mb = bench::current_memory_mb();
    // Freed pages handed back as well: what stays above is held, not merely kept by the heap.
    velpra::heap::release_freed_pages();
    state.counters["released_rss_mb"] = bench::current_memory_mb();
    b.navigate("/library");
    b.settle(std::chrono::seconds(5));
  }
  state.counters["rest_mb"] = b.rest_mb;
  state.counters["left_rss_mb"] = left_mb;
  state.counters["above_rest_mb"] = left_mb - b.rest_mb;
}
BENCHMARK(BM_LibraryLeave)->Iterations(1)->Unit(benchmark::kMillisecond);

// A visit of the page from the home page while its data is cached (as the sidebar switches):
// from the navigation to the painted frame with the first screen's cards, frames at 60 Hz, and
// the UI thread's part (`ui_ms`).
void BM_LibraryRevisit(benchmark::State& state) {
  auto& b = page_bench();
  std::vector<double> ui;
  int frames = 0;
  for (auto _ : state) {
    b.navigate("/");
    b.settle();
    const auto began = Clock::now();
    double ui_ms = 0;
    auto step = Clock::now();
    b.navigate("/library");
    ui_ms += ms_since(step);
    frames = 0;
    while (ms_since(began) < 10'000) {
      step = Clock::now();
      b.frame();
      ++frames;
      ui_ms += ms_since(step);
      if (shown_series(*b.window) >= 8) break;
      b.pump_until(step + std::chrono::milliseconds(16));
    }
    state.SetIterationTime(ms_since(began) / 1000.0);
    ui.push_back(ui_ms);
    if (shown_series(*b.window) < 8) return state.SkipWithError("the page showed no cards");
  }
  std::sort(ui.begin(), ui.end());
  state.counters["ui_ms_median"] = ui[ui.size() / 2];
  state.counters["frames_last"] = frames;
}
BENCHMARK(BM_LibraryRevisit)->Iterations(10)->Unit(benchmark::kMillisecond)->UseManualTime();

// From the top to the end of the library in steps of 400 px (a fast wheel), one frame each at
// 60 Hz, the covers loading meanwhile. Reports the median, the 95th and 99th percentiles and the
// slowest frame, and the median of a frame that renders every view again (one in 25 steps, in a
// frame of its own, not counted with the others).
// With `draw_asked`, the frames the window asks for between two steps (a cover arrived) are drawn
// as the program draws them, at most one each 4 ms, and counted apart from the steps' frames.
void scroll_through(benchmark::State& state, settings::LibraryView view, bool draw_asked = false) {
  auto& b = page_bench();
  b.set_view(view);
  b.navigate("/library");
  b.settle(std::chrono::seconds(5));
  std::vector<double> frames, full_frames, draws, paints, cpu, asked;
  // Text blocks a frame had to lay out, not finding them in the text system's cache.
  std::vector<double> laid_out;
  // Frames whose painting moved the pixels kept from the frame before (a scroll found).
  std::size_t moved = 0;
  // Pictures the painter scaled on the UI thread meanwhile: stretched on the fly, or copied at
  // another size.
  const auto caches_before = b.off.renderer->caches();
  for (auto _ : state) {
    // The end: the first series shown stayed the same for five steps.
    std::string first_seen;
    int unmoved = 0;
    while (unmoved < 5 && frames.size() < 20'000) {
      b.wheel(-400);
      const auto began = Clock::now();
      const double cpu_began = velpra::bench::thread_cpu_ms();
      const auto misses_before = b.off.text->cache_counts().block_misses;
      b.frame();
      frames.push_back(ms_since(began));
      laid_out.push_back(
          static_cast<double>(b.off.text->cache_counts().block_misses - misses_before));
      if (b.off.last_moved) ++moved;
      cpu.push_back(velpra::bench::thread_cpu_ms() - cpu_began);
      draws.push_back(b.last_draw_ms);
      paints.push_back(b.last_paint_ms);
      if (draw_asked) {
        for (int slice = 1; slice <= 4; ++slice) {
          b.pump_until(began + std::chrono::milliseconds(4 * slice));
          if (!b.window->needs_draw()) continue;
          const double asked_began = velpra::bench::thread_cpu_ms();
          b.frame();
          asked.push_back(velpra::bench::thread_cpu_ms() - asked_began);
        }
      } else {
        b.pump_until(began + std::chrono::milliseconds(16));
      }
      if (frames.size() % 25 == 0) {
        // In a frame of its own: the program draws at most one per refresh of the screen.
        const auto full = Clock::now();
        b.frame(true);
        full_frames.push_back(ms_since(full));
        b.pump_until(full + std::chrono::milliseconds(16));
      }
      std::string first;
      for (const auto& node : b.window->accessibility_tree().nodes) {
        if (node.name.find("Chronicles of the Long Road") != std::string::npos) {
          first = node.name;
          break;
        }
      }
      unmoved = first == first_seen ? unmoved + 1 : 0;
      first_seen = std::move(first);
    }
    frames.resize(frames.size() - static_cast<std::size_t>(unmoved));
    laid_out.resize(frames.size());
    state.PauseTiming();
    b.wheel(1e7);
    b.settle();
    state.ResumeTiming();
  }
  std::sort(frames.begin(), frames.end());
  std::sort(draws.begin(), draws.end());
  std::sort(paints.begin(), paints.end());
  std::sort(cpu.begin(), cpu.end());
  state.counters["cpu_median_ms"] = cpu[cpu.size() / 2];
  std::sort(laid_out.begin(), laid_out.end());
  state.counters["text_blocks_laid_out_median"] = laid_out[laid_out.size() / 2];
  const auto caches_after = b.off.renderer->caches();
  state.counters["stretched_pictures"] =
      static_cast<double>(caches_after.stretched_pictures - caches_before.stretched_pictures);
  state.counters["picture_copies"] =
      static_cast<double>(caches_after.picture_copies - caches_before.picture_copies);
  state.counters["frames"] = static_cast<double>(frames.size());
  state.counters["moved_frames"] = static_cast<double>(moved);
  state.counters["median_ms"] = frames[frames.size() / 2];
  state.counters["draw_median_ms"] = draws[draws.size() / 2];
  state.counters["paint_median_ms"] = paints[paints.size() / 2];
  state.counters["p95_ms"] = frames[frames.size() * 95 / 100];
  state.counters["p99_ms"] = frames[frames.size() * 99 / 100];
  state.counters["max_ms"] = frames.back();
  state.counters["over_4ms"] = static_cast<double>(
      std::count_if(frames.begin(), frames.end(), [](double ms) { return ms > 4; }));
  if (draw_asked) {
    std::sort(asked.begin(), asked.end());
    state.counters["asked_frames"] = static_cast<double>(asked.size());
    if (!asked.empty()) state.counters["asked_cpu_median_ms"] = asked[asked.size() / 2];
  }
  if (!full_frames.empty()) {
    std::sort(full_frames.begin(), full_frames.end());
    state.counters["full_redraw_median_ms"] = full_frames[full_frames.size() / 2];
  }
  b.set_view(settings::LibraryView::Grid);
}
void BM_LibraryScrollGrid(benchmark::State& state) {
  scroll_through(state, settings::LibraryView::Grid);
}
BENCHMARK(BM_LibraryScrollGrid)->Iterations(1)->Unit(benchmark::kMillisecond);
void BM_LibraryScrollList(benchmark::State& state) {
  scroll_through(state, settings::LibraryView::List);
}
BENCHMARK(BM_LibraryScrollList)->Iterations(1)->Unit(benchmark::kMillisecond);
void BM_LibraryScrollGridDrawingAsked(benchmark::State& state) {
  scroll_through(state, settings::LibraryView::Grid, true);
}
BENCHMARK(BM_LibraryScrollGridDrawingAsked)->Iterations(1)->Unit(benchmark::kMillisecond);

// The first wheel step of a scroll that starts from rest, 30 times: back at the top, the page
// left alone for 600 ms with the frames it asks for drawn, then one step of 400 px. Reports the
// median and the slowest of those frames, and of the frames drawn at rest.
void first_step_from_rest(benchmark::State& state, settings::LibraryView view) {
  auto& b = page_bench();
  b.set_view(view);
  b.navigate("/library");
  b.settle(std::chrono::seconds(5));
  std::vector<double> steps, resting;
  for (auto _ : state) {
    for (int k = 0; k < 30; ++k) {
      b.wheel(1e7);
      b.settle();
      const auto rest_ends = Clock::now() + std::chrono::milliseconds(600);
      while (Clock::now() < rest_ends) {
        const auto began = Clock::now();
        if (b.window->needs_draw()) {
          b.frame();
          resting.push_back(ms_since(began));
        }
        b.pump_until(std::min(rest_ends, began + std::chrono::milliseconds(16)));
      }
      b.wheel(-400);
      const auto began = Clock::now();
      b.frame();
      steps.push_back(ms_since(began));
      b.pump_until(began + std::chrono::milliseconds(16));
    }
  }
  std::sort(steps.begin(), steps.end());
  state.counters["median_ms"] = steps[steps.size() / 2];
  state.counters["max_ms"] = steps.back();
  std::sort(resting.begin(), resting.end());
  state.counters["rest_frames"] = static_cast<double>(resting.size());
  if (!resting.empty()) {
    state.counters["rest_median_ms"] = resting[resting.size() / 2];
    state.counters["rest_max_ms"] = resting.back();
  }
  b.set_view(settings::LibraryView::Grid);
}
void BM_LibraryFirstStepGrid(benchmark::State& state) {
  first_step_from_rest(state, settings::LibraryView::Grid);
}
BENCHMARK(BM_LibraryFirstStepGrid)->Iterations(1)->Unit(benchmark::kMillisecond);
void BM_LibraryFirstStepList(benchmark::State& state) {
  first_step_from_rest(state, settings::LibraryView::List);
}
BENCHMARK(BM_LibraryFirstStepList)->Iterations(1)->Unit(benchmark::kMillisecond);

// The duplicates query's fetch over the page's library, as the I/O thread runs it.
void BM_LibraryDuplicatesQuery(benchmark::State& state) {
  auto& b = page_bench();
  std::size_t groups = 0;
  for (auto _ : state) {
    auto found = ui::data::fetch_duplicates(*b.db);
    if (!found) return state.SkipWithError("the duplicates could not be read");
    groups = found->groups.size();
  }
  state.counters["groups"] = static_cast<double>(groups);
}
BENCHMARK(BM_LibraryDuplicatesQuery)->Iterations(5)->Unit(benchmark::kMillisecond);

// An announced scan of the scan benchmarks' library folder (2,000 series folders, 20,000
// archives) into this library while the page shows: every UI-thread frame drawn at 60 Hz until
// the scan's end, and then how many frames until the folder's status is there and until the
// library query holds the scan's series.
void BM_LibraryFramesDuringFolderScan(benchmark::State& state) {
  auto& b = page_bench();
  fw::App& app = *b.off.app;
  const fs::path& tree = bench::scan_library_folder_tree();
  b.set_view(settings::LibraryView::Grid);
  b.navigate("/library");
  b.settle();
  auto library = app.update([](fw::App& a) {
    return vorl::query::QueryObserver<ui::data::LibraryKey, std::vector<records::LibraryEntry>>::
        observe(ui::data::services_query_for_entry(a), a);
  });
  const auto rows_before = app.update([&](fw::App& a) { return library->data(a); });
  std::vector<double> frames;
  int frames_to_status = -1, frames_to_rows = -1;
  double scan_ms = 0;
  for (auto _ : state) {
    app.update([&](fw::App& a) { ui::library_folders::install_folder_scanner(a, false); });
    const auto began = Clock::now();
    if (!app.update([&](fw::App& a) { return ui::library_folders::add_library_folder(tree, a); })) {
      return state.SkipWithError("the folder could not be added");
    }
    const auto scan_state = [&] {
      return app.update(
          [](fw::App& a) { return ui::library_folders::folder_scan_state(a)->get_untracked(a); });
    };
    while (scan_state().scanning && ms_since(began) < 600'000) {
      const auto step = Clock::now();
      b.frame();
      frames.push_back(ms_since(step));
      b.pump_until(step + std::chrono::milliseconds(16));
    }
    scan_ms = ms_since(began);
    for (int f = 1; f <= 600 && (frames_to_status < 0 || frames_to_rows < 0); ++f) {
      b.frame();
      if (frames_to_status < 0 && scan_state().results.contains(tree.string()))
        frames_to_status = f;
      if (frames_to_rows < 0 && app.update([&](fw::App& a) { return library->data(a); }) !=
                                    rows_before) {
        frames_to_rows = f;
      }
      b.pump_until(Clock::now() + std::chrono::milliseconds(16));
    }
    state.SetIterationTime(scan_ms / 1000.0);
  }
  const auto status = app.update([&](fw::App& a) {
    return ui::library_folders::folder_scan_state(a)->get_untracked(a).results[tree.string()];
  });
  std::sort(frames.begin(), frames.end());
  state.counters["frames"] = static_cast<double>(frames.size());
  if (!frames.empty()) {
    state.counters["median_ms"] = frames[frames.size() / 2];
    state.counters["max_ms"] = frames.back();
    state.counters["over_8ms"] = static_cast<double>(
        std::count_if(frames.begin(), frames.end(), [](double ms) { return ms > 8; }));
  }
  state.counters["added"] = static_cast<double>(status.added);
  state.counters["frames_to_status"] = frames_to_status;
  state.counters["frames_to_rows"] = frames_to_rows;
}
BENCHMARK(BM_LibraryFramesDuringFolderScan)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
