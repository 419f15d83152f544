/*
 * Computes checkbox marks, changes selection and expansion sets, and filters and sorts the rows of
 * an indexed source. The set functions take their set by value and return the changed one, so the
 * caller's copy is untouched unless moved in. For a source, filtering repeats a resumable step
 * until it runs dry, and the resulting indices can then be sorted. Cell values are fetched through
 * the caller's function.
 */
#include "ui-library/components/collections/row_model.h"

#include <algorithm>
#include <functional>

namespace vorl::components {

// The row's own key decides between checked and not. With three descendants, two selected give
// indeterminate, but all three selected without the row itself give unchecked.
SelectionMark row_selection_mark(const RowKey& key, const RowKeyList* below,
                                 const RowKeys& selection) {
  if (selection.contains(key)) return SelectionMark::Checked;
  if (below && !below->empty()) {
    std::size_t n = 0;
    for (const RowKey& k : *below) n += selection.contains(k) ? 1 : 0;
    if (n > 0 && n < below->size()) return SelectionMark::Indeterminate;
  }
  return SelectionMark::Unchecked;
}

// Only keys in the list are counted, so selected keys outside it do not affect the state.
SelectionMark select_all_state(const RowKeyList* keys, const RowKeys& selection) {
  if (selection.empty() || !keys || keys->empty()) return SelectionMark::Unchecked;
  std::size_t n = 0;
  for (const RowKey& k : *keys) n += selection.contains(k) ? 1 : 0;
  if (n == 0) return SelectionMark::Unchecked;
  return n == keys->size() ? SelectionMark::Checked : SelectionMark::Indeterminate;
}

RowKeys toggle_row_with_descendants(RowKeys selection, const RowKey& key,
                                    const RowKeyList* below, bool checked) {
  auto apply = [&](const RowKey& k) {
    if (checked) {
      selection.insert(k);
    } else {
      selection.erase(k);
    }
  };
  apply(key);
  if (below) {
    for (const RowKey& k : *below) apply(k);
  }
  return selection;
}

RowKeys toggle_all_rows(RowKeys selection, const RowKeyList& keys, bool checked) {
  for (const RowKey& k : keys) {
    if (checked) {
      selection.insert(k);
    } else {
      selection.erase(k);
    }
  }
  return selection;
}

RowKeys toggle_expanded(RowKeys expanded, const RowKey& key) {
  // `erase` gives the number of keys removed, so 0 means the key was absent and has to be added.
  if (!expanded.erase(key)) expanded.insert(key);
  return expanded;
}

// `walk.search` must be set even when there is nothing to search for, since it is read for each
// row. One matching column is enough for the search, while every filter must pass. A needle with
// no searched columns lets no row through.
std::optional<std::size_t> table_rows_step(RowSourceWalk& walk) {
  while (walk.next < walk.row_count) {
    // Advances before testing, so a later call resumes after this row whether or not it passed.
    const std::size_t i = walk.next++;
    if (!walk.search->empty()) {
      bool found = false;
      for (const std::string& column : walk.searched) {
        if (value_contains_text((*walk.value)(i, column), walk.search->needle, walk.scratch)) {
          found = true;
          break;
        }
      }
      if (!found) continue;
    }
    bool ok = true;
    for (const ResolvedFilter& f : walk.filters) {
      if (!passes_filter((*walk.value)(i, f.column), f)) {
        ok = false;
        break;
      }
    }
    if (ok) return i;
  }
  return std::nullopt;
}

std::vector<std::size_t> filter_source_rows(std::size_t row_count, const RowValueFn& value,
                                            const RowSearch& search,
                                            std::span<const std::string> searched,
                                            std::span<const ResolvedFilter> filters) {
  std::vector<std::size_t> out;
  // Room for every index at once: growing by doubling writes the list's pages about twice over.
  out.reserve(row_count);
  RowSourceWalk walk{row_count, &value, &search, searched, filters};
  while (const auto i = table_rows_step(walk)) out.push_back(*i);
  return out;
}

// Indices {7, 2, 5} are not rising, so their values are sorted by position. If the order comes out
// as {1, 2, 0}, the lookup turns it into {2, 5, 7}. Equal neighbours also count as not rising.
void sort_source_rows(std::vector<std::size_t>& indices, const RowValueFn& value,
                      const ColumnSort& sort) {
  // Fewer than two indices need no order, so no value is asked for.
  if (indices.size() < 2) return;
  // Rising indices (every row, or a filter's result) stand for their own positions, so the order
  // comes out as the sorted indices; others are looked up after.
  const bool rising = std::adjacent_find(indices.begin(), indices.end(),
                                         std::greater_equal<>()) == indices.end();
  SortKeyTable keys(indices.size());
  for (std::size_t i : indices) {
    const CellValue v = value(i, sort.column);
    if (rising) {
      keys.add(&v, i);
    } else {
      keys.add(&v);
    }
  }
  std::vector<std::size_t> order = keys.take_order(sort.direction);
  if (!rising) {
    for (std::size_t& p : order) p = indices[p];
  }
  indices = std::move(order);
}

}  // namespace vorl::components
