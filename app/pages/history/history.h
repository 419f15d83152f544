#pragma once
// The history page: every series read, one row per series, pinned ones first and the rest grouped
// by the UTC day they were last read, in blocks of at most 12 rows. Rows resume reading, open the
// series, pin or remove it; the navbar clears every unpinned entry after asking. It reads the
// history query and writes through three writes (pin, remove, prune), each making every "db"
// query stale and telling the sync services. UI thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/data/queries.h"
#include "app/data/writes.h"
#include "app/pages/history/continue_target.h"
#include "app/pages/history/history_groups.h"
#include "app/pages/page_state.h"
#include "app/routes/route_handler.h"
#include "framework/app/app.h"
#include "framework/async/task.h"
#include "framework/window/view.h"
#include "src/records/library_records.h"
#include "ui-library/query/observer.h"

namespace velpra::ui::pages::history {

using HistoryResults =
    vorl::query::QueryObserver<data::HistoryKey, std::vector<records::HistoryEntry>>;

// A row narrower than this takes its narrow layout; a grid column is this wide at least.
inline constexpr float kHistoryCell = 560;

struct History {
  std::shared_ptr<HistoryResults> history;
  WriteHandle<data::HistoryPin> pin_mutation;
  WriteHandle<records::SeriesRef> remove_mutation;
  WriteHandle<std::monostate> clear_mutation;  // every unpinned row, unless a linked copy is pinned
  HistoryGroupsMemo part_cache;
  std::optional<fw::Task<void>> clearing;  // the clear confirmation while it is open

  // What the sectioned-scroll page asks of it.
  std::size_t part_count(std::optional<float> width, fw::Context<History>& cx);
  fw::AnyElement render_part(std::size_t index, std::optional<float> width, fw::Window& window,
                             fw::Context<History>& cx);
  fw::AnyElement render(fw::Window& window, fw::Context<History>& cx);
};

// The page's parts for the history as it stands and today's UTC day, kept until either changes.
std::shared_ptr<const HistoryParts> history_parts(History& page, fw::App& app);
std::size_t history_part_count(History& page, fw::App& app);
// Part `index` at the content width when known; an index past the end draws nothing.
fw::AnyElement render_history_part(History& page, std::size_t index, std::optional<float> width,
                                   fw::Window& window, fw::Context<History>& cx);
// The page in its frame "history": the navbar as header, the parts as sections.
fw::AnyElement render_history_page(fw::Window& window, fw::Context<History>& cx);

// The entries "Clear history" removes from the list: the unpinned ones (0 with no data yet).
std::size_t unpinned_count(const std::vector<records::HistoryEntry>* history);

// "This removes {} entry/entries. Pinned entries and your library stay."
std::string clear_history_description(std::size_t count);

// The progress a row shows, 0 to 1, or none: the page fraction within the chapter (and within
// the series when the chapter counts are known), else the share of chapters read.
std::optional<float> history_progress(const records::HistoryEntry& entry);

// The row's detail line: "Ch. 12 · page 4 of 20 · 3 of 10 chapters read · Next: Ch. 13".
std::string history_detail(const records::HistoryEntry& entry);

// The resume button's icon and label: "Next chapter" with skip-forward when the continue caption
// names the next chapter, else "Continue" with play; the narrow button shows only the icon.
struct ResumeLook {
  const char* icon;
  std::string label;
};
ResumeLook resume_look(const ContinueTarget& target, bool narrow);

// The page as the history route opens it.
fw::Entity<History> new_history_page(const RouteContext& route, fw::App& app);
fw::AnyView history_route_handler(const RouteContext& route, fw::Window& window, fw::App& app);

}  // namespace velpra::ui::pages::history
