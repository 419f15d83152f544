#include "app/pages/updates/updates_page.h"

#include <utility>

#include "app/data/observed_queries.h"
#include "app/start/services.h"
#include "app/widgets/write_failure.h"
#include "framework/log/log.h"
#include "src/storage/chapter_updates.h"

namespace velpra::ui::pages::updates {
namespace {

constexpr std::string_view kTarget = "velpra::ui::pages::updates";

}  // namespace

SeenMarking mark_unseen_updates_seen(storage::LibraryDatabase& db) {
  SeenMarking out;
  const auto unseen = storage::count_unseen_updates(db);
  // A failed count leaves the updates unseen as surely as a failed marking, so it is told alike.
  if (!unseen) {
    out.error = storage::display(unseen.error());
    return out;
  }
  if (*unseen == 0) return out;
  out.had_unseen = true;
  if (auto marked = storage::mark_all_updates_seen(db); !marked) {
    out.error = storage::display(marked.error());
  }
  return out;
}

Updates new_updates_page(fw::Context<Updates>& cx) {
  fw::App& app = cx.app();
  auto updates_handle = data::updates_query(app);
  // A clear that fails leaves the rows in place; the toast says why.
  auto clear = data::clear_updates_mutation(
      app, widgets::write_failure_toast<data::SomeSeries>(std::string(kClearFailed)));
  // Opening the page is seeing its updates: marked before the lists bind, so they arrive marked.
  const SeenMarking marked = mark_unseen_updates_seen(*start::app_services(app).storage);
  if (marked.error) fw::log::warn(kTarget, "{} error={}", kMarkSeenFailed, *marked.error);
  if (marked.had_unseen) data::invalidate_db_queries(app);
  auto rhythms_handle = data::rhythms_query(app);
  auto updates = UpdatesResults::observe(std::move(updates_handle), app);
  auto rhythms = data::observe_rhythms_query(std::move(rhythms_handle), app);
  return Updates{.updates = std::move(updates),
                 .rhythms = std::move(rhythms),
                 .clear_mutation = std::move(clear),
                 .show_all_stalled = false};
}

}  // namespace velpra::ui::pages::updates
