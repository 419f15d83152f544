#pragma once
// The updates page's state: its observers of the update list and the release rhythms, its write
// that clears updates (of one series or of all), and whether the stalled group shows every
// series. Opening the page marks every unseen update seen off the UI thread first; the observers
// bind once that is done, so the lists arrive marked. The page draws its placeholder until its
// own view lands. UI thread only.

#include <memory>
#include <optional>
#include <vector>

#include "app/data/mutations.h"
#include "app/data/queries.h"
#include "app/routes/route_handler.h"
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
  std::shared_ptr<UpdatesResults> updates_observer;  // bound once the marking is done
  std::shared_ptr<RhythmsResults> rhythms_observer;  // likewise
  data::WriteMutation<data::SomeSeries> clear_mutation;
  bool show_all_stalled = false;  // the stalled group lists every series, not the first five
  bool marking = true;            // the unseen updates are still being marked seen
  std::weak_ptr<vorl::router::RouterState> router;

  fw::AnyElement render(fw::Window& window, fw::Context<Updates>& cx);
};

fw::AnyView updates_route_handler(const RouteContext& route, fw::Window& window, fw::App& app);

}  // namespace velpra::ui::pages::updates
