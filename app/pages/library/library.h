#pragma once
// The library page's state: its observers of the library, shelves, rhythms and duplicates, its
// database writes (dismissing duplicates, shelf changes, adding and removing one series, bulk
// actions), the title filter and the page's view state. The page draws its placeholder until its
// own view lands. UI thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/data/queries.h"
#include "app/data/writes.h"
#include "app/pages/page_state.h"
#include "app/routes/route_handler.h"
#include "framework/app/app.h"
#include "framework/window/view.h"
#include "src/records/library_records.h"
#include "ui-library/components/input/state.h"
#include "ui-library/query/observer.h"
#include "ui-library/use/signal.h"

namespace vorl::router {
class RouterState;
}

namespace velpra::ui::pages::library {

inline constexpr std::string_view kFilterPlaceholder = "Filter by title…";

template <class K, class D>
using Results = std::shared_ptr<vorl::query::QueryObserver<K, D>>;

struct Library {
  Results<data::LibraryKey, std::vector<records::LibraryEntry>> library;
  Results<data::ShelvesKey, records::Shelves> shelves;
  Results<data::RhythmsKey, records::Rhythms> rhythms;
  Results<data::DuplicatesKey, records::Duplicates> duplicates;
  WriteHandle<data::SeriesList> dismiss_duplicate;  // records the series as not duplicates
  WriteHandle<data::ShelfChange> shelf_writes;
  WriteHandle<data::LibraryEntryChange> add_entry;
  WriteHandle<records::SeriesRef> remove_entry;
  vorl::use::Signal<std::uint64_t> counter;
  fw::Entity<vorl::components::InputState> filter_input;
  // The page's view state: a text, a switch and a list of series, all empty at first.
  vorl::use::Signal<std::string> view_text;
  vorl::use::Signal<bool> view_flag;
  vorl::use::Signal<std::vector<records::SeriesRef>> view_series;
  WriteHandle<data::Bulk> bulk;
  PageListState list;
  std::weak_ptr<vorl::router::RouterState> router;

  fw::AnyElement render(fw::Window& window, fw::Context<Library>& cx);
};

// The page as the library route opens it.
fw::Entity<Library> new_library_page(const RouteContext& route, fw::App& app);
fw::AnyView library_route_handler(const RouteContext& route, fw::Window& window, fw::App& app);

}  // namespace velpra::ui::pages::library
