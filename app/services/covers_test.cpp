#include "app/services/covers.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/pages/testing/page_fixture.h"
#include "app/services/covers_notice.h"
#include "app/services/testing/served_images.h"
#include "framework/element/div.h"
#include "framework/window/testing/test_window.h"
#include "src/testing/storage/test_database.h"

namespace velpra::ui::services {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string cover_url(int i) { return "https://img.example.org/cover/" + std::to_string(i); }

class CoversTest : public ::testing::Test {
 protected:
  testing::ServedImages served;
  fw::TestApp t;
  storage::testing::TempFolder temp;
  std::shared_ptr<storage::LibraryDatabase> db =
      std::make_shared<storage::LibraryDatabase>(storage::testing::memory_database());

  // Released fetches settle before the app and its I/O work go away: a fetch still finishing on
  // an I/O thread while the app is torn down frees its frame twice.
  ~CoversTest() override {
    served.release_all();
    if (!t.app().try_global<Covers>()) return;
    testing::eventually(t, [&] {
      for (const auto& [url, state] : covers().states) {
        if (std::holds_alternative<CoverPending>(state)) return false;
      }
      return true;
    });
  }

  void install(bool with_network = true) {
    if (with_network) {
      testing::install_services_with_served_images(t, db, temp.path(), served);
    } else {
      ui::testing::install_services_without_network(t, db, temp.path());
    }
    t.update([](fw::App& app) { install_covers(app); });
  }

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
  bool settled(const std::vector<std::string>& urls) {
    return testing::eventually(t, [&] { return counts(urls).second == 0; });
  }
};

TEST_F(CoversTest, FetchesSettlingTogetherWakeTheViewsOnce) {
  install();
  served.hold("/cover/");
  std::vector<std::string> urls;
  for (int i = 0; i < 20; ++i) {
    urls.push_back(cover_url(i));
    EXPECT_FALSE(path(urls.back()).has_value());
  }
  EXPECT_FALSE(path(urls[0]).has_value());  // pending: no second fetch
  ASSERT_TRUE(testing::eventually(t, [&] { return served.held() == 20; }));
  EXPECT_EQ(served.fetched().size(), 20u);
  EXPECT_EQ(counts(urls), (std::pair<std::size_t, std::size_t>{0, 20}));

  served.release("/cover/");
  ASSERT_TRUE(settled(urls));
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
  fs::create_directories(temp.path() / "local" / "series");
  auto inside = temp.path() / "local" / "series" / "cover.png";
  auto outside = temp.path() / "elsewhere.png";
  std::ofstream(inside) << testing::kServedPng;
  std::ofstream(outside) << testing::kServedPng;
  std::string inside_url = "file://" + inside.string();
  std::string outside_url = "file://" + outside.string();
  std::string folder_url = "file://" + (temp.path() / "local" / "series").string();
  EXPECT_EQ(path(inside_url), inside);
  EXPECT_FALSE(path(outside_url).has_value());
  EXPECT_FALSE(path(folder_url).has_value());
  EXPECT_EQ(counts({inside_url, outside_url, folder_url}),
            (std::pair<std::size_t, std::size_t>{2, 0}));
  EXPECT_TRUE(served.fetched().empty());
}

TEST_F(CoversTest, WithoutANetworkARemoteCoverLeavesNoEntry) {
  install(false);
  EXPECT_FALSE(path(cover_url(1)).has_value());
  EXPECT_TRUE(covers().states.empty());
}

TEST_F(CoversTest, ABodyThatIsNoImageFailsAndLeavesNoCacheFile) {
  install();
  served.set_body(cover_url(1), "<html>not found</html>");
  EXPECT_FALSE(path(cover_url(1)).has_value());
  ASSERT_TRUE(settled({cover_url(1)}));
  EXPECT_EQ(counts({cover_url(1)}), (std::pair<std::size_t, std::size_t>{1, 0}));
  auto images = temp.path() / "images";
  std::size_t files = 0;
  if (fs::exists(images)) {
    for (const auto& entry : fs::recursive_directory_iterator(images)) {
      if (entry.is_regular_file() && entry.path().extension() == ".image") ++files;
    }
  }
  EXPECT_EQ(files, 0u);
}

TEST_F(CoversTest, APrunedReadyCoverIsFetchedAgain) {
  install();
  ASSERT_FALSE(path(cover_url(1)).has_value());
  ASSERT_TRUE(settled({cover_url(1)}));
  auto file = path(cover_url(1));
  ASSERT_TRUE(file.has_value());
  fs::remove(*file);
  t.update([&](fw::App& app) { cover_unreadable(cover_url(1), app); });
  EXPECT_FALSE(path(cover_url(1)).has_value());
  ASSERT_TRUE(settled({cover_url(1)}));
  EXPECT_EQ(served.fetched().size(), 2u);
  EXPECT_TRUE(path(cover_url(1)).has_value());
}

TEST_F(CoversTest, ThePurgeKeepsPendingEntries) {
  install();
  served.hold("/cover/");
  ASSERT_FALSE(path(cover_url(0)).has_value());  // pending
  for (int i = 1; i < 2'000; ++i) {
    covers().states[cover_url(i)] = i % 2 == 0 ? CoverState(CoverFailed{}) : CoverState(CoverReady{"/x"});
  }
  ASSERT_FALSE(path(cover_url(5'000)).has_value());
  EXPECT_EQ(covers().states.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<CoverPending>(covers().states.at(cover_url(0))));
  EXPECT_TRUE(std::holds_alternative<CoverPending>(covers().states.at(cover_url(5'000))));
}

TEST_F(CoversTest, ADismissalFindsNothingToDoAfterANewerRetry) {
  install();
  covers().states[cover_url(1)] = CoverFailed{};
  covers().states[cover_url(2)] = CoverFailed{};
  served.hold("/cover/");
  t.update([&](fw::App& app) {
    retry_failed_covers("home", {cover_url(1)}, app);
    dismiss_cover_set("home", {cover_url(1)}, app);
    covers().states[cover_url(2)] = CoverFailed{};
    retry_failed_covers("home", {cover_url(1), cover_url(2)}, app);
  });
  t.advance_clock(3500ms);
  auto set = t.update([](fw::App& app) { return cover_retry_set("home", app); });
  ASSERT_TRUE(set.has_value());
  EXPECT_EQ(set->size(), 1u);  // cover 1 was pending, so only cover 2 was kept
}

// The notice over scripted cover states.
TEST_F(CoversTest, TheNoticeFollowsTheSetThroughItsStates) {
  install(false);
  auto notice = [&](const std::vector<std::string>& urls) {
    return t.update([&](fw::App& app) { return covers_notice("library", urls, app); });
  };
  auto set_states = [&](std::initializer_list<std::pair<int, CoverState>> states) {
    for (const auto& [i, state] : states) covers().states[cover_url(i)] = state;
  };
  std::vector<std::string> page = {cover_url(1), cover_url(2), cover_url(3), cover_url(4)};

  set_states({{1, CoverReady{"/a"}}, {2, CoverPending{}}});
  EXPECT_FALSE(notice(page).has_value());
  set_states({{3, CoverFailed{}}});
  EXPECT_EQ(notice(page)->title, "A cover didn't load");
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
  covers().sets["library"] = four;
  const std::string still =
      "The source still isn't sending the rest. Try again in a moment, or check your connection.";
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
    for (const auto& [i, state] : c.set_states) covers().states[cover_url(i)] = state;
    auto shown = notice(page);
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->state, c.state);
    EXPECT_EQ(shown->title, c.title);
    EXPECT_EQ(shown->description, c.description);
  }
  covers().sets["library"] = {cover_url(1), cover_url(2)};
  EXPECT_EQ(notice(page)->title, "Both covers are back");
  covers().sets["library"] = {cover_url(1)};
  EXPECT_EQ(notice(page)->title, "The cover is back");

  // "Not now" with failed covers left on the page shows the missing state again.
  covers().states[cover_url(2)] = CoverFailed{};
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
  for (int i = 1; i <= 3; ++i) covers().states[cover_url(i)] = CoverFailed{};
  covers().states[cover_url(4)] = CoverReady{"/ready"};
  served.hold("/cover/");
  fw::testing::TestWindow window(t, {800, 300}, [&](fw::Window& w, fw::App& app) {
    auto panel = render_covers_panel("library", page, w, app);
    return panel ? std::move(*panel) : fw::AnyElement(fw::div());
  });
  window.draw();
  ASSERT_TRUE(window.find(fw::ElementId("covers-missing-library")).has_value());
  ASSERT_TRUE(window.find(fw::ElementId("covers-retry-library")).has_value());
  window.keystroke("tab");
  window.keystroke("enter");
  window.draw();
  EXPECT_TRUE(window.find(fw::ElementId("covers-fetching-library")).has_value());
  EXPECT_EQ(counts(page), (std::pair<std::size_t, std::size_t>{0, 3}));

  served.release("/cover/");
  ASSERT_TRUE(settled(page));
  window.advance_clock(60ms);
  window.draw();
  EXPECT_TRUE(window.find(fw::ElementId("covers-back-library")).has_value());
  window.advance_clock(3500ms);
  window.draw();
  EXPECT_FALSE(window.find(fw::ElementId("covers-back-library")).has_value());
  EXPECT_FALSE(window.find(fw::ElementId("covers-missing-library")).has_value());
}

}  // namespace
}  // namespace velpra::ui::services
