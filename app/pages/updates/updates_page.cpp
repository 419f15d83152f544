#include "app/pages/updates/updates_page.h"

#include <utility>

#include "app/data/observed_queries.h"
#include "app/start/services.h"
#include "framework/log/log.h"
#include "src/storage/chapter_updates.h"

namespace velpra::ui::pages::updates {
namespace {

constexpr std::string_view kTarget = "velpra::ui::pages::updates";

// The marking's outcome reaches the page, when it is still open, on the UI thread.
fw::Task<void> open_after_marking(fw::WeakEntity<Updates> page, fw::AsyncApp app,
                                  std::shared_ptr<storage::LibraryDatabase> db) {
  fw::Task<SeenMarking> marking =
      app.background().spawn([db = std::move(db)] { return mark_unseen_updates_seen(*db); });
  const SeenMarking marked = co_await std::move(marking);
  if (marked.error) fw::log::warn(kTarget, "{} error={}", kMarkSeenFailed, *marked.error);
  // The invalidation is the database's news, wanted whether or not the page is still open.
  if (marked.had_unseen) {
    if (!app.update([](fw::App& a) { data::invalidate_db_queries(a); })) co_return;
  }
  static_cast<void>(page.update(app, [](Updates& updates, fw::Context<Updates>& cx) {
    fw::App& a = cx.app();
    updates.updates_observer->set_query(data::updates_query(a), a);
    updates.rhythms_observer->set_query(data::rhythms_query(a), a);
    updates.marking = false;
    cx.notify();
  }));
}

}  // namespace

SeenMarking mark_unseen_updates_seen(storage::LibraryDatabase& db) {
  SeenMarking out;
  const auto unseen = storage::count_unseen_updates(db);
  if (!unseen || *unseen == 0) return out;
  out.had_unseen = true;
  if (auto marked = storage::mark_all_updates_seen(db); !marked) {
    out.error = storage::display(marked.error());
  }
  return out;
}

fw::Entity<Updates> new_updates_page(const RouteContext& route, fw::App& app) {
  auto slot = app.reserve_entity<Updates>();
  auto page = app.insert_entity(std::move(slot),
                                Updates{UpdatesResults::create(app), RhythmsResults::create(app),
                                        data::clear_updates_mutation(app), false, true,
                                        route.router});
  app.foreground()
      .spawn(open_after_marking(page.downgrade(), app.to_async(), start::app_services(app).storage))
      .detach();
  return page;
}

}  // namespace velpra::ui::pages::updates
