#pragma once
// The library database writes pages run as mutations: one function per kind of write, given its
// payload, runs its statements in order and gives nothing or the first storage error's display
// text. Nothing is retried; what a write did before a failure stays unless its statement was one
// transaction. After a successful write the sync services are told that local data changed.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/data/library_writes.h"
#include "framework/app/app.h"
#include "src/records/library_records.h"
#include "src/records/manga.h"
#include "src/storage/database.h"
#include "src/storage/library.h"

namespace velpra::ui::data {

using SeriesList = std::vector<records::SeriesRef>;

// One series' library entry as the page showed it, with the one field the user changed; the
// write changes only that field of the stored row (Added writes the whole entry).
struct LibraryEntryChange {
  records::LibraryEntry entry;
  storage::LibraryField field = storage::LibraryField::Added;
};

// A change of the shelves.
struct ShelfChange {
  struct Create {  // a new shelf, or the one of that name, with these series on it
    std::string name;
    SeriesList series;
  };
  struct Rename {
    std::int64_t shelf_id = 0;
    std::string name;
  };
  struct Delete {
    std::int64_t shelf_id = 0;
  };
  struct Assign {  // the series put on the shelf (add) or taken off it
    std::int64_t shelf_id = 0;
    SeriesList series;
    bool add = true;
  };
  std::variant<Create, Rename, Delete, Assign> change;
};

// An action over many library series, item by item; the first failure stops it.
struct Bulk {
  struct Save {  // each entry with `field` changed (Added: entries written whole)
    std::vector<records::LibraryEntry> entries;
    storage::LibraryField field = storage::LibraryField::Added;
  };
  struct MarkRead {  // every chapter of each series' stored manifest; none stored: skipped
    SeriesList series;
  };
  struct Remove {
    SeriesList series;
  };
  std::variant<Save, MarkRead, Remove> action;
};

// Chapters of the series a closure acts on, marked read or unread.
struct ReadMarks {
  std::vector<records::ChapterId> chapters;
  bool read = true;
};

struct HistoryPin {
  records::SeriesRef series;
  bool pinned = false;
};

}  // namespace velpra::ui::data

// A failed write names its payload to the error hook by the library's own type names.
template <>
struct vorl::query::PayloadTypeName<velpra::ui::data::LibraryEntryChange> {
  static std::string_view name() { return "velpra::domain::LibraryEntry"; }
};
template <>
struct vorl::query::PayloadTypeName<velpra::ui::data::ShelfChange> {
  static std::string_view name() { return "velpra::ui::shelves::ShelfChange"; }
};
template <>
struct vorl::query::PayloadTypeName<velpra::ui::data::Bulk> {
  static std::string_view name() { return "velpra::ui::pages::library::Bulk"; }
};
template <>
struct vorl::query::PayloadTypeName<velpra::ui::data::HistoryPin> {
  static std::string_view name() {
    return "(velpra::domain::SourceId, velpra::domain::MangaId, bool)";
  }
};
template <>
struct vorl::query::PayloadTypeName<std::pair<velpra::records::Manga, velpra::records::Manga>> {
  static std::string_view name() { return "(velpra::domain::Manga, velpra::domain::Manga)"; }
};

namespace velpra::ui::data {

// The writes. `now` is read once per call where a statement records a time.
WriteResult write_clear_updates(storage::LibraryDatabase& db,
                                const std::optional<records::SeriesRef>& series);
WriteResult dismiss_duplicates_task(storage::LibraryDatabase& db, const SeriesList& series);
WriteResult write_library_entry(storage::LibraryDatabase& db, const LibraryEntryChange& change);
WriteResult shelf_change_task(storage::LibraryDatabase& db, const ShelfChange& change);
WriteResult write_bulk_change(storage::LibraryDatabase& db, const Bulk& bulk);
WriteResult set_read_marks(storage::LibraryDatabase& db, const records::SeriesRef& series,
                           const ReadMarks& marks);
WriteResult link_copies(storage::LibraryDatabase& db,
                        const std::pair<records::Manga, records::Manga>& pair);
WriteResult write_remove_history(storage::LibraryDatabase& db, const records::SeriesRef& series);
WriteResult write_remove_from_library(storage::LibraryDatabase& db,
                                      const records::SeriesRef& series);
WriteResult write_prefer_series_link(storage::LibraryDatabase& db,
                                     const records::SeriesRef& series);
WriteResult write_unlink_series(storage::LibraryDatabase& db, const records::SeriesRef& series);
WriteResult pin_history(storage::LibraryDatabase& db, const HistoryPin& pin);
WriteResult prune_history(storage::LibraryDatabase& db, const std::monostate&);

// A mutate function over the shared database: each call runs `write` with its payload on the
// thread the mutation runs it on.
template <class V>
std::function<fw::Task<WriteResult>(V, vorl::query::FetcherContext)> db_write_fn(
    std::shared_ptr<storage::LibraryDatabase> db,
    std::function<WriteResult(storage::LibraryDatabase&, const V&)> write);

// A sync service that follows local changes (the list-server sync, the Cubari sync).
class LocalChangeListener {
 public:
  virtual ~LocalChangeListener() = default;
  // Local library data changed. UI thread.
  virtual void local_data_changed(fw::App& app) = 0;
};

enum class SyncService : std::uint8_t { ListServer, Cubari };

// Installs (or, with null, removes) the listener of one sync service. UI thread.
void set_sync_listener(fw::App& app, SyncService service,
                       std::shared_ptr<LocalChangeListener> listener);

// Tells the installed sync services, the list-server sync first, then the Cubari sync.
void nudge_sync_controllers(fw::App& app);
// Tells one sync service, when it is installed.
void notify_sync_service(fw::App& app, SyncService service);

// The options of a page's database write: `write` over the app's database, "db" queries
// invalidated after either outcome, the sync services told after a success, `on_error` called
// after a failure.
template <class V>
LibraryWriteOptions<V> library_write_mutation(
    fw::App& app, std::function<WriteResult(storage::LibraryDatabase&, const V&)> write,
    WriteErrorFn<V> on_error = {});

// ---------------------------------------------------------------------------------------------
// Implementation.

namespace detail {
std::shared_ptr<storage::LibraryDatabase> app_database(fw::App& app);

template <class V>
fw::Task<WriteResult> run_write(
    std::shared_ptr<storage::LibraryDatabase> db,
    std::function<WriteResult(storage::LibraryDatabase&, const V&)> write, V payload) {
  co_return write(*db, payload);
}
}  // namespace detail

template <class V>
std::function<fw::Task<WriteResult>(V, vorl::query::FetcherContext)> db_write_fn(
    std::shared_ptr<storage::LibraryDatabase> db,
    std::function<WriteResult(storage::LibraryDatabase&, const V&)> write) {
  return [db = std::move(db), write = std::move(write)](V payload, vorl::query::FetcherContext) {
    return detail::run_write<V>(db, write, std::move(payload));
  };
}

template <class V>
LibraryWriteOptions<V> library_write_mutation(
    fw::App& app, std::function<WriteResult(storage::LibraryDatabase&, const V&)> write,
    WriteErrorFn<V> on_error) {
  return new_library_write_mutation<V>(db_write_fn<V>(detail::app_database(app), std::move(write)),
                                       nudge_sync_controllers, std::move(on_error));
}

}  // namespace velpra::ui::data
