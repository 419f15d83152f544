#pragma once
// The application's kinds of library write: each is a mutation with the library write options
// (one attempt, "db" queries invalidated after either outcome, the sync services told after a
// success, the caller's failure callback) over its payload type and its database write. Pages
// build theirs when their state is set up and keep the handles for their life.
//
// Next to them, the pure helpers the pages use to build the payloads and labels of the actions
// that start the writes, and the reading of a choice control's value. UI thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/data/library_writes.h"
#include "app/data/writes.h"
#include "src/records/library_records.h"
#include "src/records/manga.h"
#include "src/records/manifest.h"
#include "src/records/payloads.h"
#include "ui-library/query/mutation.h"

#include "framework/app/app.h"

namespace velpra::ui::data {

template <class V>
using WriteMutation = std::shared_ptr<vorl::query::MutationHandle<V, std::monostate, std::string>>;

// One series, by id.
using SeriesPayload = records::SeriesRef;
// One series, or none for every series.
using SomeSeries = std::optional<records::SeriesRef>;
// The series whose sources page is open, and the copy to link to it.
using LinkPair = std::pair<records::Manga, records::Manga>;

// A library write mutation over `write`.
template <class V>
WriteMutation<V> new_write_mutation(
    fw::App& app, std::function<WriteResult(storage::LibraryDatabase&, const V&)> write,
    WriteErrorFn<V> on_error = {}) {
  return vorl::query::create_mutation(
      library_write_mutation<V>(app, std::move(write), std::move(on_error)), app);
}

// ---- The kinds over series ids ----

// Clears the new-chapter updates of the series, or of every series.
WriteMutation<SomeSeries> clear_updates_mutation(fw::App& app,
                                                 WriteErrorFn<SomeSeries> on_error = {});
// Records every pair of the listed series as not the same series.
WriteMutation<SeriesList> new_dismiss_duplicates_mutation(fw::App& app,
                                                          WriteErrorFn<SeriesList> on_error = {});
// Removes the series' history, with that of every linked copy.
WriteMutation<SeriesPayload> remove_history_mutation(fw::App& app,
                                                     WriteErrorFn<SeriesPayload> on_error = {});
// Removes the series' library row; progress, history, read marks and shelves stay.
WriteMutation<SeriesPayload> remove_from_library_mutation(
    fw::App& app, WriteErrorFn<SeriesPayload> on_error = {});
// Makes a linked copy its title's preferred one.
WriteMutation<SeriesPayload> prefer_series_link_mutation(
    fw::App& app, WriteErrorFn<SeriesPayload> on_error = {});
// Takes a copy out of its linked title.
WriteMutation<SeriesPayload> unlink_series_mutation(fw::App& app,
                                                    WriteErrorFn<SeriesPayload> on_error = {});

// ---- Library entries, shelves and bulk actions ----

// Opens the page's move dialog for a series.
using MoveSeries = std::function<void(const records::Manga& series, fw::App& app)>;

// The save of one series' library entry, its removal and the page's move dialog, as the library
// and series pages hold them. Built without a move; the page sets its own.
struct LibraryActions {
  WriteMutation<LibraryEntryChange> save;
  WriteMutation<SeriesPayload> remove;
  MoveSeries move;  // none: no "Move to another source…"
};
LibraryActions new_library_actions(fw::App& app,
                                   WriteErrorFn<LibraryEntryChange> on_save_error = {},
                                   WriteErrorFn<SeriesPayload> on_remove_error = {});

WriteMutation<ShelfChange> shelf_change_mutation(fw::App& app,
                                                 WriteErrorFn<ShelfChange> on_error = {});
WriteMutation<Bulk> bulk_change_mutation(fw::App& app, WriteErrorFn<Bulk> on_error = {});

// ---- Read marks, links, history ----

// Marks chapters of `series` (fixed for the mutation's life) read or unread.
WriteMutation<ReadMarks> mark_chapters_read_mutation(fw::App& app, records::SeriesRef series,
                                                     WriteErrorFn<ReadMarks> on_error = {});
WriteMutation<LinkPair> link_series_mutation(fw::App& app, WriteErrorFn<LinkPair> on_error = {});
WriteMutation<HistoryPin> pin_history_mutation(fw::App& app,
                                               WriteErrorFn<HistoryPin> on_error = {});
// Clears the history but for pinned entries and copies linked to them.
WriteMutation<std::monostate> clear_history_mutation(fw::App& app,
                                                     WriteErrorFn<std::monostate> on_error = {});

// ---- Payloads of the pages' actions ----

// The entry a series page's "add to library" sends: reading, neither favorite nor pinned, added
// now (`now_unix`), never read.
LibraryEntryChange added_entry(const records::Manga& manga, std::int64_t now_unix);
// The entry as shown, its progress dropped, with one change.
LibraryEntryChange favorite_toggled(const records::LibraryEntry& shown);
LibraryEntryChange pin_toggled(const records::LibraryEntry& shown);
LibraryEntryChange status_set(const records::LibraryEntry& shown, records::LibraryStatus status);

// Whether the series is on the shelf; a shelf without members holds nothing.
bool shelf_contains(const records::Shelves& shelves, std::int64_t shelf_id,
                    const records::SeriesRef& series);
// A shelf check menu over `series`: the shelf shows checked, and picking it takes the series
// off, only when the list is non-empty and every series is on it; otherwise picking it puts them
// all on.
bool shelf_checked(std::span<const records::SeriesRef> series, const records::Shelves& shelves,
                   std::int64_t shelf_id);
ShelfChange toggle_shelf_membership(std::span<const records::SeriesRef> series,
                                    const records::Shelves& shelves, std::int64_t shelf_id);

// The selection bar's favorite action: unfavorites only when the selection is non-empty and
// every entry is a favorite.
bool bulk_favorite_value(std::span<const records::LibraryEntry> selected);
std::string_view bulk_favorite_label(std::span<const records::LibraryEntry> selected);
Bulk bulk_favorite(std::span<const records::LibraryEntry> selected);
Bulk bulk_status(std::span<const records::LibraryEntry> selected, records::LibraryStatus status);

// The ids of the chapters whose read state in `state` is not `read`, in order: only these are
// written when the chapters are marked so.
std::vector<records::ChapterId> read_state_changes(std::span<const records::Chapter> chapters,
                                                   const records::SeriesState& state, bool read);

// "Mark read up to here" / "Mark unread up to here" on the chapter at `index` of the series'
// list: the chapters from the first up to it whose read state is not `read`, in list order, with
// the item's label. None when no chapter before it differs (the item is not offered).
struct UpToHere {
  ReadMarks marks;
  std::string label;
};
std::optional<UpToHere> mark_up_to_here(std::span<const records::Chapter> chapters,
                                        std::size_t index, const records::SeriesState& state,
                                        bool read);
// That item's label for `count` chapters: "Mark read up to here (3 chapters)".
std::string up_to_here_label(bool read, std::size_t count);

// How many entries "Clear history" removes: counted in the loaded list unless the list was cut at
// its cap, when only the stored count (`stored`, asked for then) is right.
std::uint64_t history_clear_count(std::span<const records::HistoryEntry> loaded,
                                  const std::function<std::optional<std::int64_t>()>& stored);
// "This removes {} {}. Pinned entries and your library stay."
std::string history_clear_text(std::uint64_t count);

// A choice control's value: an optional "+" and decimal digits only, no larger than `max`; none
// for anything else (empty, a sign alone, "-", other characters, overflow).
std::optional<std::uint64_t> read_choice_value(std::string_view text, std::uint64_t max);

}  // namespace velpra::ui::data
