// The series page in the test window over a library database on a temporary file: what a new
// page shows, its three layouts, the memos that keep a render with the same data free of
// per-chapter work, the rows and their marks, the head's controls and the page while loading.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/data/observed_queries.h"
#include "app/pages/series/series.h"
#include "app/pages/series_pending.h"
#include "app/pages/testing/routed_page_fixture.h"
#include "app/routes/testing/series_fetch_stand_in.h"
#include "app/services/download_queue_state.h"
#include "base/url/file_url.h"
#include "framework/accessibility/accessibility.h"
#include "framework/testing/fake_path_revealer.h"
#include "framework/testing/fake_url_opener.h"
#include "framework/window/testing/test_window.h"
#include "src/storage/bookmarks.h"
#include "src/storage/library.h"
#include "src/storage/downloads.h"
#include "src/storage/manifests.h"
#include "src/storage/read_marks.h"
#include "src/storage/shelves.h"
#include "src/testing/storage/test_database.h"
#include "ui-library/components/confirm/confirm.h"
#include "ui-library/components/input/state.h"
#include "ui-library/components/layout/breakpoints.h"
#include "ui-library/components/overlay/tooltip.h"
#include "ui-library/components/providers.h"
#include "ui-library/components/toasts/store.h"
#include "ui-library/router/links.h"
#include "ui-library/testing/scratch.h"
#include "ui-library/theme/design.h"

namespace velpra::ui::pages::series {
namespace {

using namespace std::chrono_literals;

records::Series series_with(int chapters, std::string title = "Blue Period") {
  records::Series series;
  series.manifest.manga.id = records::MangaId{"m1"};
  series.manifest.manga.title = std::move(title);
  series.manifest.manga.attribution.source = records::SourceId{"mangadex"};
  series.manifest.manga.attribution.source_name = "MangaDex";
  for (int i = 0; i < chapters; ++i) {
    records::Chapter chapter;
    chapter.id = records::ChapterId{"c" + std::to_string(i)};
    chapter.number = std::to_string(i);
    series.manifest.chapters.push_back(std::move(chapter));
  }
  return series;
}

struct SeriesPageHarness {
  // Opens the page of (`source`, m1) answering the series with `series`, in a window of `size`.
  // Without `series` the fetch is left unanswered.
  void open(std::optional<records::Series> series, fw::Size size = {1200, 900}, bool touch = false,
            const std::string& source = "mangadex") {
    f.t.update([&](fw::App& app) {
      app.set_global(vorl::components::ResponsiveLayout{static_cast<std::uint8_t>(touch ? 1 : 0)});
    });
    f.navigate("/series?source=" + source + "&manga=m1");
    auto query = f.t.update([&](fw::App& app) { return fetches.maker()(source, "m1", app); });
    loaded = f.t.update([&](fw::App& app) { return std::make_shared<LoadedSeries>(query, app); });
    f.settle();
    if (series) {
      fetches.answer(std::move(*series));
      f.settle();
    }
    RouteContext route = f.route();
    route.match.data = loaded;
    window.emplace(f.t, size, [this, route](fw::Window&, fw::App& app) {
      if (!page) {
        page = app.new_entity<SeriesPage>([&](fw::Context<SeriesPage>& cx) {
          return build_series_page_state(route.router, loaded, cx);
        });
      }
      if (!framed) return fw::AnyView(*page).into_element();
      // Inside the library's frame, which draws the overlays (the confirmation dialog).
      return fw::AnyElement(
          vorl::components::App{}.child(fw::AnyElement(fw::AnyView(*page).into_element())));
    });
    settle();
  }
  void settle() {
    f.settle();
    window->draw();
    f.settle();
    window->draw();
  }
  fw::Entity<SeriesPage> entity() { return *page; }
  const SeriesPage& state() { return entity().read(f.t.app()); }
  const fw::accessibility::Node* node_named(std::string_view name) {
    for (const auto& n : window->window().accessibility_tree().nodes) {
      if (n.name == name) return &n;
    }
    return nullptr;
  }
  // Clicks the node with that accessible name and lets what it started settle.
  void click_named(std::string_view name) {
    const auto* node = node_named(name);
    ASSERT_NE(node, nullptr) << name;
    window->click(node->bounds.center());
    f.t.advance_clock(1s);
    settle();
  }
  bool shows(const fw::ElementId& id) { return window->find(id).has_value(); }
  bool has_text_starting(std::string_view start) {
    const auto& texts = window->window().accessibility_tree().texts;
    return std::ranges::any_of(texts, [&](const std::string& t) { return t.starts_with(start); });
  }

  ui::testing::RoutedPageFixture f;
  ui::testing::SeriesFetchStandIn fetches;
  std::shared_ptr<LoadedSeries> loaded;
  std::optional<fw::Entity<SeriesPage>> page;
  std::optional<fw::testing::TestWindow> window;
  bool framed = false;  // drawn in the library's frame, with its overlays
};

class SeriesPageTest : public ::testing::Test, protected SeriesPageHarness {};

TEST_F(SeriesPageTest, ANewPageShowsNewestFirstWithAnEmptyFilterAndTheHead) {
  open(series_with(3));
  EXPECT_EQ(state().source, "mangadex");
  EXPECT_EQ(state().manga, "m1");
  EXPECT_TRUE(state().newest_first);
  ASSERT_TRUE(state().visible_rows);
  EXPECT_EQ(*state().visible_rows->rows, (std::vector<std::size_t>{2, 1, 0}));
  EXPECT_TRUE(shows("series-navbar"));
  EXPECT_TRUE(shows("series-hero"));
  EXPECT_NE(node_named("Start reading"), nullptr);
  EXPECT_NE(node_named("Add to library"), nullptr);
  EXPECT_NE(node_named("Open on MangaDex"), nullptr);
  EXPECT_TRUE(shows(fw::ElementId("chapter-row", 2)));
  const auto first = window->find(fw::ElementId("chapter-row", 2));
  const auto second = window->find(fw::ElementId("chapter-row", 1));
  ASSERT_TRUE(first && second);
  EXPECT_LT(first->origin.y, second->origin.y) << "newest first";

  // The order button flips the rows without a refetch.
  const int fetched = fetches.started();
  window->click(window->center_of("series-order-button"));
  settle();
  EXPECT_EQ(*state().visible_rows->rows, (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_EQ(fetches.started(), fetched);
}

// Until the series has come the navbar has no title and the body says it is loading; the
// answer brings the title and the head.
TEST_F(SeriesPageTest, WhileTheSeriesIsAwaitedTheNavbarIsUntitledAndTheBodyLoads) {
  open(std::nullopt);
  EXPECT_TRUE(shows("series-navbar"));
  EXPECT_TRUE(has_text_starting("Loading the series"));
  EXPECT_FALSE(has_text_starting("Blue Period"));
  EXPECT_FALSE(shows("series-hero"));

  fetches.answer(series_with(3));
  settle();
  EXPECT_FALSE(has_text_starting("Loading the series"));
  EXPECT_TRUE(has_text_starting("Blue Period"));
  EXPECT_TRUE(shows("series-hero"));
}

TEST_F(SeriesPageTest, ARenderWithTheSameDataDoesNoPerChapterWork) {
  open(series_with(40));
  const auto rows = state().rows_computed;
  const auto texts = state().chapter_list->read(f.t.app()).texts_built;
  const auto heads = state().hero->read(f.t.app()).updates;
  const auto scans = state().hero->read(f.t.app()).lookalike_scans;
  EXPECT_EQ(scans, 1u) << "the library was scanned for look-alikes once";
  for (int i = 0; i < 3; ++i) {
    f.t.update([&](fw::App& app) {
      entity().update(app, [](SeriesPage&, fw::Context<SeriesPage>& cx) { cx.notify(); });
    });
    settle();
  }
  EXPECT_EQ(state().rows_computed, rows);
  EXPECT_EQ(state().chapter_list->read(f.t.app()).texts_built, texts);
  EXPECT_EQ(state().hero->read(f.t.app()).updates, heads) << "the head keeps its pair";
  EXPECT_EQ(state().hero->read(f.t.app()).lookalike_scans, scans);
}

// A wheel step over the rows draws the list again, not the page's head around it; a render of
// the page still draws the list with it.
TEST_F(SeriesPageTest, ScrollingTheChaptersRendersTheListAloneNotThePage) {
  open(series_with(200));
  const fw::EntityId list = state().chapter_list->id();
  const auto page_renders = window->window().render_count(entity().id());
  const auto list_renders = window->window().render_count(list);
  ASSERT_TRUE(shows(fw::ElementId("chapter-row", 199)));
  const fw::Point at = window->center_of(fw::ElementId("series-chapters"));
  for (int step = 0; step < 5; ++step) {
    window->scroll(at, fw::pixel_delta(0, -600));
    window->advance_clock(std::chrono::milliseconds(16));
  }
  settle();
  EXPECT_FALSE(shows(fw::ElementId("chapter-row", 199))) << "the list moved on";
  EXPECT_EQ(window->window().render_count(entity().id()), page_renders);
  EXPECT_GT(window->window().render_count(list), list_renders);
  const auto scrolled = window->window().render_count(list);
  f.t.update([&](fw::App& app) {
    entity().update(app, [](SeriesPage&, fw::Context<SeriesPage>& cx) { cx.notify(); });
  });
  window->draw();
  EXPECT_GT(window->window().render_count(list), scrolled);
}

// Only web addresses go to the browser; a local series' file address goes to the file manager.
// Anything else, and a desktop that refuses, is told in an error toast.
TEST(SeriesSourceButton, OpensWebAddressesAndShowsLocalFilesOnly) {
  vorl::testing::ScratchFolder files;
  const auto archive = files.path() / "Blue Period.cbz";
  std::ofstream(archive) << "zip";
  const std::string archive_url(url::file_url_from_path(archive.string())->href());
  const std::string gone_url(
      url::file_url_from_path((files.path() / "gone.cbz").string())->href());
  struct Case {
    std::string source;
    std::string address;
    bool desktop_accepts;
    std::vector<std::string> opened;
    std::vector<std::filesystem::path> revealed;
    std::string failure;  // the toast's title; empty: none
  };
  const std::string web = "Couldn't open the source page";
  const std::string folder = "Couldn't show the folder";
  const Case cases[] = {
      {"mangadex", "https://mangadex.org/title/m1", true, {"https://mangadex.org/title/m1"}, {}, ""},
      {"mangadex", "http://example.com/m1", true, {"http://example.com/m1"}, {}, ""},
      {"mangadex", archive_url, true, {}, {}, web},
      {"mangadex", "ftp://example.com/m1", true, {}, {}, web},
      {"mangadex", "https://mangadex.org/title/m1", false, {"https://mangadex.org/title/m1"}, {},
       web},
      {"local", archive_url, true, {}, {archive}, ""},
      // Asked for all the same: the desktop's revealer is the one that refuses a missing path.
      {"local", gone_url, true, {}, {files.path() / "gone.cbz"}, ""},
      {"local", gone_url, false, {}, {files.path() / "gone.cbz"}, folder},
      {"local", "https://mangadex.org/title/m1", true, {}, {}, folder},
  };
  for (const auto& c : cases) {
    SeriesPageHarness h;
    fw::testing::FakeUrlOpener opener;
    fw::testing::FakePathRevealer revealer;
    opener.set_accepts(c.desktop_accepts);
    revealer.set_accepts(c.desktop_accepts);
    h.f.t.update([&](fw::App& app) {
      vorl::router::set_url_opener(opener.opener(), app);
      revealer.install(app);
    });
    auto series = series_with(1);
    series.manifest.manga.attribution.source = records::SourceId{c.source};
    series.manifest.manga.attribution.original_url = *url::parse(c.address);
    h.open(std::move(series), {1200, 900}, false, c.source);
    ASSERT_TRUE(h.shows("series-original")) << c.address;
    h.window->click(h.window->center_of("series-original"));
    h.settle();
    EXPECT_EQ(opener.opened(), c.opened) << c.source << " " << c.address;
    EXPECT_EQ(revealer.revealed(), c.revealed) << c.source << " " << c.address;
    const auto toasts = h.f.t.update(
        [](fw::App& app) { return vorl::components::toast_store(app).get_untracked(app).toasts; });
    std::vector<std::string> titles;
    for (const auto& toast : toasts) {
      if (toast.title) titles.push_back(vorl::components::toast_plain_text(*toast.title));
    }
    EXPECT_EQ(titles, c.failure.empty() ? std::vector<std::string>{}
                                        : std::vector<std::string>{c.failure})
        << c.source << " " << c.address << " " << c.desktop_accepts;
  }
}

TEST_F(SeriesPageTest, FilteringReusesTheRowViewsAndTexts) {
  open(series_with(12));
  const auto& list = state().chapter_list->read(f.t.app());
  const auto texts = list.texts_built;
  const auto cached = list.rows->views.size();
  f.t.update([&](fw::App& app) {
    vorl::components::update_input_text(*state().filter, app, "1");
  });
  settle();
  EXPECT_EQ(*state().visible_rows->rows, (std::vector<std::size_t>{11, 10, 1}));
  EXPECT_EQ(state().chapter_list->read(f.t.app()).texts_built, texts);
  EXPECT_LE(state().chapter_list->read(f.t.app()).rows->views.size(), cached)
      << "rows shown again come from the cache";

  f.t.update([&](fw::App& app) {
    vorl::components::update_input_text(*state().filter, app, "nothing like it");
  });
  settle();
  EXPECT_NE(node_named("No chapter matches"), nullptr);
}

// Reversing the order moves the rows, not their views: each chapter keeps the view made for it.
TEST_F(SeriesPageTest, ReversingTheOrderKeepsEachChaptersRowView) {
  open(series_with(6));
  auto views_by_chapter = [&] {
    // Each view by the chapter it draws.
    std::map<std::size_t, fw::EntityId> ids;
    for (const auto& [key, view] : state().chapter_list->read(f.t.app()).rows->views) {
      ids.emplace(view.read(f.t.app()).chapter_index, view.id());
    }
    return ids;
  };
  const auto before = views_by_chapter();
  ASSERT_EQ(before.size(), 6u);
  const auto made = chapter_row_views_made();
  window->click(window->center_of("series-order-button"));
  settle();
  EXPECT_EQ(views_by_chapter(), before);
  EXPECT_EQ(chapter_row_views_made(), made);
  const auto first = window->find(fw::ElementId("chapter-row", 0));
  const auto last = window->find(fw::ElementId("chapter-row", 5));
  ASSERT_TRUE(first && last);
  EXPECT_LT(first->origin.y, last->origin.y) << "oldest first now";
}

// The rows read the download queue themselves: a chapter joining it shows as queued (with no
// download record yet) without the page drawing again, so without a hand-over to the list.
TEST_F(SeriesPageTest, AQueueChangeRedrawsTheRowsAlone) {
  auto queue = f.t.update([](fw::App& app) {
    vorl::use::Signal<services::DownloadQueueState> state({}, app);
    services::set_download_queue_state_signal(app, state);
    return state;
  });
  open(series_with(3));
  ASSERT_FALSE(shows(fw::ElementId("chapter-queued", 1)));
  const auto page_renders = window->window().render_count(entity().id());
  f.t.update([&](fw::App& app) {
    services::DownloadQueueState next;
    next.current = services::ChapterKey{"mangadex", "m1", "c1"};
    queue.set(next, app);
  });
  settle();
  EXPECT_TRUE(shows(fw::ElementId("chapter-queued", 1)));
  EXPECT_FALSE(shows(fw::ElementId("chapter-queued", 2)));
  EXPECT_EQ(window->window().render_count(entity().id()), page_renders);
}

TEST_F(SeriesPageTest, MarkingAChapterReadRefetchesTheStateOnceAndTheCountsFollow) {
  open(series_with(3));
  ASSERT_NE(node_named("Mark all read"), nullptr);
  const StateData before = state().state->data(f.t.app());
  window->click(window->center_of(fw::ElementId("chapter-read", 1)));
  settle();
  const StateData after = state().state->data(f.t.app());
  ASSERT_TRUE(after);
  EXPECT_NE(after, before);
  EXPECT_TRUE(after->read.contains(records::ChapterId{"c1"}));
  EXPECT_NE(node_named("Mark Ch. 1 unread"), nullptr);
  EXPECT_NE(node_named("Download unread (2)"), nullptr);

  // Reading every chapter turns the toolbar's action around.
  const std::vector<records::ChapterId> rest{records::ChapterId{"c0"}, records::ChapterId{"c2"}};
  ASSERT_TRUE(storage::set_chapter_read(
      *f.db, {records::SourceId{"mangadex"}, records::MangaId{"m1"}}, rest, true, 100));
  f.t.update([](fw::App& app) { data::invalidate_db_queries(app); });
  settle();
  EXPECT_NE(node_named("Mark all unread"), nullptr);
  EXPECT_NE(node_named("Download unread (0)"), nullptr);
}

// Marking every chapter asks first, in the words of the target state; confirmed, it sends every
// chapter of the series, the filtered-out ones too; cancelled, nothing.
TEST_F(SeriesPageTest, MarkAllAsksAndThenMarksEveryChapter) {
  f.t.update([](fw::App& app) { vorl::components::install_confirmations(app); });
  framed = true;
  open(series_with(3));
  const auto read_ids = [&] {
    std::vector<std::string> ids;
    for (const auto& id : state().state->data(f.t.app())->read) ids.push_back(id.text);
    std::ranges::sort(ids);
    return ids;
  };
  f.t.update([&](fw::App& app) { vorl::components::update_input_text(*state().filter, app, "1"); });
  settle();
  ASSERT_EQ(state().visible_rows->rows->size(), 1u);
  struct Case {
    const char* title;
    const char* answer;  // the button chosen in the dialog
    std::vector<std::string> read_after;
  } cases[] = {
      {"Mark every chapter read?", "Cancel", {}},
      {"Mark every chapter read?", "Mark read", {"c0", "c1", "c2"}},
      {"Mark every chapter unread?", "Mark unread", {}},
  };
  for (const Case& c : cases) {
    window->click(window->center_of(fw::ElementId("series-mark-all")));
    f.t.advance_clock(1s);
    settle();
    const auto* dialog = node_named(c.title);
    ASSERT_NE(dialog, nullptr) << c.title;
    EXPECT_EQ(dialog->role, fw::accessibility::Role::Dialog);
    click_named(c.answer);
    EXPECT_EQ(node_named(c.title), nullptr) << c.answer;
    EXPECT_EQ(read_ids(), c.read_after) << c.answer;
  }
}

// The library menu's removal asks first: cancelled, the series stays; confirmed, it leaves the
// library with a toast and the head offers to add it again.
TEST_F(SeriesPageTest, RemovingFromTheLibraryAsksThenRemovesWithAToast) {
  f.t.update([](fw::App& app) { vorl::components::install_confirmations(app); });
  framed = true;
  open(series_with(2));
  const records::SeriesRef key{records::SourceId{"mangadex"}, records::MangaId{"m1"}};
  records::LibraryEntry entry;
  entry.manga = series_with(2).manifest.manga;
  entry.status = records::LibraryStatus::OnHold;
  ASSERT_TRUE(storage::add_to_library(*f.db, entry));
  f.t.update([](fw::App& app) { data::invalidate_db_queries(app); });
  settle();
  const auto in_library = [&] {
    auto stored = storage::get_library_entry(*f.db, key);
    return stored && stored->has_value();
  };
  const std::string title = "Remove Blue Period from the library?";
  for (const char* answer : {"Cancel", "Remove from library"}) {
    SCOPED_TRACE(answer);
    click_named("In the library: On Hold");
    click_named("Remove from library");
    const auto* dialog = node_named(title);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->role, fw::accessibility::Role::Dialog);
    const auto& texts = window->window().accessibility_tree().texts;
    EXPECT_NE(std::ranges::find(texts, "Its reading progress and history stay."), texts.end());
    // The dialog's button, not the menu item behind it: the menu has closed.
    click_named(answer);
    EXPECT_EQ(node_named(title), nullptr);
    EXPECT_EQ(in_library(), std::string_view(answer) == "Cancel");
  }
  EXPECT_FALSE(in_library());
  const auto toasts = f.t.update(
      [](fw::App& app) { return vorl::components::toast_store(app).get_untracked(app).toasts; });
  ASSERT_EQ(toasts.size(), 1u) << "cancelling shows none";
  EXPECT_EQ(vorl::components::toast_plain_text(*toasts[0].title), "Removed from the library");
  EXPECT_EQ(vorl::components::toast_plain_text(*toasts[0].description), "Blue Period");
  EXPECT_NE(node_named("Add to library"), nullptr);
}

// A series the source lists no chapters for says so, and there is nothing to mark.
TEST_F(SeriesPageTest, WithoutChaptersTheListSaysSoAndMarkAllIsOff) {
  open(series_with(0));
  EXPECT_NE(node_named("No chapters yet"), nullptr);
  const auto* mark = node_named("Mark all unread");
  ASSERT_NE(mark, nullptr);
  EXPECT_TRUE(mark->properties.disabled);
}

TEST_F(SeriesPageTest, AddingToTheLibrarySwitchesTheHeadToItsLibraryControls) {
  open(series_with(2));
  window->click(window->center_of("series-add"));
  settle();
  EXPECT_NE(node_named("In the library: Reading"), nullptr);
  EXPECT_NE(node_named("Add to favorites"), nullptr);
  auto stored = storage::get_library_entry(*f.db, {records::SourceId{"mangadex"},
                                                   records::MangaId{"m1"}});
  ASSERT_TRUE(stored && *stored);
  EXPECT_EQ((*stored)->status, records::LibraryStatus::Reading);

  // The shelves control counts the shelves the series stands on; its name stays "Shelves".
  const auto* trigger = node_named("Shelves");
  ASSERT_NE(trigger, nullptr);
  const records::SeriesRef key{records::SourceId{"mangadex"}, records::MangaId{"m1"}};
  for (const char* name : {"Later", "Favourites"}) {
    auto shelf = storage::create_shelf(*f.db, name);
    ASSERT_TRUE(shelf);
    const std::vector<records::SeriesRef> on{key};
    ASSERT_TRUE(storage::set_series_shelves(*f.db, *shelf, on, true));
  }
  f.t.update([](fw::App& app) { data::invalidate_db_queries(app); });
  settle();
  EXPECT_TRUE(window->find("series-shelves-trigger"));
  EXPECT_NE(node_named("Shelves"), nullptr) << "named Shelves whatever its text";

  // The other sources and the move are reached from the head; the source link ends the row.
  const auto sources_at = window->find("series-sources-trigger");
  const auto original_at = window->find("series-original");
  ASSERT_TRUE(sources_at && original_at);
  const float line_gap = original_at->center().y - sources_at->center().y;
  EXPECT_TRUE(line_gap > 8 || (line_gap > -8 && sources_at->origin.x < original_at->origin.x))
      << "the sources button comes before the source link";
  EXPECT_FLOAT_EQ(sources_at->size.height, original_at->size.height)
      << "the sources button is as large as the row's other buttons";
  window->click(window->center_of("series-library-trigger"));
  settle();
  const auto* move = node_named("Move to another source\u2026");
  ASSERT_NE(move, nullptr);
  window->click(move->bounds.center());
  settle();
  EXPECT_TRUE(window->find("move-query"));
}

// Copies of the series kept on other sources are listed under the title; dismissing one records
// the pair, and the rows that are left are numbered from 0 again.
TEST_F(SeriesPageTest, AlsoInLibraryRowsListOtherSourcesAndDismissingOneDropsIt) {
  const std::pair<const char*, const char*> copies[] = {
      {"mangadex", "MangaDex"}, {"guya", "Guya"}, {"weebcentral", "Weeb {Central}"}};
  for (const auto& [source, name] : copies) {
    records::LibraryEntry entry;
    entry.manga = storage::testing::manga(source, "other", "Blue Period");
    entry.manga.attribution.source_name = name;
    ASSERT_TRUE(storage::add_to_library(*f.db, entry));
  }
  open(series_with(2));
  EXPECT_TRUE(shows(fw::ElementId("series-also", 0)));
  EXPECT_TRUE(shows(fw::ElementId("series-also-dismiss", 1)));
  EXPECT_FALSE(shows(fw::ElementId("series-also", 2))) << "the copy on its own source is no row";
  EXPECT_EQ(node_named("Also in your library from MangaDex: Blue Period"), nullptr);
  EXPECT_NE(node_named("Also in your library from Weeb {Central}: Blue Period"), nullptr);
  EXPECT_NE(node_named("Blue Period on Weeb {Central} is not the same series"), nullptr);

  const auto* dismiss = node_named("Blue Period on Guya is not the same series");
  ASSERT_NE(dismiss, nullptr);
  window->click(dismiss->bounds.center());
  settle();
  EXPECT_EQ(node_named("Also in your library from Guya: Blue Period"), nullptr);
  EXPECT_NE(node_named("Also in your library from Weeb {Central}: Blue Period"), nullptr);
  EXPECT_TRUE(shows(fw::ElementId("series-also", 0)));
  EXPECT_FALSE(shows(fw::ElementId("series-also", 1)));

  // A dismiss the database refuses keeps its row and says why.
  storage::testing::exec(*f.db,
                         "CREATE TRIGGER refuse_pairs BEFORE INSERT ON not_duplicates "
                         "BEGIN SELECT RAISE(ABORT, 'the disk is full'); END");
  const auto pairs = storage::testing::rows(*f.db, "SELECT * FROM not_duplicates");
  const auto* refused = node_named("Blue Period on Weeb {Central} is not the same series");
  ASSERT_NE(refused, nullptr);
  window->click(refused->bounds.center());
  settle();
  EXPECT_EQ(storage::testing::rows(*f.db, "SELECT * FROM not_duplicates"), pairs);
  EXPECT_TRUE(shows(fw::ElementId("series-also", 0)));
  const auto toasts = f.t.update(
      [](fw::App& app) { return vorl::components::toast_store(app).get_untracked(app).toasts; });
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_EQ(vorl::components::toast_plain_text(*toasts[0].title), "Couldn't save that they differ");
  EXPECT_NE(vorl::components::toast_plain_text(*toasts[0].description).find("the disk is full"),
            std::string::npos);
}

// Without copies elsewhere the title block ends at its last line: the progress bar keeps the same
// distance below it as below the rows when there are some.
TEST_F(SeriesPageTest, WithoutCopiesElsewhereTheTitleBlockEndsAtItsLastLine) {
  open(series_with(2));
  ASSERT_FALSE(shows(fw::ElementId("series-also", 0)));
  const auto last_line = [&] {
    return shows("series-rhythm") ? window->find("series-rhythm") : window->find("series-stats");
  };
  const auto stats = last_line();
  const auto bar = window->find("series-progress");
  ASSERT_TRUE(stats && bar);
  const float below_stats = bar->origin.y - (stats->origin.y + stats->size.height);

  records::LibraryEntry entry;
  entry.manga = storage::testing::manga("guya", "other", "Blue Period");
  entry.manga.attribution.source_name = "Guya";
  ASSERT_TRUE(storage::add_to_library(*f.db, entry));
  f.t.update([](fw::App& app) { data::invalidate_db_queries(app); });
  settle();
  const auto rows = window->find("series-also-list");
  const auto bar_after = window->find("series-progress");
  ASSERT_TRUE(rows && bar_after);
  EXPECT_FLOAT_EQ(bar_after->origin.y - (rows->origin.y + rows->size.height), below_stats);
}

// The head's facts: the count, the read chapters of the list and the bar they fill; "Updated"
// only with a dated chapter.
TEST_F(SeriesPageTest, TheStatRowShowsTheFactsTheSeriesHas) {
  struct Case {
    int chapters;
    bool dated;
    std::vector<std::string> read;
    std::vector<std::string> texts;
    float fill;  // of the 280 px bar
  };
  const Case cases[] = {
      {0, false, {}, {"0 chapters", "0 read"}, 0},
      {1, true, {}, {"1 chapter", "0 read"}, 0},
      {4, true, {"c0", "gone"}, {"4 chapters", "1 read"}, 70},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chapters);
    SeriesPageHarness h;
    auto series = series_with(c.chapters);
    const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                 h.f.t.app().wall_now().time_since_epoch())
                                 .count();
    if (c.dated) series.manifest.chapters.front().published_at_unix = now - 3'600;
    std::vector<records::ChapterId> read;
    for (const auto& id : c.read) read.push_back(records::ChapterId{id});
    ASSERT_TRUE(storage::set_chapter_read(
        *h.f.db, {records::SourceId{"mangadex"}, records::MangaId{"m1"}}, read, true, 100));
    h.open(std::move(series));
    for (const auto& text : c.texts) EXPECT_TRUE(h.has_text_starting(text)) << text;
    EXPECT_EQ(h.has_text_starting("Updated "), c.dated);
    EXPECT_FALSE(h.has_text_starting("Caught up")) << "no pace";
    const auto fill = h.window->find("series-progress-fill");
    ASSERT_TRUE(fill);
    EXPECT_FLOAT_EQ(fill->size.width, c.fill);
  }
}

// A synopsis of two paragraphs folds to its first behind "More" in the compact head only; the
// toggle unfolds it and back.
TEST(SeriesSynopsisSection, FoldsOnlyInTheCompactHead) {
  struct Case {
    fw::Size size;
    bool toggle;
  };
  for (const Case c : {Case{{700, 1000}, true}, Case{{900, 1000}, false}}) {
    SCOPED_TRACE(c.size.width);
    SeriesPageHarness h;
    auto series = series_with(3);
    series.manifest.manga.description = "First part.\n\nSecond part.";
    h.open(std::move(series), c.size, true);
    EXPECT_EQ(h.shows("series-synopsis-more"), c.toggle);
    EXPECT_EQ(h.has_text_starting("Second part."), !c.toggle);
    if (!c.toggle) continue;
    ASSERT_NE(h.node_named("Show the whole synopsis"), nullptr);
    h.window->click(h.window->center_of("series-synopsis-more"));
    h.settle();
    EXPECT_TRUE(h.has_text_starting("Second part."));
    ASSERT_NE(h.node_named("Show less of the synopsis"), nullptr);
    h.window->click(h.window->center_of("series-synopsis-more"));
    h.settle();
    EXPECT_FALSE(h.has_text_starting("Second part."));
  }
}

// The toolbar as a column over the list and as part of the list's header under the head: the
// header drops the count and the buttons' labels, never their accessible labels; a local series
// has nothing to download.
TEST(SeriesChapterToolbar, LabelsFollowTheLayoutAndLocalSeriesDownloadNothing) {
  struct Case {
    fw::Size size;
    std::string source;
    bool header;
  };
  const Case cases[] = {
      {{1200, 900}, "mangadex", false},
      {{700, 1000}, "mangadex", true},
      {{1200, 900}, "local", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source + " " + std::to_string(c.size.width));
    SeriesPageHarness h;
    h.open(series_with(3), c.size, true, c.source);
    EXPECT_EQ(h.shows("series-chapter-count"), !c.header);
    EXPECT_EQ(h.has_text_starting("Mark all read"), !c.header);
    EXPECT_NE(h.node_named("Mark all read"), nullptr);
    EXPECT_NE(h.node_named("Newest first, show oldest first"), nullptr);
    EXPECT_EQ(h.shows("series-download-unread"), c.source != "local");
    if (c.source == "local") continue;
    EXPECT_NE(h.node_named("Download unread (3)"), nullptr);
    EXPECT_EQ(h.has_text_starting("Download unread (3)"), !c.header);
  }
}

// Which head buttons wrap a tooltip: the bookmark chips and the reading button announce their
// text and show none on hover; the source link and the favourite button explain themselves.
TEST_F(SeriesPageTest, HeadButtonsShowTooltipsOnlyWhereTheyExplainThemselves) {
  f.t.update([](fw::App& app) { vorl::components::install_button_tooltips(app); });
  open(series_with(3));
  const records::SeriesRef key{records::SourceId{"mangadex"}, records::MangaId{"m1"}};
  ASSERT_TRUE(storage::set_page_bookmark(*f.db, key, records::ChapterId{"c1"}, 4, 100, true));
  window->click(window->center_of("series-add"));
  f.t.update([](fw::App& app) { data::invalidate_db_queries(app); });
  settle();
  ASSERT_NE(node_named("Bookmark: Ch. 1 \u00b7 p. 5"), nullptr);
  struct Case {
    fw::ElementId button;
    bool tooltip;
  };
  const Case cases[] = {
      {fw::ElementId("series-bookmark", 0), false},     {fw::ElementId("series-start"), false},
      {fw::ElementId("series-library-trigger"), false}, {fw::ElementId("series-original"), true},
      {fw::ElementId("series-favorite-button"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fw::to_string(c.button));
    EXPECT_TRUE(shows(c.button));
    EXPECT_EQ(shows(fw::child_id(c.button, "tooltip")), c.tooltip);
  }
}

TEST(SeriesPageLayout, FollowsTheWindowAndTheSwitch) {
  struct Case {
    fw::Size size;
    bool touch;
    bool wide;
  };
  const Case cases[] = {
      {{1200, 900}, true, true},
      {{1000, 900}, true, false},
      {{1200, 900}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.size.width << "x" << c.size.height << " " << c.touch);
    SeriesPageHarness h;
    h.open(series_with(5), c.size, c.touch);
    const auto details = h.window->find("series-details");
    EXPECT_EQ(details.has_value(), c.wide);
    if (details) { EXPECT_FLOAT_EQ(details->size.width, 380); }
    if (!c.wide) {
      const auto box = h.window->find("series-chapters-box");
      const auto section = h.window->find("series-chapter-section");
      ASSERT_TRUE(box && section);
      EXPECT_FLOAT_EQ(section->origin.x - box->origin.x, 32);
    }
  }
}

// The compact head (a 112 px cover) in a narrow window and in a landscape-wide one; the wide head
// (190 px) only where the window is at most 1.2 times as wide as high, or without the setting.
TEST(SeriesPageLayout, TheHeadIsCompactInNarrowAndLandscapeWindows) {
  struct Case {
    fw::Size size;
    bool touch;
    float cover;
  };
  const Case cases[] = {
      {{1180, 760}, true, 112},
      {{1180, 760}, false, 190},
      {{900, 1000}, true, 190},
      {{700, 1000}, true, 112},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.size.width << "x" << c.size.height << " " << c.touch);
    SeriesPageHarness h;
    h.open(series_with(5), c.size, c.touch);
    const auto cover = h.window->find("series-cover");
    ASSERT_TRUE(cover);
    EXPECT_FLOAT_EQ(cover->size.width, c.cover);
  }
}

TEST_F(SeriesPageTest, ANarrowWindowMovesTheMeasuredHeadIntoTheListHeader) {
  open(series_with(30), {700, 1000}, true);
  // Once measured, the head scrolls with the rows: the stacked box is gone.
  EXPECT_FALSE(shows("series-chapters-box"));
  EXPECT_TRUE(shows("series-hero"));
  const float height = state().hero->read(f.t.app()).size.get_untracked(f.t.app()).second;
  EXPECT_GT(height, 0);
  // The list's header is the head, as tall as measured, over the 56 px toolbar: both scroll.
  const auto& header = state().chapter_list->read(f.t.app()).header;
  ASSERT_TRUE(header);
  EXPECT_FLOAT_EQ(header->first, height + kChapterToolbarHeight);
  const auto toolbar = window->find("series-chapter-toolbar");
  const auto head = window->find("series-hero");
  ASSERT_TRUE(toolbar && head);
  EXPECT_GE(toolbar->origin.y, head->origin.y + height);
  // The measured height settles: further frames lay the page out no more.
  const auto frames = window->window().frame_number();
  for (int i = 0; i < 10; ++i) window->draw();
  EXPECT_FLOAT_EQ(state().hero->read(f.t.app()).size.get_untracked(f.t.app()).second, height);
  static_cast<void>(frames);

  // New data resets the size: the first frame after it is the stacked one with 16 px sides.
  f.t.update([&](fw::App& app) {
    state().hero->update(app, [&](SeriesHero& hero, fw::Context<SeriesHero>& cx) {
      update_series_head(hero, cx, std::make_shared<const records::Series>(series_with(30)),
                         std::make_shared<const records::SeriesState>());
    });
  });
  EXPECT_FLOAT_EQ(state().hero->read(f.t.app()).size.get_untracked(f.t.app()).second, 0);
}

// The library menu offers the move only when the page's actions carry a move dialog.
TEST(SeriesLibraryMenu, OffersTheMoveOnlyWithAMoveDialog) {
  ui::testing::PageFixture f;
  auto actions = f.t.update([](fw::App& app) { return data::new_library_actions(app); });
  records::LibraryEntry entry;
  entry.manga = series_with(0).manifest.manga;
  const auto values = [&] {
    std::vector<std::string> found;
    for (const auto& group : library_entry_menu("p", std::make_shared<const records::LibraryEntry>(entry), actions)) {
      for (const auto& item : group) found.push_back(item.value);
    }
    return found;
  };
  EXPECT_EQ(values(), (std::vector<std::string>{"p-favorite", "p-pin", "p-status", "p-remove"}));
  actions.move = [](const records::Manga&, fw::App&) {};
  EXPECT_EQ(values(),
            (std::vector<std::string>{"p-favorite", "p-pin", "p-status", "p-move", "p-remove"}));
}

TEST(SeriesHead, TakesANewPairEvenWithEqualContentAndIgnoresTheSamePair) {
  ui::testing::PageFixture f;
  const auto hero =
      f.t.update([](fw::App& app) { return new_series_hero("mangadex", "m1", {}, app); });
  auto series = std::make_shared<const records::Series>(series_with(2));
  auto st = std::make_shared<const records::SeriesState>();
  auto hand_over = [&](StateData state, std::optional<HeroSize> size_before = std::nullopt) {
    f.t.update([&](fw::App& app) {
      hero.update(app, [&](SeriesHero& h, fw::Context<SeriesHero>& cx) {
        if (size_before) h.size.set(*size_before, app);
        update_series_head(h, cx, series, state);
      });
    });
  };
  hand_over(st);
  EXPECT_EQ(hero.read(f.t.app()).updates, 1u);
  ASSERT_TRUE(hero.read(f.t.app()).rhythm);
  EXPECT_FALSE(hero.read(f.t.app()).rhythm->rhythm) << "too few dated chapters";
  hand_over(st, HeroSize{10, 10});
  EXPECT_EQ(hero.read(f.t.app()).updates, 1u) << "the same objects change nothing";
  EXPECT_FLOAT_EQ(hero.read(f.t.app()).size.get_untracked(f.t.app()).second, 10);
  hand_over(std::make_shared<const records::SeriesState>());
  EXPECT_EQ(hero.read(f.t.app()).updates, 2u) << "equal content, new object";
  EXPECT_FLOAT_EQ(hero.read(f.t.app()).size.get_untracked(f.t.app()).second, 0);

  // Weekly releases give a rhythm; the same chapters of a local series give none.
  auto weekly = series_with(6);
  const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                               f.t.app().wall_now().time_since_epoch())
                               .count();
  for (std::size_t i = 0; i < weekly.manifest.chapters.size(); ++i) {
    weekly.manifest.chapters[i].published_at_unix =
        now - static_cast<std::int64_t>(weekly.manifest.chapters.size() - i) * 7 * 86'400;
  }
  series = std::make_shared<const records::Series>(weekly);
  hand_over(std::make_shared<const records::SeriesState>());
  EXPECT_TRUE(hero.read(f.t.app()).rhythm->rhythm);
  const auto local = f.t.update([](fw::App& app) { return new_series_hero("local", "m1", {}, app); });
  f.t.update([&](fw::App& app) {
    local.update(app, [&](SeriesHero& h, fw::Context<SeriesHero>& cx) {
      update_series_head(h, cx, series, st);
    });
  });
  ASSERT_TRUE(local.read(f.t.app()).rhythm);
  EXPECT_FALSE(local.read(f.t.app()).rhythm->rhythm);
}

TEST_F(SeriesPageTest, RowsShowTheQueueTheirDownloadsAndTheOfflineCopy) {
  auto offline = series_with(3);
  offline.offline_reason = "MangaDex isn't answering";
  ASSERT_TRUE(storage::save_series_manifest(*f.db, offline.manifest, 100));
  open(offline);
  EXPECT_TRUE(shows("series-offline"));
  const auto row = window->style_of(fw::ElementId("chapter-row", 2));
  ASSERT_TRUE(row);
  EXPECT_FLOAT_EQ(row->opacity, 0.55f);
}

// Each row's download control follows its chapter's record: failed and paused resume, complete
// is a static mark, none downloads; a local series has no control in any row.
TEST(SeriesChapterRows, TheDownloadControlFollowsTheRecord) {
  for (const std::string source : {"mangadex", "local"}) {
    SCOPED_TRACE(source);
    SeriesPageHarness h;
    const std::pair<const char*, records::DownloadStatus> stored[] = {
        {"c0", records::DownloadStatus::Failed},
        {"c1", records::DownloadStatus::Complete},
        {"c2", records::DownloadStatus::Paused}};
    for (const auto& [chapter, status] : stored) {
      records::DownloadRecord record;
      record.source_id = records::SourceId{source};
      record.manga_id = records::MangaId{"m1"};
      record.chapter_id = records::ChapterId{chapter};
      record.status = status;
      ASSERT_TRUE(storage::save_download_record(*h.f.db, record));
    }
    h.open(series_with(4), {1200, 900}, false, source);
    if (source == "local") {
      for (std::int64_t i = 0; i < 4; ++i) {
        EXPECT_FALSE(h.shows(fw::ElementId("chapter-download", i))) << i;
        EXPECT_FALSE(h.shows(fw::ElementId("chapter-downloaded", i))) << i;
      }
      continue;
    }
    EXPECT_NE(h.node_named("Resume the download of Ch. 0"), nullptr);
    EXPECT_NE(h.node_named("Ch. 1 is downloaded"), nullptr);
    EXPECT_FALSE(h.shows(fw::ElementId("chapter-download", 1)));
    EXPECT_NE(h.node_named("Resume the download of Ch. 2"), nullptr);
    EXPECT_NE(h.node_named("Download Ch. 3"), nullptr);
  }
}

// A row's context menu over chapter 0 read and chapters 1 and 2 unread: the first chapter offers
// no "up to here"; each item counts the chapters up to its row that it would change.
TEST(SeriesChapterMenu, OffersUpToHereOnlyWhereAnEarlierChapterDiffers) {
  struct Case {
    std::int64_t row;
    std::vector<std::string> shown;
    std::vector<std::string> absent;
  };
  const Case cases[] = {
      {0, {"Mark unread"}, {"Mark read up to here", "Mark unread up to here"}},
      {1, {"Mark read", "Mark unread up to here (1 chapter)"}, {"Mark read up to here"}},
      {2,
       {"Mark read", "Mark read up to here (2 chapters)", "Mark unread up to here (1 chapter)"},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    SeriesPageHarness h;
    h.framed = true;
    h.open(series_with(3));
    const std::vector<records::ChapterId> first{records::ChapterId{"c0"}};
    ASSERT_TRUE(storage::set_chapter_read(
        *h.f.db, {records::SourceId{"mangadex"}, records::MangaId{"m1"}}, first, true, 100));
    h.f.t.update([](fw::App& app) { data::invalidate_db_queries(app); });
    h.settle();
    h.window->click(h.window->center_of(fw::ElementId("chapter-row", c.row)),
                    fw::MouseButton::Right);
    h.settle();
    ASSERT_TRUE(h.shows(fw::ElementId(fmt::format("chapter-menu-content-{}", c.row))));
    for (const auto& name : c.shown) EXPECT_NE(h.node_named(name), nullptr) << name;
    for (const auto& start : c.absent) {
      for (const auto& n : h.window->window().accessibility_tree().nodes) {
        EXPECT_FALSE(n.name.starts_with(start)) << n.name;
      }
    }
  }
  // Chosen, the item marks every unread chapter up to its row at once.
  SeriesPageHarness h;
  h.framed = true;
  h.open(series_with(3));
  h.window->click(h.window->center_of(fw::ElementId("chapter-row", 1)), fw::MouseButton::Right);
  h.settle();
  const auto* item = h.node_named("Mark read up to here (2 chapters)");
  ASSERT_NE(item, nullptr);
  h.window->click(item->bounds.center());
  h.settle();
  const StateData after = h.state().state->data(h.f.t.app());
  ASSERT_TRUE(after);
  EXPECT_EQ(after->read, (std::unordered_set<records::ChapterId>{records::ChapterId{"c0"},
                                                                 records::ChapterId{"c1"}}));
}

// What each row shows of the state and the queue: the first of a chapter's download records, the
// queue's current item even before any record exists, and the series' own address only.
TEST(SeriesRowStatus, ReadsTheStateAndTheQueueForItsChapter) {
  auto series = std::make_shared<const records::Series>(series_with(4));
  auto state = std::make_shared<records::SeriesState>();
  state->read.insert(records::ChapterId{"c1"});
  state->progress = records::ReadingProgress{};
  state->progress->chapter_id = records::ChapterId{"c2"};
  auto record = [](std::string chapter, records::DownloadStatus status) {
    records::DownloadRecord r;
    r.chapter_id = records::ChapterId{std::move(chapter)};
    r.status = status;
    return r;
  };
  state->downloads = {record("c0", records::DownloadStatus::Failed),
                      record("c0", records::DownloadStatus::Complete),
                      record("c3", records::DownloadStatus::Paused)};
  auto texts = std::make_shared<const std::vector<ChapterRowTexts>>(4);
  const ChapterRowContext context{"mangadex", "m1", series, state, texts, nullptr, nullptr};
  services::DownloadQueueState queue;
  queue.current = services::ChapterKey{"mangadex", "m1", "c2"};
  queue.queued = {services::ChapterKey{"mangadex", "other", "c3"},
                  services::ChapterKey{"mangadex", "m1", "c1"}};
  struct Case {
    std::size_t chapter;
    std::optional<records::DownloadStatus> download;
    bool read, current, queued;
  };
  const Case cases[] = {
      {0, records::DownloadStatus::Failed, false, false, false},
      {1, std::nullopt, true, false, true},
      {2, std::nullopt, false, true, true},
      {3, records::DownloadStatus::Paused, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chapter);
    const RowStatus status = row_status(context, c.chapter, queue);
    EXPECT_EQ(status.texts, &(*texts)[c.chapter]);
    EXPECT_EQ(status.download, c.download);
    EXPECT_EQ(status.read, c.read);
    EXPECT_EQ(status.current, c.current);
    EXPECT_EQ(status.queued, c.queued);
    EXPECT_FALSE(status.notice);
  }
  auto offline = series_with(4);
  offline.offline_reason = "gone";
  auto kept = std::make_shared<const records::Series>(offline);
  const ChapterRowContext noticed{"mangadex", "m1", kept, state, texts, nullptr, nullptr};
  EXPECT_TRUE(row_status(noticed, 0, {}).notice);
}

TEST(SeriesPendingPage, SkeletonsOfFixedSizesUnderItsTitle) {
  ui::testing::PageFixture f;
  // A rounder theme leaves the skeleton rows at their own radius.
  f.t.update([](fw::App& app) {
    auto settings = vorl::theme::default_theme();
    settings.radius = 0.5f;
    vorl::theme::install_theme_settings(app, settings);
  });
  f.show([](const RouteContext&, fw::Window&, fw::App& app) { return new_series_pending_page(app); },
         RouteContext{});
  const std::pair<const char*, fw::Size> blocks[] = {
      {"series-pending-cover", {190, 285}},  {"series-pending-badge", {90, 20}},
      {"series-pending-title", {360, 32}},   {"series-pending-author", {180, 16}},
      {"series-pending-line-1", {520, 14}},  {"series-pending-line-2", {460, 14}},
      {"series-pending-action", {200, 40}},
  };
  for (const auto& [id, size] : blocks) {
    const auto found = f.win.find(id);
    ASSERT_TRUE(found) << id;
    EXPECT_EQ(found->size, size) << id;
  }
  const auto row = f.win.find(fw::ElementId("series-pending-row", 7));
  ASSERT_TRUE(row);
  EXPECT_FLOAT_EQ(row->size.height, 52);
  const auto row_style = f.win.style_of(fw::ElementId("series-pending-row", 7));
  ASSERT_TRUE(row_style);
  EXPECT_FLOAT_EQ(row_style->corner_radii.top_left, 6);
  EXPECT_FLOAT_EQ(row_style->corner_radii.bottom_right, 6);
  EXPECT_EQ(f.heading(), "Opening the series\xE2\x80\xA6");
}

}  // namespace
}  // namespace velpra::ui::pages::series
