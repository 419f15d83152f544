#pragma once
// The history page's state: its observer of the history list and its three writes (pin, remove,
// prune), each making every "db" query stale and telling the sync services. The page draws its
// placeholder until its own view lands. UI thread only.

#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "app/data/queries.h"
#include "app/data/writes.h"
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

struct History {
  std::shared_ptr<HistoryResults> history;
  WriteHandle<data::HistoryPin> pin;
  WriteHandle<records::SeriesRef> remove;
  WriteHandle<std::monostate> prune;  // every unpinned row, unless a linked copy is pinned
  std::optional<fw::Task<void>> pending;
  bool flag = false;

  fw::AnyElement render(fw::Window& window, fw::Context<History>& cx);
};

// The page as the history route opens it.
fw::Entity<History> new_history_page(const RouteContext& route, fw::App& app);
fw::AnyView history_route_handler(const RouteContext& route, fw::Window& window, fw::App& app);

}  // namespace velpra::ui::pages::history
