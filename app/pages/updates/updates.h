#pragma once
// The updates page: the new chapters of library series grouped by the UTC day they were found and
// gathered into one row per series, then the series expected to release within a week and the
// stalled ones. Rows read the first new chapter, download the new chapters, open the series or
// dismiss its updates; the navbar clears every update. Opening the page marks every unseen update
// seen before its observers bind, so the lists arrive marked. UI thread only.

#include <memory>
#include <optional>
#include <vector>

#include "app/data/mutations.h"
#include "app/data/queries.h"
#include "app/pages/updates/updates_sections.h"
#include "app/routes/route_handler.h"
#include "app/services/download_queue_state.h"
#include "framework/app/app.h"
#include "framework/window/view.h"
#include "src/records/library_records.h"
#include "ui-library/query/observer.h"

namespace vorl::router {
class RouterState;
}

namespace velpra::ui::pages::updates {

using UpdatesResults =
    vorl::query::QueryObserver<data::UpdatesKey, std::vector<records::ChapterUpdate>>;
using RhythmsResults = vorl::query::QueryObserver<data::RhythmsKey, records::Rhythms>;

struct Updates {
  UpdatesSectionsMemo part_cache;
  std::shared_ptr<UpdatesResults> updates;
  std::shared_ptr<RhythmsResults> rhythms;
  data::WriteMutation<data::SomeSeries> clear_mutation;
  bool show_all_stalled = false;  // the stalled group lists every series, not the first five
  std::weak_ptr<vorl::router::RouterState> router;

  // The lists as they stand (while a stale list is fetched again, the one it replaces).
  std::shared_ptr<const UpdatesList> updates_list(fw::App& app) const;
  std::shared_ptr<const records::Rhythms> rhythms_list(fw::App& app) const;

  // What the sectioned-scroll page asks of it.
  std::size_t part_count(std::optional<float> width, fw::Context<Updates>& cx);
  fw::AnyElement render_part(std::size_t index, std::optional<float> width, fw::Window& window,
                             fw::Context<Updates>& cx);
  fw::AnyElement render(fw::Window& window, fw::Context<Updates>& cx);
};

// The page's parts for the lists as they stand, today's UTC day and the stalled choice, kept
// until one of them changes.
std::shared_ptr<const UpdatesParts> updates_parts(Updates& page, fw::App& app);
std::size_t updates_part_count(Updates& page, fw::App& app);
// Part `index` at the content width when known; an index past the end draws nothing.
fw::AnyElement render_updates_part(Updates& page, std::size_t index, std::optional<float> width,
                                   fw::Window& window, fw::Context<Updates>& cx);
// Lists every stalled series from now on and redraws.
void show_more_stalled(Updates& page, fw::Context<Updates>& cx);
// The page in its frame "updates": the navbar as header, the parts as sections.
fw::AnyElement render_updates_page(fw::Window& window, fw::Context<Updates>& cx);

// An update row or a rhythm row is at least this wide; a grid column takes 576 px.
inline constexpr float kUpdatesCell = 560;

// The chapters a row's "Download" queues, lowest number first.
std::vector<services::ChapterKey> update_download_keys(const UpdatesList& updates,
                                                       const SeriesGroup& group);

fw::AnyView updates_route_handler(const RouteContext& route, fw::Window& window, fw::App& app);

}  // namespace velpra::ui::pages::updates
