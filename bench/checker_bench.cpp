// The chapter check and the rhythm line: a whole check of 2,000 followed series (1,000 on
// MangaDex, 500 on a scanlator site, 500 Cubari proxy series, 200 chapters each) served by the
// loopback HTTPS server, the MangaDex spacing scaled down 50 times and the checker's 3 s pause on
// the test app's virtual clock; `select_chapter_notices` over 1,000 found chapters of 300
// library series (and of a library of 10,000), looked up in a library database file as the end
// of a check does on the UI thread; `describe_release_rhythm`; and the shared rhythm estimate of
// a series of 2,000 chapters.
//
// Goals: the whole check keeps the (scaled) MangaDex spacing, makes at most 40 image-server
// lookups a minute (a check makes none) and uses under 50 MiB more memory at its peak than before; the selection under 20 ms; the description under 1 µs; the estimate under
// 1 ms. The check's figure is mostly the driving loop's waits; its counters are what it is for.
// The MangaDex client waits for its spacing on its own timer, as in the program.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/notify/chapter_notices.h"
#include "app/rhythm/rhythm_text.h"
#include "app/settings/persisted.h"
#include "app/start/services.h"
#include "app/updates/update_checker.h"
#include "bench/generated_library.h"
#include "bench/offscreen_app.h"
#include "bench/process_memory.h"
#include "bench/thread_cpu.h"
#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/element/text.h"
#include "framework/window/view.h"
#include "framework/io/asio_bridge.h"
#include "src/net/testing/https_test_server.h"
#include "src/records/rhythm.h"
#include "src/sources/network_stack.h"
#include "src/storage/database.h"
#include "src/storage/library.h"
#include "ui-library/use/storage.h"
#include "bench/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace velpra;
namespace notify = velpra::ui::notify;
namespace rhythm = velpra::ui::rhythm;
namespace updates = velpra::ui::updates;
using net::testing::RecordedRequest;
using net::testing::TestAnswer;

constexpr int kLibrarySeries = 300;
constexpr int kFoundChapters = 1'000;
constexpr std::int64_t kNow = 1'800'000'000;

struct Library {
  fs::path folder;
  std::unique_ptr<storage::LibraryDatabase> db;
  ~Library() {
    db.reset();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
};

// A generated library of `series` series (the found chapters' 300 first among them).
Library& library(int series = kLibrarySeries) {
  static std::map<int, Library> libraries;
  Library& made = libraries[series];
  if (made.db) return made;
  made.folder = velpra::bench::make_scratch_folder("velpra-checker-bench");
  if (made.folder.empty()) std::abort();
  auto opened = storage::open_library_database(made.folder / "velpra.sqlite3");
  if (!opened) std::abort();
  made.db = std::make_unique<storage::LibraryDatabase>(std::move(*opened));
  auto filled = made.db->with_connection([series](storage::Connection& c) {
    return storage::transaction(c, [&] { return bench::fill_library(c, series, false); });
  });
  if (!filled) std::abort();
  return made;
}

// 1,000 chapters found by one check, spread over the library's 300 series in check order.
std::vector<records::ChapterUpdate> found_chapters() {
  std::vector<records::ChapterUpdate> found;
  for (int i = 0; i < kFoundChapters; ++i) {
    const int series = i % kLibrarySeries;
    const char* source = bench::kSources[series % 3];
    records::ChapterUpdate update;
    update.manga = bench::series_record(source, series);
    update.chapter_id = records::ChapterId{bench::chapter_id(source, 41 + i / kLibrarySeries)};
    update.number = std::to_string(41 + i / kLibrarySeries);
    update.found_at = kNow;
    found.push_back(std::move(update));
  }
  return found;
}

// On the UI thread at the end of a check; the argument is the library's size.
void BM_SelectNotifiedChapters(benchmark::State& state) {
  auto& l = library(static_cast<int>(state.range(0)));
  const auto found = found_chapters();
  std::size_t notices = 0;
  for (auto _ : state) {
    const auto selected =
        notify::select_chapter_notices(*l.db, found, kNow - 60, settings::NotifyFor::Reading);
    notices = selected.size();
    benchmark::DoNotOptimize(selected);
  }
  state.counters["notifications"] = static_cast<double>(notices);
}
BENCHMARK(BM_SelectNotifiedChapters)->Arg(kLibrarySeries)->Arg(10'000)->Unit(benchmark::kMillisecond);

void BM_DescribeReleaseRhythm(benchmark::State& state) {
  const records::Rhythm rhythm{.cadence = records::Cadence::weekly(),
                               .interval = 604'800,
                               .last_release = kNow - 3 * 86'400,
                               .next_expected = kNow + 4 * 86'400,
                               .stalled = false};
  for (auto _ : state) {
    auto line = rhythm::describe_release_rhythm(rhythm, kNow);
    benchmark::DoNotOptimize(line);
  }
}
BENCHMARK(BM_DescribeReleaseRhythm)->Unit(benchmark::kNanosecond);

// 2,000 weekly chapters, a few with extras and repeats, and 200 found updates.
void BM_EstimateRhythm2000Chapters(benchmark::State& state) {
  std::vector<records::ChapterTime> chapters;
  for (int i = 0; i < 2'000; ++i) {
    const std::int64_t at = kNow - static_cast<std::int64_t>(2'000 - i) * 604'800;
    chapters.emplace_back(i % 50 == 0 ? "Extra " + std::to_string(i) : std::to_string(i + 1), at);
    if (i % 100 == 0) chapters.emplace_back(std::to_string(i + 1) + ".0", at + 3'600);
  }
  std::vector<records::ChapterTime> updates;
  for (int i = 0; i < 200; ++i) {
    updates.emplace_back(std::to_string(1'801 + i), kNow - static_cast<std::int64_t>(200 - i) * 604'800);
  }
  for (auto _ : state) {
    auto rhythm = records::estimate_rhythm("mangadex", chapters, updates, kNow);
    benchmark::DoNotOptimize(rhythm);
  }
}
BENCHMARK(BM_EstimateRhythm2000Chapters)->Unit(benchmark::kMicrosecond);


// The MangaDex, scanlator-site and Cubari proxy answers for series of 200 chapters.
constexpr int kChaptersEach = 200;

std::string md_manga(const std::string& id) {
  return R"({"result":"ok","response":"entity","data":{"id":")" + id +
         R"(","type":"manga","attributes":{"title":{"en":"Series )" + id +
         R"("},"altTitles":[],"description":{"en":"A long road."},"originalLanguage":"ja",)"
         R"("status":"ongoing","year":2021,"contentRating":"safe","tags":[],"state":"published",)"
         R"("createdAt":"2021-04-02T10:11:12+00:00","updatedAt":"2024-11-30T08:00:00+00:00",)"
         R"("version":1,"availableTranslatedLanguages":["en"]},"relationships":[]}})";
}

std::string md_feed(const std::string& id, int offset) {
  std::string body = R"({"result":"ok","response":"collection","data":[)";
  for (int n = offset; n < std::min(offset + 100, kChaptersEach); ++n) {
    if (n > offset) body += ',';
    body += fmt::format(
        R"({{"id":"{}-c{:04}","type":"chapter","attributes":{{"volume":null,"chapter":"{}",)"
        R"("title":null,"translatedLanguage":"en","externalUrl":null,"isUnavailable":false,)"
        R"("publishAt":"2021-04-03T12:00:00+00:00","readableAt":"2021-04-03T12:00:00+00:00",)"
        R"("createdAt":"2021-04-03T11:58:00+00:00","updatedAt":"2021-04-03T12:00:00+00:00",)"
        R"("pages":20,"version":1}},"relationships":[]}})",
        id, n, n + 1);
  }
  return body + fmt::format(R"(],"limit":100,"offset":{},"total":{}}})", offset, kChaptersEach);
}

std::string guya_series(const std::string& slug) {
  std::string body = R"({"title":"Series )" + slug + R"(","chapters":{)";
  for (int n = 1; n <= kChaptersEach; ++n) {
    if (n > 1) body += ',';
    body += fmt::format(R"("{}":{{"folder":"f{}","groups":{{"2":["01.png"]}}}})", n, n);
  }
  return body + "}}";
}

std::string cubari_series(const std::string& slug) {
  std::string body = R"({"slug":")" + slug + R"(","title":"Series )" + slug + R"(","chapters":{)";
  for (int n = 1; n <= kChaptersEach; ++n) {
    if (n > 1) body += ',';
    body += fmt::format(R"("{}":{{"groups":{{"g":"/read/api/mk/chapter/{}/"}}}})", n, n);
  }
  return body + "}}";
}

// The last path segment before an optional trailing "/".
std::string segment(std::string path, std::size_t from_end = 0) {
  if (path.ends_with('/')) path.pop_back();
  for (std::size_t i = 0; i < from_end; ++i) path.resize(path.rfind('/'));
  return path.substr(path.rfind('/') + 1);
}

// The loopback server's answers for every followed series: MangaDex (the series and its feed),
// the scanlator site and the Cubari proxy.
void serve_followed_series(net::testing::HttpsTestServer& server) {
  server.route_under("/md/manga/", [](const RecordedRequest& r) {
    const std::string path = r.path();
    if (path.ends_with("/feed")) {
      const auto at = r.target.find("offset=");
      const int offset = at == std::string::npos ? 0 : std::atoi(r.target.c_str() + at + 7);
      return TestAnswer{.body = md_feed(segment(path, 1), offset)};
    }
    return TestAnswer{.body = md_manga(segment(path))};
  });
  server.route_under("/guya/api/series/",
                     [](const RecordedRequest& r) { return TestAnswer{.body = guya_series(segment(r.path()))}; });
  server.route_under("/read/api/mk/series/",
                     [](const RecordedRequest& r) { return TestAnswer{.body = cubari_series(segment(r.path()))}; });
}

// A library file of `count` followed series in a folder of its own: half on MangaDex, a quarter
// on the scanlator site, a quarter Cubari proxy series.
struct FollowedLibrary {
  fs::path folder;
  std::shared_ptr<storage::LibraryDatabase> db;

  explicit FollowedLibrary(int count) {
    folder = velpra::bench::make_scratch_folder("velpra-check-bench");
    if (folder.empty()) std::abort();
    auto opened = storage::open_library_database(folder / "velpra.sqlite3");
    if (!opened) std::abort();
    db = std::make_shared<storage::LibraryDatabase>(std::move(*opened));
    for (int i = 0; i < count; ++i) {
      records::LibraryEntry entry{.status = records::LibraryStatus::Reading};
      if (i < count / 2) {
        entry.manga.id = {fmt::format("4f1c2a9e-7b3d-4c5e-9a1b-{:012}", i)};
        entry.manga.attribution.source = {"mangadex"};
      } else if (i < count * 3 / 4) {
        entry.manga.id = {fmt::format("series-{}", i)};
        entry.manga.attribution.source = {"guya"};
      } else {
        entry.manga.id = {fmt::format("mk:series-{}", i)};
        entry.manga.attribution.source = {"cubari-proxy:mk"};
      }
      entry.manga.title = "Series " + std::to_string(i);
      if (!storage::add_to_library(*db, entry)) std::abort();
    }
  }
  ~FollowedLibrary() {
    db.reset();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
};

// The program's services over the library, its sources on the loopback server.
void install_loopback_services(fw::App& app, const FollowedLibrary& library,
                               const net::testing::HttpsTestServer& server,
                               std::chrono::milliseconds mangadex_spacing) {
  const std::string base = server.base_url();
  const std::string ca = server.ca_pem();
  ui::start::install_services(
      app, library.db, library.folder,
      [&](const fs::path& data, std::shared_ptr<storage::LibraryDatabase> database)
          -> std::expected<ui::start::SharedNetworkStack, std::string> {
        sources::StackConfig config{.data_folder = data, .database = std::move(database)};
        config.hosts.mangadex.api = base + "/md";
        config.hosts.cubari.site = base;
        config.hosts.cubari.proxy_api = base + "/read/api";
        config.hosts.scanlator_sites = {
            {"guya", "Guya", *url::parse(base + "/guya"), scanlators::SiteApi::Guya}};
        config.http.allow_loopback = true;
        config.http.extra_ca_pem = ca;
        config.mangadex.spacing = mangadex_spacing;
        auto built = sources::build_source_stack(fw::io::io_context(),
                                                 fw::io::io_context().get_executor(), config);
        if (!built) return std::unexpected(built.error());
        return ui::start::SharedNetworkStack(*built);
      });
}

void BM_CheckerOver2000Series(benchmark::State& state) {
  constexpr auto kScaledSpacing = std::chrono::milliseconds(5);  // 250 ms / 50
  for (auto _ : state) {
    state.PauseTiming();
    fw::TestApp t;
    net::testing::HttpsTestServer server(fw::io::io_context());
    serve_followed_series(server);
    std::optional<FollowedLibrary> followed(std::in_place, 2'000);
    vorl::use::set_storage_folder(t.app(), followed->folder / "settings");
    t.set_wall_clock(fw::WallTime(std::chrono::seconds(kNow)));
    t.update([&](fw::App& app) {
      install_loopback_services(app, *followed, server, kScaledSpacing);
      updates::install_update_checker(app, false);
    });
    const double before = velpra::bench::current_memory_mb();
    velpra::bench::reset_peak_memory();
    state.ResumeTiming();

    t.update([](fw::App& app) { updates::check_now(app); });
    const auto running = [&] {
      return t.update([](fw::App& app) { return updates::update_checker_state(app).get_untracked(app).state != 0; });
    };
    if (!t.run_until(running, std::chrono::seconds(10))) state.SkipWithError("no check started");
    // The virtual clock moves on only once a series is saved and its pause has begun: the
    // request count stops moving and nothing is left to run.
    std::size_t seen_requests = 0;
    while (running()) {
      t.run_until_parked();
      const std::size_t now_requests = server.requests().size();
      if (now_requests != seen_requests) {
        seen_requests = now_requests;
        t.run_until([] { return false; }, std::chrono::milliseconds(20));
        continue;
      }
      t.run_until([] { return false; }, std::chrono::milliseconds(20));
      if (server.requests().size() == seen_requests) t.advance_clock(std::chrono::seconds(3));
    }

    state.PauseTiming();
    const double peak_above = velpra::bench::peak_memory_mb() - before;
    std::vector<std::chrono::steady_clock::time_point> md;
    std::size_t others = 0;
    std::size_t image_server_lookups = 0;
    for (const auto& r : server.requests()) {
      if (r.path().starts_with("/md/at-home/")) ++image_server_lookups;
      if (r.path().starts_with("/md/")) md.push_back(r.at);
      else ++others;
    }
    std::sort(md.begin(), md.end());
    auto closest = std::chrono::steady_clock::duration::max();
    for (std::size_t i = 1; i < md.size(); ++i) closest = std::min(closest, md[i] - md[i - 1]);
    state.counters["mangadex_requests"] = static_cast<double>(md.size());
    state.counters["other_requests"] = static_cast<double>(others);
    state.counters["closest_md_gap_ms"] =
        std::chrono::duration<double, std::milli>(closest).count();
    state.counters["peak_above_mib"] = peak_above;
    state.counters["image_server_lookups"] = static_cast<double>(image_server_lookups);
    state.counters["checked_at_set"] =
        t.update([](fw::App& app) { return ui::settings::updates_checked_at_setting(app).get_untracked(app); }) > 0;
    t.quit();
    followed.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CheckerOver2000Series)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// A check of 8 series on Qt's off-screen platform, whose background work runs on the thread pool
// as in the program, the checker's 3 s pause on the real clock: a window of 300 rows and the
// check's progress line is drawn and painted every 16.7 ms while another connection holds the
// library's write lock for the first 2 s (a backup or an import), so the first series' save
// waits, on the UI thread where the check's statements run, so no frame is drawn while it waits.
// `frame_max_ms` is the longest frame
// and `frame_cpu_max_ms` the most processor time one took (`idle_frame_max_ms` the longest of the
// same frames before the check).
//
// Goals: no frame over 16.7 ms; the check ends, every series saved, once the lock is let go.
struct WatchedRows {
  fw::AnyElement render(fw::Window&, fw::Context<WatchedRows>& cx) {
    const auto status = updates::update_checker_state(cx.app());
    const auto progress = status.get(cx.app());
    // One line follows the check, as the updates page's does; the rows stay.
    auto column = fw::div().flex().flex_col().size_full().child(fw::AnyElement(
        fw::text(fmt::format("Checked {} of {}", progress.done, progress.total))));
    for (int i = 0; i < 300; ++i) {
      column.child(fw::AnyElement(
          fw::div().h(fw::px(20)).child(fw::AnyElement(fw::text(fmt::format("Row {}", i))))));
    }
    return fw::AnyElement(std::move(column));
  }
};

// The program's checker over `series` followed series on the loopback server, on Qt's off-screen
// platform, the MangaDex spacing as in the program.
struct RealCheck {
  OffscreenApp off{fw::Size{1180, 760}};
  net::testing::HttpsTestServer server{fw::io::io_context()};
  std::optional<FollowedLibrary> followed;

  explicit RealCheck(int series) : followed(std::in_place, series) {
    serve_followed_series(server);
    vorl::use::set_storage_folder(*off.app, followed->folder / "settings");
    off.app->update([&](fw::App& app) {
      install_loopback_services(app, *followed, server, std::chrono::milliseconds(250));
      updates::install_update_checker(app, false);
    });
  }
  ~RealCheck() {
    off.app->shutdown();
    followed.reset();
  }
  updates::CheckStatus status() {
    return off.app->update([](fw::App& a) { return updates::update_checker_state(a).get_untracked(a); });
  }
};

using velpra::bench::thread_cpu_ms;

void BM_CheckerFramesWhileTheLibraryIsLocked(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  constexpr int kSeries = 8;
  const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  for (auto _ : state) {
    RealCheck check(kSeries);
    OffscreenApp& off = check.off;
    auto window = std::make_unique<fw::Window>(
        *off.app, fw::WindowOptions{{1180, 760}, 16, 1, fw::layout::Direction::Ltr, off.text});
    off.app->update([&](fw::App& app) {
      window->set_root(fw::AnyView(
          app.new_entity<WatchedRows>([](fw::Context<WatchedRows>&) { return WatchedRows{}; })));
    });
    std::vector<double> frames, frames_cpu;
    const auto frame_then_wait = [&] {
      const auto due = Clock::now() + std::chrono::microseconds(16'667);
      const auto began = Clock::now();
      const double cpu = thread_cpu_ms();
      window->refresh();
      off.app->update([&](fw::App& a) { window->draw(a); });
      off.paint(*window);
      frames_cpu.push_back(thread_cpu_ms() - cpu);
      frames.push_back(ms(Clock::now() - began));
      const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(due - Clock::now());
      off.platform->run_until([] { return false; },
                              off.app->now() + std::max<std::chrono::nanoseconds>(
                                                   std::chrono::milliseconds(1), left));
    };
    for (int i = 0; i < 60; ++i) frame_then_wait();
    // The same frames with nothing running, to set them against.
    frames.clear();
    for (int i = 0; i < 300; ++i) frame_then_wait();
    const double idle_max = *std::max_element(frames.begin(), frames.end());
    frames.clear();
    frames_cpu.clear();

    std::optional<storage::LibraryDatabase> holder;
    if (auto opened = storage::open_library_database(check.followed->folder / "velpra.sqlite3"))
      holder.emplace(std::move(*opened));
    if (!holder || !holder->with_connection([](storage::Connection& c) {
          return c.execute_batch("BEGIN IMMEDIATE");
        })) {
      state.SkipWithError("the lock could not be taken");
      return;
    }
    const auto status = [&] { return check.status(); };
    const auto began = Clock::now();
    off.app->update([](fw::App& a) { updates::check_now(a); });
    bool locked = true;
    std::uint32_t done_while_locked = 0;
    while (Clock::now() - began < std::chrono::minutes(2)) {
      if (locked && Clock::now() - began >= std::chrono::seconds(2)) {
        done_while_locked = status().done;
        static_cast<void>(holder->with_connection(
            [](storage::Connection& c) { return c.execute_batch("ROLLBACK"); }));
        locked = false;
      }
      frame_then_wait();
      if (!locked && status().state == 0) break;
    }
    const auto end = status();
    std::sort(frames.begin(), frames.end());
    state.SetIterationTime(ms(Clock::now() - began) / 1000);
    state.counters["frames"] = static_cast<double>(frames.size());
    state.counters["frame_median_ms"] = frames.empty() ? 0 : frames[frames.size() / 2];
    state.counters["frame_max_ms"] = frames.empty() ? 0 : frames.back();
    state.counters["idle_frame_max_ms"] = idle_max;
    state.counters["frame_cpu_max_ms"] = *std::max_element(frames_cpu.begin(), frames_cpu.end());
    state.counters["over_16ms"] = static_cast<double>(
        std::count_if(frames.begin(), frames.end(), [](double f) { return f > 16.7; }));
    state.counters["done_while_locked"] = done_while_locked;
    state.counters["series_checked"] = end.total;
    state.counters["finished"] = end.state == 0 && end.last_checked.has_value();
    off.app->update([&](fw::App&) { window.reset(); });
    holder.reset();
  }
}
// The UI thread's share of a check of 8 series on Qt's off-screen platform without a window: its
// processor time from the button to the end of the check, per series (the loop only waits for
// the check's work between them). Goal: under 1 ms a series.
void BM_CheckerUiThreadShare(benchmark::State& state) {
  constexpr int kSeries = 8;
  std::vector<double> shares;
  for (auto _ : state) {
    RealCheck check(kSeries);
    OffscreenApp& off = check.off;
    // Ended: idle again with a last check's time (the library had none).
    const auto idle = [&] {
      const auto status = check.status();
      return status.state == 0 && status.last_checked.has_value();
    };
    const double cpu = thread_cpu_ms();
    const auto began = std::chrono::steady_clock::now();
    off.app->update([](fw::App& a) { updates::check_now(a); });
    off.platform->run_until(idle, off.app->now() + std::chrono::minutes(2));
    const double share = (thread_cpu_ms() - cpu) / kSeries;
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
    if (!idle()) state.SkipWithError("the check did not end");
    shares.push_back(share);
  }
  std::sort(shares.begin(), shares.end());
  state.counters["ui_per_series_ms"] = shares[shares.size() / 2];
}
BENCHMARK(BM_CheckerUiThreadShare)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

BENCHMARK(BM_CheckerFramesWhileTheLibraryIsLocked)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
