// The library's rhythms over a seeded database and the app's rhythm cache.
#include "app/data/rhythms.h"

#include <gtest/gtest.h>

#include "src/storage/library.h"
#include "src/storage/manifests.h"
#include "src/testing/storage/test_database.h"

namespace velpra::ui::data {
namespace {

using storage::testing::key;

constexpr std::int64_t kDay = records::kSecondsPerDay;
constexpr std::int64_t kNow = 1'700'000'000;

// A manifest with chapters "1" to "3" published a week apart (none dated when `dated` is off).
records::ParsedManifest weekly(std::string_view source, std::string_view id, bool dated = true) {
  auto manifest = storage::testing::manifest(source, id, {{"c1", "1"}, {"c2", "2"}, {"c3", "3"}});
  for (std::size_t i = 0; i < manifest.chapters.size(); ++i) {
    // The three chapters are 20, 13 and 6 days old at kNow. The cast keeps the arithmetic signed,
    // so a fourth chapter would come out one day after kNow instead of wrapping round.
    if (dated)
      manifest.chapters[i].published_at_unix = kNow - (20 - 7 * static_cast<int>(i)) * kDay;
  }
  return manifest;
}

// Stores the library entry and a weekly manifest stamped kNow. ASSERT_TRUE returns from this
// helper alone, so after a failed step the calling test still runs on.
void follow(storage::LibraryDatabase& db, std::string_view source, std::string_view id,
            records::LibraryStatus status = records::LibraryStatus::Reading) {
  records::LibraryEntry entry;
  entry.manga = storage::testing::manga(source, id, id);
  entry.status = status;
  entry.added_at_unix = 1;
  ASSERT_TRUE(storage::add_to_library(db, entry));
  ASSERT_TRUE(storage::save_series_manifest(db, weekly(source, id), kNow));
}

// All four series get the same weekly manifest, so only status and source can decide which one has
// a rhythm.
TEST(FetchRhythms, FollowedRemoteSeriesOnly) {
  auto db = storage::testing::memory_database();
  follow(db, "mangadex", "reading");
  follow(db, "mangadex", "dropped", records::LibraryStatus::Dropped);
  follow(db, "mangadex", "completed", records::LibraryStatus::Completed);
  follow(db, "local", "files");
  ReleaseCache cache;
  const auto rhythms = fetch_rhythms(db, cache, kNow);
  ASSERT_TRUE(rhythms) << rhythms.error();
  ASSERT_EQ(rhythms->series.size(), 1u);
  EXPECT_EQ(rhythms->series[0].manga.id.text, "reading");
  EXPECT_EQ(rhythms->series[0].rhythm.cadence, records::Cadence::weekly());
  // The third chapter's age: 20 - 7 * 2 = 6 days.
  EXPECT_EQ(rhythms->series[0].rhythm.last_release, kNow - 6 * kDay);
  EXPECT_TRUE(rhythms->stalled.empty());
  // The "local" series has a stored manifest too, but refresh skips that source before it records
  // anything.
  EXPECT_EQ(cache.size(), 1u);

  // A series that is dropped later leaves the cache.
  records::LibraryEntry dropped;
  dropped.manga = storage::testing::manga("mangadex", "reading", "reading");
  dropped.status = records::LibraryStatus::Dropped;
  ASSERT_TRUE(storage::add_to_library(db, dropped));
  // The fetch must come before the size check: an entry leaves only at the end of a refresh whose
  // listing no longer has the series.
  EXPECT_TRUE(fetch_rhythms(db, cache, kNow)->series.empty());
  EXPECT_EQ(cache.size(), 0u);
}

TEST(FetchRhythms, AnUnchangedManifestIsNotReadAgain) {
  auto db = storage::testing::memory_database();
  follow(db, "mangadex", "a");
  ReleaseCache cache;
  ASSERT_EQ(fetch_rhythms(db, cache, kNow)->series.size(), 1u);
  // The same manifest time with the dates gone: the cached dates still answer.
  ASSERT_TRUE(storage::save_series_manifest(db, weekly("mangadex", "a", false), kNow));
  // The stored time still equals the recorded one, so refresh never calls its reader; a read would
  // have found no dates and given no rhythm.
  EXPECT_EQ(fetch_rhythms(db, cache, kNow)->series.size(), 1u);
  // A newer manifest is read.
  ASSERT_TRUE(storage::save_series_manifest(db, weekly("mangadex", "a", false), kNow + 1));
  // Refresh compares for equality, so one second of difference is enough. The undated chapters
  // then replace the cached ones.
  EXPECT_TRUE(fetch_rhythms(db, cache, kNow + 1)->series.empty());
}

TEST(FetchRhythms, StalledSeriesAreListed) {
  auto db = storage::testing::memory_database();
  follow(db, "mangadex", "a");
  ReleaseCache cache;
  // Only the time passed in moves. The last release is then 6 + 61 = 67 days old, far beyond the
  // weekly cadence.
  const auto rhythms = fetch_rhythms(db, cache, kNow + 61 * kDay);
  ASSERT_TRUE(rhythms);
  ASSERT_EQ(rhythms->series.size(), 1u);
  EXPECT_TRUE(rhythms->series[0].rhythm.stalled);
  // A stalled series stays in the series list and has its key listed here as well.
  EXPECT_EQ(rhythms->stalled, (std::vector<records::SeriesRef>{key("mangadex", "a")}));
}

// A series record is read only for a series with a rhythm: one that does not read fails the
// rhythms there, and nowhere else.
TEST(FetchRhythms, ARecordThatDoesNotReadFailsOnlyWhereItIsShown) {
  auto db = storage::testing::memory_database();
  follow(db, "mangadex", "weekly");
  // Followed without a manifest, so the cache gives no answer for it, its rhythm is estimated from
  // no releases, and the fetch moves on before reading its record.
  records::LibraryEntry bare;
  bare.manga = storage::testing::manga("mangadex", "bare", "bare");
  bare.status = records::LibraryStatus::Reading;
  ASSERT_TRUE(storage::add_to_library(db, bare));
  ASSERT_TRUE(db.with_connection([](storage::Connection& c) {
    return c.execute("UPDATE library SET manga_json = 'not json' WHERE manga_id = 'bare'");
  }));
  ReleaseCache cache;
  const auto rhythms = fetch_rhythms(db, cache, kNow);
  ASSERT_TRUE(rhythms) << rhythms.error();
  // Answers are matched to rows by key, so the row of "bare" cannot use up the times meant for
  // "weekly".
  ASSERT_EQ(rhythms->series.size(), 1u);
  EXPECT_EQ(rhythms->series[0].manga.id.text, "weekly");

  ASSERT_TRUE(db.with_connection([](storage::Connection& c) {
    return c.execute("UPDATE library SET manga_json = 'not json' WHERE manga_id = 'weekly'");
  }));
  // The chapter dates still come from the cache, so "weekly" has a rhythm, its record is read, and
  // that one failure ends the whole fetch.
  EXPECT_FALSE(fetch_rhythms(db, cache, kNow));
}

}  // namespace
}  // namespace velpra::ui::data
