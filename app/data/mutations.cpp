/*
 * Joins the database write functions to their payload types and computes the payloads, labels and
 * counts that pages show and send. A page builds a mutation handle once with one of the factories,
 * then passes it payloads made by the pure helpers from the records it currently shows. Those
 * helpers hold no state and open no database, so their answers are as fresh as the records passed
 * in. Whether a group action turns something on or off is decided by the same predicate that gives
 * its label or check mark, so the menu and the write agree.
 */
#include "app/data/mutations.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "app/data/fetchers.h"

namespace velpra::ui::data {
namespace {

// The whole entry travels with a tag naming the one field that changed. The caller sets that
// member on the copy afterwards, and the two must match, or the write would look at a member
// nobody altered.
LibraryEntryChange changed_copy(const records::LibraryEntry& shown, storage::LibraryField field) {
  LibraryEntryChange change{shown, field};
  change.entry.progress.reset();
  return change;
}

// The span is a view of a list the page still shows, so the entries are copied before they are
// altered. Order and length stay the same.
std::vector<records::LibraryEntry> without_progress(std::span<const records::LibraryEntry> list) {
  std::vector<records::LibraryEntry> out(list.begin(), list.end());
  for (auto& entry : out) entry.progress.reset();
  return out;
}

}  // namespace

WriteMutation<SomeSeries> clear_updates_mutation(fw::App& app, WriteErrorFn<SomeSeries> on_error) {
  return new_write_mutation<SomeSeries>(app, write_clear_updates, std::move(on_error));
}

WriteMutation<SeriesList> new_dismiss_duplicates_mutation(fw::App& app,
                                                          WriteErrorFn<SeriesList> on_error) {
  return new_write_mutation<SeriesList>(app, dismiss_duplicates_task, std::move(on_error));
}

WriteMutation<SeriesPayload> remove_history_mutation(fw::App& app,
                                                     WriteErrorFn<SeriesPayload> on_error) {
  return new_write_mutation<SeriesPayload>(app, write_remove_history, std::move(on_error));
}

WriteMutation<SeriesPayload> remove_from_library_mutation(fw::App& app,
                                                          WriteErrorFn<SeriesPayload> on_error) {
  return new_write_mutation<SeriesPayload>(app, write_remove_from_library, std::move(on_error));
}

WriteMutation<SeriesPayload> prefer_series_link_mutation(fw::App& app,
                                                         WriteErrorFn<SeriesPayload> on_error) {
  return new_write_mutation<SeriesPayload>(app, write_prefer_series_link, std::move(on_error));
}

WriteMutation<SeriesPayload> unlink_series_mutation(fw::App& app,
                                                    WriteErrorFn<SeriesPayload> on_error) {
  return new_write_mutation<SeriesPayload>(app, write_unlink_series, std::move(on_error));
}

LibraryActions new_library_actions(fw::App& app, WriteErrorFn<LibraryEntryChange> on_save_error,
                                   WriteErrorFn<SeriesPayload> on_remove_error) {
  // The initializers follow the member order save, remove, move. The last one is an empty
  // std::function, which tests false until the page sets it.
  return {
      new_write_mutation<LibraryEntryChange>(app, write_library_entry, std::move(on_save_error)),
      remove_from_library_mutation(app, std::move(on_remove_error)),
      {}};
}

// A shelf created before its series failed to go on it stays.
WriteMutation<ShelfChange> shelf_change_mutation(fw::App& app, WriteErrorFn<ShelfChange> on_error) {
  return new_write_mutation<ShelfChange>(app, shelf_change_task, std::move(on_error));
}

// A bulk action that fails keeps the series written before the failure.
WriteMutation<Bulk> bulk_change_mutation(fw::App& app, WriteErrorFn<Bulk> on_error) {
  return new_write_mutation<Bulk>(app, write_bulk_change, std::move(on_error));
}

WriteMutation<ReadMarks> mark_chapters_read_mutation(fw::App& app, records::SeriesRef series,
                                                     WriteErrorFn<ReadMarks> on_error) {
  // The payload holds chapter ids and the read flag but no series, so the lambda owns a copy of
  // the series for as long as the handle lives.
  return new_write_mutation<ReadMarks>(
      app,
      [series = std::move(series)](storage::LibraryDatabase& db, const ReadMarks& marks) {
        return set_read_marks(db, series, marks);
      },
      std::move(on_error));
}

WriteMutation<LinkPair> link_series_mutation(fw::App& app, WriteErrorFn<LinkPair> on_error) {
  return new_write_mutation<LinkPair>(app, link_copies, std::move(on_error));
}

WriteMutation<HistoryPin> pin_history_mutation(fw::App& app, WriteErrorFn<HistoryPin> on_error) {
  return new_write_mutation<HistoryPin>(app, pin_history, std::move(on_error));
}

WriteMutation<std::monostate> clear_history_mutation(fw::App& app,
                                                     WriteErrorFn<std::monostate> on_error) {
  return new_write_mutation<std::monostate>(app, prune_history, std::move(on_error));
}

LibraryEntryChange added_entry(const records::Manga& manga, std::int64_t now_unix) {
  records::LibraryEntry entry;
  entry.manga = manga;
  entry.status = records::LibraryStatus::Reading;
  // A negative clock value is raised to 0: -5 is stored as 0, while 900 stays 900.
  entry.added_at_unix = std::max<std::int64_t>(now_unix, 0);
  return {std::move(entry), storage::LibraryField::Added};
}

// The new value is the opposite of what is shown, not of what is stored. Two toggles built from
// the same shown entry therefore send the same value, and the second does not undo the first.
LibraryEntryChange favorite_toggled(const records::LibraryEntry& shown) {
  auto change = changed_copy(shown, storage::LibraryField::Favorite);
  change.entry.favorite = !shown.favorite;
  return change;
}

LibraryEntryChange pin_toggled(const records::LibraryEntry& shown) {
  auto change = changed_copy(shown, storage::LibraryField::Pinned);
  change.entry.pinned = !shown.pinned;
  return change;
}

LibraryEntryChange status_set(const records::LibraryEntry& shown, records::LibraryStatus status) {
  auto change = changed_copy(shown, storage::LibraryField::Status);
  change.entry.status = status;
  return change;
}

bool shelf_contains(const records::Shelves& shelves, std::int64_t shelf_id,
                    const records::SeriesRef& series) {
  // A lookup with find leaves the const map as it is; an id without an entry gives false.
  const auto found = shelves.members.find(shelf_id);
  return found != shelves.members.end() && found->second.contains(series);
}

bool shelf_checked(std::span<const records::SeriesRef> series, const records::Shelves& shelves,
                   std::int64_t shelf_id) {
  // all_of is true for an empty list, so without the first test a menu over nothing would show
  // each shelf as checked.
  return !series.empty() && std::ranges::all_of(series, [&](const records::SeriesRef& s) {
    return shelf_contains(shelves, shelf_id, s);
  });
}

ShelfChange toggle_shelf_membership(std::span<const records::SeriesRef> series,
                                    const records::Shelves& shelves, std::int64_t shelf_id) {
  // The full list is sent, including series already in the wanted state. With a on the shelf and c
  // not, the result is an add of both a and c.
  return {ShelfChange::Assign{shelf_id, SeriesList(series.begin(), series.end()),
                                  !shelf_checked(series, shelves, shelf_id)}};
}

bool bulk_favorite_value(std::span<const records::LibraryEntry> selected) {
  // Two favorites give false, a favorite with a plain entry gives true, and an empty selection
  // gives true.
  return selected.empty() ||
         !std::ranges::all_of(selected, [](const records::LibraryEntry& e) { return e.favorite; });
}

std::string_view bulk_favorite_label(std::span<const records::LibraryEntry> selected) {
  return bulk_favorite_value(selected) ? "Favorite" : "Unfavorite";
}

Bulk bulk_favorite(std::span<const records::LibraryEntry> selected) {
  // The value is taken once from the untouched selection, so a mixed selection ends up uniform
  // instead of each entry being flipped.
  const bool value = bulk_favorite_value(selected);
  auto entries = without_progress(selected);
  for (auto& entry : entries) entry.favorite = value;
  return {Bulk::Save{std::move(entries), storage::LibraryField::Favorite}};
}

Bulk bulk_status(std::span<const records::LibraryEntry> selected, records::LibraryStatus status) {
  auto entries = without_progress(selected);
  for (auto& entry : entries) entry.status = status;
  return {Bulk::Save{std::move(entries), storage::LibraryField::Status}};
}

std::vector<records::ChapterId> read_state_changes(std::span<const records::Chapter> chapters,
                                                   const records::SeriesState& state, bool read) {
  std::vector<records::ChapterId> ids;
  for (const auto& chapter : chapters) {
    // With only chapter 2 of 1, 2, 3 read, marking read yields 1 and 3, and marking unread yields
    // 2.
    if (state.read.contains(chapter.id) != read) ids.push_back(chapter.id);
  }
  return ids;
}

std::optional<UpToHere> mark_up_to_here(std::span<const records::Chapter> chapters,
                                        std::size_t index, const records::SeriesState& state,
                                        bool read) {
  // This must come before first(index + 1) and chapters[index], which are undefined past the end
  // of the span.
  if (index >= chapters.size()) return std::nullopt;
  UpToHere out;
  out.marks.read = read;
  out.marks.chapters = read_state_changes(chapters.first(index + 1), state, read);
  const bool chosen_differs = state.read.contains(chapters[index].id) != read;
  // The chosen chapter lies inside the range, so when it differs it accounts for one id, and more
  // than one is needed to offer the item. If the chosen chapter already has the wanted state, a
  // single id from before it is enough.
  if (out.marks.chapters.size() <= (chosen_differs ? 1u : 0u)) return std::nullopt;
  out.label = up_to_here_label(read, out.marks.chapters.size());
  return out;
}

std::string up_to_here_label(bool read, std::size_t count) {
  return fmt::format("{} up to here ({} {})", read ? "Mark read" : "Mark unread", count,
                     count == 1 ? "chapter" : "chapters");
}

std::uint64_t history_clear_count(std::span<const records::HistoryEntry> loaded,
                                  const std::function<std::optional<std::int64_t>()>& stored) {
  // A list exactly at the cap counts as cut, since its length cannot tell the two cases apart. A
  // missing or negative stored count falls through to counting the loaded list.
  if (loaded.size() >= kHistoryCap) {
    // The list stops at its cap while the clear reaches every stored row.
    if (const auto count = stored(); count && *count >= 0) {
      return static_cast<std::uint64_t>(*count);
    }
  }
  return static_cast<std::uint64_t>(
      std::ranges::count_if(loaded, [](const records::HistoryEntry& e) { return !e.pinned; }));
}

std::string history_clear_text(std::uint64_t count) {
  return fmt::format("This removes {} {}. Pinned entries and your library stay.", count,
                     count == 1 ? "entry" : "entries");
}

std::optional<std::uint64_t> read_choice_value(std::string_view text, std::uint64_t max) {
  // One sign at most is removed; the second plus of "++1" then fails the digit test.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, because unsigned arithmetic would wrap silently. At value
    // 1844674407370955161 the digit 5 still fits and gives the largest 64-bit number, while the
    // digit 6 lowers the limit to 1844674407370955160 and is refused.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  // The limit applies to the finished number, so leading zeros do no harm: "007" reads as 7.
  if (value > max) return std::nullopt;
  return value;
}

}  // namespace velpra::ui::data
