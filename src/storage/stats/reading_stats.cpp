/*
 * Computes reading figures for one series or the whole library, mainly from the reading_time,
 * read_chapters, reading_progress and devices tables. Each public function makes one
 * with_connection call and runs its queries inside it, and the first failing query ends the work
 * with its error. SQL does the summing, while streaks, weekly buckets and the zeros for idle days
 * are worked out in memory. The ordered day map from active_days feeds both the streaks and the
 * daily list.
 */
#include "src/storage/stats/reading_stats.h"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "src/records/time.h"
#include "src/storage/devices.h"
#include "src/storage/links/linked_history.h"
#include "src/storage/row_readers.h"
#include "src/storage/try.h"

namespace velpra::storage {
namespace {

// In seconds. The factor 0.25 in stats_of_series turns a count over this span into a weekly rate,
// so the two must change together.
constexpr std::int64_t kFourWeeks = 28 * 86400;

std::expected<records::SeriesStats, StorageError> stats_of_series(Connection& c,
                                                                  const records::SeriesRef& series,
                                                                  std::int64_t now) {
  const std::string_view source = series.first.text;
  const std::string_view manga = series.second.text;
  records::SeriesStats stats;
  // COALESCE turns the NULL sum of a series without reading time into 0. Days are counted as
  // distinct because one day can have a row for each device.
  VELPRA_TRY_ASSIGN(auto totals, (c.query_row<Clamped, Clamped, std::uint32_t>(
                                     "SELECT COALESCE(SUM(seconds), 0), COALESCE(SUM(pages), 0), "
                                     "COUNT(DISTINCT day) FROM reading_time "
                                     "WHERE source_id = ?1 AND manga_id = ?2",
                                     source, manga)));
  if (totals) std::tie(stats.seconds, stats.pages, stats.days) = *totals;
  // Raising now to at least the minimum plus four weeks keeps the subtraction from overflowing for
  // extremely small times. The bound is inclusive: a mark exactly 28 days old counts, one a second
  // older does not.
  VELPRA_TRY_ASSIGN(
      const std::uint32_t marked,
      c.query_value<std::uint32_t>(
          "SELECT COUNT(DISTINCT read_at) FROM read_chapters "
          "WHERE source_id = ?1 AND manga_id = ?2 AND read_at >= ?3",
          source, manga,
          std::max(now, std::numeric_limits<std::int64_t>::min() + kFourWeeks) - kFourWeeks));
  // Chapters marked read together share one time and count once.
  stats.chapters_per_week = static_cast<float>(marked) * 0.25F;
  VELPRA_TRY_ASSIGN(const auto counts, linked_chapter_counts(c, series));
  // Without counts, unread stays unset, which differs from 0. The comparison keeps the difference
  // from going below zero: 5 chapters in total with 7 read gives 0.
  if (counts) stats.unread = counts->total > counts->read ? counts->total - counts->read : 0;
  // This installation's own positions carry the empty device.
  VELPRA_TRY_ASSIGN(stats.last_device,
                    c.query_row<std::string>(
                        "SELECT COALESCE(d.name, 'another device') FROM reading_progress AS p "
                        "LEFT JOIN devices AS d ON d.id = p.device "
                        "WHERE p.source_id = ?1 AND p.manga_id = ?2 AND p.device <> ?3",
                        source, manga, ""));
  return stats;
}

// Days with reading time or with a chapter marked read, with their reading seconds.
std::expected<std::map<std::int64_t, std::uint64_t>, StorageError> active_days(Connection& c) {
  VELPRA_TRY_ASSIGN(
      auto timed, (c.query_list<std::int64_t, Clamped>("SELECT day, SUM(seconds) FROM reading_time "
                                                       "GROUP BY day HAVING SUM(seconds) > 0")));
  std::map<std::int64_t, std::uint64_t> days;
  for (const auto& [day, seconds] : timed) days.emplace(day, seconds);
  // Integer division turns a time in seconds into its UTC day number: 432005 / 86400 is 5.
  VELPRA_TRY_ASSIGN(const auto marked,
                    c.query_list<std::int64_t>(
                        "SELECT DISTINCT read_at / ?1 FROM read_chapters WHERE read_at > 0",
                        std::int64_t{86400}));
  // try_emplace leaves a day that already has reading time untouched, so a read mark can add a day
  // with 0 seconds but never erase seconds.
  for (const std::int64_t day : marked) days.try_emplace(day, 0);
  return days;
}

// Relies on the map's ascending order: a day right after the previous one extends the run, and a
// gap restarts it at 1. After the loop, run is the length of the latest run. Days 10, 11, 12 and
// 14 give runs 1, 2, 3, 1, so the best is 3; the current streak is 1 if today is 15 and 0 if today
// is 16.
void add_streaks(const std::map<std::int64_t, std::uint64_t>& days, std::int64_t today,
                 records::ReadingOverview& overview) {
  std::uint32_t run = 0;
  std::optional<std::int64_t> previous;
  for (const auto& [day, seconds] : days) {
    run = previous && day - 1 == *previous ? run + 1 : 1;
    overview.best_streak = std::max(overview.best_streak, run);
    previous = day;
  }
  overview.streak = previous && *previous >= today - 1 ? run : 0;
}

std::expected<std::vector<std::uint32_t>, StorageError> weekly_chapters(Connection& c,
                                                                        std::int64_t today,
                                                                        std::uint32_t weeks) {
  std::vector<std::uint32_t> counts(weeks, 0);
  // With 12 weeks the lower bound is today - 83, which makes 84 days with today included.
  VELPRA_TRY_ASSIGN(const auto rows,
                    (c.query_list<std::int64_t, Clamped>(
                        "SELECT day, SUM(chapters) FROM reading_time WHERE day >= ?1 "
                        "GROUP BY day",
                        today - 7 * std::int64_t{weeks} + 1)));
  for (const auto& [day, chapters] : rows) {
    // A later day gives a negative distance, and division rounds toward zero: 3 days ahead would
    // be -3 / 7 = 0 and land in the current week.
    if (day > today) continue;
    const std::int64_t week = (today - day) / 7;
    // The query bound already leaves out older days; this check keeps the index below inside the
    // list on its own.
    if (week >= weeks) continue;
    // Week 0 is the current one and takes the last slot. With 12 weeks, a day 83 days back is week
    // 83 / 7 = 11 and takes slot 0.
    std::uint32_t& count = counts[weeks - 1 - static_cast<std::size_t>(week)];
    // Adds in 64 bits and caps the result, so a huge count stays at the 32-bit maximum instead of
    // wrapping to a small one.
    count = static_cast<std::uint32_t>(std::min<std::uint64_t>(
        std::uint64_t{count} + chapters, std::numeric_limits<std::uint32_t>::max()));
  }
  return counts;
}

std::expected<records::ReadingOverview, StorageError> overview_of(Connection& c, std::int64_t now,
                                                                  std::uint32_t window,
                                                                  std::uint32_t weeks,
                                                                  std::uint32_t top) {
  records::ReadingOverview overview;
  const std::int64_t today = records::day_number(now);
  // The char(31) separator keeps id pairs apart: without it, "ab" with "c" and "a" with "bc" would
  // join to the same text and count as one series.
  VELPRA_TRY_ASSIGN(auto totals, (c.query_row<Clamped, Clamped, std::uint32_t>(
                                     "SELECT COALESCE(SUM(seconds), 0), COALESCE(SUM(pages), 0), "
                                     "COUNT(DISTINCT source_id || char(31) || manga_id) "
                                     "FROM reading_time")));
  if (totals) std::tie(overview.seconds, overview.pages, overview.series) = *totals;
  VELPRA_TRY_ASSIGN(overview.chapters, c.query_value<std::uint32_t>(
                                           "SELECT COALESCE(SUM(chapters), 0) FROM reading_time"));

  VELPRA_TRY_ASSIGN(const auto days, active_days(c));
  // Gets the whole history, so the best streak may lie before the daily window.
  add_streaks(days, today, overview);

  // Both ends count, so 182 days start at today - 181. Widening the window before subtracting
  // matters for 0: first_day becomes today + 1 and the list stays empty, where unsigned arithmetic
  // would wrap.
  overview.first_day = today - (std::int64_t{window} - 1);
  overview.daily.reserve(window);
  for (std::int64_t day = overview.first_day; day <= today; ++day) {
    const auto found = days.find(day);
    overview.daily.push_back(found == days.end() ? 0 : found->second);
  }
  VELPRA_TRY_ASSIGN(overview.weekly_chapters, weekly_chapters(c, today, weeks));

  VELPRA_TRY_ASSIGN(auto most, (c.query_list<std::string, std::string, Clamped>(
                                   "SELECT source_id, manga_id, SUM(seconds) AS total "
                                   "FROM reading_time GROUP BY source_id, manga_id "
                                   "HAVING total > 0 ORDER BY total DESC LIMIT ?1",
                                   top)));
  overview.top.reserve(most.size());
  // Not const, so that the id strings can be moved into the series key.
  for (auto& [source, manga, seconds] : most) {
    overview.top.emplace_back(series_key(std::move(source), std::move(manga)), seconds);
  }

  // Needed by the row reader below, which labels this installation's time with it. The left join
  // there keeps time from devices that aren't in the devices table, with a NULL name.
  VELPRA_TRY_ASSIGN(const std::string this_device, device_name(c));
  VELPRA_TRY_ASSIGN(
      overview.devices,
      c.query_mapped("SELECT t.device, d.name, SUM(t.seconds) AS total FROM reading_time AS t "
                     "LEFT JOIN devices AS d ON d.id = t.device GROUP BY t.device "
                     "HAVING total > 0 ORDER BY total DESC",
                     [&](const Row& row) { return read_device_reading_row(row, this_device); }));
  return overview;
}

}  // namespace

std::expected<records::SeriesStats, StorageError> series_stats(LibraryDatabase& db,
                                                               const records::SeriesRef& series,
                                                               std::int64_t now) {
  return db.with_connection([&](Connection& c) { return stats_of_series(c, series, now); });
}

// `days` sizes only the daily list and `weeks` only the weekly one; totals, streaks, top series
// and device times cover all stored reading.
std::expected<records::ReadingOverview, StorageError> reading_time_stats(LibraryDatabase& db,
                                                                         std::int64_t now,
                                                                         std::uint32_t days,
                                                                         std::uint32_t weeks,
                                                                         std::uint32_t top) {
  return db.with_connection([&](Connection& c) { return overview_of(c, now, days, weeks, top); });
}

}  // namespace velpra::storage
