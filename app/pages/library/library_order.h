#pragma once
// The order of the library page's rows under its five sort choices. The page orders positions
// into the shared rows list its query delivered (pinned first, then newest activity, then
// title), never the rows themselves, and keeps the ordered positions while nothing they came
// from changed. UI thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/pages/memo_cell.h"
#include "src/records/library_records.h"
#include "src/settings/prefs.h"

namespace velpra::ui::pages::library {

using LibraryRows = std::vector<records::LibraryEntry>;
using RowsPtr = std::shared_ptr<const LibraryRows>;
using Positions = std::vector<std::size_t>;
using SharedPositions = std::shared_ptr<const Positions>;

// When the series was last read, or when it was added when it never was.
std::int64_t last_activity_unix(const records::LibraryEntry& entry);

// Chapters still to read: total − read while some are read and the series is not dropped; all of
// them for a series being read with none read yet; 0 otherwise, and without chapter counts.
std::uint32_t unread_count(const records::LibraryEntry& entry);

// The title order's key of every row, in row order: the title lower-cased by the language-free
// Unicode rules with full mappings.
std::vector<std::string> library_title_keys(const LibraryRows& rows);

// Reorders `positions` (indexes into `rows`) for `sort`, then moves the pinned rows in front,
// each part keeping that order. Equal keys keep the order the positions came in. `title_keys`,
// when given, are `library_title_keys(rows)`; otherwise the title order computes the keys of the
// positions it orders. Fewer than two positions stay as they are.
void order_library_positions(const LibraryRows& rows, Positions& positions,
                             velpra::settings::LibrarySort sort,
                             const std::vector<std::string>* title_keys = nullptr);

// The page's ordered rows, kept while the rows list (the same object), the page's filter inputs
// (compared with ==; lists among them as shared pointers) and the sort choice stay the same.
// The title keys are kept per rows list, so a new search text reorders without lower-casing
// every title again.
template <class FilterInputs>
class LibraryOrderMemo {
 public:
  // `filter_rows(rows)` yields the positions that pass the filter in ascending row order. No rows
  // (the query has no data yet) give a fresh empty list at every call.
  template <class FilterRows>
  SharedPositions sort_library_rows(const RowsPtr& rows, const FilterInputs& filter,
                                    velpra::settings::LibrarySort sort, FilterRows&& filter_rows) {
    if (!rows) return order_.get({rows, filter, sort}, false, [] { return Positions{}; });
    return order_.get({rows, filter, sort}, true, [&] {
      Positions positions = filter_rows(*rows);
      const std::vector<std::string>* keys = nullptr;
      std::shared_ptr<const std::vector<std::string>> kept;
      if (sort == velpra::settings::LibrarySort::Title && positions.size() >= 2) {
        kept = titles_.get(rows, true, [&] { return library_title_keys(*rows); });
        keys = kept.get();
      }
      order_library_positions(*rows, positions, sort, keys);
      return positions;
    });
  }

 private:
  MemoCell<std::tuple<RowsPtr, FilterInputs, velpra::settings::LibrarySort>, Positions> order_;
  MemoCell<RowsPtr, std::vector<std::string>> titles_;
};

}  // namespace velpra::ui::pages::library
