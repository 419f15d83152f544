// The series page through the built program as a user meets it, on an X server and a session bus
// of the test's own, in fresh folders: a test copy of the program takes its sources from a
// loopback HTTPS server standing in for MangaDex and Guya. From Explore's search to the series,
// adding it, downloading a chapter and reading it with the server gone, then Home, Downloads and
// History; and a series moved to its Guya copy and back, its reading rows as before. A release
// build given the same variables never asks the server. Skipped with a message where Xvfb,
// xdotool, the AT-SPI bus or pyatspi is missing.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <fmt/format.h>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/app_update/testing/test_copy_feed.h"
#include "app/start/testing/real_program.h"
#include "app/start/testing/test_copy_sources.h"
#include "base/images/png.h"
#include "framework/platform/qt/testing/real_window_session.h"
#include "src/net/testing/https_test_server.h"
#include "src/storage/database.h"
#include "src/testing/storage/test_database.h"

namespace velpra::ui::pages::series {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using net::testing::HttpsTestServer;
using net::testing::TestAnswer;
using ui::testing::eventually;
using ui::testing::ProgramWindow;
using ui::testing::RealProgram;
using ui::testing::Rgb;
using ui::testing::screen_pixel;
using ui::testing::SeenNode;

constexpr std::string_view kSeries = "4f1c2a9e-7b3d-4c5e-9a1b-2d3e4f5a6b7c";
constexpr std::string_view kTitle = "Lanterns Over Kestrel Bay";
// The chapter's pages are one solid colour, far from the window's own.
constexpr std::uint8_t kPageColour[3] = {0x20, 0xa0, 0x40};

std::string payload(const char* name) {
  std::ifstream in(VELPRA_TESTDATA_DIR + "/payloads/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string page_png() {
  images::RgbaImage page{200, 300, {}};
  for (std::uint32_t i = 0; i < page.width * page.height; ++i) {
    page.pixels.insert(page.pixels.end(), {kPageColour[0], kPageColour[1], kPageColour[2], 255});
  }
  const auto png = images::encode_png(page);
  return png ? std::string(png->begin(), png->end()) : std::string();
}

// A MangaDex search answer holding the series of the manga fixture, rated safe.
std::string search_answer(std::string manga) {
  const auto start = manga.find("\"data\":") + 7;
  std::string entity = manga.substr(start, manga.rfind('}') - start);
  entity.replace(entity.find("\"erotica\""), 9, "\"safe\"");
  return R"({"result":"ok","response":"collection","data":[)" + entity +
         R"(],"limit":1,"offset":0,"total":1})";
}

fs::path test_copy_program() { return fs::path(VELPRA_PROGRAM).parent_path() / "velpra-test-copy"; }

// The loopback server on a thread of its own, laid out as the test copy expects: MangaDex (the
// series, its feed, its pages) and Guya's copy of it. Stopping it closes every connection.
class LoopbackSources {
 public:
  explicit LoopbackSources(fs::path folder) : folder_(std::move(folder)) {}
  ~LoopbackSources() { stop(); }

  // Guya's copy only with `guya`.
  void start(bool guya = true) {
    io_.emplace();
    work_.emplace(asio::make_work_guard(*io_));
    server_.emplace(*io_);
    serve(*server_, guya);
    base_ = server_->base_url();
    std::ofstream(folder_ / "ca.pem") << server_->ca_pem();
    serving_ = std::thread([this] { io_->run(); });
  }
  void stop() {
    if (!io_) return;
    work_.reset();
    io_->stop();
    if (serving_.joinable()) serving_.join();
    server_.reset();
    io_.reset();
  }

  // The last server's, also once it is stopped.
  std::vector<std::pair<std::string, std::string>> environment() const {
    return {{std::string(start::testing::kTestSourceServerVariable), base_},
            {std::string(app_update::testing::kTestCaFileVariable), (folder_ / "ca.pem").string()}};
  }
  std::vector<net::testing::RecordedRequest> requests() const { return server_->requests(); }

 private:
  static void serve(HttpsTestServer& server, bool guya) {
    const std::string base = server.base_url();
    const std::string manga = payload("mangadex_manga.json");
    const std::string manga_path = "/md/manga/" + std::string(kSeries);
    // Only a search for the title finds it; the latest updates are empty.
    server.route("/md/manga", [found = search_answer(manga)](const net::testing::RecordedRequest& r) {
      return TestAnswer{.body = r.target.find("anterns") != std::string::npos
                                    ? found
                                    : R"({"result":"ok","response":"collection","data":[],)"
                                      R"("limit":20,"offset":0,"total":0})"};
    });
    server.route(manga_path, TestAnswer{.body = manga});
    server.route(manga_path + "/feed", TestAnswer{.body = payload("mangadex_feed.json")});
    std::string at_home = payload("mangadex_at_home.json");
    const std::string real = "https://cmdxd98sb0x3yprd.mangadex.network:443/aBcDeF0123/";
    at_home.replace(at_home.find(real), real.size(), base + "/images/");
    server.route_under("/md/at-home/server/", [at_home](const net::testing::RecordedRequest&) {
      return TestAnswer{.body = at_home};
    });
    server.route_under("/images/", [png = page_png()](const net::testing::RecordedRequest&) {
      return TestAnswer{.headers = {{"content-type", "image/png"}}, .body = png};
    });
    if (!guya) return;
    server.route("/guya/api/get_all_series/",
                 TestAnswer{.body = R"({"Lanterns Over Kestrel Bay":{"slug":"kestrel",)"
                                    R"("last_updated":5}})"});
    server.route("/guya/api/series/kestrel/",
                 TestAnswer{.body = R"({"title":"Lanterns Over Kestrel Bay","chapters":{)"
                                    R"("1":{"folder":"f1","groups":{"2":["01.png"]}},)"
                                    R"("2":{"folder":"f2","groups":{"2":["01.png"]}}}})"});
  }

  fs::path folder_;
  std::string base_;
  std::optional<asio::io_context> io_;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_;
  std::optional<HttpsTestServer> server_;
  std::thread serving_;
};

class RealSeriesPage : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(test_copy_program())) GTEST_SKIP() << "the test copy of the program is not built";
    session.emplace(fw::testing::RealWindowNeeds{.xdotool = true, .screen_reader = true});
    if (!session->skip_reason().empty()) GTEST_SKIP() << session->skip_reason();
    program.emplace(session->display());
    ASSERT_TRUE(program->ready());
    sources.emplace(program->data().parent_path().parent_path());
    sources->start();
  }

  // Starts the test copy (at `link` when given) and waits for its window; none when a screen
  // reader can't look (`skip` then says why).
  std::optional<ProgramWindow> open(const std::string& link) {
    std::vector<std::string> arguments;
    if (!link.empty()) arguments.push_back(link);
    pid = program->start(arguments, test_copy_program().string(), sources->environment());
    if (pid <= 0) return std::nullopt;
    const auto window = program->wait_window("Velpra$", 30s);
    if (!window) return std::nullopt;
    program->xdotool("windowfocus --sync " + *window);
    bool no_pyatspi = false;
    program->seen("Home", no_pyatspi, 20);
    if (no_pyatspi) skip = "python3-pyatspi is not installed";
    return ProgramWindow{*program, *window};
  }
  void quit() {
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    EXPECT_EQ(RealProgram::wait_exit(pid, 15s), 0);
  }
  std::optional<SeenNode> seen(const std::string& name, int seconds = 15) {
    bool no_pyatspi = false;
    return program->seen(name, no_pyatspi, seconds);
  }

  // Every row of the program's library database but the stored source answers, which every visit
  // of a series renews.
  std::vector<std::string> reading_rows() {
    auto db = storage::open_library_database(program->data() / "velpra.sqlite3");
    EXPECT_TRUE(db);
    if (!db) return {};
    auto all = storage::testing::all_rows(*db);
    std::erase_if(all, [](const std::string& row) {
      return row.starts_with("series_manifests: ") || row.starts_with("series_chapters: ");
    });
    return all;
  }
  std::vector<std::string> rows(const std::string& sql) {
    auto db = storage::open_library_database(program->data() / "velpra.sqlite3");
    EXPECT_TRUE(db);
    return db ? storage::testing::rows(*db, sql) : std::vector<std::string>{};
  }

  std::optional<fw::testing::RealWindowSession> session;
  std::optional<RealProgram> program;
  std::optional<LoopbackSources> sources;
  pid_t pid = 0;
  std::string skip;
};

std::string series_link() {
  return "velpra://app/series?source=mangadex&manga=" + std::string(kSeries);
}

// The feed's one readable chapter as its row names it.
constexpr std::string_view kChapter = "Ch. 1 \u00b7 The Lamp Room";

bool near_page_colour(const Rgb& seen) {
  return std::abs(seen.r - kPageColour[0]) <= 16 && std::abs(seen.g - kPageColour[1]) <= 16 &&
         std::abs(seen.b - kPageColour[2]) <= 16;
}

TEST_F(RealSeriesPage, FromExploreToADownloadedChapterReadWithTheServerGone) {
  // Without Guya's copy, whose card would stand beside MangaDex's.
  sources->stop();
  sources->start(false);
  auto run = open("");
  if (!skip.empty()) GTEST_SKIP() << skip;
  ASSERT_TRUE(run) << "the test copy's window did not open";
  const std::string chapter(kChapter);

  ASSERT_TRUE(run->press("Explore"));
  const auto box = seen("Search every source");
  ASSERT_TRUE(box) << "no search box";
  // Typed into the box once it has the focus, however late a loaded machine gives it.
  program->click_centre(*box);
  program->xdotool("type --delay 40 'Lanterns'");
  const auto card = seen(std::string(kTitle), 30);
  ASSERT_TRUE(card) << "no card for the MangaDex result";
  program->click_centre(*card);
  ASSERT_TRUE(seen("Read " + chapter, 30)) << "the series page lists no chapter";

  run->hold_toasts();
  ASSERT_TRUE(run->press("Add to library"));
  EXPECT_TRUE(seen("Added to the library"));
  run->let_toasts_go();
  ASSERT_TRUE(run->press("Download " + chapter));
  ASSERT_TRUE(seen(chapter + " is downloaded", 30)) << "the row shows no downloaded icon";

  // The server gone, the chapter opens from its download.
  sources->stop();
  ASSERT_TRUE(run->press("Read " + chapter));
  const auto page = seen("Page 1", 30);
  ASSERT_TRUE(page) << "the reader shows no first page";
  if (screen_pixel(0, 0)) {
    std::optional<Rgb> shown;
    EXPECT_TRUE(eventually(
        [&] {
          shown = screen_pixel(page->x + page->w / 2, page->y + page->h / 2);
          return shown && near_page_colour(*shown);
        },
        10s))
        << "the page shows "
        << (shown ? fmt::format("{}, {}, {}", shown->r, shown->g, shown->b) : "nothing");
  } else {
    std::cout << "GDK's Python bindings (python3-gi) are missing: the page's colour is not read\n";
  }
  program->xdotool("key Escape");
  ASSERT_TRUE(seen("Read " + chapter)) << "Escape did not go back to the series";

  ASSERT_TRUE(run->press("Home"));
  EXPECT_TRUE(seen("Continue reading")) << "Home has no \"Continue reading\"";
  EXPECT_TRUE(seen(std::string(kTitle)));
  // Listed under the "Downloaded" tab.
  const std::string download_row = std::string(kTitle) + " \u00b7 Chapter 1 \u00b7 The Lamp Room";
  ASSERT_TRUE(run->press("Downloads"));
  EXPECT_TRUE(seen(download_row));
  ASSERT_TRUE(run->press("Downloaded"));
  EXPECT_TRUE(seen(download_row));
  ASSERT_TRUE(run->press("History"));
  EXPECT_TRUE(seen("Today"));
  EXPECT_TRUE(seen(std::string(kTitle)));
  quit();

  EXPECT_EQ(rows("SELECT source_id, manga_id FROM library"),
            (std::vector<std::string>{"mangadex|" + std::string(kSeries)}));
  EXPECT_EQ(rows("SELECT status FROM downloads"), (std::vector<std::string>{"complete"}));
  EXPECT_EQ(rows("SELECT source_id, manga_id FROM history"),
            (std::vector<std::string>{"mangadex|" + std::string(kSeries)}));
}

TEST_F(RealSeriesPage, ADownloadOutlastsTheServerAndAMoveToGuyaIsUndone) {
  const std::string chapter(kChapter);
  {
    auto run = open(series_link());
    if (!skip.empty()) GTEST_SKIP() << skip;
    ASSERT_TRUE(run) << "the test copy's window did not open";
    ASSERT_TRUE(seen("Read " + chapter, 30)) << "the series page lists no chapter";
    run->hold_toasts();
    ASSERT_TRUE(run->press("Add to library"));
    EXPECT_TRUE(seen("Added to the library"));
    run->let_toasts_go();
    ASSERT_TRUE(run->press("Mark " + chapter + " read"));
    ASSERT_TRUE(seen("Mark " + chapter + " unread"));
    ASSERT_TRUE(run->press("Download " + chapter));
    ASSERT_TRUE(seen(chapter + " is downloaded", 30)) << "the row shows no downloaded icon";
    quit();
  }
  {
    // The server gone: the page says so from the saved copy and keeps the downloaded chapter.
    sources->stop();
    auto run = open(series_link());
    ASSERT_TRUE(run);
    EXPECT_TRUE(seen("MangaDex isn't responding: *", 60) ||
                seen("Offline: showing downloaded chapters*", 0))
        << "the page does not say the source is away";
    EXPECT_TRUE(seen(chapter + " is downloaded", 0));
    quit();
  }
  // Back on another port: a visit renews the saved copy, then the reading rows are noted.
  sources->start();
  {
    auto run = open(series_link());
    ASSERT_TRUE(run);
    const std::string feed = "/md/manga/" + std::string(kSeries) + "/feed";
    ASSERT_TRUE(eventually(
        [&] {
          const auto asked = sources->requests();
          return std::ranges::any_of(asked, [&](const auto& r) { return r.path() == feed; });
        },
        30s));
    ASSERT_TRUE(seen("Open on MangaDex", 30));
    std::this_thread::sleep_for(2s);  // the fetched copy is stored after it shows
    quit();
  }
  const auto before = reading_rows();
  ASSERT_TRUE(std::ranges::any_of(
      before, [](const std::string& row) { return row.starts_with("read_chapters: "); }))
      << "the chapter marked read was not stored";

  auto run = open(series_link());
  ASSERT_TRUE(run);
  ASSERT_TRUE(run->press("Sources"));
  ASSERT_TRUE(run->press("Find"));
  const std::string move = "Move to " + std::string(kTitle) + " on Guya";
  ASSERT_TRUE(seen(move, 30)) << "no Guya candidate";
  ASSERT_TRUE(run->press(move));
  ASSERT_TRUE(seen("Move", 30)) << "no confirm step";
  run->hold_toasts();
  ASSERT_TRUE(run->press("Move"));
  ASSERT_TRUE(seen("Moved to Guya", 30));
  EXPECT_TRUE(seen("Open on Guya")) << "not on the Guya series";
  ASSERT_TRUE(run->press("Undo"));
  EXPECT_TRUE(seen("Open on MangaDex", 30)) << "not back on the MangaDex series";
  run->let_toasts_go();
  quit();
  EXPECT_EQ(reading_rows(), before);
}

TEST_F(RealSeriesPage, TheReleaseBuildLeavesItsSourcesWhereTheyAre) {
  pid = program->start({series_link()}, VELPRA_PROGRAM, sources->environment());
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(program->wait_window("Velpra$", 30s)) << "the program's window did not open";
  bool no_pyatspi = false;
  program->seen("Home", no_pyatspi, 20);
  if (no_pyatspi) GTEST_SKIP() << "python3-pyatspi is not installed";
  // The series is asked for at once; give it time to reach any server.
  std::this_thread::sleep_for(5s);
  EXPECT_TRUE(sources->requests().empty());
  EXPECT_FALSE(seen("Read " + std::string(kChapter), 0));
  quit();
}

}  // namespace
}  // namespace velpra::ui::pages::series
