/*
 * Exercises the move dialog from its pure text helpers up to whole moves and live searches. The
 * first tests call the summary, carry-over and title functions directly. MoveDialogTest then
 * drives the dialog against a temporary library database without network: it opens the dialog,
 * lets the count finish, moves, and presses the Undo held in the toast, comparing rows before and
 * after. MoveSearchTest runs the search step against a loopback HTTPS server. Work is
 * asynchronous, so a test has to let tasks run and redraw the window before it reads the
 * accessibility tree, and state is touched inside `t.update`.
 */
#include "app/pages/series/move/move_dialog.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/data/chapter_label.h"
#include "app/data/observed_queries.h"
#include "app/data/queries.h"
#include "app/data/writes.h"
#include "app/pages/testing/loopback_sources.h"
#include "app/pages/testing/page_fixture.h"
#include "app/routes/route_query.h"
#include "app/services/testing/served_images.h"
#include "app/settings/persisted.h"
#include "base/testing/testdata_dir.h"
#include "framework/accessibility/accessibility.h"
#include "framework/element/div.h"
#include "src/net/testing/https_test_server.h"
#include "src/storage/library.h"
#include "src/storage/manifests.h"
#include "ui-library/components/input/state.h"
#include "ui-library/components/toasts/store.h"
#include "ui-library/use/debounce.h"

namespace velpra::ui::pages::series {
namespace {

using namespace std::chrono_literals;
using storage::testing::exec;
using storage::testing::rows;

// The summary has three outcomes: a count with the highest number, a count alone, or a sentence
// saying that there are no chapters or that they couldn't be loaded.
TEST(MoveTarget, SummaryTakesTheHighestFiniteNumber) {
  // `loaded` false stands for details that failed to load, which leaves a target with the picked
  // series alone.
  const auto with = [](std::vector<std::pair<std::string, std::string>> chapters, bool loaded) {
    return MoveTarget{storage::testing::manga("guya", "g"),
                      storage::testing::manifest("guya", "g", chapters).chapters, loaded};
  };
  // "extra" does not parse, yet it still counts as a chapter: four chapters, with the maximum
  // taken over 1, 2 and 2.5.
  EXPECT_EQ(move_target_summary(with({{"a", "1"}, {"b", "2"}, {"c", "2.5"}, {"d", "extra"}}, true)),
            "4 chapters, up to " + data::format_chapter_number("2.5"));
  // With no finite number among the chapters the sentence stops after the count. "inf" and "nan"
  // are refused just as "x" is.
  EXPECT_EQ(move_target_summary(with({{"a", "x"}, {"b", "inf"}, {"c", "nan"}}, true)),
            "3 chapters");
  // Of equal numbers the later chapter wins; the total order puts -0 below 0.
  EXPECT_EQ(move_target_summary(with({{"a", "2"}, {"b", " 02 "}, {"c", "1"}}, true)),
            "3 chapters, up to Ch. 02");
  // "-0" is the later chapter and would win if the two compared equal, so the expected "Ch. 0"
  // pins the total order.
  EXPECT_EQ(move_target_summary(with({{"a", "0"}, {"b", "-0"}}, true)), "2 chapters, up to Ch. 0");
  // A single chapter gets the singular noun and no "up to" part, even though its number parses.
  EXPECT_EQ(move_target_summary(with({{"a", "1"}}, true)), "1 chapter");
  EXPECT_EQ(move_target_summary(with({}, true)), "No chapters");
  // The chapter list is empty here as in the line above; the `loaded` flag alone tells a series
  // without chapters from one whose chapters are unknown.
  EXPECT_EQ(move_target_summary(with({}, false)), "Its chapters couldn't be loaded");
  // Surrounding spaces and a leading plus are accepted. The whole of the remaining text must be a
  // number, so "3a" is refused rather than read as 3.
  EXPECT_EQ(parse_chapter_number(" 3 "), 3.0);
  EXPECT_EQ(parse_chapter_number("-inf"), std::nullopt);
  EXPECT_EQ(parse_chapter_number("+3"), 3.0);
  EXPECT_EQ(parse_chapter_number("1e400"), std::nullopt) << "not finite";
  EXPECT_EQ(parse_chapter_number("3a"), std::nullopt);
}

// Checks which lines the confirm panel shows for a count, their order, their wording and whether
// they are marked as carried.
TEST(MoveTarget, CarryOverLines) {
  using Lines = std::vector<std::string>;
  // Folds the carried flag into the text as "+ " or "- ", so that one comparison covers wording,
  // mark and order.
  const auto texts = [](storage::CarryOver c) {
    Lines out;
    for (const auto& l : carry_over_lines(c, "Guya", "Blue", "MangaDex")) {
      out.push_back(std::string(l.carried ? "+ " : "- ") + l.text);
    }
    return out;
  };
  // One match is enough for a carried line, so 10 of 12 is marked "+". The closing line then tells
  // where the remainder stays.
  EXPECT_EQ(texts({.read_chapters = 10, .read_chapters_total = 12}),
            (Lines{"+ 10 of 12 read chapters found on Guya",
                   "- What isn't on Guya stays with Blue on MangaDex"}));
  // Zero matches turn the mark to "-" but keep the line, because the total of 12 shows there was
  // something to carry.
  EXPECT_EQ(texts({.read_chapters = 0, .read_chapters_total = 12}).front(),
            "- 0 of 12 read chapters found on Guya");
  // The noun follows the total, not the number found: "1 of 1 read chapter", but "1 of 2
  // bookmarks" further down.
  EXPECT_EQ(texts({.read_chapters = 1, .read_chapters_total = 1}).front(),
            "+ 1 of 1 read chapter found on Guya");
  // Reading time is cut down to whole minutes: 59 seconds give no line at all, 60 and 119 both
  // give 1 minute, and 125 give 2. With no other line left, the panel says there is nothing to
  // carry over.
  EXPECT_EQ(texts({.seconds = 59}), (Lines{"- Nothing to carry over yet"}));
  EXPECT_EQ(texts({.seconds = 60}), (Lines{"+ 1 min of reading time on this device"}));
  EXPECT_EQ(texts({.seconds = 119}), (Lines{"+ 1 min of reading time on this device"}));
  // Downloads are never marked as carried. Their line comes last and names the old source, since
  // the files stay with it.
  EXPECT_EQ(texts({.downloads = 1}).back(),
            "- 1 downloaded chapter of MangaDex stay on this device: delete them in Downloads "
            "when you no longer need them");
  // The first 24 characters end just after "chapters ", which is enough to check the plural
  // without repeating the sentence.
  EXPECT_EQ(texts({.downloads = 2}).back().substr(0, 24), "- 2 downloaded chapters ");
  // Position has three states: unset gives no line, as in the cases above, false gives a line
  // saying the chapter isn't there, and true gives a carried one. The expected order is the
  // panel's own, not that of the initialisers.
  EXPECT_EQ(texts({.shelves = 2, .position = false, .library = true}),
            (Lines{"- Where you are: that chapter isn't on Guya",
                   "+ Library status, favorite, pin and date added", "+ Its 2 shelves",
                   "- What isn't on Guya stays with Blue on MangaDex"}));
  // Every line at once, in the panel's order.
  EXPECT_EQ(texts({.read_chapters = 3, .read_chapters_total = 3, .bookmarks = 1,
                   .bookmarks_total = 2, .shelves = 1, .seconds = 125, .position = true,
                   .history = true, .library = true, .mal_match = true}),
            (Lines{"+ 3 of 3 read chapters found on Guya", "+ Where you are in it",
                   "+ 1 of 2 bookmarks", "+ Its place in the history",
                   "+ Library status, favorite, pin and date added", "+ Its shelf",
                   "+ 2 min of reading time on this device", "+ Its MyAnimeList match, for Tamsel",
                   "- What isn't on Guya stays with Blue on MangaDex"}));
  // History has the same three states as position. A total of 2 bookmarks with none found still
  // gives its "0 of 2" line.
  EXPECT_EQ(texts({.bookmarks_total = 2, .history = false}),
            (Lines{"- 0 of 2 bookmarks", "- Its place in the history stays: the chapter isn't there",
                   "- What isn't on Guya stays with Blue on MangaDex"}));
}

// The limit counts characters rather than bytes, and it applies after the control characters are
// dropped but before the trim.
TEST(MoveRows, TextsLoseControlsAndStopAt120Characters) {
  // Each accented letter takes two bytes in UTF-8, so 130 of them are 260 bytes. Keeping 120
  // characters means keeping 240 bytes, never half a letter.
  std::string accents;
  for (int i = 0; i < 130; ++i) accents += "\xC3\xA9";
  // The long cases pin the order of steps. After 119 letters the two control characters use up no
  // room, so "b" is the 120th character and "c" is cut. With two spaces before "b", the cut keeps
  // one space as the 120th character and the trim then removes it, leaving 119 letters. Text made
  // of control characters alone becomes empty.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"Blue\x01Tower", "BlueTower"},
      {" \x7F Blue \xC2\x9F\n", "Blue"},
      {std::string(119, 'a') + "\x01\x02" + "bc", std::string(119, 'a') + "b"},
      {accents, accents.substr(0, 240)},
      {std::string(119, 'a') + "  b", std::string(119, 'a')},
      {"\x1B\x1B", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_title_text(c.in), c.out) << c.in;
}

// The series page's move against the library database in a temporary file.
class MoveDialogTest : public ::testing::Test {
 protected:
  // The services go in first, then the router, then the dialog that refers to it. The rows come
  // last and are written straight into the database.
  MoveDialogTest() {
    testing::install_services_without_network(t, db, folder.path());
    vorl::router::RouterOptions options;
    options.routes = std::make_shared<testing::AnyPathRoutes>("Page");
    options.initial = vorl::router::parse_path_location("/series?source=mangadex&manga=md");
    router =
        *t.update([&](fw::App& app) { return vorl::router::create_router_state(options, app); });
    // The dialog takes the router as a weak pointer; the fixture's `router` member is what keeps
    // it alive.
    made = t.update([&](fw::App& app) { return new_move_dialog(router, app); });
    // The old series reads chapters 1 and 2 of three, is in the library and on a shelf.
    exec(*db,
         "INSERT INTO series_chapters VALUES ('mangadex', 'md', 'm-1', '1'),"
         " ('mangadex', 'md', 'm-2', '2'), ('mangadex', 'md', 'm-3', '3');"
         "INSERT INTO read_chapters VALUES ('mangadex', 'md', 'm-1', 10),"
         " ('mangadex', 'md', 'm-2', 20);"
         "INSERT INTO reading_progress VALUES ('mangadex', 'md', 'm-2', 3, 20, 50, '');"
         "INSERT INTO library VALUES ('mangadex', 'md', 'Blue', NULL, '{}', 'reading', 1, 0, 5, "
         "60);"
         "INSERT INTO shelves VALUES (1, 'Fav', 0);"
         "INSERT INTO shelf_series VALUES (1, 'mangadex', 'md');");
    // The target's stored copy is its details at once (no network here).
    auto target = storage::testing::manifest("guya", "g", {{"g-1", "1"}, {"g-2", "2"}});
    // Title and source name are set before the manifest is saved and before `picked` is copied
    // from it, so the stored details and the pick agree. The source name is also what the lines
    // and the toast print as "Guya".
    target.manga.title = "Blue (Guya)";
    target.manga.attribution.source_name = "Guya";
    EXPECT_TRUE(storage::save_series_manifest(*db, target, 100));
    picked = target.manga;
    series = storage::testing::manga("mangadex", "md", "Blue");
    series.attribution.source_name = "MangaDex";
  }
  // Lets tasks that are still queued finish while the database, the dialog and the window they may
  // use exist.
  ~MoveDialogTest() override { t.run_until_parked(); }
  const fw::Entity<MoveDialog>& dialog_entity() { return *made; }

  // One round may finish work whose result starts more, such as details that then need a count, so
  // three rounds are run and each is drawn. Together they move the virtual clock on by 750 ms,
  // which is past the 600 ms search delay: a test that checks the delay itself must advance the
  // clock by hand instead.
  void settle() {
    win.refresh();
    for (int i = 0; i < 3; ++i) {
      t.run_until_parked();
      win.advance_clock(250ms);
      win.draw();
    }
  }
  // A dump of the whole database, so that comparing two of them catches a change in a table the
  // test does not name.
  std::vector<std::string> everything() { return storage::testing::all_rows(*db); }
  // The titles of the toasts in store order, as plain text; empty when there are none.
  std::vector<std::string> toasts() {
    std::vector<std::string> out;
    t.update([&](fw::App& app) {
      for (const auto& toast : vorl::components::toast_store(app).get_untracked(app).toasts) {
        out.push_back(vorl::components::toast_plain_text(*toast.title));
      }
    });
    return out;
  }
  // Copies the newest toast, so its action can still be read and pressed after the store has
  // changed. There must be at least one toast.
  std::shared_ptr<vorl::components::Toast> last_toast() {
    return t.update([&](fw::App& app) {
      return std::make_shared<vorl::components::Toast>(
          vorl::components::toast_store(app).get_untracked(app).toasts.back());
    });
  }
  // The id is used to check that the element is on show; the state comes from the accessibility
  // node of the button named "Move". A missing element or node counts as disabled, so a false
  // result also proves that the button is there.
  bool disabled(std::string_view id) {
    const auto bounds = win.find(fw::ElementId(std::string(id)));
    if (!bounds) return true;
    for (const auto& n : win.window().accessibility_tree().nodes) {
      if (n.name == "Move" && n.role == fw::accessibility::Role::Button)
        return n.properties.disabled;
    }
    return true;
  }
  // A "db" query that nobody observes: an invalidation marks it.
  auto unobserved_db_entry() {
    // The observer makes the query load, so that there is an entry to take. It then lets go of the
    // query, and the entry it leaves behind is what the tests ask about invalidation.
    auto shelves = t.update([](fw::App& app) {
      return vorl::query::QueryObserver<data::ShelvesKey, records::Shelves>::observe(
          data::shelves_query(app), app);
    });
    t.run_until_parked();
    auto entry = t.update([&](fw::App& app) { return shelves->entry(app); });
    t.update([&](fw::App& app) { shelves->set_query(std::nullopt, app); });
    return entry;
  }
  std::string location() {
    return t.update([&](fw::App& app) {
      return vorl::router::fmt_link_target(router->location_signal.get_untracked(app));
    });
  }

  // Members are destroyed in reverse order: the window goes first, then the dialog, the router and
  // the database handle, then the app, and the two folders last. Keep the folders at the top so
  // that they outlive what uses their files.
  storage::testing::TempFolder files;
  vorl::testing::ScratchFolder folder;
  fw::TestApp t;
  std::shared_ptr<storage::LibraryDatabase> db = std::make_shared<storage::LibraryDatabase>(
      *storage::open_database_at(files.path() / "library.sqlite"));
  std::shared_ptr<vorl::router::RouterState> router;
  std::optional<fw::Entity<MoveDialog>> made;
  records::Manga series, picked;
  // The window is a member initialiser and exists before the constructor body has made the dialog,
  // so until then it draws an empty element.
  fw::testing::TestWindow win{t, {1000, 800}, [this](fw::Window&, fw::App&) {
                                if (!made) return fw::AnyElement(fw::div());
                                return fw::AnyView(*made).into_element();
                              }};
};

// The full round trip: count, move, navigation to the target, then an undo that must give back
// identical rows, timestamps included.
TEST_F(MoveDialogTest, MoveThenUndoRestoresEveryRowAndASecondUndoDoesNothing) {
  const auto before = everything();
  // Passing a pick skips the search step, so the confirm step and its count start at once.
  t.update([&](fw::App& app) { open_move_dialog(dialog_entity(), series, picked, app); });
  settle();
  ASSERT_TRUE(win.find("move-confirm").has_value())
      << fw::accessibility::describe(win.window().accessibility_tree());
  EXPECT_FALSE(disabled("move-confirm")) << "counted for these very details";
  const auto& texts = win.window().accessibility_tree().texts;
  EXPECT_NE(std::ranges::find(texts, "2 of 2 read chapters found on Guya"), texts.end());

  // Pressed twice before the first move ends: one move.
  t.update([&](fw::App& app) {
    // Asks for the snapshot the way the dialog does. It has to be the very object that was
    // counted, since an equal copy would not be allowed to move.
    const auto target = dialog_entity().update(app, [](MoveDialog& d, fw::Context<MoveDialog>& cx) {
      return current_move_target(d, cx.app());
    });
    // Both calls run within one update, so the first move cannot have reported back before the
    // second call, which finds a move already running and does nothing.
    start_move(dialog_entity(), target, app);
    start_move(dialog_entity(), target, app);
  });
  settle();
  EXPECT_EQ(toasts(), std::vector<std::string>{"Moved to Guya"});
  // Chapters are matched by number across the sources: the marks on m-1 and m-2, numbers 1 and 2,
  // become marks on g-1 and g-2.
  EXPECT_EQ(rows(*db, "SELECT chapter_id FROM read_chapters WHERE manga_id = 'g' ORDER BY 1"),
            (std::vector<std::string>{"g-1", "g-2"}))
      << "no read mark is lost";
  EXPECT_EQ(location(), vorl::router::fmt_link_target(series_route_path("guya", "g")));
  EXPECT_FALSE(
      t.update([&](fw::App& app) { return dialog_entity().read(app).open.get_untracked(app); }));

  // The handler is copied out of the toast, which is what allows pressing the same Undo a second
  // time below.
  const auto undo = last_toast()->actions.at(0).on_click;
  t.update([&](fw::App& app) { (*undo)(win.window(), app); });
  settle();
  EXPECT_EQ(everything(), before) << "every row of both series as before";
  EXPECT_EQ(location(), vorl::router::fmt_link_target(series_route_path("mangadex", "md")));
  t.update([&](fw::App& app) { (*undo)(win.window(), app); });
  settle();
  EXPECT_EQ(toasts().size(), 1u) << "the second Undo finds nothing to undo";
}

// Details fetched again come as other shared details, though they count alike: Move waits for
// their own count and then moves what they hold, never the older snapshot.
TEST_F(MoveDialogTest, RefetchedDetailsDisableMoveUntilTheirOwnCountArrives) {
  t.update([&](fw::App& app) { open_move_dialog(dialog_entity(), series, picked, app); });
  settle();
  ASSERT_FALSE(disabled("move-confirm"));
  // Gives the current snapshot when a move may run against it, and null otherwise.
  const auto allowed_target = [&] {
    return t.update([&](fw::App& app) {
      return dialog_entity().update(app, [](MoveDialog& d, fw::Context<MoveDialog>& cx) {
        const auto target = current_move_target(d, cx.app());
        return move_allowed(d, target) ? target : nullptr;
      });
    });
  };
  const auto counted = allowed_target();
  ASSERT_TRUE(counted);

  // Same chapter ids and numbers, hence the same carry-over; the one changed title makes the two
  // snapshots tell apart when their contents are checked at the end.
  auto renamed = storage::testing::manifest("guya", "g", {{"g-1", "1"}, {"g-2", "2"}});
  renamed.manga = picked;
  renamed.chapters[0].title = "Renamed";
  ASSERT_TRUE(storage::save_series_manifest(*db, renamed, 200));
  t.update([&](fw::App& app) {
    dialog_entity().update(
        app, [](MoveDialog& d, fw::Context<MoveDialog>& cx) { d.details->refetch(cx.app()); });
  });
  // Runs the refetch to its end without drawing or advancing the clock. `settle` would let the new
  // count finish too, and the state in between could not be seen.
  t.run_until_parked();
  EXPECT_FALSE(allowed_target()) << "the count was made for the earlier details";
  // Pressed now, Move does nothing.
  t.update([&](fw::App& app) { start_move(dialog_entity(), counted, app); });
  settle();
  EXPECT_TRUE(toasts().empty());

  // After `settle` the new snapshot has its own count. It must be another object than `counted`
  // and hold the changed title, which shows that a move would use the fresh details.
  const auto recounted = allowed_target();
  ASSERT_TRUE(recounted) << "the new details were counted";
  EXPECT_NE(recounted, counted);
  EXPECT_EQ(recounted->chapters.at(0).title, "Renamed");
  EXPECT_FALSE(disabled("move-confirm"));
}

// With keep on, the move copies instead of replacing: both series end up in the library with their
// read marks. The undo must then remove the copies and leave the old rows untouched.
TEST_F(MoveDialogTest, WithKeepOnTheOldSeriesStaysAndUndoRestoresBothExactly) {
  const auto before = everything();
  t.update([&](fw::App& app) { open_move_dialog(dialog_entity(), series, picked, app); });
  settle();
  ASSERT_TRUE(win.find("move-keep").has_value()) << "the old series has a library row";
  // Sets the switch's signal directly, then settles so that the dialog is drawn with it before
  // Move is clicked.
  t.update([&](fw::App& app) { dialog_entity().read(app).keep.set(true, app); });
  settle();
  win.click(win.center_of("move-confirm"));
  settle();
  EXPECT_EQ(rows(*db, "SELECT manga_id FROM library ORDER BY 1"),
            (std::vector<std::string>{"g", "md"}));
  EXPECT_EQ(rows(*db, "SELECT manga_id || ':' || chapter_id FROM read_chapters ORDER BY 1"),
            (std::vector<std::string>{"g:g-1", "g:g-2", "md:m-1", "md:m-2"}));
  const auto undo = last_toast()->actions.at(0).on_click;
  t.update([&](fw::App& app) { (*undo)(win.window(), app); });
  settle();
  EXPECT_EQ(everything(), before);
}

// Counts what the sync services are told.
struct ToldSync : data::LocalChangeListener {
  void local_data_changed(fw::App&) override { ++told; }
  int told = 0;
};

// The keep switch and the library line depend on the old series having a library row, while its
// read marks are counted regardless.
TEST_F(MoveDialogTest, ASeriesOutsideTheLibraryHasNeitherTheLibraryLineNorTheKeepSwitch) {
  exec(*db, "DELETE FROM shelf_series; DELETE FROM library;");
  t.update([&](fw::App& app) { open_move_dialog(dialog_entity(), series, picked, app); });
  settle();
  const auto& texts = win.window().accessibility_tree().texts;
  // Asserted first, so that the two absences below are checked on a panel that does show its
  // count, not on one still empty.
  ASSERT_NE(std::ranges::find(texts, "2 of 2 read chapters found on Guya"), texts.end());
  EXPECT_EQ(std::ranges::find(texts, "Library status, favorite, pin and date added"), texts.end());
  EXPECT_FALSE(win.find("move-keep").has_value());
}

// Refused, the undo changes nothing, yet the views read the library again and the syncs are told.
TEST_F(MoveDialogTest, UndoAfterTheTargetChangedIsRefused) {
  t.update([&](fw::App& app) { open_move_dialog(dialog_entity(), series, picked, app); });
  settle();
  win.click(win.center_of("move-confirm"));
  settle();
  // A read mark made after the move means the target is no longer as the move left it, which is
  // the condition for refusing the undo.
  exec(*db, "INSERT INTO read_chapters VALUES ('guya', 'g', 'g-3', 99);");
  // The probe and the listener are set up after the move, so what they record comes from the undo
  // alone.
  const auto probe = unobserved_db_entry();
  auto sync = std::make_shared<ToldSync>();
  t.update([&](fw::App& app) { data::set_sync_listener(app, data::SyncService::Cubari, sync); });
  const auto undo = last_toast()->actions.at(0).on_click;
  t.update([&](fw::App& app) { (*undo)(win.window(), app); });
  settle();
  EXPECT_EQ(toasts().back(), "The move can't be undone any more");
  // The two marks that were carried over plus g-3: the refused undo took nothing away.
  EXPECT_EQ(rows(*db, "SELECT COUNT(*) FROM read_chapters WHERE manga_id = 'g'"),
            std::vector<std::string>{"3"});
  EXPECT_TRUE(probe->is_invalidated());
  EXPECT_EQ(sync->told, 1);
}

// A failure has to leave the dialog ready for another try: still open, no longer marked as moving
// and with the same pick.
TEST_F(MoveDialogTest, AFailedMoveKeepsTheDialogWithItsTargetAndStillInvalidates) {
  t.update([&](fw::App& app) { open_move_dialog(dialog_entity(), series, picked, app); });
  settle();
  ASSERT_FALSE(disabled("move-confirm"));
  // Made before the database is poisoned, because it has to load the shelves first.
  const auto probe = unobserved_db_entry();
  auto sync = std::make_shared<ToldSync>();
  t.update([&](fw::App& app) { data::set_sync_listener(app, data::SyncService::Cubari, sync); });
  // Poisoned after the count succeeded, so Move is enabled and the failure happens in the move
  // itself.
  storage::testing::poison(*db);
  win.click(win.center_of("move-confirm"));
  settle();
  EXPECT_EQ(toasts(), std::vector<std::string>{"Couldn't move the series"});
  EXPECT_TRUE(probe->is_invalidated()) << "a failed move is read again all the same";
  EXPECT_EQ(sync->told, 1);
  t.update([&](fw::App& app) {
    const auto& d = dialog_entity().read(app);
    EXPECT_TRUE(d.open.get_untracked(app));
    EXPECT_FALSE(d.moving);
    ASSERT_TRUE(d.picked.has_value());
    EXPECT_EQ(d.picked->id.text, "g");
  });
}

// Opening fills the query box but sends nothing. The old series is passed as its own pick, which
// has to be ignored, or the dialog would start on the confirm step.
TEST_F(MoveDialogTest, OpeningShowsTheSearchStepWithoutSearching) {
  t.update([&](fw::App& app) { open_move_dialog(dialog_entity(), series, series, app); });
  settle();
  ASSERT_TRUE(win.find("move-query").has_value()) << "picking the series itself is no pick";
  const auto& texts = win.window().accessibility_tree().texts;
  EXPECT_NE(std::ranges::find(texts,
                              "Search MangaDex, WeebCentral and MangaKatana for the title, "
                              "as written above or as you change it."),
            texts.end());
  // Blank text is dropped without touching the requests. The next call's text is trimmed, its
  // inner runs of spaces become one and its letters are lowered, giving "blue tower".
  t.update([&](fw::App& app) { run_move_search(dialog_entity(), " \t ", app); });
  t.update([&](fw::App& app) { run_move_search(dialog_entity(), "  Blue   TOWER ", app); });
  // One entry per provider in the dialog's fixed order, with "-" for no request. MangaDex stays at
  // "-" because the series to move comes from there.
  t.update([&](fw::App& app) {
    std::vector<std::string> keys;
    for (const auto& p : dialog_entity().read(app).providers) {
      const auto key = p.request.get_untracked(app);
      keys.push_back(key ? key->provider + ":" + key->query : "-");
    }
    EXPECT_EQ(keys,
              (std::vector<std::string>{"-", "weebcentral:blue tower", "mangakatana:blue tower"}));
  });
}

// Follows the 600 ms wait in steps: typing restarts it, the last text alone is searched, and an
// explicit search ends it.
TEST_F(MoveDialogTest, TypingSearchesOnlyItsLastTextAfterTheDelayAndSearchNowCancelsTheWait) {
  t.update([&](fw::App& app) { open_move_dialog(dialog_entity(), series, std::nullopt, app); });
  settle();
  const auto keys = [&] {
    return t.update([&](fw::App& app) {
      std::vector<std::string> out;
      for (const auto& p : dialog_entity().read(app).providers) {
        const auto key = p.request.get_untracked(app);
        out.push_back(key ? key->provider + ":" + key->query : "-");
      }
      return out;
    });
  };
  const std::vector<std::string> none(3, "-");
  // Does what typing does in two parts: it changes the box's text and feeds the same text to the
  // debounced search. The Search button reads the box, so both must agree.
  const auto type = [&](std::string text) {
    t.update([&](fw::App& app) {
      const auto& d = dialog_entity().read(app);
      vorl::components::update_input_text(d.query, app, text);
      vorl::use::debounce_call(d.search->debounced, text, app);
    });
  };
  type("  Blue   TOWER ");
  win.advance_clock(400ms);
  t.run_until_parked();
  EXPECT_EQ(keys(), none);
  // Typed 400 ms after the first text. At 800 ms the first wait would have run out, but the second
  // is only 400 ms old, so nothing is searched yet. The next 250 ms bring it to 650 ms and "red
  // sky" goes out.
  type("Red  Sky");
  win.advance_clock(400ms);
  t.run_until_parked();
  EXPECT_EQ(keys(), none) << "typing again restarts the wait";
  win.advance_clock(250ms);
  t.run_until_parked();
  EXPECT_EQ(keys(), (std::vector<std::string>{"-", "weebcentral:red sky", "mangakatana:red sky"}));

  type("Green Day");
  // Searches the box's text at once, without advancing the clock.
  win.click(win.center_of("move-search"));
  t.run_until_parked();
  const std::vector<std::string> green{"-", "weebcentral:green day", "mangakatana:green day"};
  EXPECT_EQ(keys(), green);
  // Puts a different text in the requests as a marker. If the wait for "Green Day" were still
  // running, the 700 ms below would let it fire and replace "other".
  t.update([&](fw::App& app) { run_move_search(dialog_entity(), "other", app); });
  win.advance_clock(700ms);
  t.run_until_parked();
  EXPECT_EQ(keys(), (std::vector<std::string>{"-", "weebcentral:other", "mangakatana:other"}))
      << "the pending search was cancelled by Search";
}

// The picked series' details are asked for with the adult-content setting of the dialog's
// making: turned on later, it does not open an adult-only source's saved copy at once.
TEST_F(MoveDialogTest, ThePickedDetailsKeepTheAdultSettingTheDialogWasMadeWith) {
  // What a pick asks the source with: the setting as it was when the dialog was made.
  const auto asks_with_adult = [&](const char* id) {
    // Each call uses its own series id, so the second dialog cannot be answered with details the
    // first one loaded.
    const auto adult_only = storage::testing::manifest("cubari-proxy:nhentai", id, {{"n-1", "1"}});
    EXPECT_TRUE(storage::save_series_manifest(*db, adult_only, 100));
    t.update(
        [&](fw::App& app) { open_move_dialog(dialog_entity(), series, adult_only.manga, app); });
    // Read straight after opening, with no tasks run in between: the saved copy has to be there at
    // once.
    return t.update([&](fw::App& app) {
      const auto& dialog = dialog_entity().read(app);
      EXPECT_TRUE(dialog.details->data(app) != nullptr)
          << "the saved copy shows at once either way";
      return dialog.adult;
    });
  };
  // The fixture's dialog was made while the setting was off, so turning it on now must not reach
  // that dialog.
  t.update([](fw::App& app) {
    ASSERT_FALSE(ui::settings::persisted_adult_content(app).get_untracked(app));
    ui::settings::persisted_adult_content(app).set(true, app);
  });
  EXPECT_FALSE(asks_with_adult("n1"));
  // A dialog made after the change takes the new value. It replaces the fixture's dialog, so the
  // window shows this one.
  made = t.update([&](fw::App& app) { return new_move_dialog(router, app); });
  EXPECT_TRUE(asks_with_adult("n2"));
  // Lets the work started by opening the dialogs finish before the fixture is torn down.
  settle();
}

// The details observer follows the picked series' key: a pick points it at that series'
// details, Back at none.
TEST_F(MoveDialogTest, TheDetailsFollowThePickedTargetAndBackLeavesThemOnNone) {
  // The key the details observer is bound to at this moment; none when nothing is picked.
  const auto bound = [&] {
    return t.update([&](fw::App& app) { return dialog_entity().read(app).details->bound_key(); });
  };
  EXPECT_EQ(bound(), std::nullopt);
  t.update([&](fw::App& app) { open_move_dialog(dialog_entity(), series, picked, app); });
  // Checked without settling: the observer has to follow the pick within the same update, or the
  // dialog could show details of an earlier pick.
  ASSERT_TRUE(bound().has_value());
  EXPECT_EQ(bound()->source, "guya");
  EXPECT_EQ(bound()->manga, "g");
  EXPECT_NE(t.update([&](fw::App& app) { return dialog_entity().read(app).details->data(app); }),
            nullptr);
  // What Back does: picking nothing unbinds the observer, and its data is null at once instead of
  // staying with the last pick.
  t.update([&](fw::App& app) { pick_move_target(dialog_entity(), std::nullopt, app); });
  EXPECT_EQ(bound(), std::nullopt);
  EXPECT_EQ(t.update([&](fw::App& app) { return dialog_entity().read(app).details->data(app); }),
            nullptr);
  settle();
}

// Seven series with the same title are stored and five may be shown, so the limit is really
// reached.
TEST_F(MoveDialogTest, TheLibrarysLookalikesComeFirstFiveAtMost) {
  // The series' own row as the library stores it (the fixture's has no record).
  records::LibraryEntry own;
  own.manga = series;
  ASSERT_TRUE(storage::add_to_library(*db, own));
  for (int i = 0; i < 7; ++i) {
    records::LibraryEntry entry;
    entry.manga = storage::testing::manga("guya", "l" + std::to_string(i), "Blue");
    entry.manga.attribution.source_name = "Guya";
    entry.added_at_unix = 100 + i;
    ASSERT_TRUE(storage::add_to_library(*db, entry));
  }
  // Written behind the queries' back: the dialog's duplicates query reads the library again.
  t.update([&](fw::App& app) { data::invalidate_db_queries(app); });
  t.update([&](fw::App& app) { open_move_dialog(dialog_entity(), series, std::nullopt, app); });
  settle();
  // The duplicates are read on the query threads.
  ASSERT_TRUE(t.run_until([&] {
    // Waits for the dialog's own query to hold all eight entries, the series itself and its seven
    // look-alikes. An earlier result would not include them all.
    return t.update([&](fw::App& app) {
      const auto library = dialog_entity().read(app).duplicates->data(app);
      return library && library->entries.size() == 8;
    });
  }));
  settle();
  const auto& texts = win.window().accessibility_tree().texts;
  EXPECT_NE(std::ranges::find(texts, "IN YOUR LIBRARY"), texts.end());
  EXPECT_EQ(std::ranges::count(texts, "Probably the same"), 5);
  // A lower bound, since the source's name may also appear elsewhere in the dialog.
  EXPECT_GE(std::ranges::count(texts, "Guya"), 5) << "each row's source badge";
  // Library rows are numbered from 0, so five rows end at 4 and number 5 must be absent.
  for (std::int64_t n = 0; n < 5; ++n) EXPECT_TRUE(win.find(fw::ElementId("move-library", n))) << n;
  EXPECT_FALSE(win.find(fw::ElementId("move-library", 5)));
  EXPECT_LT(win.find(fw::ElementId("move-query"))->origin.y,
            win.find(fw::ElementId("move-library", 0))->origin.y);
  // Choosing a look-alike picks that library series directly, without a provider search.
  win.click(win.center_of(fw::ElementId("move-library-choose", 0)));
  settle();
  t.update([&](fw::App& app) {
    const auto& picked_now = dialog_entity().read(app).picked;
    ASSERT_TRUE(picked_now.has_value());
    EXPECT_EQ(picked_now->attribution.source.text, "guya");
  });
}

// The search step against the three providers on a loopback server: MangaDex answers eight
// series, MangaKatana two and WeebCentral fails.
class MoveSearchTest : public ::testing::Test {
 protected:
  // Order matters: the routes and the stack come first, then the services built on the stack, and
  // the dialog last, because it relies on those services.
  MoveSearchTest() {
    // Eight series are more than the six a section shows, which puts the row limit to the test.
    server.route("/md/manga",
                 net::testing::TestAnswer{.body = testing::mangadex_series_page("Harbour", 8)});
    server.route("/wc/search/data", net::testing::TestAnswer{.status = 500});
    std::ifstream file(VELPRA_TESTDATA_DIR + "/catalog/mangakatana_search.html", std::ios::binary);
    std::string html{std::istreambuf_iterator<char>(file), {}};
    // Its links name the real site, here the server. Its cover is moved off the site, so that
    // the rows ask for no picture.
    const auto replace_all = [&](std::string_view from, const std::string& to) {
      // Starts from the beginning after each replacement, so `to` must not contain `from`, or the
      // loop would never end.
      for (std::size_t at; (at = html.find(from)) != std::string::npos;) {
        html.replace(at, from.size(), to);
      }
    };
    // The covers have to be replaced first: the second call matches the bare site address, which
    // is also the start of the cover addresses, and would send them to the server.
    replace_all("https://mangakatana.com/imgs/", "https://covers.invalid/imgs/");
    replace_all("https://mangakatana.com", server.base_url());
    server.route("/mk/page/1", net::testing::TestAnswer{.body = html});
    auto built = testing::loopback_source_stack(server.base_url(), server.ca_pem(), f.folder.path(),
                                                f.database);
    EXPECT_TRUE(built) << built.error();
    stack = *built;
    f.t.update([&](fw::App& app) {
      testing::install_services_with_network(app, f.database, f.folder.path(), stack);
    });
    // An empty router is enough here, since these tests search and pick but never move.
    dialog = f.t.update([&](fw::App& app) { return new_move_dialog({}, app); });
    f.shown = fw::AnyView(*dialog);
    series = storage::testing::manga("guya", "harbour", "Harbour");
    series.attribution.source_name = "Guya";
  }
  // The view and the dialog go first, so that they no longer hold on to running searches. The weak
  // pointers are taken before the stack is released; they show when the last request has let go of
  // it.
  ~MoveSearchTest() override {
    f.shown.reset();
    dialog.reset();
    // A search or a fetch still out on the I/O threads would finish into a server and an app
    // that are gone: quit, then wait until nothing holds the stack's clients any more.
    const std::weak_ptr<const void> http = stack->http, catalog = stack->catalog,
                                    mangadex = stack->mangadex;
    stack.reset();
    f.t.quit();
    EXPECT_TRUE(services::testing::eventually(f.t, [&] {
      return http.expired() && catalog.expired() && mangadex.expired();
    })) << "a request kept the network clients past the quit";
  }

  const std::vector<std::string>& texts() { return f.win.window().accessibility_tree().texts; }
  // Until no section searches any more: the server answers on real time, retries wait on the
  // virtual clock, so both are moved on in short slices.
  bool sections_settled() {
    // A limit in real time, so that a search that never ends fails the test instead of hanging it.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(45);
    // The absence of "Searching…" is not enough, as it is also missing before the first search is
    // drawn. A title known to be in the MangaKatana answer has to be on show as well.
    const auto settled = [&] {
      // Moves the virtual clock with each check, so the retries of the failing search come due
      // while the loop waits in real time.
      f.t.advance_clock(250ms);
      f.win.refresh();
      const auto& now = texts();
      return std::ranges::find(now, "Searching\xE2\x80\xA6") == now.end() &&
             std::ranges::find(now, "Harbor & Lights") != now.end();
    };
    while (std::chrono::steady_clock::now() < give_up) {
      if (f.t.run_until(settled, 20ms)) return true;
    }
    return false;
  }

  // Declared first and so destroyed last: the dialog, the stack and the server go before the app
  // and the database.
  testing::PageFixture f{{1000, 1600}, nullptr};
  net::testing::HttpsTestServer server{fw::io::io_context()};
  std::shared_ptr<const sources::NetworkStack> stack;
  std::optional<fw::Entity<MoveDialog>> dialog;
  records::Manga series;
};

// The series comes from Guya, so none of the three providers is left out as its own source.
TEST_F(MoveSearchTest, EachProviderHasItsSectionItsStatusAndAtMostSixRowsNumberedByPosition) {
  f.t.update([&](fw::App& app) { open_move_dialog(*dialog, series, std::nullopt, app); });
  f.win.refresh();
  f.win.click(f.win.center_of("move-search"));
  ASSERT_TRUE(sections_settled()) << fmt::format("{}", fmt::join(texts(), " | "));

  // Each heading once; every row also names its source.
  const struct {
    // Heading and row badges share one text, so the counts add up: MangaDex has 1 heading and 6
    // rows, MangaKatana 1 and 2, and WeebCentral a heading alone.
    const char* text;
    std::ptrdiff_t count;
  } shown[] = {{"MangaDex", 1 + 6}, {"WeebCentral", 1}, {"MangaKatana", 1 + 2}, {"Unavailable", 1}};
  for (const auto& [text, count] : shown)
    EXPECT_EQ(std::ranges::count(texts(), text), count) << text;
  // A failed search has to read as "Unavailable", never as a search that found nothing.
  EXPECT_EQ(std::ranges::count(texts(), "No match"), 0);
  for (std::int64_t i = 0; i < 6; ++i)
    EXPECT_TRUE(f.win.find(fw::ElementId("move-result", i))) << i;
  // Row numbers are the provider's position times 100 plus the row, so sections cannot clash:
  // MangaDex has 0 to 5, WeebCentral would start at 100 and MangaKatana has 200 and 201.
  EXPECT_FALSE(f.win.find(fw::ElementId("move-result", 6))) << "six at most";
  EXPECT_FALSE(f.win.find(fw::ElementId("move-result", 100))) << "the failed search has no rows";
  EXPECT_FALSE(f.win.find(fw::ElementId("move-result", 202)));
  const auto last_first = f.win.find(fw::ElementId("move-result", 5));
  const auto third = f.win.find(fw::ElementId("move-result", 200));
  ASSERT_TRUE(last_first && third && f.win.find(fw::ElementId("move-result", 201)));
  EXPECT_LT(last_first->origin.y, third->origin.y);
  EXPECT_EQ(std::ranges::find(texts(),
                              "Search MangaDex, WeebCentral and MangaKatana for the "
                              "title, as written above or as you change it."),
            texts().end());

  // Chosen, then Back: the search step shows its query and results as they were.
  f.win.click(f.win.center_of(fw::ElementId("move-choose", 201)));
  f.win.refresh();
  // Copied out of the dialog, because the pick is cleared by Back and then used again further
  // down.
  const auto picked = f.t.update([&](fw::App& app) { return dialog->read(app).picked; });
  ASSERT_TRUE(picked.has_value());
  EXPECT_EQ(picked->title, "Harbor & Lights");
  ASSERT_TRUE(f.win.find("move-back"));
  f.win.click(f.win.center_of("move-back"));
  f.win.refresh();
  EXPECT_TRUE(f.win.find(fw::ElementId("move-result", 201)));
  EXPECT_TRUE(f.win.find(fw::ElementId("move-result", 5)));
  EXPECT_EQ(f.t.update([&](fw::App& app) {
    return widgets::read_input_text(dialog->read(app).query, app);
  }),
            "Harbour");

  // Opened again for another series: no results, no target and the keep switch off.
  f.t.update([&](fw::App& app) {
    // Leaves the dialog with a pick and with keep on, without closing it, so that the next opening
    // has something to reset.
    const auto& d = dialog->read(app);
    d.keep.set(true, app);
    pick_move_target(*dialog, *picked, app);
  });
  auto other = storage::testing::manga("guya", "tide", "Tide");
  other.attribution.source_name = "Guya";
  f.t.update([&](fw::App& app) { open_move_dialog(*dialog, other, std::nullopt, app); });
  f.win.refresh();
  EXPECT_FALSE(f.win.find(fw::ElementId("move-result", 0)));
  EXPECT_FALSE(f.win.find(fw::ElementId("move-result", 200)));
  EXPECT_NE(std::ranges::find(texts(),
                              "Search MangaDex, WeebCentral and MangaKatana for the "
                              "title, as written above or as you change it."),
            texts().end());
  // Opening resets pick, switch and query together; a leftover pick would offer the new series the
  // previous one's target.
  f.t.update([&](fw::App& app) {
    const auto& d = dialog->read(app);
    EXPECT_FALSE(d.picked);
    EXPECT_FALSE(d.keep.get_untracked(app));
    EXPECT_EQ(widgets::read_input_text(d.query, app), "Tide");
  });
}

// A new text is a new search: until it answers, each section keeps the rows of the text before,
// under "Searching…".
TEST_F(MoveSearchTest, ANewTextKeepsTheEarlierRowsOnShowUntilItsOwnArrive) {
  f.t.update([&](fw::App& app) { open_move_dialog(*dialog, series, std::nullopt, app); });
  f.win.refresh();
  f.win.click(f.win.center_of("move-search"));
  ASSERT_TRUE(sections_settled()) << fmt::format("{}", fmt::join(texts(), " | "));
  // The same eight rows again, but 1.5 seconds late, so the MangaDex section is certain to be
  // still searching when it is checked.
  server.route("/md/manga",
               net::testing::TestAnswer{.body = testing::mangadex_series_page("Harbour", 8),
                                        .delay = std::chrono::milliseconds(1500)});
  // Another text makes another request key, so the answer to "Harbour" cannot serve it and a new
  // search has to go out.
  f.t.update([&](fw::App& app) { run_move_search(*dialog, "Harbour nights", app); });
  f.win.refresh();
  EXPECT_NE(std::ranges::find(texts(), "Searching\xE2\x80\xA6"), texts().end());
  EXPECT_TRUE(f.win.find(fw::ElementId("move-result", 0))) << "the earlier rows are gone";
}

}  // namespace
}  // namespace velpra::ui::pages::series
