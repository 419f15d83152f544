/*
 * Tests the covers service and its notice at three levels: calls against real or scripted states,
 * the panel alone in a window, and a whole page of pictures fetched over HTTPS. Fetches finish on
 * I/O threads and are awaited with `eventually`, while the 60 ms wake-up and the 3.5 s dismissal
 * follow the test clock and pass when a test advances it. Tests hold the served images back to
 * keep covers pending for as long as they look at that state. Scripted states and sets are written
 * straight into the service's global, so a test must install the service first.
 */
#include "app/services/covers.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <fstream>
#include <thread>

#include "app/pages/testing/page_fixture.h"
#include "app/services/covers_notice.h"
#include "app/services/testing/served_images.h"
#include "app/widgets/cards.h"
#include "framework/asset/testing/test_pictures.h"
#include "framework/element/div.h"
#include "framework/io/io_runtime.h"
#include "framework/platform/qt/scene_renderer.h"
#include "framework/platform/qt/testing/offscreen.h"
#include "framework/window/testing/test_window.h"
#include "src/net/testing/https_test_server.h"
#include "src/testing/storage/test_database.h"

namespace velpra::ui::services {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The "/cover/" in the path is what the tests hand to `hold` and `release`.
std::string cover_url(int i) { return "https://img.example.org/cover/" + std::to_string(i); }

// Calls that need the app go through `t.update`; `covers()` reaches the stored state directly, for
// scripting it and for checks the public functions don't offer.
class CoversTest : public ::testing::Test {
 protected:
  testing::ServedImages served;
  storage::testing::TempFolder temp;
  fw::TestApp t;
  std::shared_ptr<storage::LibraryDatabase> db =
      std::make_shared<storage::LibraryDatabase>(storage::testing::memory_database());

  // Released fetches settle before the app and its I/O work go away: a fetch still finishing on
  // an I/O thread while the app is torn down frees its frame twice.
  ~CoversTest() override {
    // A fetch still held would stay pending, and the wait below could not succeed.
    served.release_all();
    // Without an install there is no state to wait for, and `covers()` would have no global to
    // return.
    if (!t.app().try_global<Covers>()) return;
    testing::eventually(t, [&] {
      for (const auto& [url, state] : covers().states) {
        if (std::holds_alternative<CoverPending>(state)) return false;
      }
      return true;
    });
  }

  // The services come first because the covers service is installed on top of them. Without a
  // network a remote cover starts no fetch, so scripted states stay as a test wrote them.
  void install(bool with_network = true) {
    if (with_network) {
      testing::install_services_with_served_images(t, db, temp.path(), served);
    } else {
      ui::testing::install_services_without_network(t, db, temp.path());
    }
    t.update([](fw::App& app) { install_covers(app); });
  }

  // More than a lookup: asking for an unknown cover is also what starts its fetch, so tests call
  // this to set one going.
  std::optional<fs::path> path(const std::string& url) {
    return t.update([&](fw::App& app) { return cover_path(std::string_view(url), app); });
  }
  std::pair<std::size_t, std::size_t> counts(const std::vector<std::string>& urls) {
    return t.update([&](fw::App& app) { return count_cover_states(urls, app); });
  }
  std::uint64_t version() {
    return t.update([](fw::App& app) { return covers_version(app); });
  }
  Covers& covers() { return t.app().global<Covers>(); }
  // Settled means no longer pending. A failed cover counts as settled too, so tests check the
  // outcome separately.
  bool settled(const std::vector<std::string>& urls) {
    return testing::eventually(t, [&] { return counts(urls).second == 0; });
  }
};

TEST_F(CoversTest, FetchesSettlingTogetherWakeTheViewsOnce) {
  install();
  // Held before the first request, or early covers could settle while the rest are still being
  // asked for.
  served.hold("/cover/");
  std::vector<std::string> urls;
  for (int i = 0; i < 20; ++i) {
    urls.push_back(cover_url(i));
    EXPECT_FALSE(path(urls.back()).has_value());
  }
  EXPECT_FALSE(path(urls[0]).has_value());  // pending: no second fetch
  // The requests leave on other threads, so the server's count means something only once all 20
  // have arrived. It stays at 20 although cover 0 was asked for twice.
  ASSERT_TRUE(testing::eventually(t, [&] { return served.held() == 20; }));
  EXPECT_EQ(served.fetched().size(), 20u);
  EXPECT_EQ(counts(urls), (std::pair<std::size_t, std::size_t>{0, 20}));

  served.release("/cover/");
  ASSERT_TRUE(settled(urls));
  // All 20 have settled, yet the version hasn't moved: the wake-up waits for the test clock. One
  // step of 60 ms then adds one for the whole batch, not one for each cover.
  EXPECT_EQ(version(), 0u);
  t.advance_clock(60ms);
  EXPECT_EQ(version(), 1u);
  for (const auto& url : urls) {
    auto file = path(url);
    ASSERT_TRUE(file.has_value());
    EXPECT_TRUE(fs::is_regular_file(*file));
  }
  EXPECT_EQ(served.fetched().size(), 20u);  // ready covers are not fetched again
}

TEST_F(CoversTest, FileCoversAreReadyOnlyInsideTheLocalFolderAndNeverFetched) {
  install();
  // The services were installed on the temporary folder, whose "local" folder is the one file
  // covers may come from.
  fs::create_directories(temp.path() / "local" / "series");
  auto inside = temp.path() / "local" / "series" / "cover.png";
  auto outside = temp.path() / "elsewhere.png";
  std::ofstream(inside) << testing::kServedPng;
  std::ofstream(outside) << testing::kServedPng;
  std::string inside_url = "file://" + inside.string();
  std::string outside_url = "file://" + outside.string();
  std::string folder_url = "file://" + (temp.path() / "local" / "series").string();
  // The path comes back from the first call with no wait: a file cover is decided on the spot, not
  // fetched.
  EXPECT_EQ(path(inside_url), inside);
  EXPECT_FALSE(path(outside_url).has_value());
  // Lying inside the local folder isn't enough, since a folder is no picture file. With the
  // outside file that makes the 2 failures counted below.
  EXPECT_FALSE(path(folder_url).has_value());
  EXPECT_EQ(counts({inside_url, outside_url, folder_url}),
            (std::pair<std::size_t, std::size_t>{2, 0}));
  EXPECT_TRUE(served.fetched().empty());
}

TEST_F(CoversTest, WithoutANetworkARemoteCoverLeavesNoEntry) {
  install(false);
  EXPECT_FALSE(path(cover_url(1)).has_value());
  // Had the cover been stored as failed, the page's notice would report it as one that didn't
  // load.
  EXPECT_TRUE(covers().states.empty());
}

TEST_F(CoversTest, ABodyThatIsNoImageFailsAndLeavesNoCacheFile) {
  install();
  // The server does answer, so the failure has to come from looking at the body.
  served.set_body(cover_url(1), "<html>not found</html>");
  EXPECT_FALSE(path(cover_url(1)).has_value());
  ASSERT_TRUE(settled({cover_url(1)}));
  EXPECT_EQ(counts({cover_url(1)}), (std::pair<std::size_t, std::size_t>{1, 0}));
  auto images = temp.path() / "images";
  std::size_t files = 0;
  // The cache folder may not exist when nothing was kept, which satisfies the test as well.
  if (fs::exists(images)) {
    for (const auto& entry : fs::recursive_directory_iterator(images)) {
      if (entry.is_regular_file() && entry.path().extension() == ".image") ++files;
    }
  }
  EXPECT_EQ(files, 0u);
}

// A picture's header may lie past the first bytes read: a JPEG whose frame follows 128 KiB of
// EXIF-like blocks is still a picture, kept and shown.
TEST_F(CoversTest, AHeaderFarIntoTheFileIsStillAPicture) {
  install();
  velpra::images::RgbaImage solid{4, 6, std::vector<std::uint8_t>(4 * 6 * 4, 200)};
  const auto jpeg = fw::testing::encode_test_jpeg(solid);
  // The padding has to follow the two opening bytes: a file that began with anything else would
  // not be a JPEG at all.
  std::string body(jpeg.begin(), jpeg.begin() + 2);  // SOI
  for (int block = 0; block < 2; ++block) {
    body += "\xFF\xEF\xFF\xFF";  // APP15 of the largest length
    // The length field counts its own two bytes, so 0xFFFF - 2 bytes of filling follow it. With
    // the marker a block takes 65,537 bytes, and two take 131,074, just past 128 KiB.
    body.append(0xFFFF - 2, '\0');
  }
  body.append(jpeg.begin() + 2, jpeg.end());
  served.set_body(cover_url(1), body);
  EXPECT_FALSE(path(cover_url(1)).has_value());
  ASSERT_TRUE(settled({cover_url(1)}));
  // Neither failed nor pending, for a cover that was asked for, leaves ready.
  EXPECT_EQ(counts({cover_url(1)}), (std::pair<std::size_t, std::size_t>{0, 0}));
  const auto file = path(cover_url(1));
  ASSERT_TRUE(file.has_value());
  // The same size as the body means the file was kept whole, filling included, and not cut at the
  // part needed to recognise it.
  EXPECT_EQ(fs::file_size(*file), body.size());
}

// Cover URLs come from sources: each install hashes them, and the set names, under a new key.
TEST_F(CoversTest, EachInstallHashesItsMapsUnderANewKey) {
  install(false);
  // The hash values are taken before the second install, since afterwards the maps hash under
  // other keys.
  const auto states = covers().states.hash_function()(cover_url(1));
  const auto sets = covers().sets.hash_function()("home");
  t.update([](fw::App& app) { install_covers(app); });
  // The same text is hashed both times, so a difference can come only from the key.
  EXPECT_NE(covers().states.hash_function()(cover_url(1)), states);
  EXPECT_NE(covers().sets.hash_function()("home"), sets);
}

TEST_F(CoversTest, ThePurgeKeepsPendingEntries) {
  install();
  // Cover 0 has to stay pending through the purge, so its answer is held back.
  served.hold("/cover/");
  ASSERT_FALSE(path(cover_url(0)).has_value());  // pending
  // Covers 1 to 1,999 join cover 0, which brings the map to the 2,000 entries of
  // `kCoverStatesPurgeAt`. Odd numbers are ready and even ones failed, so the purge meets both
  // settled kinds.
  for (int i = 1; i < 2'000; ++i) {
    put_cover_state(covers(), cover_url(i),
                    i % 2 == 0 ? CoverState(CoverFailed{}) : CoverState(CoverReady{"/x"}));
  }
  // Asking for one more new cover sets off the purge. The 1,999 settled entries go, leaving cover
  // 0 and the cover just asked for, hence a size of 2.
  ASSERT_FALSE(path(cover_url(5'000)).has_value());
  EXPECT_EQ(covers().states.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<CoverPending>(covers().states.at(cover_url(0))));
  EXPECT_TRUE(std::holds_alternative<CoverPending>(covers().states.at(cover_url(5'000))));
}

TEST_F(CoversTest, ADismissalFindsNothingToDoAfterANewerRetry) {
  install();
  put_cover_state(covers(), cover_url(1), CoverFailed{});
  put_cover_state(covers(), cover_url(2), CoverFailed{});
  served.hold("/cover/");
  // One update holds all the steps, and the fetches are held, so cover 1 is still pending when the
  // second retry picks its covers.
  t.update([&](fw::App& app) {
    retry_failed_covers("home", {cover_url(1)}, app);
    // This dismissal is bound to a set of exactly cover 1. The second retry replaces that set with
    // cover 2 alone, so 3.5 s later the two lists differ and the set stays.
    dismiss_cover_set("home", {cover_url(1)}, app);
    put_cover_state(covers(), cover_url(2), CoverFailed{});
    retry_failed_covers("home", {cover_url(1), cover_url(2)}, app);
  });
  t.advance_clock(3500ms);
  auto set = t.update([](fw::App& app) { return cover_retry_set("home", app); });
  ASSERT_TRUE(set.has_value());
  EXPECT_EQ(set->size(), 1u);  // cover 1 was pending, so only cover 2 was kept
}

// The notice over scripted cover states.
TEST_F(CoversTest, TheNoticeFollowsTheSetThroughItsStates) {
  // No network, so no fetch can change a state between two checks.
  install(false);
  auto notice = [&](const std::vector<std::string>& urls) {
    return t.update([&](fw::App& app) { return covers_notice("library", urls, app); });
  };
  auto set_states = [&](std::initializer_list<std::pair<int, CoverState>> states) {
    for (const auto& [i, state] : states) put_cover_state(covers(), cover_url(i), state);
  };
  std::vector<std::string> page = {cover_url(1), cover_url(2), cover_url(3), cover_url(4)};

  // One cover is ready, one is pending, and covers 3 and 4 have no entry; none of these is a
  // failure.
  set_states({{1, CoverReady{"/a"}}, {2, CoverPending{}}});
  EXPECT_FALSE(notice(page).has_value());
  // A cover of another page failed: the count is over this page's covers only.
  set_states({{9, CoverFailed{}}});
  EXPECT_FALSE(notice(page).has_value());
  set_states({{3, CoverFailed{}}});
  EXPECT_EQ(notice(page)->title, "A cover didn't load");
  // These replace the states set before. With cover 3 that makes 3 failures, while cover 4 still
  // has no entry.
  set_states({{1, CoverFailed{}}, {2, CoverFailed{}}});
  auto missing = notice(page);
  EXPECT_EQ(missing->state, CoversNoticeState::Missing);
  EXPECT_EQ(missing->title, "3 covers didn't load");
  EXPECT_EQ(missing->description, "The source didn't send them. Velpra can fetch them all again.");

  struct Case {
    std::vector<std::pair<int, CoverState>> set_states;
    CoversNoticeState state;
    std::string title;
    std::optional<std::string> description;
  };
  std::vector<std::string> four = page;
  // Written directly, as no real retry could produce the states below. From here the notice speaks
  // of the set and no longer of the page.
  covers().sets["library"] = four;
  const std::string still =
      "The source still isn't sending the rest. Try again in a moment, or check your connection.";
  // Each case sets all four covers, so none leans on what the one before left. In the first, 4
  // covers less 1 failed and 2 pending give "1 of 4 back so far".
  const Case cases[] = {
      {{{1, CoverReady{"/a"}}, {2, CoverPending{}}, {3, CoverPending{}}, {4, CoverFailed{}}},
       CoversNoticeState::Fetching, "Fetching 4 covers…", "1 of 4 back so far"},
      {{{1, CoverReady{"/a"}}, {2, CoverReady{"/a"}}, {3, CoverReady{"/a"}}, {4, CoverFailed{}}},
       CoversNoticeState::StillMissing, "3 of 4 covers came back", still},
      {{{1, CoverFailed{}}, {2, CoverFailed{}}, {3, CoverFailed{}}, {4, CoverFailed{}}},
       CoversNoticeState::StillMissing, "Those covers are still missing", still},
      {{{1, CoverReady{"/a"}}, {2, CoverReady{"/a"}}, {3, CoverReady{"/a"}}, {4, CoverReady{"/a"}}},
       CoversNoticeState::Back, "All 4 covers are back", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    for (const auto& [i, state] : c.set_states) put_cover_state(covers(), cover_url(i), state);
    auto shown = notice(page);
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->state, c.state);
    EXPECT_EQ(shown->title, c.title);
    EXPECT_EQ(shown->description, c.description);
  }
  // The last case left all four covers ready, so shrinking the set changes nothing but the
  // wording.
  covers().sets["library"] = {cover_url(1), cover_url(2)};
  EXPECT_EQ(notice(page)->title, "Both covers are back");
  covers().sets["library"] = {cover_url(1)};
  EXPECT_EQ(notice(page)->title, "The cover is back");

  // "Not now" with failed covers left on the page shows the missing state again.
  put_cover_state(covers(), cover_url(2), CoverFailed{});
  // With the set gone the page's own list is counted again. Cover 2 is its one failure; cover 9
  // failed too but is not on the page.
  t.update([](fw::App& app) { set_aside_covers("library", app); });
  EXPECT_EQ(notice(page)->title, "A cover didn't load");
  EXPECT_EQ(covers_element_id("covers-retry", "library"), "covers-retry-library");
}

}  // namespace
}  // namespace velpra::ui::services

namespace velpra::ui::services {
namespace {

// The notice in a window: reached with Tab and Enter, it fetches the failed covers again, says
// when they are back and leaves 3.5 s later.
TEST_F(CoversTest, TheNoticeInAWindowRetriesAndLeavesWhenAllAreBack) {
  install();
  std::vector<std::string> page = {cover_url(1), cover_url(2), cover_url(3), cover_url(4)};
  for (int i = 1; i <= 3; ++i) put_cover_state(covers(), cover_url(i), CoverFailed{});
  // The file need not exist: this window draws the notice alone and opens no cover.
  put_cover_state(covers(), cover_url(4), CoverReady{"/ready"});
  // Held before the retry, so that the fetching state lasts until the test has seen it.
  served.hold("/cover/");
  fw::testing::TestWindow window(t, {800, 300}, [&](fw::Window& w, fw::App& app) {
    // The panel is built anew at every render. When there is no notice an empty element stands in,
    // because the window needs a root.
    auto panel = render_covers_panel("library", page, w, app);
    return panel ? std::move(*panel) : fw::AnyElement(fw::div());
  });
  window.draw();
  ASSERT_TRUE(window.find(fw::ElementId("covers-missing-library")).has_value());
  ASSERT_TRUE(window.find(fw::ElementId("covers-retry-library")).has_value());
  // The missing notice has a single button, so one Tab reaches it.
  window.keystroke("tab");
  window.keystroke("enter");
  window.draw();
  EXPECT_TRUE(window.find(fw::ElementId("covers-fetching-library")).has_value());
  // The three failures went straight to pending, and the ready cover was left alone.
  EXPECT_EQ(counts(page), (std::pair<std::size_t, std::size_t>{0, 3}));

  served.release("/cover/");
  ASSERT_TRUE(settled(page));
  // Settling alone doesn't wake the window; the wake-up comes with these 60 ms.
  window.advance_clock(60ms);
  window.draw();
  EXPECT_TRUE(window.find(fw::ElementId("covers-back-library")).has_value());
  // The dismissal was requested by the render that showed the back state, so that draw has to come
  // before this step.
  window.advance_clock(3500ms);
  window.draw();
  EXPECT_FALSE(window.find(fw::ElementId("covers-back-library")).has_value());
  // Dropping the set makes the notice count the page again. No cover there has failed, so the
  // panel leaves altogether.
  EXPECT_FALSE(window.find(fw::ElementId("covers-missing-library")).has_value());
}

// Some of the set still missing: "Try again" then "Not now". Trying again fetches every cover of
// the page that has failed by then, one outside the set too, and only those.
TEST_F(CoversTest, TryAgainTakesThePagesFailedCoversAndNotNowSetsTheSetAside) {
  install();
  std::vector<std::string> page = {cover_url(1), cover_url(2), cover_url(3), cover_url(4)};
  put_cover_state(covers(), cover_url(1), CoverFailed{});
  put_cover_state(covers(), cover_url(2), CoverReady{"/ready"});
  put_cover_state(covers(), cover_url(3), CoverFailed{});
  put_cover_state(covers(), cover_url(4), CoverReady{"/ready"});
  // Cover 3 has failed but stands outside the set. The set itself has 1 failure in 2, which shows
  // the still-missing notice.
  covers().sets["library"] = {cover_url(1), cover_url(2)};
  served.hold("/cover/");
  fw::testing::TestWindow window(t, {800, 300}, [&](fw::Window& w, fw::App& app) {
    auto panel = render_covers_panel("library", page, w, app);
    return panel ? std::move(*panel) : fw::AnyElement(fw::div());
  });
  window.draw();
  ASSERT_TRUE(window.find(fw::ElementId("covers-still-library")).has_value());
  const auto again = window.find(fw::ElementId("covers-retry-again-library"));
  const auto aside = window.find(fw::ElementId("covers-set-aside-library"));
  ASSERT_TRUE(again && aside);
  // The buttons are laid out in the order they were added, the retry first.
  EXPECT_LT(again->origin.x, aside->origin.x);

  window.click(window.center_of(fw::ElementId("covers-retry-again-library")));
  window.draw();
  // Cover 2 leaves the set because it is ready, and cover 3 joins because it has failed.
  EXPECT_EQ(covers().sets["library"], (std::vector<std::string>{cover_url(1), cover_url(3)}));
  EXPECT_TRUE(window.find(fw::ElementId("covers-fetching-library")).has_value());

  served.release("/cover/");
  ASSERT_TRUE(settled(page));
  // The release made both covers ready, so one failure is scripted again to return to the
  // still-missing notice with its "Not now" button.
  put_cover_state(covers(), cover_url(3), CoverFailed{});
  // The failure above came from no fetch, so the version is raised by hand to wake the window.
  t.update([](fw::App& app) { set_covers_signal(app); });
  window.advance_clock(60ms);
  window.draw();
  ASSERT_TRUE(window.find(fw::ElementId("covers-set-aside-library")).has_value());
  window.click(window.center_of(fw::ElementId("covers-set-aside-library")));
  window.draw();
  EXPECT_FALSE(covers().sets.contains("library"));
  // Setting the set aside doesn't mend cover 3, so the page's own failure shows again, with the
  // offer to fetch.
  EXPECT_TRUE(window.find(fw::ElementId("covers-missing-library")).has_value());
}

}  // namespace
}  // namespace velpra::ui::services

namespace velpra::ui::services {
namespace {

// A page of 40 covers at 150 × 225 under the "library" notice, the covers coming from a
// loopback HTTPS server through the program's network side. Six fail at first; once the server
// sends them, "Fetch them again" (reached with Tab and Enter) brings them back and the notice
// says so, then leaves.
class CoverPageTest : public ::testing::Test {
 protected:
  static constexpr int kCovers = 40;
  static constexpr int kFailing = 6;
  // Half of the 300 × 450 pictures served, so they fill their cells without a change of shape.
  static constexpr float kWidth = 150, kHeight = 225;

  storage::testing::TempFolder temp;
  fw::TestApp t;
  std::shared_ptr<storage::LibraryDatabase> db =
      std::make_shared<storage::LibraryDatabase>(storage::testing::memory_database());
  velpra::net::testing::HttpsTestServer server{fw::io::io_context()};
  // Written by the test and read by the route's handler, which runs with the I/O work; hence
  // atomic.
  std::atomic<bool> broken{true};
  // Filled before the route is added and not changed afterwards, so the handler can read it
  // without a lock.
  std::vector<std::vector<std::uint8_t>> jpegs;
  std::vector<std::string> urls;

  // A colour of its own for each cover: red by column, green by row of the 8-wide grid.
  static std::array<std::uint8_t, 3> colour(int i) {
    // Cover 11 is in column 3 of row 1, which gives (110, 70, 156). Over 40 covers red stays
    // within 20 to 230, green within 20 to 220 and blue within 44 to 200, so nothing wraps in a
    // byte.
    return {static_cast<std::uint8_t>(20 + i % 8 * 30), static_cast<std::uint8_t>(20 + i / 8 * 50),
            static_cast<std::uint8_t>(200 - i * 4)};
  }

  void SetUp() override {
    for (int i = 0; i < kCovers; ++i) {
      velpra::images::RgbaImage solid{300, 450, std::vector<std::uint8_t>(300 * 450 * 4)};
      const auto c = colour(i);
      // Four bytes a pixel, the last being alpha, set to opaque.
      for (std::size_t p = 0; p < solid.pixels.size(); p += 4) {
        solid.pixels[p] = c[0];
        solid.pixels[p + 1] = c[1];
        solid.pixels[p + 2] = c[2];
        solid.pixels[p + 3] = 255;
      }
      jpegs.push_back(fw::testing::encode_test_jpeg(solid));
      urls.push_back(server.base_url() + "/cover/" + std::to_string(i) + ".jpg");
    }
    server.route_under("/cover/", [this](const velpra::net::testing::RecordedRequest& r) {
      // "/cover/" is 7 characters long, and `stoi` stops at the dot: "/cover/12.jpg" gives 12.
      const int i = std::stoi(r.path().substr(7));
      // The multiples of 7 below 42 fail: 0, 7, 14, 21, 28 and 35, six in all and spread over the
      // grid.
      if (broken && i % 7 == 0 && i / 7 < kFailing) return velpra::net::testing::TestAnswer{.status = 503};
      return velpra::net::testing::TestAnswer{
          .headers = {{"Content-Type", "image/jpeg"}},
          .body = std::string(jpegs[i].begin(), jpegs[i].end())};
    });
    // The server's certificate comes from its own authority, which the client must be given to
    // accept the connection.
    testing::install_services_over_https(t, db, temp.path(), server.ca_pem());
    t.update([](fw::App& app) { install_covers(app); });
  }
  ~CoverPageTest() override {
    // The route's handler reads `jpegs` and `broken`, which are destroyed before the server, so no
    // fetch may still be waiting for its answer by then.
    testing::eventually(t, [&] { return counts().second == 0; });
  }

  std::pair<std::size_t, std::size_t> counts() {
    return t.update([&](fw::App& app) { return count_cover_states(urls, app); });
  }

  fw::AnyElement page(fw::Window& window, fw::App& app) {
    // Eight cells and seven gaps take 8 × 150 + 7 × 8 = 1,256 of the 1,284 left inside the padding
    // of a 1,300 wide window. A ninth doesn't fit, which gives the 8 columns `colour` counts on.
    auto grid = fw::div().flex().flex_row().flex_wrap().gap(fw::px(8));
    for (const auto& url : urls) {
      // The fixed size keeps a cell's place while its cover has no file. The index in the id comes
      // from the URL's position in the vector.
      auto cell = fw::div()
                      .id("cover-" + std::to_string(&url - urls.data()))
                      .w(fw::px(kWidth))
                      .h(fw::px(kHeight))
                      .flex_none()
                      .overflow_hidden();
      // The first draw starts the fetches here; later draws find the files. The notice is built
      // after this loop, so its counts already include them.
      if (auto file = cover_path(std::string_view(url), app)) {
        cell.child(widgets::sized_image_element(vorl::components::FilePath{*file},
                                                {.width = kWidth, .height = kHeight, .fill_parent = true}));
      }
      grid.child(fw::AnyElement(std::move(cell)));
    }
    auto root = fw::div().flex().flex_col().gap(fw::px(12)).p(fw::px(8));
    if (auto notice = render_covers_panel("library", urls, window, app)) root.child(std::move(*notice));
    root.child(fw::AnyElement(std::move(grid)));
    return fw::AnyElement(std::move(root));
  }

  static std::string texts(fw::testing::TestWindow& win) {
    std::string out;
    for (const auto& text : win.window().accessibility_tree().texts) out += text + "\n";
    return out;
  }
  // Every fetch settled, the 60 ms wake-up past and the pictures loaded and drawn.
  void settle(fw::testing::TestWindow& win) {
    ASSERT_TRUE(testing::eventually(t, [&] { return counts().second == 0; }));
    win.advance_clock(60ms);
    // Pictures load outside this thread with no signal to wait on here, so the loop alternates
    // drawing with short real pauses, at least 100 ms in total.
    for (int i = 0; i < 50; ++i) {
      win.draw();
      t.run_until_parked();
      std::this_thread::sleep_for(2ms);
    }
    win.draw();
  }
};

TEST_F(CoverPageTest, FailedCoversComeBackThroughTheNoticeAndShowTheirPictures) {
  // The window's layout and the renderer below share one text system, so both work with the same
  // fonts.
  static std::shared_ptr<fw::TextSystem> text = fw::testing::bundled_text_system();
  fw::testing::TestWindow win(
      t, {1300, 1400}, [this](fw::Window& w, fw::App& app) { return page(w, app); }, 1, text);
  win.draw();
  settle(win);
  EXPECT_EQ(counts(), (std::pair<std::size_t, std::size_t>{kFailing, 0}));
  EXPECT_NE(texts(win).find("6 covers didn't load"), std::string::npos) << texts(win);

  // Mended before the retry is sent, or the six covers would fail again.
  broken = false;
  ASSERT_TRUE(win.keystroke("tab"));
  ASSERT_TRUE(win.keystroke("enter"));
  win.draw();
  settle(win);
  EXPECT_EQ(counts(), (std::pair<std::size_t, std::size_t>{0, 0}));
  // The set holds just the six that failed, so the title counts 6 and not the page's 40. The test
  // clock hasn't reached the dismissal yet, so the notice is still up.
  EXPECT_NE(texts(win).find("All 6 covers are back"), std::string::npos) << texts(win);

  fw::platform::SceneRenderer renderer(text);
  auto picture = fw::platform::render_window(win.window(), renderer);
  ASSERT_TRUE(picture);
  for (int i = 0; i < kCovers; ++i) {
    SCOPED_TRACE(i);
    // Looked up in the drawn window, as the notice above the grid moves the cells down.
    const auto cell = win.find(fw::ElementId("cover-" + std::to_string(i)));
    ASSERT_TRUE(cell);
    // The middle of the cell is well away from its edges, where neighbouring colours could blend
    // in.
    const auto x = static_cast<std::uint32_t>(cell->origin.x + cell->size.width / 2);
    const auto y = static_cast<std::uint32_t>(cell->origin.y + cell->size.height / 2);
    ASSERT_LT(x, picture->width);
    ASSERT_LT(y, picture->height);
    // Rows follow one another at 4 bytes a pixel; the cast makes the product `size_t` wide.
    const std::uint8_t* px = picture->pixels.data() + (std::size_t{y} * picture->width + x) * 4;
    const auto want = colour(i);
    // Alpha is skipped. JPEG is lossy, hence the margin of 6, yet neighbours in a row differ by 30
    // in red and rows by 50 in green, so a cover in the wrong cell is still noticed.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(px[c], want[c], 6) << "channel " << c;
  }
  win.advance_clock(3500ms);
  win.draw();
  // The text is searched without its number, so a notice with any other count of covers would be
  // caught too.
  EXPECT_EQ(texts(win).find("covers are back"), std::string::npos);
}

}  // namespace
}  // namespace velpra::ui::services
