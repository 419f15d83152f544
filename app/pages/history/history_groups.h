#pragma once
// What the history page draws, in order: the pinned series first, then the visits grouped by how
// long ago they were, each group in runs of rows. Rows are positions into the shared history
// list, never the records. UI thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "app/pages/age_label.h"
#include "app/pages/memo_cell.h"
#include "src/records/library_records.h"

namespace velpra::ui::pages::history {

using HistoryList = std::vector<records::HistoryEntry>;
using HistoryPtr = std::shared_ptr<const HistoryList>;

inline constexpr std::string_view kPinnedGroup = "Pinned";

// Up to 12 positions in the history list drawn together.
struct Rows {
  std::vector<std::size_t> positions;
  friend bool operator==(const Rows&, const Rows&) = default;
};

// One part of the page: a group's heading, a run of its rows, or the empty state.
using HistoryPart = std::variant<Heading, Rows, Nothing>;
using HistoryParts = std::vector<HistoryPart>;

// The "Pinned" group first, then the date groups in the order their first row arrived, each row
// in the group of its label wherever it stands in the list; an empty marker for no rows.
HistoryParts group_history_by_age(const HistoryList& history, std::int64_t now_unix);

// The page's kept groups, computed anew when the list is another object or the UTC day moved on,
// and at every call while the query has no data.
class HistoryGroupsMemo {
 public:
  std::shared_ptr<const HistoryParts> get(const HistoryPtr& history, std::int64_t now_unix);

 private:
  MemoCell<std::tuple<HistoryPtr, std::int64_t>, HistoryParts> cell_;
};

}  // namespace velpra::ui::pages::history
