/*
 * Runs writes against the library database and turns each outcome into success or the storage
 * error's display text. Most functions hand their payload to one storage call and pass the result
 * through a shared converter; shelf and bulk changes first choose their calls by the variant's
 * active alternative. Apart from the writes, an app-global pair of listener pointers records which
 * sync services follow local changes: one function replaces a pointer, and two read the pair and
 * call the listeners. The writes don't call listeners themselves; the mutation built in the header
 * does so after a success.
 */
#include "app/data/writes.h"

#include "app/start/services.h"
#include "base/variant/overloaded.h"
#include "src/records/time.h"
#include "src/storage/chapter_updates.h"
#include "src/storage/duplicates/duplicates.h"
#include "src/storage/history.h"
#include "src/storage/library.h"
#include "src/storage/links/series_links.h"
#include "src/storage/manifests.h"
#include "src/storage/read_marks.h"
#include "src/storage/shelves.h"

namespace velpra::ui::data {
namespace {

// Keeps only the failure, as text. The value of a success, such as a new shelf's id, is never
// read, so results of different value types all end as the same WriteResult.
template <class T>
WriteResult done(const std::expected<T, storage::StorageError>& result) {
  if (!result) return std::unexpected(storage::display(result.error()));
  return std::monostate{};
}

// Every chapter of each series' stored manifest, with one read time for the whole action; a
// series without a stored chapter list is skipped.
WriteResult mark_all_read(storage::LibraryDatabase& db, const SeriesList& series) {
  const std::int64_t at = records::unix_now_seconds();
  for (const records::SeriesRef& one : series) {
    auto manifest = storage::get_series_manifest(db, one);
    // Two layers to tell apart: the outer result fails on a database error and ends the action,
    // while an empty inner optional only moves on to the next series.
    if (!manifest) return done(manifest);
    if (!*manifest) continue;
    std::vector<records::ChapterId> ids;
    ids.reserve((*manifest)->chapters.size());
    for (const auto& chapter : (*manifest)->chapters) ids.push_back(chapter.id);
    // A stored manifest without chapters gets here too, with an empty list of ids.
    if (auto marked = storage::set_chapter_read(db, one, ids, true, at); !marked)
      return done(marked);
  }
  return std::monostate{};
}

// Kept as one app global; a null pointer means that service has no listener.
struct SyncListeners {
  std::shared_ptr<LocalChangeListener> list_server;
  std::shared_ptr<LocalChangeListener> cubari;
};

}  // namespace

// With a series only its updates go; with nullopt those of every series do.
WriteResult write_clear_updates(storage::LibraryDatabase& db,
                                const std::optional<records::SeriesRef>& series) {
  return done(storage::clear_chapter_updates(db, series));
}

WriteResult dismiss_duplicates_task(storage::LibraryDatabase& db, const SeriesList& series) {
  return done(storage::dismiss_duplicates(db, series, records::unix_now_seconds()));
}

// The shape, a database and one const payload, is what db_write_fn wraps, so this function can be
// given to library_write_mutation as it is.
WriteResult write_library_entry(storage::LibraryDatabase& db, const LibraryEntryChange& change) {
  return done(storage::update_library_field(db, change.entry, change.field));
}

WriteResult shelf_change_task(storage::LibraryDatabase& db, const ShelfChange& change) {
  // A new alternative in the variant needs a handler here, or the visit doesn't compile.
  return std::visit(velpra::Overloaded{
                        [&](const ShelfChange::Create& create) -> WriteResult {
                          // Two steps: the shelf stays when its series fail to go on it.
                          auto shelf = storage::create_shelf(db, create.name);
                          if (!shelf) return done(shelf);
                          // Adds and never replaces: creating "Later" with a, then again with b,
                          // leaves both on the one shelf.
                          return done(storage::set_series_shelves(db, *shelf, create.series, true));
                        },
                        [&](const ShelfChange::Rename& rename) {
                          return done(storage::rename_shelf(db, rename.shelf_id, rename.name));
                        },
                        [&](const ShelfChange::Delete& remove) {
                          return done(storage::delete_shelf(db, remove.shelf_id));
                        },
                        [&](const ShelfChange::Assign& membership) {
                          return done(storage::set_series_shelves(
                              db, membership.shelf_id, membership.series, membership.add));
                        },
                    },
                    change.change);
}

WriteResult write_bulk_change(storage::LibraryDatabase& db, const Bulk& bulk) {
  // One series after the other, each write taking the lock for itself: the first failure ends
  // the action, the series before it stay written and the ones after it are not tried, and
  // other writes may land between two series.
  return std::visit(velpra::Overloaded{
                        [&](const Bulk::Save& save) -> WriteResult {
                          // The return type is spelled out above because the two returns, a
                          // WriteResult and a plain monostate, would not deduce to one type.
                          for (const auto& entry : save.entries) {
                            if (auto saved = storage::update_library_field(db, entry, save.field);
                                !saved)
                              return done(saved);
                          }
                          // An empty list comes straight here: an action over nothing succeeds.
                          return std::monostate{};
                        },
                        [&](const Bulk::MarkRead& mark) { return mark_all_read(db, mark.series); },
                        [&](const Bulk::Remove& remove) -> WriteResult {
                          for (const auto& series : remove.series) {
                            if (auto removed = storage::remove_from_library(db, series); !removed)
                              return done(removed);
                          }
                          return std::monostate{};
                        },
                    },
                    bulk.action);
}

// The series is a separate argument, so a caller has to bind it in a closure before db_write_fn
// can wrap this.
WriteResult set_read_marks(storage::LibraryDatabase& db, const records::SeriesRef& series,
                           const ReadMarks& marks) {
  return done(storage::set_chapter_read(db, series, marks.chapters, marks.read,
                                        records::unix_now_seconds()));
}

WriteResult link_copies(storage::LibraryDatabase& db,
                        const std::pair<records::Manga, records::Manga>& pair) {
  return done(storage::link_series(db, pair.first, pair.second));
}

WriteResult write_remove_history(storage::LibraryDatabase& db, const records::SeriesRef& series) {
  return done(storage::remove_series_history(db, series));
}

WriteResult write_remove_from_library(storage::LibraryDatabase& db,
                                      const records::SeriesRef& series) {
  return done(storage::remove_from_library(db, series));
}

WriteResult write_prefer_series_link(storage::LibraryDatabase& db,
                                     const records::SeriesRef& series) {
  return done(storage::set_preferred_copy(db, series));
}

WriteResult write_unlink_series(storage::LibraryDatabase& db, const records::SeriesRef& series) {
  return done(storage::unlink_series(db, series));
}

WriteResult pin_history(storage::LibraryDatabase& db, const HistoryPin& pin) {
  return done(storage::set_history_pinned(db, pin.series, pin.pinned));
}

// The empty payload is there so that a write without input still fits the shape db_write_fn takes.
WriteResult prune_history(storage::LibraryDatabase& db, const std::monostate&) {
  return done(storage::prune_unpinned_history(db));
}

void set_sync_listener(fw::App& app, SyncService service,
                       std::shared_ptr<LocalChangeListener> listener) {
  SyncListeners listeners;
  // Starts from the pair in place, so installing one service's listener keeps the other's. Before
  // the first install both are null.
  if (const auto* current = app.try_global<SyncListeners>()) listeners = *current;
  (service == SyncService::ListServer ? listeners.list_server : listeners.cubari) =
      std::move(listener);
  app.set_global(std::move(listeners));
}

void nudge_sync_controllers(fw::App& app) {
  const auto* listeners = app.try_global<SyncListeners>();
  if (!listeners) return;
  // Copies: a listener may replace the listeners while it runs.
  const SyncListeners current = *listeners;
  // The order is fixed, whichever was installed first. Both calls use the copy: if the first
  // listener removes the second, the second is still told this once.
  if (current.list_server) current.list_server->local_data_changed(app);
  if (current.cubari) current.cubari->local_data_changed(app);
}

void notify_sync_service(fw::App& app, SyncService service) {
  const auto* listeners = app.try_global<SyncListeners>();
  if (!listeners) return;
  // A copy of the pointer, not a reference into the global: the listener stays alive through its
  // own call even if that call replaces it.
  const auto listener =
      service == SyncService::ListServer ? listeners->list_server : listeners->cubari;
  if (listener) listener->local_data_changed(app);
}

namespace detail {
// Gives shared ownership, which a write's task needs to outlast the call that made it. Being
// defined here, it spares the header the services include.
std::shared_ptr<storage::LibraryDatabase> app_database(fw::App& app) {
  return start::app_services(app).storage;
}
}  // namespace detail

}  // namespace velpra::ui::data
