#pragma once
// The row model of a table: search and column filters, tree rows flattened by the expanded set,
// the keys a row's checkbox and the select-all box cover, and their three-state marks. Rows are
// any record with `key`, `disabled`, `values` ((column key, value) pairs), `children`, `depth`,
// `has_children` and `descendant_keys`. UI thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/text/shared_string.h"
#include "ui-library/components/collections/table_sort.h"
#include "ui-library/components/collections/table_values.h"

namespace vorl::components {

// A row's key: the row's own shared text, handed on (to sets, callbacks, the drag) without a copy.
using RowKey = velpra::text::SharedString;
using RowKeyList = std::vector<RowKey>;
using RowKeys = std::unordered_set<RowKey>;
using SharedKeyList = std::shared_ptr<const RowKeyList>;

// The same three values as the checkbox's state.
enum class SelectionMark : std::uint8_t { Unchecked = 0, Checked = 1, Indeterminate = 2 };

// The search as the rows are tested against it: the lower-cased text and the keys of the columns
// that take no part.
struct RowSearch {
  std::string needle;  // lower-cased
  std::vector<std::string> skipped_columns;
  bool empty() const { return needle.empty(); }
};

// Whether a row's values pass the search and every filter.
template <class Values>
bool row_passes(const Values& values, const RowSearch& search,
                std::span<const ResolvedFilter> filters) {
  if (!search.empty()) {
    bool found = false;
    std::string scratch;
    for (const auto& [key, value] : values) {
      bool skipped = false;
      for (const std::string& s : search.skipped_columns) {
        if (s == key) {
          skipped = true;
          break;
        }
      }
      if (!skipped && value_contains_text(value, search.needle, scratch)) {
        found = true;
        break;
      }
    }
    if (!found) return false;
  }
  for (const ResolvedFilter& f : filters) {
    std::optional<CellValue> v;
    for (const auto& [key, value] : values) {
      if (key == std::string_view(f.column)) {
        v = value;
        break;
      }
    }
    if (!passes_filter(v, f)) return false;
  }
  return true;
}

// Keeps the top-level rows that pass, each with its whole subtree, in their order; gives the others,
// so that the caller decides where they are freed.
template <class Row>
std::vector<Row> filter_rows(std::vector<Row>& rows, const RowSearch& search,
                             std::span<const ResolvedFilter> filters) {
  std::vector<Row> failed;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!row_passes(rows[i].values, search, filters)) {
      failed.push_back(std::move(rows[i]));
    } else {
      if (kept != i) rows[kept] = std::move(rows[i]);
      ++kept;
    }
  }
  rows.resize(kept);
  return failed;
}

// Hands `keep` every row of the tree with its selectable descendants' keys, depth first (the
// list may be moved from). Gives the list's own result: each selectable row's key, then its
// descendants'. The rows themselves may be read-only.
template <class List, class Keep>
RowKeyList walk_descendant_keys(List& rows, Keep& keep) {
  RowKeyList out;
  for (auto& r : rows) {
    RowKeyList below = walk_descendant_keys(r.children, keep);
    if (!r.disabled) out.push_back(r.key);
    out.insert(out.end(), below.begin(), below.end());
    keep(r, below);
  }
  return out;
}

// Sets `descendant_keys` of every row of the tree: its selectable descendants' keys, depth
// first. Gives the list's own result (each selectable row's key, then its descendants').
template <class Row>
RowKeyList collect_descendant_keys(std::vector<Row>& rows) {
  auto keep = [](Row& r, RowKeyList& below) {
    r.descendant_keys = std::make_shared<const RowKeyList>(std::move(below));
  };
  return walk_descendant_keys(rows, keep);
}

// The selectable descendants' keys of one row, from its children as they are now.
template <class Row>
RowKeyList descendant_keys_of(const Row& row) {
  auto ignore = [](const Row&, RowKeyList&) {};
  return walk_descendant_keys(row.children, ignore);
}

// A preorder walk: each row with its depth and whether it had children; the children of an
// expanded row follow it, those of a collapsed one are dropped for this render.
template <class Row>
void flatten_rows(std::vector<Row>& rows, const RowKeys& expanded, std::size_t depth,
                  std::vector<Row>& out) {
  for (Row& r : rows) {
    std::vector<Row> children = std::move(r.children);
    r.children.clear();
    r.depth = depth;
    r.has_children = !children.empty();
    const bool open = r.has_children && expanded.contains(r.key);
    out.push_back(std::move(r));
    if (open) flatten_rows(children, expanded, depth + 1, out);
  }
}

// A row checkbox's mark: checked when selected; else indeterminate when some but not all of its
// descendants are; else unchecked.
SelectionMark row_selection_mark(const RowKey& key, const RowKeyList* below,
                                 const RowKeys& selection);

// The select-all box's state over `keys`: unchecked with no keys or none of them selected.
SelectionMark select_all_state(const RowKeyList* keys, const RowKeys& selection);

// The selection with `key` and `below` inserted (checked) or removed.
RowKeys toggle_row_with_descendants(RowKeys selection, const RowKey& key,
                                    const RowKeyList* below, bool checked);

// The selection with every key of `keys` inserted (checked) or removed; other keys stay.
RowKeys toggle_all_rows(RowKeys selection, const RowKeyList& keys, bool checked);

// The expanded set with `key` flipped.
RowKeys toggle_expanded(RowKeys expanded, const RowKey& key);

// The select-all keys of rows given directly: each shown row that is not disabled, then its
// descendants.
template <class Row>
RowKeyList select_all_keys(std::span<const Row> shown) {
  RowKeyList keys;
  for (const Row& r : shown) {
    if (r.disabled) continue;
    keys.push_back(r.key);
    if (r.descendant_keys) {
      keys.insert(keys.end(), r.descendant_keys->begin(), r.descendant_keys->end());
    }
  }
  return keys;
}

// A row source's value of one row under one column.
using RowValueFn = std::function<CellValue(std::size_t index, const std::string& column)>;

// A walk over a row source's indices, upward from `next`, by the search (over `searched`
// columns) and the filters. Borrows everything it names.
struct RowSourceWalk {
  std::size_t row_count = 0;
  const RowValueFn* value = nullptr;
  const RowSearch* search = nullptr;
  std::span<const std::string> searched;
  std::span<const ResolvedFilter> filters;
  std::size_t next = 0;
  std::string scratch;
};

// The next index of the walk that passes, or none once the indices are used up.
std::optional<std::size_t> table_rows_step(RowSourceWalk& walk);

// The indices of a row source that pass the search (over `searched` columns) and the filters.
std::vector<std::size_t> filter_source_rows(std::size_t row_count, const RowValueFn& value,
                                            const RowSearch& search,
                                            std::span<const std::string> searched,
                                            std::span<const ResolvedFilter> filters);

// Sorts source indices stably by their values under `sort`, asking each index once.
void sort_source_rows(std::vector<std::size_t>& indices, const RowValueFn& value,
                      const ColumnSort& sort);

}  // namespace vorl::components
