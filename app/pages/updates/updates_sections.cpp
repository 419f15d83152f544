/*
 * Flattens the updates and the release rhythms into one sequence of parts, headings followed by
 * runs of rows, which the memo keeps between redraws. Updates come first, grouped by age label and
 * then by series; the series expected soon and the stalled ones follow. Rows are carried as
 * positions into the two input lists, so parts must be read against the same lists they were built
 * from. The chapter helpers take such a group of positions and put it in chapter order for labels.
 */
#include "app/pages/updates/updates_sections.h"

#include <algorithm>
#include <limits>
#include <string_view>
#include <unordered_map>

#include <fmt/format.h>

#include "base/text/chapter_number.h"

namespace velpra::ui::pages::updates {

namespace {

constexpr std::int64_t kExpectedWithin = 7 * kSecondsPerDay;

// Borrows its text from the updates list, so a key must not outlive that list; the map holding
// these lives only during the build.
struct UpdatesSeriesKey {
  std::string_view source;
  std::string_view id;
  friend bool operator==(const UpdatesSeriesKey&, const UpdatesSeriesKey&) = default;
};

struct UpdatesSeriesKeyHash {
  std::size_t operator()(const UpdatesSeriesKey& key) const noexcept {
    const auto a = std::hash<std::string_view>{}(key.source);
    // Shifting the first hash in makes the two fields count differently; a plain xor would give 0
    // whenever source and id were equal.
    return a ^ (std::hash<std::string_view>{}(key.id) + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
  }
};

struct DayGroup {
  std::string_view label;
  std::vector<SeriesGroup> series;
};

template <class T>
void push_runs(UpdatesParts& out, const std::vector<T>& items, auto make_run) {
  // The last run takes what is left: 2 * kRunLength + 1 items give three runs, the third with one
  // item. No items give no run.
  for (std::size_t at = 0; at < items.size(); at += kRunLength) {
    const auto end = std::min(items.size(), at + kRunLength);
    out.push_back(make_run(std::vector<T>(items.begin() + static_cast<std::ptrdiff_t>(at),
                                          items.begin() + static_cast<std::ptrdiff_t>(end))));
  }
}

void push_rhythm_section(UpdatesParts& out, std::string_view label,
                         const std::vector<std::size_t>& positions) {
  out.push_back(Heading{label, false});
  push_runs(out, positions,
            [](std::vector<std::size_t> run) { return RhythmRows{std::move(run)}; });
}

// The words "inf", "infinity" and "nan" read too, so a "nan" ranks after an "inf"; any other
// text sorts as the largest finite value.
double chapter_key(std::string_view number) {
  return text::chapter_number_key(number, std::numeric_limits<double>::max());
}

// Expects a non-negative b, since a sum too low for the type would also come back as the maximum.
std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (__builtin_add_overflow(a, b, &out)) return std::numeric_limits<std::int64_t>::max();
  return out;
}

}  // namespace

UpdatesParts build_updates_sections(const UpdatesList& updates, const records::Rhythms& rhythms,
                                    bool stalled_expanded, std::int64_t now_unix) {
  UpdatesParts out;
  const std::int64_t day_start = utc_day_start(now_unix);

  std::vector<DayGroup> days;
  std::unordered_map<UpdatesSeriesKey, std::size_t, UpdatesSeriesKeyHash> series_in_day;
  for (std::size_t i = 0; i < updates.size(); ++i) {
    const auto& row = updates[i];
    const auto label = age_label(row.found_at, day_start);
    // Only the latest group is compared, so rows sharing a label must be adjacent in the list; a
    // label that came back later would open a second group.
    if (days.empty() || days.back().label != label) {
      days.push_back({label, {}});
      series_in_day.clear();
    }
    auto& day = days.back();
    const UpdatesSeriesKey key{row.manga.attribution.source.text, row.manga.id.text};
    // The size is read before the group is added, so it is the new group's index. Rows of series
    // A, B, A under one label give the groups {0, 2} and {1}.
    const auto [found, added] = series_in_day.try_emplace(key, day.series.size());
    if (added) {
      day.series.push_back({i});
    } else {
      day.series[found->second].push_back(i);
    }
  }
  if (days.empty()) out.push_back(Nothing{});
  for (std::size_t d = 0; d < days.size(); ++d) {
    out.push_back(Heading{days[d].label, d == 0});
    push_runs(out, days[d].series,
              [](std::vector<SeriesGroup> run) { return UpdateRows{std::move(run)}; });
  }

  const auto& series = rhythms.series;
  const std::int64_t horizon = saturating_add(now_unix, kExpectedWithin);
  std::vector<std::size_t> soon;
  std::vector<std::size_t> stalled;
  for (std::size_t i = 0; i < series.size(); ++i) {
    const auto& rhythm = series[i].rhythm;
    // Stalled is tested first, so a series lands in one section at most. There is no lower bound
    // on the expected time, so an overdue series still counts as soon.
    if (rhythm.stalled) {
      stalled.push_back(i);
    } else if (rhythm.cadence.kind != records::Cadence::Kind::Irregular &&
               rhythm.next_expected <= horizon) {
      soon.push_back(i);
    }
  }
  std::ranges::stable_sort(soon, [&](std::size_t a, std::size_t b) {
    return series[a].rhythm.next_expected < series[b].rhythm.next_expected;
  });
  // Latest release first, and sorted before the cut below, so the collapsed section keeps the most
  // recently released series.
  std::ranges::stable_sort(stalled, [&](std::size_t a, std::size_t b) {
    return series[a].rhythm.last_release > series[b].rhythm.last_release;
  });
  if (!soon.empty()) push_rhythm_section(out, kExpectedSoon, soon);
  if (!stalled.empty()) {
    const std::size_t total = stalled.size();
    // The size check keeps resize from growing the list, which would add zeros that read as
    // position 0. With a limit of five, eight stalled series leave five rows and a count of 3
    // more.
    if (!stalled_expanded && total >= kStalledShown) stalled.resize(kStalledShown);
    push_rhythm_section(out, kStalled, stalled);
    if (total > stalled.size()) out.push_back(MoreStalled{total - stalled.size()});
  }
  return out;
}

// Returns the same positions, lowest chapter first; chapters with equal numbers keep their list
// order.
SeriesGroup order_group_chapters(const UpdatesList& updates, const SeriesGroup& group) {
  std::vector<std::pair<double, std::size_t>> keyed;
  keyed.reserve(group.size());
  for (std::size_t p : group) keyed.emplace_back(chapter_key(updates[p].number), p);
  // The total order: -0 before +0, NaN after infinity, so every comparison is defined.
  std::ranges::stable_sort(keyed, [](const auto& a, const auto& b) {
    return text::total_order_less(a.first, b.first);
  });
  SeriesGroup out;
  out.reserve(group.size());
  for (const auto& [key, p] : keyed) out.push_back(p);
  return out;
}

// Chapters 12, 10 and 11 give "Ch. 10–12 · 3 new". The count is of rows, so gaps in the range
// don't show and duplicates count twice.
std::string group_chapter_label(const UpdatesList& updates, const SeriesGroup& group) {
  if (group.empty()) return {};
  if (group.size() == 1) return fmt::format("Ch. {}", updates[group.front()].number);
  const auto ordered = order_group_chapters(updates, group);
  return fmt::format("Ch. {}\u2013{} \u00b7 {} new", updates[ordered.front()].number,
                     updates[ordered.back()].number, group.size());
}

std::shared_ptr<const UpdatesParts> UpdatesSectionsMemo::get(const UpdatesPtr& updates,
                                                             const RhythmsPtr& rhythms,
                                                             bool stalled_expanded,
                                                             std::int64_t now_unix) {
  const bool keep = updates && rhythms;
  // Keyed by the start of the day, not by now_unix, which would differ at nearly every redraw. A
  // missing list is built as an empty one, with keep false.
  return cell_.get({updates, rhythms, utc_day_start(now_unix), stalled_expanded}, keep, [&] {
    return build_updates_sections(updates ? *updates : UpdatesList{},
                                  rhythms ? *rhythms : records::Rhythms{}, stalled_expanded,
                                  now_unix);
  });
}

}  // namespace velpra::ui::pages::updates
