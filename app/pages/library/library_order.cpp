#include "app/pages/library/library_order.h"

#include <algorithm>
#include <string_view>

#include "base/text/case_mapping.h"

namespace velpra::ui::pages::library {

using records::LibraryEntry;
using records::LibraryStatus;
using velpra::settings::LibrarySort;

std::int64_t last_activity_unix(const LibraryEntry& entry) {
  return entry.last_read_at_unix.value_or(entry.added_at_unix);
}

std::uint32_t unread_count(const LibraryEntry& entry) {
  if (!entry.chapters) return 0;
  const auto [read, total] = *entry.chapters;
  if (read > 0) {
    return total > read && entry.status != LibraryStatus::Dropped ? total - read : 0;
  }
  return entry.status == LibraryStatus::Reading ? total : 0;
}

std::vector<std::string> library_title_keys(const LibraryRows& rows) {
  std::vector<std::string> keys;
  keys.reserve(rows.size());
  for (const auto& row : rows) keys.push_back(text::lowercase(row.manga.title));
  return keys;
}

namespace {

// (key, index in the list) pairs: no two are equal, so an unstable sort gives the stable order.
void order_library_by_title(const LibraryRows& rows, Positions& positions,
                            const std::vector<std::string>* title_keys) {
  std::vector<std::string> own;
  if (!title_keys) {
    own.reserve(positions.size());
    for (std::size_t p : positions) own.push_back(text::lowercase(rows[p].manga.title));
  }
  std::vector<std::pair<std::string_view, std::size_t>> pairs;
  pairs.reserve(positions.size());
  for (std::size_t i = 0; i < positions.size(); ++i) {
    pairs.emplace_back(title_keys ? std::string_view((*title_keys)[positions[i]])
                                  : std::string_view(own[i]),
                       i);
  }
  // string_view compares its bytes as unsigned values, a prefix first.
  std::sort(pairs.begin(), pairs.end());
  Positions ordered;
  ordered.reserve(positions.size());
  for (const auto& pair : pairs) ordered.push_back(positions[pair.second]);
  positions = std::move(ordered);
}

}  // namespace

namespace {

// Whether the stable sort by `before` and then moving the pinned rows in front leave `positions`
// as they are: the pinned rows come first and each part is in order. The rows come from the query
// in the page's first order, so the default sort finds them ordered.
template <class Before>
bool already_ordered(const LibraryRows& rows, const Positions& positions, const Before& before) {
  for (std::size_t i = 1; i < positions.size(); ++i) {
    const bool pinned_before = rows[positions[i - 1]].pinned;
    const bool pinned = rows[positions[i]].pinned;
    if (pinned && !pinned_before) return false;
    if (pinned == pinned_before && before(positions[i], positions[i - 1])) return false;
  }
  return true;
}

template <class Before>
void stable_order(const LibraryRows& rows, Positions& positions, const Before& before) {
  if (already_ordered(rows, positions, before)) return;
  std::ranges::stable_sort(positions, before);
  // A second pass after the choice's order, so each part keeps that order.
  std::ranges::stable_partition(positions, [&](std::size_t p) { return rows[p].pinned; });
}

}  // namespace

void order_library_positions(const LibraryRows& rows, Positions& positions, LibrarySort sort,
                             const std::vector<std::string>* title_keys) {
  if (positions.size() < 2) return;
  const auto row = [&](std::size_t p) -> const LibraryEntry& { return rows[p]; };
  switch (sort) {
    case LibrarySort::LastRead:
      stable_order(rows, positions, [&](std::size_t a, std::size_t b) {
        return last_activity_unix(row(a)) > last_activity_unix(row(b));
      });
      break;
    case LibrarySort::Added:
      stable_order(rows, positions, [&](std::size_t a, std::size_t b) {
        return row(a).added_at_unix > row(b).added_at_unix;
      });
      break;
    case LibrarySort::Title:
      order_library_by_title(rows, positions, title_keys);
      std::ranges::stable_partition(positions, [&](std::size_t p) { return row(p).pinned; });
      break;
    case LibrarySort::Unread:
      stable_order(rows, positions, [&](std::size_t a, std::size_t b) {
        const auto ua = unread_count(row(a));
        const auto ub = unread_count(row(b));
        if (ua != ub) return ua > ub;
        return last_activity_unix(row(a)) > last_activity_unix(row(b));
      });
      break;
    case LibrarySort::Updated:
      stable_order(rows, positions, [&](std::size_t a, std::size_t b) {
        const auto& ta = row(a).last_update_unix;
        const auto& tb = row(b).last_update_unix;
        if (ta.has_value() != tb.has_value()) return ta.has_value();
        if (ta && *ta != *tb) return *ta > *tb;
        return last_activity_unix(row(a)) > last_activity_unix(row(b));
      });
      break;
  }
}

}  // namespace velpra::ui::pages::library
