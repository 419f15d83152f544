/*
 * Works out what the library page shows from the loaded rows: its tabs, which rows belong to each,
 * the counts beside them, reading progress and the number of parts the list is drawn in. Shelves,
 * rhythms and duplicates may be null, and then add no tabs or members. `library_tab_sets` turns
 * the latter two into sets, which the row test and the counts both use. That test and
 * `library_tab_counts` decide membership by separate routes, so a change to what a tab contains
 * has to be made in both. Nothing is kept between calls.
 */
#include "app/pages/library/library_model.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <cmath>
#include <string_view>
#include <utility>

#include "app/data/mutations.h"
#include "app/widgets/card_grid.h"
#include "src/records/library_status.h"

namespace velpra::ui::pages::library {

using records::LibraryEntry;
using records::LibraryStatus;

// The first seven tabs are fixed: All, Favorites and five statuses. Shelves follow in their given
// order, and the last two tabs appear only when they would have content, so the number of tabs can
// change while a position is remembered.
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

// Keeps a remembered position valid after tabs have gone: position 9 of 7 tabs becomes 6. No tabs
// gives 0, which is then not a valid index.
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

bool is_stalled(const LibraryTabSets& sets, const records::SeriesRef& series) {
  return sets.stalled.contains(series);
}

bool in_duplicate_group(const LibraryTabSets& sets, const LibraryEntry& row) {
  return sets.grouped.contains(records::series_ref(row.manga));
}

// Says whether one row belongs to the tab, without regard to the text filter. A shelf tab has no
// rows while the shelves are null.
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
      return shelves &&
             data::shelf_contains(*shelves, tab.shelf_id, records::series_ref(row.manga));
    case LibraryTabKind::Stalled:
      return is_stalled(sets, records::series_ref(row.manga));
    case LibraryTabKind::Duplicates:
      return in_duplicate_group(sets, row);
  }
  return false;
}

// Finds the first matching row in [from, end). `title_keys` runs parallel to `rows` and needs an
// entry for each row when a filter is given. The search is by exact bytes, so both sides must
// already be lowered in the same way.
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

// Resumes the search one past each hit, so rows are visited once and positions come out ascending.
// They index `rows`, not the filtered list.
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

namespace {

// The rows' series keys in one open-addressed table, for the tabs that count members of a series
// set (shelves, stalled, grouped): each member is looked up once. The keys are copied into one
// text, so that a lookup compares against it and not against rows scattered over the heap; the
// full hash is kept to compare first. A key the query lists twice counts twice, as its rows are
// shown twice.
class RowKeyTable {
 public:
  explicit RowKeyTable(const LibraryRows& rows) {
    // A power of two at least twice the number of rows: 20 rows give 64 slots. This lets `mask_`
    // replace a division, and leaves at least half the slots empty, which `find` relies on to
    // stop.
    std::size_t size = 16;
    while (size < rows.size() * 2) size *= 2;
    mask_ = size - 1;
    slots_.assign(size, Slot{});
    keys_.reserve(rows.size());
    counts_.reserve(rows.size());
    for (const auto& row : rows) {
      const auto& m = row.manga;
      const std::size_t h = hash(m.attribution.source.text, m.id.text);
      Slot* slot = find(h, m.attribution.source.text, m.id.text);
      // A new key. Its number is the size of `counts_` before the push, and its start is the size
      // of `text_` before the append, so both must be read ahead of those steps.
      if (slot->key == kEmpty) {
        *slot = {h, static_cast<std::uint32_t>(counts_.size())};
        keys_.push_back({static_cast<std::uint32_t>(text_.size()),
                         static_cast<std::uint32_t>(m.attribution.source.text.size()),
                         static_cast<std::uint32_t>(m.id.text.size())});
        text_ += m.attribution.source.text;
        text_ += m.id.text;
        counts_.push_back(0);
      }
      ++counts_[slot->key];
    }
  }

  std::size_t count(const records::SeriesRef& key) {
    const std::size_t h = hash(key.first.text, key.second.text);
    const Slot* slot = find(h, key.first.text, key.second.text);
    return slot->key == kEmpty ? 0 : counts_[slot->key];
  }

 private:
  // Marks a free slot and can therefore not serve as a key number.
  static constexpr std::uint32_t kEmpty = UINT32_MAX;
  struct Slot {
    std::size_t hash = 0;
    std::uint32_t key = kEmpty;
  };
  // Ids are short: eight bytes at a time with a multiply, inline, costs a fraction of the
  // library's byte hash. The source's length is mixed in, so ("ab", "c") and ("a", "bc") differ.
  static std::uint64_t mix_in(std::uint64_t h, std::string_view bytes) {
    constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ULL;
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
      // Copied with `memcpy` because the bytes need not be aligned for a 64 bit read.
      std::uint64_t chunk;
      std::memcpy(&chunk, bytes.data() + i, 8);
      h = (h ^ chunk) * kMul;
      h ^= h >> 29;
    }
    // The last 0 to 7 bytes, padded with zeros: an 11 byte id gives one full chunk and a tail of
    // 3. Mixing in the length tells such padding from real zero bytes.
    std::uint64_t tail = 0;
    std::memcpy(&tail, bytes.data() + i, bytes.size() - i);
    h = (h ^ tail ^ (std::uint64_t{bytes.size()} << 56)) * kMul;
    return h ^ (h >> 32);
  }
  static std::size_t hash(std::string_view source, std::string_view id) {
    return mix_in(mix_in(0x243F6A8885A308D3ULL, source), id);
  }
  // The slot holding the key, else the empty slot where it would go.
  Slot* find(std::size_t h, std::string_view source, std::string_view id) {
    // Linear probing that wraps at the end through the mask. Nothing is ever removed, so the first
    // empty slot proves the key absent.
    for (std::size_t at = h & mask_;; at = (at + 1) & mask_) {
      Slot& slot = slots_[at];
      if (slot.key == kEmpty) return &slot;
      if (slot.hash == h && same(slot.key, source, id)) return &slot;
    }
  }
  // Lengths are compared first, which also ties the split between source and id to the same place.
  bool same(std::uint32_t key, std::string_view source, std::string_view id) const {
    const Key& k = keys_[key];
    const std::string_view text(text_);
    return k.source == source.size() && k.id == id.size() &&
           text.substr(k.start, k.source) == source && text.substr(k.start + k.source, k.id) == id;
  }
  std::size_t mask_ = 0;
  std::vector<Slot> slots_;
  struct Key {
    std::uint32_t start, source, id;  // in `text_`: the source's bytes, then the id's
  };
  std::string text_;
  std::vector<Key> keys_;
  std::vector<std::uint32_t> counts_;
};

}  // namespace

std::vector<std::size_t> library_tab_counts(const LibraryRows& rows,
                                            const std::vector<LibraryTab>& tabs,
                                            const records::Shelves* shelves,
                                            const LibraryTabSets& sets) {
  std::vector<std::size_t> counts(tabs.size(), 0);
  // Favorites and the statuses from one walk over the rows.
  std::size_t favorites = 0;
  // Indexed by the status' numeric value. Values of 8 and above are left out here and read as 0
  // below, so a larger enum needs a larger array.
  std::array<std::size_t, 8> by_status{};
  for (const auto& row : rows) {
    favorites += row.favorite ? 1 : 0;
    const auto s = static_cast<std::size_t>(row.status);
    if (s < by_status.size()) ++by_status[s];
  }
  // Built on the first tab that needs it and then shared by the others. With no such tab the rows'
  // keys are never hashed.
  std::optional<RowKeyTable> keys;
  const auto members_in_rows = [&](const auto& members) {
    if (!keys) keys.emplace(rows);
    std::size_t count = 0;
    for (const records::SeriesRef& member : members) count += keys->count(member);
    return count;
  };
  for (std::size_t t = 0; t < tabs.size(); ++t) {
    const auto& tab = tabs[t];
    switch (tab.kind) {
      case LibraryTabKind::All:
        counts[t] = rows.size();
        break;
      case LibraryTabKind::Favorites:
        counts[t] = favorites;
        break;
      case LibraryTabKind::Status:
        if (const auto s = static_cast<std::size_t>(tab.status); s < by_status.size())
          counts[t] = by_status[s];
        break;
      case LibraryTabKind::Shelf:
        // A shelf without a member list keeps the initial count of 0. Members missing from `rows`
        // add nothing either.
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
    }
  }
  return counts;
}

// The separator keeps pairs such as ("ab", "c") and ("a", "bc") from giving the same key.
std::string selection_key(const records::SeriesRef& series) {
  std::string key = series.first.text;
  key += '\x1F';
  key += series.second.text;
  return key;
}

std::string selection_key(const records::Manga& manga) {
  return selection_key(records::series_ref(manga));
}

// A fraction from 0 to 1, or none if neither chapters nor pages are known. Page index 4 of 20
// pages is 5 / 20 = 0.25 of a chapter.
std::optional<float> library_progress(const LibraryEntry& row) {
  std::optional<float> in_chapter;
  if (row.progress && row.progress->page_count != 0) {
    in_chapter = std::min(1.0f, static_cast<float>(row.progress->page_index + 1) /
                                    static_cast<float>(row.progress->page_count));
  }
  // With 3 of 10 chapters read and 0.25 of another, this gives 3.25 / 10 = 0.325. A chapter on its
  // last page adds nothing, as whole chapters are counted by `read` alone. The clamp covers a
  // `read` above `total`.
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

// At least 1 in each case where nothing is listed, so there is a part for the page to draw.
// Otherwise it is the number of rows or row groups, rounded up.
std::size_t library_part_count(bool duplicates_tab, std::size_t groups, std::size_t shown,
                               velpra::settings::LibraryView view, std::optional<float> width,
                               bool responsive) {
  if (duplicates_tab) return std::max<std::size_t>(1, groups);
  if (shown == 0) return 1;
  if (view == velpra::settings::LibraryView::List) {
    return (shown + kRowsPerPart - 1) / kRowsPerPart;
  }
  // Without a measured width the columns are unknown, so the grid is one part for now.
  if (!width) return 1;
  // Needs at least one column, as it divides by it. With 5 columns, 11 cards give (11 + 4) / 5 = 3
  // parts, the last holding one card.
  const std::size_t columns = widgets::card_grid_columns(*width, kLibraryCardWidth, responsive);
  return (shown + columns - 1) / columns;
}

float library_section_spacing(velpra::settings::LibraryView view) {
  return view == velpra::settings::LibraryView::List ? 4.0f : 24.0f;
}

}  // namespace velpra::ui::pages::library
