// The download queue over the program's network side (the HTTP client, the image pipeline and
// the downloads manager on the I/O runtime) against the loopback HTTPS server:
// - five chapters of 60 pages of 1 MB downloaded one chapter at a time by the queue, beside
//   curl --parallel --parallel-max 1 (and 3) fetching the same 300 URLs in the same run, and the gap
//   from one chapter's end to the next chapter's first request;
// - "Download unread" of 300 chapters: what it costs the UI thread, and when the background
//   writer has written every status row;
// - a pause of the running chapter: to the end of its aborted I/O work, and to its "paused" row.
// The app is the test platform's, whose background work runs on the benchmark's thread between
// UI turns: its time is taken out of the UI thread's.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <optional>
#include <thread>
#include <unordered_set>

#include "app/data/queries.h"
#include "app/services/download_queue.h"
#include "app/services/testing/served_images.h"
#include "bench/thread_cpu.h"
#include "framework/app/test_app.h"
#include "framework/io/io_runtime.h"
#include "src/net/http_client.h"
#include "src/sources/network_stack.h"
#include "src/storage/database.h"
#include "src/storage/downloads.h"
#include "src/storage/manifests.h"
#include "ui-library/use/storage.h"
// The test server lives with the tests' helpers, which no library holds; the benchmark takes its
// source whole.
#include "src/net/testing/https_test_server.cpp"

namespace {

namespace fs = std::filesystem;
namespace services = velpra::ui::services;
using namespace std::chrono_literals;
using velpra::net::testing::HttpsTestServer;
using velpra::net::testing::TestAnswer;
using Clock = std::chrono::steady_clock;

constexpr int kChapters = 5;
constexpr int kPages = 60;
constexpr std::size_t kPageBytes = 1'000'000;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

using velpra::bench::thread_cpu_ms;

// The remote host: every "/c<k>/p<i>.png" is a 1 MB PNG-headed body, on a thread of its own.
struct Host {
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
  HttpsTestServer server{io};
  std::thread thread{[this] { io.run(); }};
  std::shared_ptr<const std::string> body = [] {
    auto b = std::make_shared<std::string>("\x89PNG\r\n\x1a\n", 8);
    b->resize(kPageBytes, 'x');
    return b;
  }();

  Host() {
    server.route_under("/c", [body = body](const velpra::net::testing::RecordedRequest&) {
      return TestAnswer{.body = *body};
    });
  }
  ~Host() {
    work.reset();
    io.stop();
    thread.join();
  }
  std::string page_url(const std::string& chapter, int page) const {
    return server.base_url() + "/" + chapter + "/p" + std::to_string(page) + ".png";
  }
};

Host& host() {
  static Host h;
  return h;
}

fs::path scratch_folder() {
  std::string pattern = (fs::temp_directory_path() / "velpra-queue-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

// A series "m" of `chapters` chapters c1.., each in group "g" with its pages at `page_url`.
velpra::records::ParsedManifest series(int chapters, int pages,
                                       const std::function<std::string(const std::string&, int)>& page_url) {
  velpra::records::ParsedManifest manifest;
  manifest.manga.id = {"m"};
  manifest.manga.title = "Bench";
  manifest.manga.attribution.source = {"src"};
  for (int c = 1; c <= chapters; ++c) {
    velpra::records::Chapter chapter{.id = {"c" + std::to_string(c)}, .number = std::to_string(c)};
    std::vector<velpra::records::Page> list;
    for (int p = 1; p <= pages; ++p) list.push_back({.url = *velpra::url::parse(page_url(chapter.id.text, p))});
    chapter.groups["g"] = velpra::records::GroupPages(std::move(list));
    manifest.chapters.push_back(std::move(chapter));
  }
  return manifest;
}

services::ChapterKey key(int chapter) { return {"src", "m", "c" + std::to_string(chapter)}; }

// An app with the hub over a fresh database and data folder, its network side the program's
// (pipeline, client and downloads manager on the I/O runtime) speaking to the loopback host.
struct QueueApp {
  fs::path folder = scratch_folder();
  std::shared_ptr<velpra::storage::LibraryDatabase> db;
  fw::TestApp t;

  // `in_memory`: the library in memory, so that no row write waits for the disk.
  explicit QueueApp(int chapters, bool in_memory = false)
      : db(std::make_shared<velpra::storage::LibraryDatabase>(
            std::move(in_memory ? *velpra::storage::open_memory_database()
                                : *velpra::storage::open_database_at(folder / "library.db")))) {
    auto manifest = series(chapters, kPages, [](const std::string& c, int p) { return host().page_url(c, p); });
    if (!velpra::storage::save_series_manifest(*db, manifest, 1)) std::abort();
    services::testing::install_services_over_https(t, db, folder, host().server.ca_pem());
    t.update([](fw::App& app) { services::install_download_queue(app); });
  }
  ~QueueApp() {
    t.quit();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }

  services::DownloadQueueState state() {
    return services::download_queue_state_signal(t.app())->get_untracked(t.app());
  }
  bool writes_landed(std::chrono::milliseconds limit = 30s) {
    auto landed = t.app().foreground().spawn(services::status_writes_landed(t.app()));
    return t.run_until([&] { return landed.is_finished(); }, limit);
  }
  std::optional<velpra::records::DownloadStatus> status(int chapter) {
    auto row = velpra::storage::get_download_record(*db, {{"src"}, {"m"}}, {"c" + std::to_string(chapter)});
    if (!row || !*row) return std::nullopt;
    return (*row)->status;
  }
};

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The queue: five chapters queued at once, run to the last "complete" row; with the argument 1
// the library is in memory (what the disk's syncs of the rows cost).
void BM_QueueFiveChapters(benchmark::State& state) {
  int failures = 0;
  std::vector<double> gaps_after_end, gaps_beyond_a_page;
  for (auto _ : state) {
    state.PauseTiming();
    // Gone while the timing is paused: removing 300 MB of scratch files is no part of the queue.
    std::optional<QueueApp> app;
    app.emplace(kChapters, state.range(0) == 1);
    QueueApp& q = *app;
    state.ResumeTiming();
    const auto started = Clock::now();
    q.t.update([&](fw::App& app) {
      std::vector<services::ChapterKey> keys;
      for (int c = 1; c <= kChapters; ++c) keys.push_back(key(c));
      services::resume_all_downloads(app, keys);
    });
    // When each chapter's job ended, seen from the UI thread (the next one starts in that turn).
    std::vector<Clock::time_point> ended;
    std::optional<services::ChapterKey> running = key(1);
    const bool done = q.t.run_until(
        [&] {
          auto s = q.state();
          if (s.current != running) {
            ended.push_back(Clock::now());
            running = s.current;
          }
          return !services::download_queue_busy(s);
        },
        300s);
    state.PauseTiming();
    if (!done || !q.writes_landed()) ++failures;
    for (int c = 1; c <= kChapters; ++c) {
      if (q.status(c) != velpra::records::DownloadStatus::Complete) ++failures;
    }
    // The server's record of this round: requests after it started, by chapter.
    std::vector<std::vector<Clock::time_point>> by_chapter(kChapters);
    std::vector<double> intervals;
    for (const auto& r : host().server.requests()) {
      if (r.at < started) continue;
      const auto path = r.path();
      for (int c = 1; c <= kChapters; ++c) {
        if (path.starts_with("/c" + std::to_string(c) + "/")) by_chapter[c - 1].push_back(r.at);
      }
    }
    for (auto& times : by_chapter) {
      std::sort(times.begin(), times.end());
      for (std::size_t i = 1; i < times.size(); ++i) intervals.push_back(ms(times[i] - times[i - 1]));
    }
    const double page = median(intervals);
    for (int c = 1; c < kChapters; ++c) {
      if (by_chapter[c].empty() || by_chapter[c - 1].empty()) continue;
      gaps_beyond_a_page.push_back(ms(by_chapter[c].front() - by_chapter[c - 1].back()) - page);
      if (static_cast<std::size_t>(c) <= ended.size()) {
        gaps_after_end.push_back(ms(by_chapter[c].front() - ended[c - 1]));
      }
    }
    app.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * kChapters * kPages *
                          static_cast<std::int64_t>(kPageBytes));
  state.counters["failures"] = failures;
  state.counters["gap_after_end_ms_max"] =
      gaps_after_end.empty() ? -1 : *std::max_element(gaps_after_end.begin(), gaps_after_end.end());
  state.counters["gap_beyond_a_page_ms_max"] =
      gaps_beyond_a_page.empty() ? -1 : *std::max_element(gaps_beyond_a_page.begin(), gaps_beyond_a_page.end());
}
BENCHMARK(BM_QueueFiveChapters)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// curl fetching the same 300 URLs into files, as many at once as the argument says: one (the
// goal's measure: a chapter job asks for one page at a time), or three.
void BM_Curl(benchmark::State& state) {
  const fs::path folder = scratch_folder();
  const fs::path ca = folder / "ca.pem";
  std::ofstream(ca) << host().server.ca_pem();
  const fs::path out = folder / "curl";
  const fs::path list = folder / "curl.config";
  {
    std::ofstream config(list);
    for (int c = 1; c <= kChapters; ++c) {
      for (int p = 1; p <= kPages; ++p) {
        const std::string chapter = "c" + std::to_string(c);
        config << "url = \"" << host().page_url(chapter, p) << "\"\n"
               << "output = \"" << (out / (chapter + "-p" + std::to_string(p) + ".png")).string()
               << "\"\n";
      }
    }
  }
  const std::string command =
      "curl --silent --show-error --no-progress-meter --fail --parallel --parallel-max " +
      std::to_string(state.range(0)) + " --cacert '" + ca.string() + "' --config '" + list.string() +
      "'";
  int failures = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(out);
    fs::create_directories(out);
    state.ResumeTiming();
    if (std::system(command.c_str()) != 0) ++failures;
  }
  fs::remove_all(folder);
  state.SetBytesProcessed(state.iterations() * kChapters * kPages *
                          static_cast<std::int64_t>(kPageBytes));
  state.counters["failures"] = failures;
}
BENCHMARK(BM_Curl)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// "Download unread" of 300 chapters, the first held at its first page: the UI thread's share
// (the command's update and every UI turn until the rows are written, less the background work
// the test platform runs on this thread) and the time until every status row is written. With
// the argument 1 the database queries that an open series page and the library observe are
// observed too, so every pump's invalidation refetches them.
void BM_DownloadUnread300(benchmark::State& state) {
  constexpr int kUnread = 300;
  double command_ms_max = 0, command_cpu_ms_max = 0, ui_ms_max = 0, rows_ms_max = 0;
  int failures = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path folder = scratch_folder();
    services::testing::ServedImages served;
    served.hold("/");
    {
      auto db = std::make_shared<velpra::storage::LibraryDatabase>(
          std::move(*velpra::storage::open_database_at(folder / "library.db")));
      if (!velpra::storage::save_series_manifest(
              *db, series(kUnread, 2, [](const std::string& c, int p) {
                return "https://img.example.org/" + c + "/p" + std::to_string(p);
              }), 1)) {
        std::abort();
      }
      fw::TestApp t;
      services::testing::install_services_with_served_images(t, db, folder, served);
      t.update([](fw::App& app) { services::install_download_queue(app); });
      using Downloads = vorl::query::QueryObserver<velpra::ui::data::DownloadsKey,
                                                   std::vector<velpra::records::DownloadRecord>>;
      using SeriesState = vorl::query::QueryObserver<velpra::ui::data::SeriesStateKey,
                                                     velpra::records::SeriesState>;
      using Library = vorl::query::QueryObserver<velpra::ui::data::LibraryKey,
                                                 std::vector<velpra::records::LibraryEntry>>;
      std::shared_ptr<Downloads> downloads;
      std::shared_ptr<SeriesState> series_state;
      std::shared_ptr<Library> library;
      if (state.range(0) == 1) {
        t.update([&](fw::App& app) {
          downloads = Downloads::observe(velpra::ui::data::downloads_query(app), app);
          series_state = SeriesState::observe(velpra::ui::data::series_query("src", "m", app), app);
          library = Library::observe(velpra::ui::data::services_query_for_entry(app), app);
        });
      }
      t.run_until_parked();
      std::vector<velpra::records::Chapter> chapters;
      for (int c = 1; c <= kUnread; ++c)
        chapters.push_back(velpra::records::Chapter{.id = {"c" + std::to_string(c)}});
      const velpra::records::SeriesState none_read;
      state.ResumeTiming();

      const auto background_before = t.dispatcher().background_busy();
      const double cpu_before = thread_cpu_ms();
      const auto start = Clock::now();
      t.update([&](fw::App& app) {
        services::download_unread_chapters(app, "src", "m", chapters, none_read);
      });
      const double command_ms = ms(Clock::now() - start);
      const double command_cpu_ms = thread_cpu_ms() - cpu_before;
      auto landed = t.app().foreground().spawn(services::status_writes_landed(t.app()));
      if (!t.run_until([&] { return landed.is_finished(); }, 30s)) ++failures;
      const auto wall = Clock::now() - start;
      const auto background = t.dispatcher().background_busy() - background_before;

      state.PauseTiming();
      command_ms_max = std::max(command_ms_max, command_ms);
      command_cpu_ms_max = std::max(command_cpu_ms_max, command_cpu_ms);
      ui_ms_max = std::max(ui_ms_max, ms(wall - background));
      rows_ms_max = std::max(rows_ms_max, ms(wall));
      auto rows = velpra::storage::list_series_downloads(*db, {{"src"}, {"m"}});
      if (!rows || rows->size() != kUnread) ++failures;
      // The chapters leave the queue before the app goes; the held page lets its job end.
      t.update([&](fw::App& app) {
        std::vector<services::ChapterKey> keys;
        for (int c = 1; c <= kUnread; ++c) keys.push_back(key(c));
        services::pause_all_downloads(app, keys);
      });
      served.release_all();
      auto paused = t.app().foreground().spawn(services::status_writes_landed(t.app()));
      if (!t.run_until([&] { return paused.is_finished(); }, 30s)) ++failures;
      t.quit();
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    state.ResumeTiming();
  }
  state.counters["command_ms_max"] = command_ms_max;
  state.counters["command_cpu_ms_max"] = command_cpu_ms_max;
  state.counters["ui_ms_max"] = ui_ms_max;
  state.counters["rows_written_ms_max"] = rows_ms_max;
  state.counters["failures"] = failures;
}
BENCHMARK(BM_DownloadUnread300)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// A pause while the running chapter reads its pages: from the click to the end of the job's
// aborted I/O work (a remove, which waits for it the same way) and to the "paused" row.
void BM_PauseTheRunningChapter(benchmark::State& state) {
  std::vector<double> to_end, to_row;
  int failures = 0, late_requests = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QueueApp q(2);
    const auto started = Clock::now();
    q.t.update([](fw::App& app) { services::download_chapter(app, key(1)); });
    // A few pages in.
    const auto pages_read = [&] {
      int n = 0;
      for (const auto& r : host().server.requests()) {
        if (r.at >= started && r.path().starts_with("/c1/")) ++n;
      }
      return n;
    };
    if (!q.t.run_until([&] {
          std::this_thread::sleep_for(1ms);
          return pages_read() >= 5;
        }, 60s)) {
      ++failures;
    }
    state.ResumeTiming();

    // The end of the aborted work.
    auto click = Clock::now();
    auto gone = q.t.update([](fw::App& app) {
      return services::global_queue(app)->update(app, [](services::DownloadQueue& queue,
                                                         fw::Context<services::DownloadQueue>& cx) {
        return services::remove(queue, key(1), cx.app());
      });
    });
    auto drained = q.t.app().foreground().spawn(std::move(gone));
    if (!q.t.run_until([&] { return drained.is_finished(); }, 10s)) {
      std::fprintf(stderr, "the aborted job did not end\n");
      ++failures;
    }
    to_end.push_back(ms(Clock::now() - click));
    const int read_at_end = pages_read();

    // The "paused" row, with the second chapter.
    state.PauseTiming();
    const auto second = Clock::now();
    q.t.update([](fw::App& app) { services::download_chapter(app, key(2)); });
    if (!q.t.run_until([&] {
          std::this_thread::sleep_for(1ms);
          int n = 0;
          for (const auto& r : host().server.requests()) {
            if (r.at >= second && r.path().starts_with("/c2/")) ++n;
          }
          return n >= 5;
        }, 60s)) {
      std::fprintf(stderr, "the second chapter read no pages\n");
      ++failures;
    }
    state.ResumeTiming();
    click = Clock::now();
    q.t.update([](fw::App& app) { services::pause_download(app, key(2)); });
    if (!q.writes_landed(10s)) ++failures;
    to_row.push_back(ms(Clock::now() - click));
    state.PauseTiming();
    if (q.status(2) != velpra::records::DownloadStatus::Paused) {
      std::fprintf(stderr, "the row reads %d, not paused\n", q.status(2) ? static_cast<int>(*q.status(2)) : -1);
      ++failures;
    }
    // No page of the removed chapter was asked for after its work was gone.
    int after_end = 0;
    for (const auto& r : host().server.requests()) {
      if (r.at >= started && r.path().starts_with("/c1/")) ++after_end;
    }
    late_requests += after_end - read_at_end;
    state.ResumeTiming();
  }
  state.counters["to_aborted_end_ms_median"] = median(to_end);
  state.counters["to_aborted_end_ms_max"] = *std::max_element(to_end.begin(), to_end.end());
  state.counters["to_paused_row_ms_median"] = median(to_row);
  state.counters["to_paused_row_ms_max"] = *std::max_element(to_row.begin(), to_row.end());
  state.counters["requests_after_end"] = late_requests;
  state.counters["failures"] = failures;
}
BENCHMARK(BM_PauseTheRunningChapter)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
