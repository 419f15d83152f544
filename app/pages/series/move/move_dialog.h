#pragma once
// The move dialog of a page (the series page and the library page hold one each): the search step
// looks for the series on MangaDex, WeebCentral and MangaKatana; picking a result leads to the
// confirm step, which counts what carries over to it (a dry run of the move, once per snapshot of
// the picked series' chapters) and moves. A move runs in one transaction off the UI thread, opens
// the picked series' page and offers Undo, which puts both series back exactly while neither
// changed since. UI thread only.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/data/queries.h"
#include "app/pages/series/lookalikes.h"
#include "app/pages/series/move/move_target.h"
#include "app/pages/series/sources/provider_search.h"
#include "app/widgets/dialog_input.h"
#include "framework/app/app.h"
#include "framework/async/task.h"
#include "framework/window/view.h"
#include "src/records/manga.h"
#include "src/storage/series_move.h"
#include "ui-library/components/input/state.h"
#include "ui-library/query/observer.h"
#include "ui-library/use/signal.h"

namespace vorl::router {
class RouterState;
}

namespace velpra::ui::pages::series {

// The duplicates query, read for the library's look-alikes of a series.
using DuplicatesObserver =
    vorl::query::QueryObserver<data::DuplicatesKey, records::Duplicates, std::string>;

inline constexpr float kMoveDialogWidth = 560;
inline constexpr std::size_t kMoveResultsShown = 6;
inline constexpr std::size_t kMoveLookalikesShown = 5;
// Titles and names in the rows are cut to this many characters.
inline constexpr std::size_t kMoveRowTextLimit = 120;
inline constexpr std::chrono::milliseconds kMoveSearchDelay{600};

// A count of what carries over, for one snapshot object.
struct MoveCount {
  std::shared_ptr<const MoveTarget> target;
  std::expected<storage::CarryOver, std::string> result;
};

struct MoveDialog {
  std::optional<records::Manga> series;  // the series to move
  std::optional<records::Manga> picked;  // none: the search step
  vorl::use::Signal<bool> open;
  std::vector<ProviderSlot> providers;  // MangaDex, WeebCentral, MangaKatana
  std::shared_ptr<vorl::query::QueryObserver<data::SeriesKey, records::Series>> details;
  // The picked series' key (none: nothing picked); `details` follows it.
  vorl::use::Signal<std::optional<records::SeriesRef>> target;
  std::optional<MoveCount> count;
  std::shared_ptr<const MoveTarget> counting;  // the snapshot being counted
  std::optional<fw::Task<void>> count_task;    // dropping it cancels the count
  fw::Entity<vorl::components::InputState> query;
  std::shared_ptr<widgets::DebouncedSearch> search;
  std::shared_ptr<DuplicatesObserver> duplicates;  // the library, for its look-alikes
  vorl::use::Signal<bool> keep;
  bool moving = false;
  std::weak_ptr<vorl::router::RouterState> router;
  // The adult-content setting as it stood when the dialog was made: the target's details are
  // fetched with it.
  bool adult = false;

  fw::AnyElement render(fw::Window& window, fw::Context<MoveDialog>& cx);
};

// A title or name as the rows show it: control characters dropped, at most `kMoveRowTextLimit`
// characters kept, then trimmed.
std::string clean_title_text(std::string_view text);

// A closed dialog with nothing to move.
fw::Entity<MoveDialog> new_move_dialog(std::weak_ptr<vorl::router::RouterState> router,
                                       fw::App& app);

// Opens the dialog for `series`: the query box holds its title, no search runs, keep is off, and
// `picked` (unless it is the series itself) starts the confirm step.
void open_move_dialog(const fw::Entity<MoveDialog>& dialog, const records::Manga& series,
                      const std::optional<records::Manga>& picked, fw::App& app);

// Picks the series to move to (none: back to the search step); any count is dropped.
void pick_move_target(const fw::Entity<MoveDialog>& dialog,
                      const std::optional<records::Manga>& picked, fw::App& app);

// Searches the providers for `text` (trimmed; blank does nothing), the series' own source aside.
void run_move_search(const fw::Entity<MoveDialog>& dialog, const std::string& text, fw::App& app);

// The library's series that may be the series on another source: look-alikes scoring at least
// `threshold`, best first.
std::vector<LibraryLookalike> move_library_matches(const records::Duplicates& duplicates,
                                                   const records::Manga& series, float threshold);

// The picked series' details: none while nothing is picked or they have not loaded.
std::shared_ptr<const records::Series> picked_move_target(MoveDialog& dialog, fw::App& app);

// The picked series' snapshot: its details once loaded, the picked series alone when they
// failed, none while they load. The snapshot counted or being counted is reused only for the
// same shared details, never for merely equal ones (details fetched again are counted again).
std::shared_ptr<const MoveTarget> current_move_target(MoveDialog& dialog, fw::App& app);

// Whether Move may run against `target`: a successful count made for this very snapshot.
bool move_allowed(const MoveDialog& dialog, const std::shared_ptr<const MoveTarget>& target);

// Moves the series to `target` unless a move is running or there is no series.
void start_move(const fw::Entity<MoveDialog>& dialog, std::shared_ptr<const MoveTarget> target,
                fw::App& app);

}  // namespace velpra::ui::pages::series
