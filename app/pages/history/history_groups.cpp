/*
 * Sorts the history into labelled groups in one pass, then flattens them into headings and short
 * runs of positions. The memo in front keeps the result for one list object and one UTC day.
 */
#include "app/pages/history/history_groups.h"

#include <algorithm>
#include <iterator>

namespace velpra::ui::pages::history {

namespace {

struct HistoryGroup {
  // A view, so the label's text must outlive the group and the Heading made from it.
  std::string_view label;
  std::vector<std::size_t> rows;
};

}  // namespace

HistoryParts group_history_by_age(const HistoryList& history, std::int64_t now_unix) {
  HistoryParts out;
  if (history.empty()) {
    out.push_back(Nothing{});
    return out;
  }
  const std::int64_t day_start = utc_day_start(now_unix);
  // At most six labels, so a search among the groups is short.
  std::vector<HistoryGroup> groups;
  for (std::size_t i = 0; i < history.size(); ++i) {
    const auto& row = history[i];
    // Pinning wins over age: a pinned row never enters a date group.
    const auto label = row.pinned ? kPinnedGroup : age_label(row.updated_at_unix, day_start);
    auto group = std::ranges::find(groups, label, &HistoryGroup::label);
    if (group == groups.end()) {
      groups.push_back({label, {}});
      // push_back may reallocate, so the iterator is taken afresh.
      group = std::prev(groups.end());
    }
    group->rows.push_back(i);
  }
  // Stability keeps the date groups in their order of arrival.
  std::ranges::stable_partition(groups,
                                [](const HistoryGroup& g) { return g.label == kPinnedGroup; });
  for (std::size_t g = 0; g < groups.size(); ++g) {
    out.push_back(Heading{groups[g].label, g == 0});
    const auto& rows = groups[g].rows;
    // 25 rows give runs of 12, 12 and 1.
    for (std::size_t at = 0; at < rows.size(); at += kRunLength) {
      const auto end = std::min(rows.size(), at + kRunLength);
      out.push_back(
          Rows{std::vector<std::size_t>(rows.begin() + static_cast<std::ptrdiff_t>(at),
                                        rows.begin() + static_cast<std::ptrdiff_t>(end))});
    }
  }
  return out;
}

std::shared_ptr<const HistoryParts> HistoryGroupsMemo::get(const HistoryPtr& history,
                                                           std::int64_t now_unix) {
  // Keying by day start lets the clock tick without regrouping. Holding the list pointer in the
  // key keeps its address from being reused.
  return cell_.get({history, utc_day_start(now_unix)}, history != nullptr, [&] {
    return group_history_by_age(history ? *history : HistoryList{}, now_unix);
  });
}

}  // namespace velpra::ui::pages::history
