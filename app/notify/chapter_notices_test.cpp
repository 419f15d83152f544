/*
 * Tests the path from found chapters to desktop notifications, stage by stage and then as a whole.
 * Selection runs against an in-memory library that counts lookups and against a real test
 * database; grouping and cleaning are checked as plain input and output. For the showing, a fake
 * desktop service is installed through set_notification_service and taken out again with nullptr,
 * as the service is shared by the whole process. The helpers agree on the source "src" and on ids
 * made of series and number, which lets the expected links be written by hand.
 */
#include "app/notify/chapter_notices.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "app/notify/deep_link.h"
#include "app/pages/testing/page_fixture.h"
#include "app/settings/persisted.h"
#include "framework/testing/fake_notifications.h"
#include "ui-library/use/links.h"
#include "src/storage/library.h"
#include "src/testing/storage/test_database.h"
#include "ui-library/testing/scratch.h"

namespace velpra::ui::notify {
namespace {

using settings::NotifyFor;

// For "a" and "1" this gives the title "Title a" and the chapter id "a-1"; an empty number gives
// an id such as "c-". The default time of 100 equals the `since` used in the selection tests, so
// they also cover the inclusive lower bound.
records::ChapterUpdate notice_found_chapter(std::string manga, std::string number,
                                     std::int64_t found_at = 100) {
  records::ChapterUpdate update;
  update.manga.id = {manga};
  update.manga.title = "Title " + manga;
  update.manga.attribution.source = {"src"};
  // Built before `number` is moved from on the next line; the other way round the id could lose
  // its number.
  update.chapter_id = {manga + "-" + number};
  update.number = std::move(number);
  update.found_at = found_at;
  return update;
}

// A library of series "a" (favorite, reading), "b" (reading), "c" (on hold), "d" (favorite,
// planned); "gone" is not in it and "broken" cannot be read. Counts its lookups.
struct CountingLibrary {
  int lookups = 0;
  LibraryLookup lookup() {
    // Captures `this`, so the CountingLibrary has to outlive the function it hands out.
    return [this](const records::SeriesRef& series) -> std::optional<records::LibraryEntry> {
      ++lookups;
      // Keyed by the manga id alone, as the helper gives each chapter the same source. The pair
      // holds the favorite mark and the status.
      static const std::map<std::string, std::pair<bool, records::LibraryStatus>> rows{
          {"a", {true, records::LibraryStatus::Reading}},
          {"b", {false, records::LibraryStatus::Reading}},
          {"c", {false, records::LibraryStatus::OnHold}},
          {"d", {true, records::LibraryStatus::Planned}},
      };
      auto row = rows.find(series.second.text);
      // "gone" ends here, after it was counted: a series outside the library still costs a lookup.
      if (row == rows.end()) return std::nullopt;
      records::LibraryEntry entry;
      entry.favorite = row->second.first;
      entry.status = row->second.second;
      return entry;
    };
  }
};

// Uses the same keys in the same order as the link built for a series, so the two strings can be
// compared directly.
std::string notice_read_link(std::string manga, std::string chapter) {
  const std::pair<std::string, std::string> pairs[] = {
      {"source", "src"}, {"manga", std::move(manga)}, {"chapter", std::move(chapter)}};
  return app_link("/read", pairs);
}

TEST(ChapterNotices, TheSettingAndTheLibraryDecideWhichChaptersAreAnnounced) {
  // The last chapter was found at 99, one before the `since` of 100, and is dropped without a
  // lookup. That leaves five lookups for six chapters. "gone" is then dropped for want of a row,
  // so four chapters in four series remain under All.
  const std::vector<records::ChapterUpdate> found{
      notice_found_chapter("a", "1"),  notice_found_chapter("b", "2"),    notice_found_chapter("c", "3"),
      notice_found_chapter("d", "4"),  notice_found_chapter("gone", "5"), notice_found_chapter("a", "0", 99),
  };
  struct Case {
    NotifyFor notify_for;
    std::vector<std::string> titles;
    int lookups;
  };
  const Case cases[] = {
      {NotifyFor::Off, {}, 0},
      // Four series: one summary of the five chapters in the library (the one before `since`
      // and the one outside the library left out).
      {NotifyFor::All, {"4 new chapters"}, 5},
      {NotifyFor::Favorites, {"Title a", "Title d"}, 5},
      {NotifyFor::Reading, {"Title a", "Title b"}, 5},
  };
  for (const auto& c : cases) {
    // A fresh library for each case starts the lookup count at zero again.
    CountingLibrary library;
    const auto notices = select_chapter_notices(library.lookup(), found, 100, c.notify_for);
    std::vector<std::string> titles;
    for (const auto& n : notices) titles.push_back(n.title);
    EXPECT_EQ(titles, c.titles) << debug_text(c.notify_for);
    EXPECT_EQ(library.lookups, c.lookups) << debug_text(c.notify_for);
  }
}

TEST(ChapterNotices, FewSeriesGetOneEachNamingTheLowestChapterAndManyOneSummary) {
  using Found = std::vector<records::ChapterUpdate>;
  struct Case {
    std::string what;
    Found kept;
    std::vector<ChapterNotification> notices;
  };
  // The first two cases sit on either side of the limit of four series. In the first, the chapters
  // of "a" are not adjacent, yet they share one notification placed where "a" was first seen, and
  // "c" with its empty number falls back to "A new chapter". The later cases settle which chapter
  // is named: " 11 " reads as 11 and loses to 10.5, "extra" sorts after 12, and when no number can
  // be read the first chapter is taken.
  const Case cases[] = {
      {"three series",
       {notice_found_chapter("a", "1"), notice_found_chapter("b", "2"), notice_found_chapter("a", "3"),
        notice_found_chapter("c", "")},
       {{"Title a", "2 new chapters, from chapter 1", notice_read_link("a", "a-1")},
        {"Title b", "Chapter 2", notice_read_link("b", "b-2")},
        {"Title c", "A new chapter", notice_read_link("c", "c-")}}},
      {"four series",
       {notice_found_chapter("a", "1"), notice_found_chapter("b", "1"), notice_found_chapter("a", "2"),
        notice_found_chapter("c", "1"), notice_found_chapter("d", "1"), notice_found_chapter("d", "2")},
       {{"6 new chapters", "In 4 series of your library.", "velpra://app/updates"}}},
      {"lowest number",
       {notice_found_chapter("a", "12"), notice_found_chapter("a", "10.5"), notice_found_chapter("a", " 11 ")},
       {{"Title a", "3 new chapters, from chapter 10.5", notice_read_link("a", "a-10.5")}}},
      {"unreadable counts last",
       {notice_found_chapter("a", "12"), notice_found_chapter("a", "extra"), notice_found_chapter("a", "11")},
       {{"Title a", "3 new chapters, from chapter 11", notice_read_link("a", "a-11")}}},
      {"only unreadable: the first",
       {notice_found_chapter("a", "extra"), notice_found_chapter("a", "bonus")},
       {{"Title a", "2 new chapters, from chapter extra", notice_read_link("a", "a-extra")}}},
      {"none", {}, {}},
  };
  // Compares title, body and link together, so a wrong link fails a case even when its text is
  // right.
  for (const auto& c : cases) EXPECT_EQ(build_chapter_notifications(c.kept), c.notices) << c.what;
}

TEST(ChapterNotices, CleaningMakesOneLineOfAtMostOneHundredAndTwentyCharacters) {
  // Holds 119 characters, one short of the limit, so the "é" appended below is the 120th and takes
  // two bytes. A limit counted in bytes would fail these cases.
  const std::string hundred_twenty(119, 'x');
  struct Case {
    std::string text;
    std::string cleaned;
  };
  // Each control character becomes one space and inner runs are not merged: the two bytes C2 85
  // are a single character, which with the spaces around it makes three. In the last case the
  // outer spaces are trimmed before counting, so the 121 "y" alone decide the cut.
  const Case cases[] = {
      {"One\nPiece", "One Piece"},
      {"\t Tab\x7f and \xC2\x85 next \r\n", "Tab  and   next"},
      {hundred_twenty + "é", hundred_twenty + "é"},
      {hundred_twenty + "éz", hundred_twenty + "é…"},
      {"  " + std::string(121, 'y') + "  ", std::string(120, 'y') + "…"},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_notification_text(c.text), c.cleaned) << c.text;
  // A title from a source is cleaned before it reaches the desktop.
  auto chapter = notice_found_chapter("a", "1");
  chapter.manga.title = "Line\nbreak";
  EXPECT_EQ(build_chapter_notifications(std::vector{chapter}).front().title, "Line break");
}

// Fails the calls whose number (from 1) is listed.
class FailingSome final : public fw::platform::DesktopNotifications {
 public:
  // An empty list makes every call succeed, which turns the class into a plain recorder.
  explicit FailingSome(std::vector<int> failing) : failing_(std::move(failing)) {}
  std::expected<void, std::string> show(const fw::platform::DesktopNotification& notification,
                                        fw::platform::NotificationActivated) override {
    // Calls can come from another thread than the test's, so counting and recording happen under
    // one lock.
    std::lock_guard lock(mutex_);
    ++calls_;
    // The count was raised just before, so the first call has number 1. A failed call returns
    // without being recorded, which keeps `shown` to the notifications that got through.
    if (std::find(failing_.begin(), failing_.end(), calls_) != failing_.end()) {
      return std::unexpected(std::string("the server is busy"));
    }
    shown.push_back(notification);
    return {};
  }
  std::vector<fw::platform::DesktopNotification> shown;

 private:
  std::mutex mutex_;
  std::vector<int> failing_;
  int calls_ = 0;
};

TEST(ChapterNotices, EachGoesToTheDesktopAsVelpraAndAFailureDoesNotStopTheRest) {
  vorl::testing::LogCapture log;
  // The first of the two calls fails, so the second proves that the loop went on after an error.
  auto desktop = std::make_shared<FailingSome>(std::vector<int>{1});
  vorl::use::set_notification_service(desktop);
  const std::vector<ChapterNotification> notices{
      {"Title a", "Chapter 1", notice_read_link("a", "a-1")},
      {"Title b", "Chapter 2", notice_read_link("b", "b-2")},
  };
  // Counts the successes: two handed over, one refused, one shown.
  EXPECT_EQ(show_notifications(notices, "/data/notification-icon.png"), 1u);
  // The test keeps its own pointer to the fake, so what it recorded can still be read after the
  // service is taken out.
  vorl::use::set_notification_service(nullptr);
  ASSERT_EQ(desktop->shown.size(), 1u);
  const auto& shown = desktop->shown.front();
  EXPECT_EQ(shown.app_name, "Velpra");
  EXPECT_EQ(shown.desktop_entry, "velpra");
  EXPECT_EQ(shown.app_icon, "/data/notification-icon.png");
  EXPECT_EQ(shown.title, "Title b");
  EXPECT_EQ(shown.body, "Chapter 2");
  EXPECT_TRUE(shown.actions.empty());
  // The record names its link twice (identifier and payload) and its kind.
  const auto record = new_chapters_notification(notices[0], "/data/notification-icon.png");
  EXPECT_EQ(record.id, notices[0].link);
  EXPECT_EQ(record.payload, notices[0].link);
  EXPECT_EQ(record.category, (std::pair<std::string, std::string>{"new-chapters", "New chapters"}));
  bool logged = false;
  for (const auto& record : log.records()) {
    if (record.message == "could not show a notification error=the server is busy") {
      // The exact message picks the record, then the target has to match too, so a warning logged
      // under another name would not pass.
      logged = record.target == kNotifyLog;
    }
  }
  EXPECT_TRUE(logged);
}

// A library that cannot be read announces nothing for that chapter and says why in the log.
TEST(ChapterNotices, AnUnreadableLibraryRowSkipsTheChapterAndIsLogged) {
  vorl::testing::LogCapture log;
  auto db = storage::testing::memory_database();
  // Without the table the query itself fails. An empty table would merely report the series as
  // absent, which is skipped with no log line.
  storage::testing::exec(db, "DROP TABLE library");
  const auto notices =
      select_chapter_notices(db, {{notice_found_chapter("a", "1")}}, 0, NotifyFor::All);
  EXPECT_TRUE(notices.empty());
  bool logged = false;
  for (const auto& record : log.records()) {
    // Compares the beginning alone, as the rest of the message is the database's own error text.
    logged = logged || (record.target == kNotifyLog &&
                        record.message.starts_with("could not read a series of the library error="));
  }
  EXPECT_TRUE(logged);
}

// A click, on the notification or on an action, comes back as the chapter's link opened with the
// app, not as an answer.
TEST(ChapterNotices, AClickHandsTheLinkToTheAppAsAnOpenedLink) {
  fw::TestApp t;
  auto links = t.update([](fw::App& app) { return vorl::use::opened_urls_list(app); });
  auto answers = t.update([](fw::App& app) { return vorl::use::notification_responses_list(app); });
  // Lets work already queued finish first, so that the sizes taken next are a steady starting
  // point.
  t.run_until_parked();
  // The lists may already hold entries, so the checks below compare against these sizes rather
  // than against zero.
  const auto links_before = links.get_untracked(t.app()).size();
  const auto answers_before = answers.get_untracked(t.app()).size();
  auto desktop = std::make_shared<fw::testing::FakeNotifications>();
  vorl::use::set_notification_service(desktop);
  const std::vector<ChapterNotification> notices{
      {"Title a", "Chapter 1", notice_read_link("a", "a-1")},
      {"Title b", "Chapter 2", notice_read_link("b", "b-2")},
  };
  EXPECT_EQ(show_notifications(notices, "/data/notification-icon.png"), 2u);
  // Taken out before the clicks, which still work because each callback was handed over with its
  // notification.
  vorl::use::set_notification_service(nullptr);
  // The second notification is clicked first, which shows that links arrive in the order of the
  // clicks, not of the showing. The next click names the action "default" and must have the same
  // effect as one that names none.
  ASSERT_TRUE(desktop->activate(1));
  ASSERT_TRUE(desktop->activate(0, "default"));
  t.run_until_parked();
  const auto opened = links.get_untracked(t.app());
  ASSERT_EQ(opened.size(), links_before + 2);
  EXPECT_EQ(opened[links_before], notices[1].link);
  EXPECT_EQ(opened[links_before + 1], notices[0].link);
  // The callback drops the answer it is given, so the list of answers must not grow.
  EXPECT_EQ(answers.get_untracked(t.app()).size(), answers_before);
}

// The library is read when the check ends, on the UI thread: a series leaving the library just
// after (before any background work runs) is still announced. Only the showing is queued.
TEST(ChapterNotices, TheEndOfACheckSelectsAtOnceAndShowsInTheBackground) {
  ui::testing::PageFixture f;
  auto desktop = std::make_shared<FailingSome>(std::vector<int>{});
  vorl::use::set_notification_service(desktop);
  const records::SeriesRef series{records::SourceId{"src"}, records::MangaId{"a"}};
  struct Case {
    NotifyFor notify_for;
    std::vector<std::string> shown;
  };
  // Both cases have the series in the library, so the setting alone explains why the second shows
  // nothing.
  const Case cases[] = {{NotifyFor::All, {"Title a"}}, {NotifyFor::Off, {}}};
  for (const auto& c : cases) {
    // The status and favorite mark stay at their defaults, as All asks for no more than a row in
    // the library.
    records::LibraryEntry entry;
    entry.manga = storage::testing::manga("src", "a", "Title a");
    ASSERT_TRUE(storage::add_to_library(*f.database, entry));
    // One fake serves both cases, so what the first recorded must go before the second is judged.
    desktop->shown.clear();
    f.t.update([&](fw::App& app) {
      settings::persisted_notify_for(app).set(c.notify_for, app);
      // Runs in the same update that sets the preference, which must therefore take effect at
      // once. The chapter's time equals `since` and so passes.
      notify_new_chapters({notice_found_chapter("a", "2")}, 100, app);
    });
    // Removed after the selection but before the queued job runs. If the job read the library
    // itself, the first case would show nothing. The removal also lets the next case add the
    // series afresh.
    ASSERT_TRUE(storage::remove_from_library(*f.database, series));
    EXPECT_TRUE(desktop->shown.empty()) << "shown only by the background job";
    // Runs the queued background job, after which the fake holds whatever was shown.
    f.t.run_until_parked();
    std::vector<std::string> titles;
    for (const auto& n : desktop->shown) titles.push_back(n.title);
    EXPECT_EQ(titles, c.shown) << debug_text(c.notify_for);
  }
  vorl::use::set_notification_service(nullptr);
}

}  // namespace
}  // namespace velpra::ui::notify
