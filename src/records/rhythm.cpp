#include "src/records/rhythm.h"

#include <algorithm>
#include <cmath>

#include "base/text/case_mapping.h"
#include "base/text/chapter_number.h"
#include "base/text/white_space.h"

namespace velpra::records {
namespace {

// A whole number of up to 15 digits without a leading zero is its own canonical form (a double
// holds it exactly); it is by far the most common number, so it skips the parse.
bool is_plain_whole_number(std::string_view text) {
  if (text.empty() || text.size() > 15 || (text.size() > 1 && text.front() == '0')) return false;
  return std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

std::string chapter_key(std::string_view number) {
  if (is_plain_whole_number(number)) return std::string(number);
  if (auto canonical = text::canonical_chapter_number(number)) return *std::move(canonical);
  return text::lowercase(text::trim_white_space(number));
}

Cadence classify(std::int64_t interval, std::int64_t spread) {
  if (static_cast<double>(spread) > 0.35 * static_cast<double>(interval)) {
    return Cadence::irregular();
  }
  const double days = static_cast<double>(interval) / static_cast<double>(kSecondsPerDay);
  if (days >= 5 && days <= 9) return Cadence::weekly();
  if (days >= 11 && days <= 17) return Cadence::biweekly();
  if (days >= 25 && days <= 35) return Cadence::monthly();
  const auto rounded = static_cast<std::int64_t>(std::round(days));
  return Cadence::every(std::max<std::int64_t>(rounded, 1));
}

}  // namespace

std::vector<ChapterTime> chapter_release_times(std::span<const Chapter> chapters) {
  std::vector<ChapterTime> out;
  for (const auto& chapter : chapters) {
    if (chapter.published_at_unix) out.emplace_back(chapter.number, *chapter.published_at_unix);
  }
  return out;
}

std::int64_t median_seconds(std::vector<std::int64_t> values) {
  std::ranges::sort(values);
  const std::size_t mid = values.size() / 2;
  if (values.size() % 2 == 1) return values[mid];
  // Summed in 128 bits so that two large values cannot overflow; the division truncates toward
  // zero also when the two middle values differ in sign.
  const auto sum = static_cast<__int128>(values[mid - 1]) + values[mid];
  return static_cast<std::int64_t>(sum / 2);
}

std::optional<Rhythm> estimate_rhythm(std::string_view source,
                                      std::span<const ChapterTime> chapters,
                                      std::span<const ChapterTime> updates, std::int64_t now) {
  if (source == "local") return std::nullopt;
  // Each chapter key once, at its earliest time: sorted by key, then time, the first of a key.
  std::vector<std::pair<std::string, std::int64_t>> keyed;
  keyed.reserve(chapters.size() + updates.size());
  for (const auto entries : {chapters, updates}) {
    for (const auto& [number, at] : entries) {
      if (at < 1 || at > now + kSecondsPerDay) continue;
      keyed.emplace_back(chapter_key(number), std::min(at, now));
    }
  }
  std::ranges::sort(keyed);
  std::vector<std::int64_t> times;
  times.reserve(keyed.size());
  for (std::size_t i = 0; i < keyed.size(); ++i) {
    if (i == 0 || keyed[i].first != keyed[i - 1].first) times.push_back(keyed[i].second);
  }
  std::ranges::sort(times);
  std::vector<std::int64_t> releases;
  for (const std::int64_t at : times) {
    if (releases.empty() || at - releases.back() >= kSecondsPerDay) releases.push_back(at);
  }
  if (releases.size() < 3) return std::nullopt;

  const std::size_t first = releases.size() > kRhythmWindow ? releases.size() - kRhythmWindow : 0;
  std::vector<std::int64_t> gaps;
  for (std::size_t i = first + 1; i < releases.size(); ++i) {
    gaps.push_back(releases[i] - releases[i - 1]);
  }
  const std::int64_t interval = median_seconds(gaps);
  std::vector<std::int64_t> deviations;
  deviations.reserve(gaps.size());
  for (const std::int64_t gap : gaps)
    deviations.push_back(gap > interval ? gap - interval : interval - gap);
  const std::int64_t spread = median_seconds(std::move(deviations));

  Rhythm rhythm;
  rhythm.cadence = classify(interval, spread);
  rhythm.interval = interval;
  rhythm.last_release = releases.back();
  rhythm.next_expected = rhythm.last_release + interval;
  rhythm.stalled = now - rhythm.last_release > std::max(3 * interval, kStalledFloorSeconds);
  return rhythm;
}

}  // namespace velpra::records
