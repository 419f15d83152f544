#pragma once
// The library page: the user's library as cards or rows under a toolbar of tabs with counts, a
// title filter, the sort and view choices and select mode with its bulk actions; the Duplicates
// tab lists the series that look like one title. The state lives in the `Library` entity the
// library route builds; the order shown and the tab counts are kept per set of query snapshots,
// so a render while nothing changed costs no sorting or counting. No database call runs on the UI
// thread: reads come from the query cache, writes go through mutations. UI thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "app/data/mutations.h"
#include "app/data/queries.h"
#include "app/pages/library/library_model.h"
#include "app/pages/library/library_order.h"
#include "app/pages/memo_cell.h"
#include "app/pages/page_state.h"
#include "app/pages/series/move/move_dialog.h"
#include "app/routes/route_handler.h"
#include "app/widgets/shelves/shelf_dialog.h"
#include "framework/app/app.h"
#include "framework/window/view.h"
#include "src/records/library_records.h"
#include "src/settings/prefs.h"
#include "ui-library/components/input/state.h"
#include "ui-library/components/layout/scroll_area.h"
#include "ui-library/components/roving.h"
#include "ui-library/query/observer.h"
#include "ui-library/use/signal.h"

namespace vorl::router {
class RouterState;
}

namespace velpra::ui::pages::library {

inline constexpr std::string_view kFilterPlaceholder = "Filter by title…";

template <class K, class D>
using Results = std::shared_ptr<vorl::query::QueryObserver<K, D>>;

using ShelvesPtr = std::shared_ptr<const records::Shelves>;
using RhythmsPtr = std::shared_ptr<const records::Rhythms>;
using DuplicatesPtr = std::shared_ptr<const records::Duplicates>;
using Selection = std::set<std::string>;
// An entry of a shared list of rows, and a group of the duplicates, held with what holds them.
using EntryPtr = std::shared_ptr<const records::LibraryEntry>;
using DuplicateGroupPtr = std::shared_ptr<const std::vector<records::LibraryEntry>>;

// What the shown order depends on besides the rows and the sort.
using LibraryFilterInputs =
    std::tuple<ShelvesPtr, RhythmsPtr, DuplicatesPtr, std::size_t, std::string>;

// The page's reading of its snapshots at one render.
struct LibraryShown {
  RowsPtr rows;                                         // never null: an empty list while loading
  SharedPositions shown;                                // positions into `rows`, in the order shown
  bool loading = false;                                 // the library query has no data yet
  ShelvesPtr shelves;                                   // may be null
  std::shared_ptr<const std::vector<LibraryTab>> tabs;  // never null
  std::size_t tab = 0;                                  // clamped
};

// What the page works out from its snapshots, kept per set of snapshots. One per page: it goes
// with the page.
struct LibraryMemos {
  LibraryOrderMemo<LibraryFilterInputs> order;
  MemoCell<RowsPtr, std::vector<std::string>> title_keys;
  MemoCell<std::pair<RhythmsPtr, DuplicatesPtr>, LibraryTabSets> tab_sets;
  // The tab list: asked for by every part the scroll builds and by the count of its parts.
  MemoCell<std::tuple<ShelvesPtr, RhythmsPtr, DuplicatesPtr>, std::vector<LibraryTab>> tabs;
  MemoCell<RowsPtr, std::vector<std::string>> cover_urls;  // for the covers notice
};

// What the page's list shows: another tab, filter, sort or view is another list.
struct LibraryListKey {
  std::size_t tab = 0;
  std::string filter;
  velpra::settings::LibraryPrefs prefs;
  friend bool operator==(const LibraryListKey&, const LibraryListKey&) = default;
};

struct Library {
  Results<data::LibraryKey, std::vector<records::LibraryEntry>> library;
  Results<data::ShelvesKey, records::Shelves> shelves;
  Results<data::RhythmsKey, records::Rhythms> rhythms;
  Results<data::DuplicatesKey, records::Duplicates> duplicates;
  data::LibraryActions entry_writes;                // the series menu's changes, removal, move
  WriteHandle<data::ShelfChange> shelf_writes;      // bulk shelf items, shelf deletion
  WriteHandle<data::Bulk> bulk;                     // the bulk bar's actions
  WriteHandle<data::SeriesList> dismiss_duplicate;  // "Not the same"
  vorl::use::Signal<std::size_t> tab;               // the stored tab position
  vorl::use::Signal<std::string> filter;            // the filter text as typed
  fw::Entity<vorl::components::InputState> filter_input;
  vorl::use::Signal<bool> select_mode;
  vorl::use::Signal<Selection> selection;
  vorl::use::Signal<velpra::settings::LibraryPrefs> prefs;
  vorl::components::RovingFocus focus;
  fw::Entity<widgets::ShelfDialog> shelf_dialog;
  fw::Entity<series::MoveDialog> move_dialog;
  std::weak_ptr<vorl::router::RouterState> router;

  std::shared_ptr<LibraryMemos> memos;  // never null
  // "Select" and "Done" take each other's place: the focus goes over with them.
  fw::FocusHandle select_focus;
  fw::FocusHandle done_focus;
  // The page's scroll: a new list starts at its top, not where the last one was left.
  vorl::components::ScrollAreaHandle scroll;
  std::optional<LibraryListKey> list_drawn;

  std::size_t part_count(std::optional<float> width, fw::Context<Library>& cx);
  fw::AnyElement render_part(std::size_t index, std::optional<float> width, fw::Window& window,
                             fw::Context<Library>& cx);
  fw::AnyElement render(fw::Window& window, fw::Context<Library>& cx);
};

// Part `index` of the page body: a duplicate group, an empty state, eight list rows, one line of
// cards, or (before the page is measured) every card; `library_part_count` gives how many.
fw::AnyElement render_library_part(fw::Window& window, Library& library, std::size_t index,
                                   std::optional<float> width, fw::Context<Library>& cx);

// The rows and the order shown under the selected tab, the filter and the sort (tracked reads),
// kept while none of them changed.
LibraryShown sort_library_rows(Library& page, fw::App& app);

// The tab list of the current snapshots (tracked reads) and the selected tab's position in it.
std::pair<std::shared_ptr<const std::vector<LibraryTab>>, std::size_t> library_tabs(
    const Library& page, fw::App& app);

// The duplicates data while the Duplicates tab is selected.
DuplicatesPtr selected_duplicates(const Library& page, fw::App& app);

// How many series each tab of `view` holds, counted afresh at each render.
std::vector<std::size_t> library_counts(Library& page, const LibraryShown& view, fw::App& app);

// The rows of the library whose keys are selected, in the library's order; keys of series no
// longer in the library are left out.
std::vector<records::LibraryEntry> selected_rows(const LibraryRows& rows,
                                                 const Selection& selection);

// The page as the library route opens it.
fw::Entity<Library> new_library_page(const RouteContext& route, fw::App& app);
fw::AnyView library_route_handler(const RouteContext& route, fw::Window& window, fw::App& app);

// ---- Header, items and duplicate panels (library_toolbar.cpp, library_items.cpp) ----

// The page: its panel with the header part and the body's sections, "/" moving the focus into the
// filter, and the shelf and move dialogs.
fw::AnyElement render_library_page(Library& page, fw::Window& window, fw::Context<Library>& cx);

// The navbar, the toolbar (or the bulk bar in select mode) and the covers notice.
std::vector<fw::AnyElement> render_library_header(Library& page, const LibraryShown& view,
                                                  fw::Window& window, fw::Context<Library>& cx);
fw::AnyElement render_library_toolbar(Library& page, const LibraryShown& view, fw::Window& window,
                                      fw::Context<Library>& cx);
fw::AnyElement render_library_bulk_bar(Library& page, const LibraryShown& view, fw::Window& window,
                                       fw::App& app);

// The frame of a card or row (`id`) around `content`: a click opens the series page, the title
// names it, and it is item `index` of the page's roving-focus group.
fw::AnyElement library_card_link(const Library& page, fw::ElementId id, std::size_t index,
                                 std::size_t shown, const records::LibraryEntry& row,
                                 fw::AnyElement content, fw::Window& window, fw::App& app);
// A card of the grid and a row of the list; `index` is the position in the shown order.
fw::AnyElement render_library_card(const Library& page, std::size_t index, std::size_t shown,
                                   const EntryPtr& row, float width, fw::Window& window,
                                   fw::App& app);
fw::AnyElement render_library_row(const Library& page, std::size_t index, std::size_t shown,
                                  const EntryPtr& row, fw::Window& window, fw::App& app);
// The select-mode form of a card (`card_form`) or a row.
fw::AnyElement render_library_pick(const Library& page, std::size_t index, std::size_t shown,
                                   const records::LibraryEntry& row, fw::AnyElement content,
                                   bool card_form, fw::Window& window, fw::App& app);
// The panel of duplicate group `g`.
fw::AnyElement render_duplicate_group(const Library& page, std::size_t g,
                                      const DuplicateGroupPtr& group, fw::Window& window,
                                      fw::App& app);

}  // namespace velpra::ui::pages::library
