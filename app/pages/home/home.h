#pragma once
// The home page's state: its search field, the paste-a-link input, the history and library it
// shows ("Continue reading", "From your library") and the two writes its cards offer, removing a
// series from the history and pinning it. Built anew each time the page is shown. UI thread only.

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "app/data/query_keys.h"
#include "app/data/writes.h"
#include "app/routes/route_handler.h"
#include "framework/element/element.h"
#include "src/records/library_records.h"
#include "ui-library/components/input/state.h"
#include "ui-library/query/mutation.h"
#include "ui-library/query/observer.h"

namespace vorl::router {
class RouterState;
}

namespace velpra::ui::pages::home {

inline constexpr std::string_view kHomeSearchPlaceholder = "A title, an author\xE2\x80\xA6";
inline constexpr std::string_view kLinkPlaceholder = "Paste a MangaDex, Cubari or gist link";

// The page's search field; what it does with the text is the page's.
struct HomeSearch {
  std::weak_ptr<vorl::router::RouterState> router;
  fw::Entity<vorl::components::InputState> input;
};

template <class K, class D>
using Observer = vorl::query::QueryObserver<K, D, std::string>;
template <class V>
using Write = std::shared_ptr<vorl::query::MutationHandle<V, std::monostate, std::string>>;

struct Home {
  fw::Entity<HomeSearch> search;
  fw::Entity<vorl::components::InputState> link_input;
  std::shared_ptr<Observer<data::HistoryKey, std::vector<records::HistoryEntry>>> history;
  Write<records::SeriesRef> remove;  // the series' history row
  Write<data::HistoryPin> pin;
  std::shared_ptr<Observer<data::LibraryKey, std::vector<records::LibraryEntry>>> library;

  fw::AnyElement render(fw::Window& window, fw::Context<Home>& cx);
};

// A new home page for the window of `route`.
fw::Entity<Home> new_home(const RouteContext& route, fw::App& app);

// The view of the home page.
fw::AnyView home_route_handler(const RouteContext& route, fw::Window& window, fw::App& app);

}  // namespace velpra::ui::pages::home
