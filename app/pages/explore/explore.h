#pragma once
// The explore page's state: one result row per search provider, in catalog order, each searching
// the route's "q" (white space collapsed) with the adult-content setting while its provider is
// on, the provider preferences, the search box and the page's own start values. The page draws
// its placeholder until its own view lands. UI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "app/data/queries.h"
#include "app/pages/page_state.h"
#include "app/routes/route_handler.h"
#include "app/routes/route_query.h"
#include "base/hash/siphash.h"
#include "framework/app/app.h"
#include "framework/window/scroll.h"
#include "framework/window/view.h"
#include "src/records/payloads.h"
#include "src/settings/prefs.h"
#include "src/sources/catalog.h"
#include "ui-library/components/input/state.h"
#include "ui-library/query/observer.h"
#include "ui-library/use/signal.h"

namespace velpra::ui::pages::explore {

inline constexpr std::string_view kSearchPlaceholder = "Search every source…";

// A row's results: the pages of its current search, or nothing while its provider is off.
using SearchResults = vorl::query::QueryObserver<data::SearchKey, data::SearchData>;

struct ExploreRow {
  sources::SearchProvider provider;
  // The row's search; none while the provider is switched off.
  vorl::use::Signal<std::optional<data::SearchKey>> key;
  // Bound to the search of `key`; holds the watch that rebinds it when the key changes.
  std::shared_ptr<SearchResults> results;
  fw::ScrollHandle scroll;  // the row's single line of cards
  PageListState list;
  std::vector<records::Manga> items;  // filled by the page
};

// A set of provider keys whose hash is keyed afresh for every page.
struct ProviderKeyHash {
  using is_transparent = void;
  hash::SipKey key;
  std::size_t operator()(std::string_view text) const { return hash::siphash13(key, text); }
};
using ProviderKeySet = std::unordered_set<std::string, ProviderKeyHash, std::equal_to<>>;

struct Explore {
  std::vector<ExploreRow> rows;
  vorl::use::Signal<velpra::settings::ProviderPrefs> provider_prefs;
  // The route's "q", shared by every view of the window.
  vorl::use::Signal<SearchQuery> search;
  std::uint8_t marker = 255;
  ProviderKeySet collapsed;  // rows showing no results
  fw::Entity<vorl::components::InputState> search_input;
  bool flag = false;

  fw::AnyElement render(fw::Window& window, fw::Context<Explore>& cx);
};

// The search a row runs: none while `provider` is in `prefs.off`; otherwise the provider, `q`
// with its white space collapsed, and the adult flag.
std::optional<data::SearchKey> explore_row_key(std::string_view provider,
                                               const velpra::settings::ProviderPrefs& prefs,
                                               std::string_view q, bool adult);

// The page as the explore route opens it.
fw::Entity<Explore> new_explore_page(const RouteContext& route, fw::App& app);
fw::AnyView explore_route_handler(const RouteContext& route, fw::Window& window, fw::App& app);

}  // namespace velpra::ui::pages::explore
