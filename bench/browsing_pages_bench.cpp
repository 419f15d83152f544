// The browsing pages over a large library: 10,000 library series (40 chapters each, half of them
// half read), 500 history entries, a year of reading time on three devices over 200 series,
// 1,000 chapter updates and 2,000 series with release dates, and 10,000 download records.
//
// Frame cases navigate a shown test window to the page (the app's route table) and time until
// the end of the first frame that shows its data; the frames after it (sections measured, the
// overscan below the view built) are drawn untimed. On the test platform background work runs on
// the same thread: "_fetch_ms" shows its share. The statistics case drops the cached numbers
// first, so its fetch is in the figure; updates marks its unseen updates seen while it is built
// and then binds its lists, so that step is too (with all 1,000 unseen, the "db" queries are
// fetched again); the others open with their data cached, as after an earlier visit, and their
// refetch on arrival runs after the timed frame. The updates page's state alone is timed too:
// the UI thread's share of opening it.
//
// Goals: statistics first frame (fetch included) under 30 ms, its redraw (tiles, 26-week
// calendar, chart) under 5 ms and a pointer move over its chart to the drawn frame under 8 ms;
// updates first frame under 50 ms and its parts under 2 ms; history parts under 1 ms and first
// frame under 30 ms; home first frame under 30 ms; download rows of 10,000 records under 3 ms and
// a downloads refetch under 3 ms of UI-thread time.
//
// Explore runs apart, its six sources on a loopback HTTPS server answering after 50 ms to 2 s:
// every frame under 8 ms while the answers arrive; a row of 40 results scrolled under 4 ms a
// frame with no card built again; an empty search at most six requests a visit, none again
// within 300 s.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/app_update/app_update.h"
#include "app/data/query_keys.h"
#include "app/pages/downloads/download_rows.h"
#include "app/pages/explore/explore.h"
#include "app/pages/history/history_groups.h"
#include "app/pages/testing/loopback_sources.h"
#include "app/pages/updates/updates_page.h"
#include "app/pages/updates/updates_sections.h"
#include "app/root.h"
#include "app/services/covers.h"
#include "app/services/download_queue.h"
#include "app/start/services.h"
#include "app/updates/update_checker.h"
#include "bench/generated_library.h"
#include "bench/offline_app.h"
#include "framework/accessibility/accessibility.h"
#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/window/testing/test_window.cpp"
#include "framework/window/testing/test_window.h"
#include "framework/window/window_host.h"
#include "src/net/testing/https_test_server.h"
#include "src/records/manga.h"
#include "src/storage/database.h"
#include "src/storage/manifests.h"
#include "src/storage/sql.h"
#include "ui-library/query/client.h"
#include "ui-library/query/entry.h"
#include "ui-library/router/testing/router_fixture.h"
#include "ui-library/router/windows.h"
#include "ui-library/use/storage.h"
#include "bench/first_frame.h"
#include "bench/scratch_folder.h"
#include "bench/thread_cpu.h"

namespace {

namespace fs = std::filesystem;
using namespace velpra;
using Ms = std::chrono::duration<double, std::milli>;
using velpra::net::testing::HttpsTestServer;
using velpra::net::testing::TestAnswer;

constexpr int kLibrary = 10'000;
constexpr int kHistory = 500;
constexpr int kStatsSeries = 200;
constexpr int kUpdates = 1'000;
constexpr int kRhythmSeries = 2'000;
constexpr int kDownloads = 10'000;
constexpr std::int64_t kNow = 1'705'000'000;

// History, reading time, updates, release dates and downloads over the generated library.
std::expected<void, storage::StorageError> fill_browsing(storage::Connection& c) {
  if (auto ok = bench::fill_library(c, kLibrary, false); !ok) return ok;
  auto visit = c.prepare("INSERT INTO history VALUES (?1, ?2, ?3, ?4, 'Ch. 3', ?5, ?6)");
  auto time = c.prepare("INSERT INTO reading_time VALUES (?1, ?2, ?3, ?4, 12, ?5, ?6)");
  auto download = c.prepare(
      "INSERT INTO downloads (source_id, manga_id, chapter_id, manga_title, chapter_title, status, "
      "downloaded_pages, page_count, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 20, ?8)");
  if (!visit || !time || !download) return std::unexpected(storage::sql_error("prepare"));
  for (int i = 0; i < kHistory; ++i) {
    const char* source = bench::kSources[i % 3];
    const auto m = bench::series_record(source, i);
    if (auto ok = visit->execute(source, m.id.text, records::manga_to_json(m),
                                 bench::chapter_id(source, 3), i % 50 == 0, kNow - i * 3'700);
        !ok) {
      return std::unexpected(ok.error());
    }
  }
  const std::int64_t today = kNow / 86'400;
  for (int day = 0; day < 365; ++day) {
    for (int device = 0; device < 3; ++device) {
      const int i = (day * 3 + device) % kStatsSeries;
      const char* source = bench::kSources[i % 3];
      if (auto ok = time->execute(source, fmt::format("series-{:06}", i), today - day,
                                  300 + (day * 37 + device * 11) % 3'000, 1 + day % 3,
                                  device == 0 ? std::string() : fmt::format("device-{}", device));
          !ok) {
        return std::unexpected(ok.error());
      }
    }
  }
  for (int i = 0; i < kDownloads; ++i) {
    const int series = i / 40;
    const char* source = bench::kSources[series % 3];
    const char* status = i % 10 == 0 ? "paused" : i % 7 == 0 ? "failed" : "complete";
    if (auto ok = download->execute(source, fmt::format("series-{:06}", series),
                                    bench::chapter_id(source, i % 40 + 1),
                                    fmt::format("Series {}", series), fmt::format("Ch. {}", i % 40),
                                    status, i % 10 == 0 ? 7 : 20, kNow - i * 60);
        !ok) {
      return std::unexpected(ok.error());
    }
  }
  return {};
}

// A release every week for the last ten weeks, some series stalled for months.
records::ParsedManifest released_series(int i) {
  records::ParsedManifest out;
  const char* source = bench::kSources[i % 3];
  out.manga = bench::series_record(source, i);
  const std::int64_t last = kNow - (i % 5 == 0 ? 90 : i % 7) * 86'400;
  for (int n = 1; n <= 10; ++n) {
    records::Chapter chapter;
    chapter.id = records::ChapterId{bench::chapter_id(source, n)};
    chapter.number = std::to_string(n);
    chapter.published_at_unix = last - (10 - n) * 7 * 86'400;
    out.chapters.push_back(std::move(chapter));
  }
  return out;
}

struct BrowsingBench {
  fs::path folder;
  std::shared_ptr<storage::LibraryDatabase> db;
  fw::TestApp t;
  std::optional<fw::Entity<vorl::router::RouterView>> outlet;
  std::optional<fw::testing::TestWindow> win;
  bool navigated = false;
  bench::FirstFrame last_frame;

  bool prepare() {
    auto library = bench::open_bench_library("velpra-browsing");
    if (!library) return false;
    folder = library->folder;
    db = library->db;
    auto filled = db->with_connection([](storage::Connection& c) {
      return storage::transaction(c, [&] { return fill_browsing(c); });
    });
    if (!filled) return false;
    for (int i = 0; i < kRhythmSeries; ++i) {
      if (!storage::save_series_manifest(*db, released_series(i), kNow - 3'600)) return false;
    }
    // The generated rows' updates (one series in four): the newest 1,000 stay.
    auto trimmed = db->with_connection([](storage::Connection& c) {
      return c.execute(
          "DELETE FROM chapter_updates WHERE rowid NOT IN "
          "(SELECT rowid FROM chapter_updates ORDER BY found_at DESC LIMIT ?1)",
          std::int64_t{kUpdates});
    });
    if (!trimmed) return false;
    t.set_wall_clock(fw::WallTime(std::chrono::seconds(kNow)));
    bench::install_offline_services(t.app(), *library);
    t.update([&](fw::App& app) {
      // The services the pages read, without their timers and network work.
      ui::services::install_covers(app);
      ui::services::install_download_queue(app);
      ui::updates::install_update_checker(app, false);
      ui::app_update::install_app_update(app, false);
    });
    return true;
  }

  // Navigates a shown window to `href`: the milliseconds from the navigation to the end of the
  // first frame it draws, or with `until_data` to the frame that follows the page's fetch. The
  // frames after it (the sections measured, the overscan below the view filled in) are drawn
  // untimed. Adds the background share, run on this thread by the test platform, to `fetch`.
  double open(const std::string& href, double& fetch, bool until_data = false) {
    close();
    navigated = false;
    win.emplace(t, fw::Size{1'200, 800}, [this, href](fw::Window& window, fw::App& app) {
      if (!navigated) return fw::AnyElement(fw::div().size_full());
      if (!outlet) outlet = ui::create_window_outlet(window, href, app);
      return fw::AnyView(*outlet).into_element();
    });
    last_frame = bench::first_frame(
        t, *win,
        [this] {
          navigated = true;
          win->window().refresh();
        },
        until_data);
    fetch += last_frame.settled_background_ms;
    return last_frame.ms;
  }
  void close() {
    win.reset();
    outlet.reset();
    t.run_until_parked();
  }
  ~BrowsingBench() {
    close();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
};

BrowsingBench* shared_bench() {
  static BrowsingBench* made = [] {
    auto* bench = new BrowsingBench;
    if (!bench->prepare()) {
      delete bench;
      return static_cast<BrowsingBench*>(nullptr);
    }
    return bench;
  }();
  return made;
}

// First frames of a page: the median of the runs, and the background share.
// `until_data`: the page's data comes after its first frame (fetched, or bound after a step of its
// own), so the frame after that is timed.
void first_frames(benchmark::State& state, const std::string& href, bool drop_stats,
                  bool until_data, std::string_view expect,
                  const std::function<bool(BrowsingBench&)>& before_each = {}) {
  auto* bench = shared_bench();
  if (!bench) {
    state.SkipWithError("the library could not be made");
    return;
  }
  double fetch_before = 0;
  bench->open(href, fetch_before);  // caches every query the page reads
  std::vector<double> frames, fetches;
  for (auto _ : state) {
    if (drop_stats) {
      state.PauseTiming();
      bench->close();
      bench->t.update([](fw::App& app) {
        if (auto entry = vorl::query::find_entry<ui::data::StatsKey, records::Stats, std::string>(
                *vorl::query::query_client(app), ui::data::StatsKey{})) {
          entry->on_removed(app);
        }
      });
      state.ResumeTiming();
    }
    if (before_each) {
      state.PauseTiming();
      bench->close();
      if (!before_each(*bench)) {
        state.SkipWithError("the library could not be prepared");
        return;
      }
      state.ResumeTiming();
    }
    double fetch = 0;
    frames.push_back(bench->open(href, fetch, until_data));
    fetches.push_back(fetch);
    if (!bench->last_frame.shows(expect)) {
      state.SkipWithError(fmt::format("the first frame of {} lacks \"{}\"", href, expect).c_str());
      return;
    }
    state.SetIterationTime(frames.back() / 1'000);
  }
  std::sort(frames.begin(), frames.end());
  std::sort(fetches.begin(), fetches.end());
  state.counters["median_ms"] = frames[frames.size() / 2];
  state.counters["_fetch_ms"] = fetches[fetches.size() / 2];
  bench->close();
}

void BM_StatsFirstFrameWithFetch(benchmark::State& state) {
  first_frames(state, "/stats", true, true, "Time reading");
}
BENCHMARK(BM_StatsFirstFrameWithFetch)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The bench with the statistics page open; none (the run skipped) without its library.
BrowsingBench* stats_bench(benchmark::State& state) {
  auto* bench = shared_bench();
  if (!bench) {
    state.SkipWithError("the library could not be made");
    return nullptr;
  }
  double fetch = 0;
  bench->open("/stats", fetch);
  return bench;
}

// The statistics page drawn again with nothing changed but its size: the tiles, the calendar
// of 26 weeks and the weekly chart laid out and painted anew.
void BM_StatsRedraw(benchmark::State& state) {
  auto* bench = stats_bench(state);
  if (!bench) return;
  bool wide = false;
  for (auto _ : state) {
    wide = !wide;
    bench->win->resize({wide ? 1'201.0f : 1'200.0f, 800});
    bench->win->refresh();
  }
  bench->close();
}
BENCHMARK(BM_StatsRedraw)->Unit(benchmark::kMillisecond);

// The pointer moved between two bars of the weekly chart, to the drawn frame, with the tiles,
// the calendar and both lists on the page (the window tall enough to show all of it).
void BM_StatsHover(benchmark::State& state) {
  auto* bench = stats_bench(state);
  if (!bench) return;
  bench->win->resize({1'200, 1'600});
  bench->win->refresh();
  std::optional<fw::Bounds> chart;
  for (const auto& node : bench->win->window().accessibility_tree().nodes) {
    if (node.role == fw::accessibility::Role::Figure) chart = node.bounds;
  }
  if (!chart) {
    state.SkipWithError("the page shows no chart");
    bench->close();
    return;
  }
  const float y = chart->origin.y + chart->size.height / 2;
  const float xs[] = {chart->origin.x + chart->size.width * 0.3f,
                      chart->origin.x + chart->size.width * 0.6f};
  std::size_t k = 0;
  for (auto _ : state) bench->win->move_to({xs[++k % 2], y});
  bench->close();
}
BENCHMARK(BM_StatsHover)->Unit(benchmark::kMillisecond);

void BM_UpdatesFirstFrame(benchmark::State& state) {
  first_frames(state, "/updates", false, true, "Chronicles of the Long Road");
}
BENCHMARK(BM_UpdatesFirstFrame)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

// After a check that found all 1,000 updates: opening the page marks them seen first.
bool all_updates_unseen(BrowsingBench& bench) {
  return bench.db
      ->with_connection(
          [](storage::Connection& c) { return c.execute("UPDATE chapter_updates SET seen = 0"); })
      .has_value();
}

void BM_UpdatesFirstFrameAllUnseen(benchmark::State& state) {
  first_frames(state, "/updates", false, true, "Chronicles of the Long Road", all_updates_unseen);
}
BENCHMARK(BM_UpdatesFirstFrameAllUnseen)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The call that builds the page's state with all 1,000 updates unseen, on the UI thread; what it
// leaves to later work runs untimed.
void BM_UpdatesPageStateAllUnseen(benchmark::State& state) {
  auto* bench = shared_bench();
  if (!bench) {
    state.SkipWithError("the library could not be made");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    bench->close();
    if (!all_updates_unseen(*bench)) {
      state.SkipWithError("the library could not be prepared");
      return;
    }
    state.ResumeTiming();
    auto page = bench->t.update([](fw::App& app) {
      return app.new_entity<ui::pages::updates::Updates>(
          [](fw::Context<ui::pages::updates::Updates>& cx) {
            return ui::pages::updates::new_updates_page(cx);
          });
    });
    benchmark::DoNotOptimize(page);
    state.PauseTiming();
    bench->t.run_until_parked();
    state.ResumeTiming();
  }
  bench->close();
}
BENCHMARK(BM_UpdatesPageStateAllUnseen)->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_HistoryFirstFrame(benchmark::State& state) {
  first_frames(state, "/history", false, false, "Chronicles of the Long Road");
}
BENCHMARK(BM_HistoryFirstFrame)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_HomeFirstFrame(benchmark::State& state) {
  first_frames(state, "/", false, false, "Chronicles of the Long Road");
}
BENCHMARK(BM_HomeFirstFrame)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_DownloadsFirstFrame(benchmark::State& state) {
  first_frames(state, "/downloads", false, false, "Downloaded");
}
BENCHMARK(BM_DownloadsFirstFrame)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// One refetch of the downloads list while the page shows it: the UI thread's share (the page's
// new rows, layout and paint), the read itself apart; the answer is the same (0) or one record
// moved on (1). The refetch's frame is drawn at the instant the answer lands; the moved bar's
// glide then runs on frames a display interval apart until it settles, as the display draws
// them ("_glide_frames" a refetch, "_glide_frame_ms" each). A frozen clock would instead draw
// the glide's first instant again and again, frames the program never draws. "_frame_cpu_ms" is
// the refetch's frame alone in the UI thread's CPU time, steadier on a loaded machine.
void BM_DownloadsRefetchUiShare(benchmark::State& state) {
  auto* bench = shared_bench();
  if (!bench) {
    state.SkipWithError("the library could not be made");
    return;
  }
  double fetch = 0;
  bench->open("/downloads", fetch);
  // The tab indicator's entry tween ends first: the virtual clock only moves when told, and a
  // running tween would render the page again on every draw.
  bench->win->advance_clock(std::chrono::seconds(1));
  constexpr auto kDisplayFrame = std::chrono::microseconds(16'667);
  constexpr int kMostGlideFrames = 60;  // a glide longer than a second is a fault of its own
  fw::Window& window = bench->win->window();
  std::vector<double> ui, read, glide_frame, frame_cpu;
  std::vector<int> glide_frames;
  const bool progress = state.range(0) == 1;
  std::int64_t pages = 0;
  for (auto _ : state) {
    // A running download's progress, as the poll finds it: the newest record moves on a page.
    if (progress) {
      pages = (pages + 1) % 20;
      static_cast<void>(bench->db->with_connection([&](storage::Connection& c) {
        return c.execute("UPDATE downloads SET downloaded_pages = ?1 WHERE rowid = 1", pages);
      }));
    }
    const auto busy = bench->t.dispatcher().background_busy();
    const auto began = std::chrono::steady_clock::now();
    bench->t.update([](fw::App& app) {
      if (auto entry = vorl::query::find_entry<ui::data::DownloadsKey,
                                               std::vector<records::DownloadRecord>, std::string>(
              *vorl::query::query_client(app), ui::data::DownloadsKey{})) {
        entry->refetch_entry(false, app);
      }
    });
    bench->t.run_until_parked();
    const double cpu_began = velpra::bench::thread_cpu_ms();
    if (window.needs_draw()) window.draw(bench->t.app());
    frame_cpu.push_back(velpra::bench::thread_cpu_ms() - cpu_began);
    bench->t.run_until_parked();
    const auto background = bench->t.dispatcher().background_busy() - busy;
    ui.push_back(Ms(std::chrono::steady_clock::now() - began - background).count());
    read.push_back(Ms(background).count());
    state.SetIterationTime(ui.back() / 1'000);

    state.PauseTiming();
    int frames = 0;
    while (window.needs_draw() && frames < kMostGlideFrames) {
      bench->t.advance_clock(kDisplayFrame);
      bench->t.run_until_parked();
      const auto drawn = std::chrono::steady_clock::now();
      window.draw(bench->t.app());
      bench->t.run_until_parked();
      glide_frame.push_back(Ms(std::chrono::steady_clock::now() - drawn).count());
      ++frames;
    }
    glide_frames.push_back(frames);
    state.ResumeTiming();
  }
  const auto median = [](auto v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : static_cast<double>(v[v.size() / 2]);
  };
  state.counters["ui_median_ms"] = median(ui);
  state.counters["_fetch_ms"] = median(read);
  state.counters["_frame_cpu_ms"] = median(frame_cpu);
  state.counters["_glide_frames"] = median(glide_frames);
  state.counters["_glide_frame_ms"] = median(glide_frame);
  bench->close();
}
BENCHMARK(BM_DownloadsRefetchUiShare)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// ---- Explore with six sources answering from a loopback server ----

// MangaDex answers 40 series after 50 ms; the other five answer after 0.3 to 2 s with what their
// readers do not take (the last with a server error), so their rows settle as failures.
struct ExploreBench {
  fw::TestApp t;
  std::shared_ptr<storage::LibraryDatabase> db;
  fs::path folder;
  HttpsTestServer server{fw::io::io_context()};
  std::optional<fw::Entity<vorl::router::RouterView>> outlet;
  std::optional<fw::Entity<ui::pages::explore::Explore>> page;
  std::optional<fw::testing::TestWindow> win;
  bool navigated = false;
  // What the timed frame of the last `open` showed.
  std::vector<std::string> first_frame_texts;

  bool prepare() {
    folder = velpra::bench::make_scratch_folder("velpra-explore");
    if (folder.empty()) return false;
    auto opened = storage::open_memory_database();
    if (!opened) return false;
    db = std::make_shared<storage::LibraryDatabase>(std::move(*opened));
    const auto answer_after = [](int ms, std::uint16_t status, std::string body) {
      return [=](const net::testing::RecordedRequest&) {
        return TestAnswer{.status = status, .body = body, .delay = std::chrono::milliseconds(ms)};
      };
    };
    server.route_under(
        "/md/", answer_after(50, 200, ui::testing::mangadex_series_page("Harbour Lights", 40)));
    server.route_under("/guya/", answer_after(300, 200, "{}"));
    server.route_under("/danke/", answer_after(600, 200, "{}"));
    server.route_under("/assortedscans/", answer_after(1'000, 200, "{}"));
    server.route_under("/wc/", answer_after(1'500, 200, "<html></html>"));
    server.route_under("/mk/", answer_after(2'000, 503, ""));
    auto stack = ui::testing::loopback_source_stack(server.base_url(), server.ca_pem(), folder, db);
    if (!stack) return false;
    vorl::use::set_storage_folder(t.app(), folder / "settings");
    t.update([&](fw::App& app) {
      ui::testing::install_services_with_network(app, db, folder, *stack);
      auto windows = std::make_shared<vorl::router::testing::FakeRouterWindows>();
      windows->open = {vorl::router::WindowId{0}};
      vorl::router::set_router_windows(windows, app);
      fw::set_reduced_motion(app, true);
    });
    return true;
  }
  void open(const std::string& href) {
    win.emplace(t, fw::Size{1'200, 1'400}, [this, href](fw::Window& window, fw::App& app) {
      if (!page) {
        outlet = ui::create_window_outlet(window, href, app);
        page = ui::pages::explore::new_explore_page(ui::RouteContext{outlet->read(app).router, {}},
                                                    app);
      }
      return fw::AnyView(*page).into_element();
    });
  }
  std::uint64_t card_renders() {
    std::uint64_t sum = 0;
    for (const auto& row : page->read(t.app()).rows) {
      for (const auto& chunk : row.chunks) sum += chunk.read(t.app()).renders;
    }
    return sum;
  }
  ~ExploreBench() {
    win.reset();
    page.reset();
    outlet.reset();
    t.run_until_parked();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
};

// Frames drawn every 4 ms from the search until every row has its answer: the slowest frame
// and the median, and how many requests the visit made.
void BM_ExploreFramesWhileAnswersArrive(benchmark::State& state) {
  ExploreBench bench;
  if (!bench.prepare()) {
    state.SkipWithError("the loopback sources could not be made");
    return;
  }
  std::vector<double> frames;
  for (auto _ : state) {
    bench.open("/explore?q=harbour");
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2'600);
    while (std::chrono::steady_clock::now() < until) {
      const auto began = std::chrono::steady_clock::now();
      // The frame the answers ask for, as the window host draws it (a refresh would render
      // every view again, cached or not).
      bench.win->draw();
      frames.push_back(Ms(std::chrono::steady_clock::now() - began).count());
      std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
  }
  std::sort(frames.begin(), frames.end());
  state.counters["frames"] = static_cast<double>(frames.size());
  state.counters["median_frame_ms"] = frames[frames.size() / 2];
  state.counters["worst_frame_ms"] = frames.back();
  state.counters["requests"] = static_cast<double>(bench.server.requests().size());
}
BENCHMARK(BM_ExploreFramesWhileAnswersArrive)->Iterations(1)->Unit(benchmark::kMillisecond);

// The MangaDex row of 40 results scrolled one chunk at a time, a frame after each step; the
// cards built meanwhile are counted (cached chunks build none).
void BM_ExploreRowScroll(benchmark::State& state) {
  ExploreBench bench;
  if (!bench.prepare()) {
    state.SkipWithError("the loopback sources could not be made");
    return;
  }
  bench.open("/explore?q=harbour");
  const bool answered = bench.t.run_until([&] {
    bench.win->refresh();
    return bench.page && bench.page->read(bench.t.app()).rows[0].chunks.size() == 10;
  });
  if (!answered) {
    state.SkipWithError("MangaDex's row did not fill");
    return;
  }
  for (int i = 0; i < 3; ++i) bench.win->refresh();
  const auto built = bench.card_renders();
  int step = 0;
  for (auto _ : state) {
    const bool forward = step++ % 18 < 9;
    bench.t.update([&](fw::App& app) {
      if (forward) {
        ui::pages::explore::scroll_row_forward(*bench.page, 0, app);
      } else {
        ui::pages::explore::scroll_row_back(*bench.page, 0, app);
      }
    });
    // The frame the scroll asks for (a refresh would redraw every view, cached or not).
    bench.win->draw();
  }
  state.counters["cards_rebuilt"] = static_cast<double>(bench.card_renders() - built);
}
BENCHMARK(BM_ExploreRowScroll)->Unit(benchmark::kMillisecond);

// The empty search twice within 300 s, each from a new page: the requests of each visit.
void BM_ExploreEmptySearchRequests(benchmark::State& state) {
  for (auto _ : state) {
    ExploreBench bench;
    if (!bench.prepare()) {
      state.SkipWithError("the loopback sources could not be made");
      return;
    }
    std::size_t counts[2] = {0, 0};
    for (int visit = 0; visit < 2; ++visit) {
      const auto before = bench.server.requests().size();
      bench.open("/explore");
      bench.t.run_until(
          [&] {
            bench.win->refresh();
            return false;
          },
          std::chrono::milliseconds(2'300));
      counts[visit] = bench.server.requests().size() - before;
      bench.win.reset();
      bench.page.reset();
      bench.outlet.reset();
      bench.t.advance_clock(std::chrono::seconds(100));
    }
    state.counters["first_visit_requests"] = static_cast<double>(counts[0]);
    state.counters["second_visit_requests"] = static_cast<double>(counts[1]);
  }
}
BENCHMARK(BM_ExploreEmptySearchRequests)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- The pages' pure steps, on records made in memory ----

records::Manga manga(int i) { return bench::series_record(bench::kSources[i % 3], i); }

void BM_UpdatesParts(benchmark::State& state) {
  auto updates = std::make_shared<ui::pages::updates::UpdatesList>();
  for (int i = 0; i < kUpdates; ++i) {
    records::ChapterUpdate u;
    u.manga = manga(i / 3);
    u.chapter_id = records::ChapterId{fmt::format("ch-{}", i)};
    u.number = fmt::format("{}.{}", 40 + i % 3, i % 2 * 5);
    u.found_at = kNow - (i * 7'919) % (40 * 86'400);
    u.seen = i % 4 != 0;
    updates->push_back(std::move(u));
  }
  records::Rhythms rhythms;
  for (int i = 0; i < kRhythmSeries; ++i) {
    records::Rhythm r;
    r.cadence.kind = records::Cadence::Kind::Weekly;
    r.interval = 7 * 86'400;
    r.last_release = kNow - (i % 60) * 86'400;
    r.next_expected = r.last_release + r.interval;
    r.stalled = i % 60 > 40;
    if (r.stalled) rhythms.stalled.push_back(records::series_ref(manga(i)));
    rhythms.series.push_back({manga(i), r});
  }
  for (auto _ : state) {
    auto entries = ui::pages::updates::build_updates_sections(*updates, rhythms, false, kNow);
    benchmark::DoNotOptimize(entries);
  }
}
BENCHMARK(BM_UpdatesParts)->Unit(benchmark::kMicrosecond);

void BM_HistoryParts(benchmark::State& state) {
  ui::pages::history::HistoryList history;
  for (int i = 0; i < kHistory; ++i) {
    records::HistoryEntry e;
    e.manga = manga(i);
    e.chapter_id = records::ChapterId{"ch-3"};
    e.chapter_label = "Ch. 3";
    e.pinned = i % 50 == 0;
    e.updated_at_unix = kNow - i * 3'700;
    history.push_back(std::move(e));
  }
  for (auto _ : state) {
    auto items = ui::pages::history::group_history_by_age(history, kNow);
    benchmark::DoNotOptimize(items);
  }
}
BENCHMARK(BM_HistoryParts)->Unit(benchmark::kMicrosecond);

void BM_DownloadRows(benchmark::State& state) {
  ui::pages::downloads::DownloadsList downloads;
  for (int i = 0; i < kDownloads; ++i) {
    records::DownloadRecord d;
    d.source_id = records::SourceId{"mangadex"};
    d.manga_id = records::MangaId{fmt::format("series-{:06}", i / 40)};
    d.chapter_id = records::ChapterId{fmt::format("ch-{}", i)};
    d.status = i % 10 == 0  ? records::DownloadStatus::Queued
               : i % 7 == 0 ? records::DownloadStatus::Failed
                            : records::DownloadStatus::Complete;
    d.page_count = 20;
    d.updated_at_unix = kNow - i * 60;
    downloads.push_back(std::move(d));
  }
  ui::services::DownloadQueueState queue;
  for (int i = 0; i < kDownloads; i += 10) {
    queue.queued.push_back(
        {downloads[i].source_id.text, downloads[i].manga_id.text, downloads[i].chapter_id.text});
  }
  queue.current = queue.queued.front();
  queue.queued.erase(queue.queued.begin());
  for (auto _ : state) {
    auto rows = ui::pages::downloads::build_download_rows(
        downloads, queue, static_cast<std::uint32_t>(state.range(0)));
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(BM_DownloadRows)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
