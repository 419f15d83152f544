// The series page as a user meets it, against a loopback HTTPS server standing in for MangaDex:
// the saved copy at once, then the fetched chapters; adding the series; downloading one chapter
// with the row following the queue; and, with the server gone, the page saying so while the
// downloaded chapter stays drawn in full.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "app/pages/series/series.h"
#include "app/pages/testing/loopback_sources.h"
#include "app/pages/testing/routed_page_fixture.h"
#include "app/routes/route_table.h"
#include "app/services/covers.h"
#include "app/services/download_queue.h"
#include "app/services/testing/served_images.h"
#include "base/testing/testdata_dir.h"
#include "framework/io/io_runtime.h"
#include "framework/window/testing/test_window.h"
#include "src/net/testing/https_test_server.h"
#include "src/sources/network_stack.h"
#include "src/storage/downloads.h"
#include "src/storage/library.h"
#include "src/storage/manifests.h"
#include "src/storage/read_marks.h"
#include "src/testing/storage/test_database.h"
#include "ui-library/components/feedback/toast.h"
#include "ui-library/components/toasts/store.h"
#include "ui-library/router/location.h"

namespace velpra::ui::pages::series {
namespace {

using namespace std::chrono_literals;
using net::testing::HttpsTestServer;
using net::testing::TestAnswer;
using services::testing::eventually;

constexpr std::string_view kLoopbackSeries = "4f1c2a9e-7b3d-4c5e-9a1b-2d3e4f5a6b7c";

std::string loopback_fixture(const char* name) {
  std::ifstream in(VELPRA_TESTDATA_DIR + "/payloads/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Long enough for the first frames to be drawn before the source answers.
constexpr auto kAnswerDelay = 1000ms;

class SeriesLoopbackTest : public ::testing::Test {
 protected:
  SeriesLoopbackTest() {
    server.emplace(fw::io::io_context());
    const std::string base = server->base_url();
    const std::string manga_path = "/md/manga/" + std::string(kLoopbackSeries);
    server->route(manga_path, TestAnswer{.body = loopback_fixture("mangadex_manga.json"),
                                         .delay = kAnswerDelay});
    server->route(manga_path + "/feed", TestAnswer{.body = loopback_fixture("mangadex_feed.json"),
                                                   .delay = kAnswerDelay});
    // The chapter's pages on the same server, and the pictures themselves.
    std::string at_home = loopback_fixture("mangadex_at_home.json");
    const std::string real = "https://cmdxd98sb0x3yprd.mangadex.network:443/aBcDeF0123/";
    at_home.replace(at_home.find(real), real.size(), base + "/images/");
    server->route_under("/md/at-home/server/", [at_home](const net::testing::RecordedRequest&) {
      return TestAnswer{.body = at_home};
    });
    server->route_under("/images/", [](const net::testing::RecordedRequest&) {
      return TestAnswer{.headers = {{"content-type", "image/png"}},
                        .body = services::testing::kServedPng};
    });

    f.t.update([&](fw::App& app) {
      start::install_services(
          app, f.db, f.folder.path(),
          [this, base, ca = server->ca_pem()](const std::filesystem::path& data,
                                              std::shared_ptr<storage::LibraryDatabase> db)
              -> std::expected<start::SharedNetworkStack, std::string> {
            auto made = ui::testing::loopback_source_stack(base, ca, data, std::move(db));
            if (made) clients = {(*made)->http, (*made)->mangadex, (*made)->images};
            return made;
          });
      services::install_covers(app);
      services::install_download_queue(app);
    });
  }
  ~SeriesLoopbackTest() override {
    window.reset();
    page.reset();
    loaded.reset();
    // A fetch, cover or download still out on the I/O threads would finish into a server and an
    // app that are gone: quit, then wait until nothing holds the stack's clients any more.
    f.t.quit();
    EXPECT_TRUE(eventually(f.t, [&] { return clients.released(); }))
        << "a fetch kept the network clients past the quit";
  }

  void open() {
    f.navigate("/series?source=mangadex&manga=" + std::string(kLoopbackSeries));
    auto query = f.t.update([&](fw::App& app) {
      return data_service_series_query()("mangadex", std::string(kLoopbackSeries), app);
    });
    loaded = f.t.update([&](fw::App& app) { return std::make_shared<LoadedSeries>(query, app); });
    RouteContext route = f.route();
    route.match.data = loaded;
    window.emplace(f.t, fw::Size{1200, 900}, [this, route](fw::Window&, fw::App& app) {
      if (!page) {
        page = app.new_entity<SeriesPage>([&](fw::Context<SeriesPage>& cx) {
          return build_series_page_state(route.router, loaded, cx);
        });
      }
      return fw::AnyView(*page).into_element();
    });
    draw();
  }
  void draw() {
    f.settle();
    window->draw();
  }
  // Draws frame after frame until `done` holds (the fetches answer on I/O threads; retries wait
  // on the virtual clock).
  bool drawn_until(const std::function<bool()>& done) {
    return eventually(f.t, [&] {
      window->advance_clock(16ms);
      return done();
    });
  }
  bool shows(const fw::ElementId& id) { return window->find(id).has_value(); }
  void click_named(std::string_view name) {
    for (const auto& n : window->window().accessibility_tree().nodes) {
      if (n.name == name) return window->click(n.bounds.center());
    }
    ADD_FAILURE() << "nothing named " << name;
  }
  bool names_starting(std::string_view start) {
    for (const auto& n : window->window().accessibility_tree().nodes) {
      if (n.name.starts_with(start)) return true;
    }
    return false;
  }
  bool names(std::string_view name) {
    for (const auto& n : window->window().accessibility_tree().nodes) {
      if (n.name == name) return true;
    }
    return false;
  }
  std::vector<std::string> toast_titles() {
    std::vector<std::string> titles;
    const auto toasts = f.t.update(
        [](fw::App& app) { return vorl::components::toast_store(app).get_untracked(app).toasts; });
    for (const auto& toast : toasts) {
      titles.push_back(toast.title ? vorl::components::toast_plain_text(*toast.title) : "");
    }
    return titles;
  }
  std::string location() { return vorl::router::fmt_location(f.router->location()); }
  void click_toast_action(std::string_view title, std::string_view label) {
    const auto toasts = f.t.update(
        [](fw::App& app) { return vorl::components::toast_store(app).get_untracked(app).toasts; });
    for (const auto& toast : toasts) {
      if (!toast.title || vorl::components::toast_plain_text(*toast.title) != title) continue;
      for (const auto& action : toast.actions) {
        if (action.label != label) continue;
        f.t.update([&](fw::App& app) { (*action.on_click)(window->window(), app); });
        return;
      }
    }
    ADD_FAILURE() << "no toast " << title << " with " << label;
  }
  // Every row of the library database but the stored source answers (a series' manifest and
  // chapter list), which opening the Guya series keeps as any visit does.
  std::vector<std::string> reading_rows() {
    auto all = storage::testing::all_rows(*f.db);
    std::erase_if(all, [](const std::string& row) {
      return row.starts_with("series_manifests: ") || row.starts_with("series_chapters: ");
    });
    return all;
  }
  std::shared_ptr<const records::Series> shown_series() {
    return f.t.update(
        [&](fw::App& app) { return page->read(app).series->observer->peek_data(app); });
  }

  ui::testing::RoutedPageFixture f;
  std::optional<HttpsTestServer> server;
  std::shared_ptr<LoadedSeries> loaded;
  std::optional<fw::Entity<SeriesPage>> page;
  std::optional<fw::testing::TestWindow> window;
  // The stack's clients, to see that the I/O threads have let go of them.
  struct Clients {
    std::weak_ptr<const void> http, mangadex, images;
    bool released() const { return http.expired() && mangadex.expired() && images.expired(); }
  } clients;
};

TEST_F(SeriesLoopbackTest, SavedCopyFetchAddDownloadAndTheServerGone) {
  auto saved = storage::testing::manifest("mangadex", kLoopbackSeries, {{"saved-1", "0.5"}});
  saved.manga.title = "Lanterns (saved)";
  saved.manga.attribution.source_name = "MangaDex";
  ASSERT_TRUE(storage::save_series_manifest(*f.db, saved, 100));

  // The saved copy at once, while the source has not answered.
  open();
  ASSERT_TRUE(shows("series-hero"));
  EXPECT_TRUE(names("Lanterns (saved)"));
  EXPECT_TRUE(shows(fw::ElementId("chapter-row", 0)));
  ASSERT_TRUE(drawn_until([&] {
    const auto series = shown_series();
    return series && series->manifest.manga.title == "Lanterns Over Kestrel Bay";
  }));
  ASSERT_EQ(shown_series()->manifest.chapters.size(), 1u) << "one chapter of the feed is readable";
  constexpr std::int64_t n = 0;
  EXPECT_FALSE(names("Lanterns (saved)"));

  // Adding: the row is there once the toast says so.
  window->click(window->center_of("series-add"));
  ASSERT_TRUE(drawn_until([&] {
    const auto titles = toast_titles();
    return std::ranges::find(titles, "Added to the library") != titles.end();
  }));
  const auto entry = storage::get_library_entry(
      *f.db, {records::SourceId{"mangadex"}, records::MangaId{std::string(kLoopbackSeries)}});
  ASSERT_TRUE(entry && *entry);

  // One chapter downloaded: queued or loading, then the downloaded icon.
  ASSERT_TRUE(shows(fw::ElementId("chapter-download", n)));
  window->click(window->center_of(fw::ElementId("chapter-download", n)));
  draw();
  EXPECT_FALSE(shows(fw::ElementId("chapter-download", n))) << "the row follows the queue";
  ASSERT_TRUE(drawn_until([&] { return shows(fw::ElementId("chapter-downloaded", n)); }));

  // The server gone: a refetch keeps the page, says the source isn't responding, and the
  // downloaded chapter stays drawn in full.
  server.reset();
  f.t.update([&](fw::App& app) { page->read(app).series->observer->refetch(app); });
  ASSERT_TRUE(drawn_until([&] { return names_starting("MangaDex isn't responding: "); }));
  EXPECT_TRUE(shows(fw::ElementId("chapter-downloaded", n)));
  const auto row = window->style_of(fw::ElementId("chapter-row", n));
  ASSERT_TRUE(row);
  EXPECT_EQ(row->opacity, 1.0f);
}

// Sources → Find → the Guya copy's Move → what carries over → Move: the Guya page and "Moved to
// Guya"; Undo: the MangaDex page again and the library database as it was, row by row.
TEST_F(SeriesLoopbackTest, MovingToTheGuyaCopyAndUndoing) {
  server->route("/guya/api/get_all_series/",
                TestAnswer{.body = R"({"Lanterns Over Kestrel Bay":{"slug":"kestrel",)"
                                   R"("last_updated":5}})"});
  server->route("/guya/api/series/kestrel/",
                TestAnswer{.body = R"({"title":"Lanterns Over Kestrel Bay","chapters":{)"
                                   R"("1":{"folder":"f1","groups":{"2":["01.png"]}},)"
                                   R"("2":{"folder":"f2","groups":{"2":["01.png"]}}}})"});
  const records::SeriesRef from{records::SourceId{"mangadex"},
                                records::MangaId{std::string(kLoopbackSeries)}};
  open();
  ASSERT_TRUE(drawn_until([&] {
    const auto series = shown_series();
    return series && !series->offline_reason && !series->manifest.chapters.empty();
  }));
  records::LibraryEntry entry;
  entry.manga = shown_series()->manifest.manga;
  entry.added_at_unix = 50;
  ASSERT_TRUE(storage::add_to_library(*f.db, entry));
  ASSERT_TRUE(storage::set_chapter_read(
      *f.db, from, std::vector{shown_series()->manifest.chapters.front().id}, true, 60));
  const auto before = reading_rows();

  // The head, with the sources control in it, is its own view, told of the series by the page's
  // render: it may be drawn a frame after the page shows the series.
  ASSERT_TRUE(drawn_until([&] { return shows("series-sources-trigger"); }));
  window->click(window->center_of("series-sources-trigger"));
  draw();
  window->click(window->center_of("sources-find"));
  const std::string move = "Move to Lanterns Over Kestrel Bay on Guya";
  ASSERT_TRUE(drawn_until([&] { return names(move); }));
  EXPECT_TRUE(shows(fw::ElementId("sources-link", 100))) << "the first candidate of Guya, slot 1";
  click_named(move);
  ASSERT_TRUE(drawn_until([&] { return shows("move-confirm"); }));
  window->click(window->center_of("move-confirm"));
  ASSERT_TRUE(drawn_until([&] {
    const auto titles = toast_titles();
    return std::ranges::find(titles, "Moved to Guya") != titles.end();
  }));
  EXPECT_EQ(location(), "/series?source=guya&manga=kestrel");
  const auto moved =
      storage::testing::rows(*f.db, "SELECT source_id, manga_id FROM library ORDER BY source_id");
  EXPECT_EQ(moved, (std::vector<std::string>{"guya|kestrel"}));
  EXPECT_EQ(storage::testing::rows(*f.db, "SELECT source_id, manga_id FROM read_chapters"),
            (std::vector<std::string>{"guya|kestrel"}))
      << "the read chapter carried over by its number";

  click_toast_action("Moved to Guya", "Undo");
  ASSERT_TRUE(drawn_until([&] { return location().find("source=mangadex") != std::string::npos; }));
  EXPECT_EQ(reading_rows(), before);
}

}  // namespace
}  // namespace velpra::ui::pages::series
