#include "app/pages/library/library_model.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "app/widgets/card_grid.h"
#include "src/records/library_status.h"

namespace velpra::ui::pages::library {

using records::LibraryEntry;
using records::LibraryStatus;

std::vector<LibraryTab> library_filter_items(const records::Shelves* shelves,
                                             const records::Rhythms* rhythms,
                                             const records::Duplicates* duplicates) {
  std::vector<LibraryTab> tabs;
  tabs.push_back({LibraryTabKind::All, {}, 0, "All"});
  tabs.push_back({LibraryTabKind::Favorites, {}, 0, "Favorites"});
  for (const auto status :
       {LibraryStatus::Reading, LibraryStatus::Planned, LibraryStatus::Completed,
        LibraryStatus::OnHold, LibraryStatus::Dropped}) {
    tabs.push_back({LibraryTabKind::Status, status, 0, std::string(records::status_label(status))});
  }
  if (shelves) {
    for (const auto& shelf : shelves->shelves) {
      tabs.push_back({LibraryTabKind::Shelf, {}, shelf.id, shelf.name});
    }
  }
  if (rhythms && !rhythms->stalled.empty())
    tabs.push_back({LibraryTabKind::Stalled, {}, 0, "Stalled"});
  if (duplicates && !duplicates->groups.empty()) {
    tabs.push_back({LibraryTabKind::Duplicates, {}, 0, "Duplicates"});
  }
  return tabs;
}

std::size_t clamp_tab(std::size_t position, std::size_t tab_count) {
  if (tab_count == 0) return 0;
  return std::min(position, tab_count - 1);
}

LibraryTabSets library_tab_sets(const records::Rhythms* rhythms,
                                const records::Duplicates* duplicates) {
  LibraryTabSets sets;
  if (rhythms) sets.stalled.insert(rhythms->stalled.begin(), rhythms->stalled.end());
  if (duplicates) sets.grouped.insert(duplicates->grouped.begin(), duplicates->grouped.end());
  return sets;
}

bool is_on_shelf(const records::Shelves* shelves, std::int64_t shelf_id,
                 const records::SeriesRef& series) {
  if (!shelves) return false;
  const auto found = shelves->members.find(shelf_id);
  return found != shelves->members.end() && found->second.contains(series);
}

bool row_in_tab(const LibraryEntry& row, const LibraryTab& tab, const records::Shelves* shelves,
                const LibraryTabSets& sets) {
  switch (tab.kind) {
    case LibraryTabKind::All:
      return true;
    case LibraryTabKind::Favorites:
      return row.favorite;
    case LibraryTabKind::Status:
      return row.status == tab.status;
    case LibraryTabKind::Shelf:
      return is_on_shelf(shelves, tab.shelf_id, records::series_ref(row.manga));
    case LibraryTabKind::Stalled:
      return sets.stalled.contains(records::series_ref(row.manga));
    case LibraryTabKind::Duplicates:
      return sets.grouped.contains(records::series_ref(row.manga));
  }
  return false;
}

std::optional<std::size_t> library_matches_tab(const LibraryRows& rows, std::size_t from,
                                               std::size_t end, const LibraryTab& tab,
                                               const records::Shelves* shelves,
                                               const LibraryTabSets& sets,
                                               std::string_view lowered_filter,
                                               const std::vector<std::string>& title_keys) {
  end = std::min(end, rows.size());
  for (std::size_t p = from; p < end; ++p) {
    if (!row_in_tab(rows[p], tab, shelves, sets)) continue;
    if (!lowered_filter.empty() &&
        std::string_view(title_keys[p]).find(lowered_filter) == std::string_view::npos) {
      continue;
    }
    return p;
  }
  return std::nullopt;
}

Positions library_filtered_positions(const LibraryRows& rows, const LibraryTab& tab,
                                     const records::Shelves* shelves, const LibraryTabSets& sets,
                                     std::string_view lowered_filter,
                                     const std::vector<std::string>& title_keys) {
  Positions out;
  std::size_t from = 0;
  while (auto p = library_matches_tab(rows, from, rows.size(), tab, shelves, sets, lowered_filter,
                                      title_keys)) {
    out.push_back(*p);
    from = *p + 1;
  }
  return out;
}

std::vector<std::size_t> library_tab_counts(const LibraryRows& rows,
                                            const std::vector<LibraryTab>& tabs,
                                            const records::Shelves* shelves,
                                            const LibraryTabSets& sets) {
  std::vector<std::size_t> counts(tabs.size(), 0);
  // The tabs of series sets (shelves, stalled, grouped) walk their members against the rows' keys,
  // made once, instead of making every row's key again for each such tab.
  // The keys point into the rows: nothing is copied.
  using RowKey = std::pair<std::string_view, std::string_view>;
  struct RowKeyHash {
    std::size_t operator()(const RowKey& k) const {
      const std::hash<std::string_view> h;
      return h(k.first) * 31 + h(k.second);
    }
  };
  std::unordered_map<RowKey, std::size_t, RowKeyHash> row_keys;
  const auto members_in_rows = [&](const auto& members) {
    if (row_keys.empty() && !rows.empty()) {
      row_keys.reserve(rows.size());
      for (const auto& row : rows) ++row_keys[{row.manga.attribution.source.text, row.manga.id.text}];
    }
    std::size_t count = 0;
    for (const records::SeriesRef& member : members) {
      const auto found = row_keys.find(RowKey{member.first.text, member.second.text});
      if (found != row_keys.end()) count += found->second;
    }
    return count;
  };
  for (std::size_t t = 0; t < tabs.size(); ++t) {
    const auto& tab = tabs[t];
    switch (tab.kind) {
      case LibraryTabKind::All:
        counts[t] = rows.size();
        break;
      case LibraryTabKind::Shelf:
        if (shelves) {
          if (const auto found = shelves->members.find(tab.shelf_id);
              found != shelves->members.end()) {
            counts[t] = members_in_rows(found->second);
          }
        }
        break;
      case LibraryTabKind::Stalled:
        counts[t] = members_in_rows(sets.stalled);
        break;
      case LibraryTabKind::Duplicates:
        counts[t] = members_in_rows(sets.grouped);
        break;
      case LibraryTabKind::Favorites:
      case LibraryTabKind::Status:
        for (const auto& row : rows) counts[t] += row_in_tab(row, tab, shelves, sets) ? 1 : 0;
        break;
    }
  }
  return counts;
}

std::string selection_key(const records::SeriesRef& series) {
  std::string key = series.first.text;
  key += '\x1F';
  key += series.second.text;
  return key;
}

std::string selection_key(const records::Manga& manga) {
  return selection_key(records::series_ref(manga));
}

std::optional<float> library_progress(const LibraryEntry& row) {
  std::optional<float> in_chapter;
  if (row.progress && row.progress->page_count != 0) {
    in_chapter = std::min(1.0f, static_cast<float>(row.progress->page_index + 1) /
                                    static_cast<float>(row.progress->page_count));
  }
  if (row.chapters && row.chapters->total != 0) {
    const float extra = in_chapter && *in_chapter < 1.0f ? *in_chapter : 0.0f;
    const float p =
        (static_cast<float>(row.chapters->read) + extra) / static_cast<float>(row.chapters->total);
    return std::clamp(p, 0.0f, 1.0f);
  }
  return in_chapter;
}

std::optional<std::string> unread_badge(const LibraryEntry& row) {
  const auto unread = unread_count(row);
  if (unread == 0) return std::nullopt;
  return std::to_string(unread) + " unread";
}

std::uint32_t continue_page(const records::LibraryProgress& progress) {
  return progress.page_index + 1;
}

std::size_t library_part_count(bool duplicates_tab, std::size_t groups, std::size_t shown,
                               velpra::settings::LibraryView view, std::optional<float> width,
                               bool responsive) {
  if (duplicates_tab) return std::max<std::size_t>(1, groups);
  if (shown == 0) return 1;
  if (view == velpra::settings::LibraryView::List) {
    return (shown + kRowsPerPart - 1) / kRowsPerPart;
  }
  if (!width) return 1;
  const std::size_t columns = widgets::card_grid_columns(*width, kLibraryCardWidth, responsive);
  return (shown + columns - 1) / columns;
}

float library_section_spacing(velpra::settings::LibraryView view) {
  return view == velpra::settings::LibraryView::List ? 4.0f : 24.0f;
}

}  // namespace velpra::ui::pages::library
