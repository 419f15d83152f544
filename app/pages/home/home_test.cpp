/*
 * Checks the home page on two levels. The first tests call the pure functions with hand-built
 * lists and compare the parts, positions, captions and bar values they return. The later ones use
 * HomePageTest, which puts a real page in an offscreen window over a test database, drives it by
 * clicks, keys, mutations or direct calls, and reads back element ids, the router's location,
 * query data or pixels. Database work needs a settle before its result can be read, and delayed
 * chapter lookups run on a virtual clock that the tests advance by hand.
 */
#include "app/pages/home/home.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include <fmt/format.h>

#include "app/pages/testing/routed_page_fixture.h"
#include "app/pages/welcome/welcome.h"
#include "app/routes/route_query.h"
#include "app/services/covers.h"
#include "app/settings/persisted.h"
#include "app/start/services.h"
#include "base/images/png.h"
#include "base/url/file_url.h"
#include "framework/platform/qt/scene_renderer.h"
#include "framework/platform/qt/testing/offscreen.h"
#include "src/storage/history.h"
#include "src/storage/library.h"
#include "src/testing/storage/test_database.h"
#include "ui-library/components/layout/breakpoints.h"

namespace velpra::ui::pages::home {
namespace {

using namespace std::chrono_literals;
using storage::testing::key;
using Kind = HomePart::Kind;

// The id doubles as the title. Page position, page count and chapter counts keep their defaults,
// so a plain entry has no progress bar; tests that need one fill those fields in.
records::HistoryEntry history_entry(std::string id) {
  records::HistoryEntry entry;
  entry.manga = storage::testing::manga("md", id, id);
  entry.chapter_id = records::ChapterId{"c1"};
  entry.chapter_label = "Ch. 1";
  return entry;
}

// Not a favourite, and pinned only on request, so by default an entry is listed only through the
// fallback to the first twelve.
records::LibraryEntry library_entry(std::string id, bool pinned = false) {
  records::LibraryEntry entry;
  entry.manga = storage::testing::manga("md", id, id);
  entry.pinned = pinned;
  return entry;
}

TEST(HomeParts, SectionsSplitIntoRowsOfTheGridsColumns) {
  // Equal entries will do, because the parts hold positions in the list and never look at which
  // series stands there.
  const HistoryList five(5, history_entry("a"));
  const LibraryList none;
  // 640 px with 140 px cards: 4 columns; 5 entries give a heading and rows of 4 and 1.
  EXPECT_EQ(home_parts(&five, &none, true, 640.0f, false),
            (std::vector<HomePart>{{Kind::OpenLink},
                                   {Kind::Heading, HomeSection::Continue},
                                   {Kind::Row, HomeSection::Continue, 0, 4},
                                   {Kind::Row, HomeSection::Continue, 4, 5}}));
  // Before the width is measured each section is one row; 13 entries show 12.
  const HistoryList thirteen(13, history_entry("a"));
  // None of the three is pinned or a favourite, so the row 0 to 3 comes from the fallback pick.
  const LibraryList library(3, library_entry("l"));
  EXPECT_EQ(home_parts(&thirteen, &library, false, std::nullopt, false),
            (std::vector<HomePart>{{Kind::OpenLink},
                                   {Kind::Welcome},
                                   {Kind::Heading, HomeSection::Continue},
                                   {Kind::Row, HomeSection::Continue, 0, 12},
                                   {Kind::Heading, HomeSection::Library},
                                   {Kind::Row, HomeSection::Library, 0, 3}}));
  // Nothing at all, or lists still loading: the empty state.
  const std::vector<HomePart> nothing{{Kind::OpenLink}, {Kind::Welcome}, {Kind::Nothing}};
  // Null stands for a list that has not loaded. It must give the same parts as a loaded empty
  // list, and the welcome panel does not replace the "Nothing" part.
  EXPECT_EQ(home_parts(nullptr, nullptr, false, 640.0f, false), nothing);
  const HistoryList no_history;
  EXPECT_EQ(home_parts(&no_history, &none, false, 640.0f, false), nothing);
}

TEST(HomeParts, TheLibraryPickTakesPinnedAndFavouritesElseTheFirstTwelve) {
  LibraryList pinned;
  // All twenty qualify, two more than kLibraryPickLimit, so this checks the cap and not the
  // filter.
  for (int i = 0; i < 20; ++i) pinned.push_back(library_entry("p" + std::to_string(i), true));
  EXPECT_EQ(pick_library_entries(pinned).size(), 18u);

  LibraryList plain(15, library_entry("x"));
  plain[9].favorite = true;
  // One favourite is enough to turn the fallback off: the result is position 9 alone, not filled
  // up to twelve with plain entries.
  EXPECT_EQ(pick_library_entries(plain), std::vector<std::size_t>{9});
  plain[9].favorite = false;
  const auto first = pick_library_entries(plain);
  ASSERT_EQ(first.size(), 12u);
  // Twelve positions ending at 11 means the fallback takes 0 to 11 in list order and leaves out 12
  // to 14.
  EXPECT_EQ(first.back(), 11u);
  EXPECT_TRUE(pick_library_entries({}).empty());
}

TEST(ContinueCard, CaptionsTargetsAndBars) {
  auto next = history_entry("s");
  next.chapter_read = true;
  // A read chapter with a known next one resumes at the next. The blanks around the number must be
  // trimmed before it is judged: " 12.5 " becomes "Ch. 12.5", while " Extra\t" is no number and
  // gets no "Ch." in front.
  next.next_chapter = records::NextChapter{records::ChapterId{"n1"}, " 12.5 "};
  auto extra = next;
  extra.next_chapter->number = " Extra\t";
  auto word = next;
  // Number parsers commonly accept "NaN", so a check that only asks whether the text parses would
  // wrongly caption this "Ch. NaN".
  word.next_chapter->number = "NaN";  // a word, not a decimal number
  auto paged = history_entry("s");
  paged.chapter_label = "Ch. 3 \xC2\xB7 The Storm";
  // The index counts from 0 and both the caption and the link count from 1, so index 3 of 20 gives
  // "p. 4/20" and page=4. The page text takes the place of the chapter's title after the dot.
  paged.page_index = 3;
  paged.page_count = 20;
  auto unpaged = paged;
  // With no page count the stored index is not used at all: the caption keeps the whole label and
  // the link carries no page.
  unpaged.page_count = 0;
  struct Case {
    const records::HistoryEntry& entry;
    std::string caption;
    std::string href;
  };
  const Case cases[] = {
      {next, "Next: Ch. 12.5", "/read?source=md&manga=s&chapter=n1"},
      {extra, "Next: Extra", "/read?source=md&manga=s&chapter=n1"},
      {word, "Next: NaN", "/read?source=md&manga=s&chapter=n1"},
      {paged, "Ch. 3 \xC2\xB7 p. 4/20", "/read?source=md&manga=s&chapter=c1&page=4"},
      {unpaged, "Ch. 3 \xC2\xB7 The Storm", "/read?source=md&manga=s&chapter=c1"},
  };
  for (const auto& c : cases) {
    const auto target = continue_target(c.entry);
    EXPECT_EQ(target.caption, c.caption);
    // Path and query are compared as one string, so the order of the query's parameters is part of
    // the expectation.
    EXPECT_EQ(target.route.path + "?" + target.route.query, c.href) << c.caption;
  }

  auto bar = history_entry("s");
  bar.page_index = 4;
  bar.page_count = 10;
  bar.chapters = records::ChapterCounts{3, 10};
  // Index 4 is the fifth of ten pages, half a chapter. Added to 3 chapters read out of 10 that is
  // 3.5 / 10 = 0.35.
  EXPECT_FLOAT_EQ(*continue_progress(bar), 0.35f);
  bar.chapter_read = true;  // a read chapter adds no page share
  EXPECT_FLOAT_EQ(*continue_progress(bar), 0.3f);
  // With neither chapter counts nor pages there is nothing to measure, so the result is empty and
  // not a bar at zero.
  EXPECT_EQ(continue_progress(history_entry("s")), std::nullopt);

  auto shelf = library_entry("l");
  shelf.progress = records::LibraryProgress{records::ChapterId{"c"}, 9, 10};
  // Without chapter counts the bar is the page share alone: index 9 is the tenth of ten pages, so
  // (9 + 1) / 10 = 1.
  EXPECT_FLOAT_EQ(*library_progress(shelf), 1.0f);
  shelf.chapters = records::ChapterCounts{3, 10};  // a finished page share is not added
  // With counts the bar is 3 / 10. Adding the finished page share as well would give 4 / 10.
  EXPECT_FLOAT_EQ(*library_progress(shelf), 0.3f);
}

class HomePageTest : public ::testing::Test {
 protected:
  // Runs before each test body, so the cover service is in place before any page is built or
  // drawn.
  HomePageTest() { f.t.update([](fw::App& app) { services::install_covers(app); }); }
  // The ASSERT ends only this helper, not the calling test; the test is still marked as failed. A
  // larger `at` is a later visit, which puts the series nearer the front of the list.
  void visit(std::string_view id, std::int64_t at) {
    ASSERT_TRUE(storage::record_history_visit(*f.db, storage::testing::manga("md", id, id),
                                              records::ChapterId{"c1"}, "Ch. 1", at));
  }
  // Each call builds a fresh page and makes it the window's view in place of the last one, so
  // calling it twice in a test stands for leaving the route and coming back. State that survives
  // must come from settings or the database.
  void show(LinkLookup lookup = {}) {
    home = f.t.update([&](fw::App& app) { return new_home(f.route(), app, std::move(lookup)); });
    f.shown = fw::AnyView(*home);
    draw();
  }
  // Settling first lets finished queries and writes reach the page, so the frames that follow show
  // their results.
  void draw() {
    f.settle();
    f.win.refresh();
    f.win.refresh();  // the second frame has the measured width
  }
  bool has(std::string_view id) { return f.win.find(fw::ElementId(std::string(id))).has_value(); }
  bool has(std::string_view id, int index) {
    return f.win.find(fw::ElementId(std::string(id), index)).has_value();
  }
  std::string location() {
    auto now = f.router->location();
    return now.query.empty() ? now.path : now.path + "?" + now.query;
  }
  // Replaces the box's whole text directly, without needing focus or sending keys, so earlier text
  // never has to be deleted.
  void type_link(std::string_view text) {
    f.t.update([&](fw::App& app) {
      vorl::components::update_input_text(home->read(app).link_opener.read(app).input, app,
                                          std::string(text));
    });
  }
  // Calls the opener itself instead of pressing Enter or the button. The way from those to
  // open_link has its own test below.
  void open() {
    f.t.update([&](fw::App& app) { open_link(home->read(app).link_opener, app); });
    draw();
  }
  const LinkOpener& opener() {
    return home->read(f.t.app()).link_opener.read(f.t.app());
  }

  ui::testing::RoutedPageFixture f;
  // Empty until show() runs. It is declared after the fixture, so it is destroyed first and the
  // page's handle is released while the app still exists.
  std::optional<fw::Entity<Home>> home;
};

TEST_F(HomePageTest, AnEmptyHomeShowsTheLinkBoxTheWelcomeAndNothingToRead) {
  show();
  EXPECT_TRUE(has("home-navbar"));
  EXPECT_TRUE(has("home-sections"));
  EXPECT_TRUE(has("open-link"));
  EXPECT_TRUE(has("welcome"));
  EXPECT_TRUE(has("go-explore"));
  EXPECT_FALSE(has("all-history"));

  // Done removes the panel, and it stays gone for a new page.
  f.win.click(f.win.center_of(fw::ElementId("welcome-done")));
  draw();
  EXPECT_FALSE(has("welcome"));
  // A second page proves that the choice was stored in the setting and not just in the first
  // page's state.
  show();
  EXPECT_FALSE(has("welcome"));
}

// The navbar's search box starts empty on every new page and opens the explore page on the
// typed text with Enter; a blank box opens nothing.
TEST_F(HomePageTest, TheSearchBoxOpensExploreOnTheTypedText) {
  show();
  ASSERT_TRUE(has("home-search"));
  const auto& input = home->read(f.t.app()).search.read(f.t.app()).input.read(f.t.app());
  EXPECT_EQ(*input.placeholder, "A title, an author\u2026");
  EXPECT_EQ(*input.text, "");
  f.win.click(f.win.center_of(fw::ElementId("home-search")));
  f.win.type_text("  ");
  f.win.keystroke("enter");
  draw();
  EXPECT_EQ(location(), "/");
  // The expected query has no leading plus signs, so the blanks typed before must be trimmed off
  // and not sent along.
  f.win.type_text("one piece");
  f.win.keystroke("enter");
  draw();
  EXPECT_EQ(location(), "/explore?q=one+piece");
  show();
  EXPECT_EQ(*home->read(f.t.app()).search.read(f.t.app()).input.read(f.t.app()).text, "");
}

// "/" takes the keyboard to the search box from anywhere on the page, but typed into a field
// (the link box, or the search box itself) it stays a character of that field.
TEST_F(HomePageTest, SlashFocusesTheSearchBoxUnlessAFieldHasTheKeyboard) {
  show();
  const auto focused = [&](const fw::Entity<vorl::components::InputState>& input) {
    return input.read(f.t.app()).focus_handle.is_focused(f.win.window());
  };
  const auto search = home->read(f.t.app()).search.read(f.t.app()).input;
  const auto link = opener().input;
  f.win.click(f.win.center_of(fw::ElementId("link")));
  draw();
  ASSERT_TRUE(focused(link));
  f.win.keystroke("/");
  draw();
  EXPECT_TRUE(focused(link));
  EXPECT_FALSE(focused(search));

  // From the link box's button, outside any field.
  f.win.keystroke("tab");
  draw();
  ASSERT_FALSE(focused(link));
  // With Ctrl held the key is a different stroke and must leave the focus where it is.
  f.win.keystroke("ctrl-/");
  draw();
  EXPECT_FALSE(focused(search));
  f.win.keystroke("/");
  draw();
  EXPECT_TRUE(focused(search));
  // The slash that moves the focus is used up by the shortcut and must not also be typed into the
  // box it opens.
  EXPECT_EQ(*search.read(f.t.app()).text, "");
}

// A local series' cover is a file of the app's own folder: both of its cards draw it, as the
// library's card does, rather than the placeholder.
TEST_F(HomePageTest, BothCardsOfALocalSeriesDrawItsCoverFile) {
  const auto folder = f.t.update([](fw::App& app) { return start::app_services(app).local_folder; });
  std::filesystem::create_directories(folder);
  // 90 by 135 is 2:3, the shape of a card's cover. One flat colour makes the sampled point
  // uncritical, and three different channel values would show up a swapped channel order.
  images::RgbaImage blue{90, 135, {}};
  for (std::size_t i = 0; i < std::size_t{90} * 135; ++i) {
    blue.pixels.insert(blue.pixels.end(), {0x3f, 0x7f, 0xbf, 0xff});
  }
  const auto png = images::encode_png(blue);
  ASSERT_TRUE(png);
  const auto file = folder / "cover.png";
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the page tries to read it.
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
  auto manga = storage::testing::manga("local", "s1", "Blue Harbor");
  manga.cover = url::file_url_from_path(file.string());
  // The same series goes into the history and the library, so one page draws it in both sections:
  // as the "continue" card 0 and the "shelf" card 0.
  ASSERT_TRUE(storage::record_history_visit(*f.db, manga, records::ChapterId{"c1"}, "Ch. 1", 100));
  records::LibraryEntry entry;
  entry.manga = manga;
  ASSERT_TRUE(storage::add_to_library(*f.db, entry));
  // Both sections have to fit in the window, since the pixels are read from a picture of the
  // window and the sampled points must lie inside it.
  f.win.resize({1000, 1400});
  show();
  // The pictures decode off the UI thread.
  for (int i = 0; i < 50; ++i) {
    f.settle();
    f.win.refresh();
    // Real time has to pass here because decoding runs on other threads. The loop does not stop
    // early and waits at least 50 times 2 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  fw::platform::SceneRenderer renderer(fw::testing::bundled_text_system());
  const auto picture = fw::platform::render_window(f.win.window(), renderer);
  ASSERT_TRUE(picture);
  for (const char* card : {"continue", "shelf"}) {
    SCOPED_TRACE(card);
    const auto bounds = f.win.find(fw::ElementId(card, 0));
    ASSERT_TRUE(bounds);
    // The middle of the 2:3 cover at the card's top.
    const auto x = static_cast<std::uint32_t>(bounds->origin.x + bounds->size.width / 2);
    // A cover as wide as the card is 1.5 widths tall, so its middle lies 0.75 widths down. For a
    // card 140 wide that is 105 of 210.
    const auto y = static_cast<std::uint32_t>(bounds->origin.y + bounds->size.width * 0.75f);
    ASSERT_LT(x, picture->width);
    ASSERT_LT(y, picture->height);
    // Pixels are stored row by row with four bytes each, so the offset is (y * width + x) * 4, and
    // bytes 0 to 2 are red, green and blue. The tolerance of 6 leaves room for rounding when the
    // cover is scaled and drawn.
    const std::uint8_t* px = picture->pixels.data() + (std::size_t{y} * picture->width + x) * 4;
    EXPECT_NEAR(px[0], 0x3f, 6);
    EXPECT_NEAR(px[1], 0x7f, 6);
    EXPECT_NEAR(px[2], 0xbf, 6);
  }
}

TEST_F(HomePageTest, PinningMarksTheSeriesPinned) {
  visit("a", 200);
  visit("b", 100);
  // The page is never shown in the window. Holding its entity is enough for its history query to
  // load and its mutations to work.
  auto page = f.t.update([&](fw::App& app) { return new_home(f.route(), app); });
  f.settle();
  const auto pin = f.t.update([&](fw::App& app) { return page.read(app).pin; });
  f.t.update([&](fw::App& app) {
    // Detaching lets the write run on without a handle to its task; the settle below waits for the
    // write and for the list's update.
    vorl::query::mutate(pin, data::HistoryPin{key("md", "b"), true}, app).detach();
  });
  f.settle();
  const auto list = f.t.update([&](fw::App& app) { return page.read(app).history->peek_data(app); });
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  for (const auto& entry : *list) EXPECT_EQ(entry.pinned, entry.manga.id.text == "b");
  EXPECT_EQ(list->front().manga.id.text, "b") << "the pinned entry moves first though older";
}

// Pin and remove refused by the database leave the list as it was and say so in error toasts.
TEST_F(HomePageTest, AFailedPinOrRemoveSaysSoInAToast) {
  visit("a", 200);
  auto page = f.t.update([&](fw::App& app) { return new_home(f.route(), app); });
  f.settle();
  for (const char* when : {"UPDATE", "DELETE"}) {
    // The triggers are made after the visit is recorded and the list is loaded, so they refuse
    // just the writes under test: pinning is an UPDATE of the history table and removing is a
    // DELETE. ABORT undoes the statement and passes the text on as the error.
    storage::testing::exec(*f.db, fmt::format("CREATE TRIGGER refuse_{0} BEFORE {0} ON history "
                                              "BEGIN SELECT RAISE(ABORT, 'the disk is full'); END",
                                              when));
  }
  const auto [pin, remove] = f.t.update(
      [&](fw::App& app) { return std::pair(page.read(app).pin, page.read(app).remove); });
  f.t.update([&](fw::App& app) {
    vorl::query::mutate(pin, data::HistoryPin{key("md", "a"), true}, app).detach();
    vorl::query::mutate(remove, key("md", "a"), app).detach();
  });
  f.settle();
  std::vector<std::string> titles;
  for (const auto& [title, description] : f.toast_texts()) {
    titles.push_back(title);
    EXPECT_NE(description.find("the disk is full"), std::string::npos) << title;
  }
  std::ranges::sort(titles);  // the two writes run side by side
  EXPECT_EQ(titles, (std::vector<std::string>{"Couldn't change the pin",
                                              "Couldn't remove the series from Continue reading"}));
  const auto list =
      f.t.update([&](fw::App& app) { return page.read(app).history->peek_data(app); });
  ASSERT_TRUE(list);
  // The row is still there and still unpinned, so no change made ahead of the write is left
  // standing after the failure.
  ASSERT_EQ(list->size(), 1u);
  EXPECT_FALSE(list->front().pinned);
}

TEST_F(HomePageTest, TheCornerButtonRemovesWithoutOpeningAndIsGoneInTheResponsiveLayout) {
  visit("a", 200);
  visit("b", 100);
  // Without the welcome panel the cards are in view.
  f.t.update([](fw::App& app) { ui::settings::persisted_welcome_done(app).set(true, app); });
  show();
  EXPECT_TRUE(has("all-history"));
  ASSERT_TRUE(has("continue-remove-area", 0));
  const std::string before = location();
  f.win.click(f.win.center_of(fw::ElementId("continue-remove", 0)));
  // The removal and the reload of the list finish at a time the test cannot name, so it polls,
  // drawing a frame on each try, until one entry is left.
  ASSERT_TRUE(f.t.run_until([&] {
    f.win.refresh();
    auto now = home->read(f.t.app()).history->peek_data(f.t.app());
    return now && now->size() == 1;
  }));
  // The button lies on a card that is itself a link. An unchanged location shows that the click
  // did not reach the card.
  EXPECT_EQ(location(), before);
  EXPECT_EQ((*home->read(f.t.app()).history->peek_data(f.t.app()))[0].manga.id.text, "b");

  f.t.update([](fw::App& app) { app.set_global(vorl::components::ResponsiveLayout{1}); });
  // A new page is built under the responsive layout. The entry for "b" is still in the history, so
  // a missing button is due to the layout and not to an empty list.
  show();
  EXPECT_FALSE(has("continue-remove-area", 0));
}

TEST_F(HomePageTest, TheLinkBoxOpensSeriesAndExplainsFailures) {
  show();
  EXPECT_EQ(*opener().input.read(f.t.app()).placeholder, "Paste a MangaDex, Cubari or gist link");
  // Looks for the exact text among the node names and the loose texts of the accessibility tree,
  // so it checks what a screen reader would be given as well as what is shown.
  const auto drawn = [&](std::string_view text) {
    const auto& tree = f.win.window().accessibility_tree();
    return std::ranges::any_of(tree.nodes, [&](const auto& node) { return node.name == text; }) ||
           std::ranges::find(tree.texts, text) != tree.texts.end();
  };
  EXPECT_TRUE(drawn("Series or chapter link"));
  EXPECT_FALSE(drawn("Could not open the link"));
  type_link("   ");
  open();
  EXPECT_EQ(opener().error, "Paste a link first.");
  EXPECT_TRUE(has("link-error"));
  EXPECT_TRUE(drawn("Could not open the link"));
  EXPECT_TRUE(drawn("Paste a link first."));
  EXPECT_EQ(location(), "/");

  type_link("https://mangadex.org/title/abc-1");
  open();
  // The message of the blank attempt must be gone once a link opens.
  EXPECT_EQ(opener().error, std::nullopt);
  EXPECT_EQ(location(), "/series?source=mangadex&manga=abc-1");
  EXPECT_EQ(*opener().input.read(f.t.app()).text, "");

  // The adult-only source opens only with adult content on.
  type_link("https://cubari.moe/read/nhentai/12/");
  open();
  EXPECT_EQ(opener().error,
            "This source is adult-only. Turn on adult content in Settings to open it.");
  f.t.update([](fw::App& app) { ui::settings::persisted_adult_content(app).set(true, app); });
  // Opens again without retyping: the refusal kept the link in the box. The setting is looked up
  // at each attempt, so the page need not be rebuilt after it changes.
  open();
  EXPECT_EQ(opener().error, std::nullopt);
  EXPECT_EQ(location(), "/series?source=cubari-proxy%3Anhentai&manga=nhentai%3A12");
}

// The two ids differ only in their first character, which delayed_lookup puts into the series id.
// A's answer is therefore "m-0" and B's would be "m-1", so the location tells whose answer was
// used.
constexpr std::string_view kChapterA = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";
constexpr std::string_view kChapterB = "1f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";

// Answers after `delay` on the virtual clock: the reader at the chapter, or a failure for
// kChapterB when `fail_b`.
LinkLookup delayed_lookup(std::chrono::milliseconds delay_a, std::chrono::milliseconds delay_b,
                          bool fail_b = false) {
  // Everything is captured by value, because the lookup is called long after this function has
  // returned, and the task it starts outlives that call in turn.
  return [=](std::string id, fw::App& app) {
    const auto delay = id == kChapterA ? delay_a : delay_b;
    return app.spawn([=](fw::AsyncApp async) -> fw::Task<links::LinkRoute> {
      co_await async.foreground().timer(delay);
      if (fail_b && id == kChapterB) co_return std::unexpected(std::string("no such chapter"));
      co_return ui::reader_route_path("mangadex", "m-" + id.substr(0, 1), id, std::nullopt);
    });
  };
}

// Enter in the box submits the form; Enter on the focused "Open" button is its click alone, so
// each way opens the link once.
TEST_F(HomePageTest, EnterOpensTheLinkOnceFromTheBoxOrTheButton) {
  int asked = 0;
  const auto lookup = delayed_lookup(100ms, 100ms);
  show([&](std::string id, fw::App& app) {
    ++asked;
    return lookup(std::move(id), app);
  });
  const std::string link = "https://mangadex.org/chapter/" + std::string(kChapterA);
  // The click gives the box the keyboard, which the Enter below needs; type_link alone sets the
  // text and moves no focus.
  f.win.click(f.win.center_of(fw::ElementId("link")));
  type_link(link);
  f.win.keystroke("enter");
  draw();
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(opener().busy);

  // Lets the first lookup finish, so the second attempt starts from an idle opener. The link is
  // typed again because a successful opening empties the box.
  f.t.advance_clock(100ms);
  draw();
  type_link(link);
  draw();
  f.win.keystroke("tab");  // to the button
  draw();
  f.win.keystroke("enter");
  draw();
  // The total is two: one from the box and one from the button. If Enter on the button both
  // clicked it and submitted the form, it would be three.
  EXPECT_EQ(asked, 2);
  f.t.advance_clock(100ms);
  draw();
  EXPECT_EQ(opener().error, std::nullopt);
  EXPECT_EQ(location(), "/read?source=mangadex&manga=m-0&chapter=" + std::string(kChapterA));
}

TEST_F(HomePageTest, EachChapterLookupAppliesItsOwnAnswerWhenItEnds) {
  // A takes 1000 ms and succeeds; B takes 100 ms and fails. So B, started second, ends first.
  show(delayed_lookup(1000ms, 100ms, true));
  const std::string link_a = "https://mangadex.org/chapter/" + std::string(kChapterA);
  const std::string link_b = "https://mangadex.org/chapter/" + std::string(kChapterB);

  // A failure keeps the text and shows why; the next attempt clears the message first.
  type_link(link_b);
  open();
  EXPECT_TRUE(opener().busy);
  f.t.advance_clock(100ms);
  draw();
  EXPECT_FALSE(opener().busy);
  EXPECT_EQ(opener().error, "no such chapter");
  EXPECT_EQ(*opener().input.read(f.t.app()).text, link_b);

  // A second lookup started while the first runs: B ends first and shows its failure (and
  // clears the busy state), then A's answer opens the reader and empties the box.
  type_link(link_a);
  open();
  // The old message goes as soon as the new lookup starts, not when its answer arrives.
  EXPECT_EQ(opener().error, std::nullopt);
  type_link(link_b);
  open();
  f.t.advance_clock(100ms);
  draw();
  EXPECT_FALSE(opener().busy) << "each lookup clears the busy state when it ends";
  EXPECT_EQ(opener().error, "no such chapter");
  EXPECT_EQ(location(), "/");
  // A began at 100 ms on the virtual clock and is due at 1100 ms. B ended at 200 ms, so one more
  // second reaches 1200 ms and lets A finish.
  f.t.advance_clock(1s);
  draw();
  EXPECT_EQ(location(), "/read?source=mangadex&manga=m-0&chapter=" + std::string(kChapterA));
  // The box held B's link when A's answer came. It is emptied all the same, so a success clears
  // whatever text is there.
  EXPECT_EQ(*opener().input.read(f.t.app()).text, "");
}

TEST_F(HomePageTest, AChapterIdOfTheWrongShapeIsTurnedAwayByTheLookup) {
  std::vector<std::string> asked;
  show([&](std::string id, fw::App& app) {
    // Noting the id before the real resolver runs shows that the link box passes an odd id on
    // unchanged and that the refusal comes from the resolver.
    asked.push_back(id);
    return links::resolve_link_route(start::app_services(app), std::move(id));
  });
  const struct {
    std::string tail;
    std::string id;
  } cases[] = {
      {"..%2F..%2Fauth", "..%2F..%2Fauth"},
      {"x?y=1", "x"},
      {"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f%30", "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f%30"},
  };
  // The id ends at the "?" but its percent escapes stay undecoded. "%30" is an escaped "0", so
  // decoding the third case would turn it into kChapterA, a valid id, and the expected refusal
  // would not come.
  for (const auto& c : cases) {
    asked.clear();
    type_link("https://mangadex.org/chapter/" + c.tail);
    open();
    f.settle();
    EXPECT_EQ(asked, std::vector<std::string>{c.id}) << c.tail;
    EXPECT_EQ(opener().error, "the chapter is not valid") << c.tail;
    EXPECT_FALSE(opener().busy);
    EXPECT_EQ(location(), "/");
  }
  // A well-formed id is asked for (and fails here: these tests have no network).
  asked.clear();
  type_link("https://mangadex.org/chapter/" + std::string(kChapterA));
  open();
  f.settle();
  // Only the request is checked. What the failed lookup reports depends on the network layer, so
  // no message is expected here.
  EXPECT_EQ(asked, std::vector<std::string>{std::string(kChapterA)});
}

TEST_F(HomePageTest, LeavingThePageDuringALookupOpensNothing) {
  show(delayed_lookup(1000ms, 1000ms));
  type_link("https://mangadex.org/chapter/" + std::string(kChapterA));
  open();
  // The window's view and the fixture's handle both keep the page alive, so both must be dropped
  // before it can go away.
  f.shown.reset();
  home.reset();
  f.win.refresh();
  // Goes well past the 1000 ms delay, so a lookup still running would have had its answer by now.
  // The unchanged location shows that it no longer moves the router.
  f.t.advance_clock(2s);
  f.settle();
  EXPECT_EQ(location(), "/");
}

}  // namespace
}  // namespace velpra::ui::pages::home
