#pragma once
// The explore page: one search box whose text lives in the route's "q", one result row per
// switched-on search provider in the user's ranking, "No source selected" when none is on, and
// the "Open a link" section. Typing commits the trimmed text to the route 300 ms after the last
// change; each row searches the route's text (white space collapsed) with the adult-content
// setting. UI thread only.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "app/data/queries.h"
#include "app/pages/home/link_opener.h"
#include "app/routes/route_handler.h"
#include "app/routes/route_query.h"
#include "base/hash/siphash.h"
#include "framework/app/app.h"
#include "framework/async/task.h"
#include "framework/window/scroll.h"
#include "framework/window/view.h"
#include "src/records/payloads.h"
#include "src/settings/prefs.h"
#include "src/sources/catalog.h"
#include "ui-library/components/input/state.h"
#include "ui-library/components/roving.h"
#include "ui-library/query/observer.h"
#include "ui-library/router/location.h"
#include "ui-library/use/signal.h"

namespace velpra::ui::pages::explore {

inline constexpr std::string_view kSearchPlaceholder = "Search every source…";
inline constexpr std::chrono::milliseconds kSearchDebounce{300};
inline constexpr float kExploreCardWidth = 150;
inline constexpr float kExploreCardGap = 16;
inline constexpr float kRowScrollStep = 664;  // one chunk of four cards and its gap
inline constexpr std::size_t kChunkCards = 4;

// A row's results: the pages of its current search, or nothing while its provider is off.
using SearchResults = vorl::query::QueryObserver<data::SearchKey, data::SearchData>;

struct Explore;

struct ChunkSize {
  float width = 0, height = 0;
  friend bool operator==(const ChunkSize&, const ChunkSize&) = default;
};

// Four cards of one row, drawn as a cached view once it has measured itself.
struct RowChunk {
  fw::WeakEntity<Explore> explore;
  std::size_t row = 0;
  std::size_t chunk = 0;
  vorl::use::Signal<ChunkSize> size;
  std::uint64_t renders = 0;  // how often its cards were built

  fw::AnyElement render(fw::Window& window, fw::Context<RowChunk>& cx);
};

struct ProviderRow {
  sources::SearchProvider provider;
  // The row's search; none while the provider is switched off.
  vorl::use::Signal<std::optional<data::SearchKey>> key;
  // Bound to the search of `key`; holds the watch that rebinds it when the key changes.
  std::shared_ptr<SearchResults> results;
  vorl::components::RovingFocus focus;
  std::vector<fw::Entity<RowChunk>> chunks;
  fw::ScrollHandle scroll;  // the row's single line of cards
};

// A set of provider keys whose hash is keyed afresh for every page.
using ProviderKeyHash = hash::KeyedTextHash;
using ProviderKeySet = std::unordered_set<std::string, ProviderKeyHash, std::equal_to<>>;

struct ExplorePart {
  enum class Kind { Search, Source, NoSource, OpenLink };
  Kind kind = Kind::Search;
  std::size_t source = 0;  // the row of a `Source` part
  friend bool operator==(const ExplorePart&, const ExplorePart&) = default;
};

struct Explore {
  std::vector<ProviderRow> rows;  // in catalog order
  vorl::use::Signal<velpra::settings::ProviderPrefs> prefs;
  // The window's router: where the search reads the location and replaces it.
  std::weak_ptr<vorl::router::RouterState> navigator;
  // The route's "q", shared by every view of the window.
  vorl::use::Signal<SearchQuery> query;
  fw::Task<void> pending;  // the debounce of the search box
  ProviderKeySet expanded;
  fw::Entity<vorl::components::InputState> input;
  fw::Entity<home::LinkOpener> link_opener;
  bool ranking_open = false;

  std::size_t part_count(std::optional<float> width, fw::Context<Explore>& cx);
  fw::AnyElement render_part(std::size_t index, std::optional<float> width, fw::Window& window,
                             fw::Context<Explore>& cx);
  fw::AnyElement render(fw::Window& window, fw::Context<Explore>& cx);
};

// The search a source row runs, a tracked read: none while `provider` is in the switched-off list
// (then the search text and the adult flag are not read); otherwise the provider, the search text
// with its white space collapsed, and the adult flag.
std::optional<data::SearchKey> source_row_entry(
    std::string_view provider, const vorl::use::Signal<velpra::settings::ProviderPrefs>& prefs,
    const vorl::use::Signal<SearchQuery>& search, const vorl::use::Signal<bool>& adult,
    fw::App& app);

// Search, a `Source` per switched-on provider in ranked order (else `NoSource`), then OpenLink.
std::vector<ExplorePart> explore_parts(const velpra::settings::ProviderPrefs& prefs);

// Part `index` of `explore_parts`, with the space above it, at the width when measured; an index
// past the end draws nothing.
fw::AnyElement render_explore_part(Explore& page, std::size_t index, std::optional<float> width,
                                   fw::Window& window, fw::Context<Explore>& cx);

// The space above part `index`: none above the first, 20 px between two source rows, else 32.
inline constexpr float kPartSpace = 32;
inline constexpr float kSourceAfterSourceSpace = 20;
float explore_part_space(const std::vector<ExplorePart>& parts, std::size_t index);

// `location` with every "q" removed and, unless `text` is empty, "q" = `text` appended; the
// other parameters keep their order.
vorl::router::Location with_search_text(vorl::router::Location location, std::string_view text);

// The results of every loaded page in order, a series id met before skipped.
std::vector<const records::Manga*> distinct_results(const data::SearchData* data);

// What a row's status line says, and whether its loader spins.
struct RowStatus {
  std::string label;
  bool loader = false;
  bool alert = false;  // the "could not be reached" alert is shown
  friend bool operator==(const RowStatus&, const RowStatus&) = default;
};
struct RowStatusInput {
  bool settled = false;   // the current search has an answer, data or failure
  bool kept = false;      // the results shown are the previous search's
  bool error = false;     // the current search failed
  std::size_t n = 0;      // distinct results shown
  bool empty_text = false;
  bool further = false;   // a next page exists
};
RowStatus row_status(const RowStatusInput& in);

// The widths of a row's chunks of four 150 px cards with 16 px gaps.
std::vector<float> chunk_widths(std::size_t n);

// Restarts the 300 ms debounce with `text`.
void search_text_changed(const fw::Entity<Explore>& explore, std::string text, fw::App& app);
// Drops a pending commit, empties the box and removes "q" at once.
void clear_search(const fw::Entity<Explore>& explore, fw::App& app);
// Moves a row's strip one chunk back (towards 0) or forward (towards minus the maximum); nothing
// for a row that is not there.
void scroll_row_back(const fw::Entity<Explore>& explore, std::size_t row, fw::App& app);
void scroll_row_forward(const fw::Entity<Explore>& explore, std::size_t row, fw::App& app);
// Expands a provider's row when it is not, else folds it back.
void toggle_expanded(const fw::Entity<Explore>& explore, const std::string& key, fw::App& app);
// Opens or closes the ranking popover.
void set_ranking_open(const fw::Entity<Explore>& explore, bool open, fw::App& app);
// Move a source up or down the ranking, or switch it on or off, and store the choice.
void move_provider(const fw::Entity<Explore>& explore, std::string_view key,
                   sources::MoveDirection direction, fw::App& app);
void toggle_provider(const fw::Entity<Explore>& explore, std::string_view key, fw::App& app);

// The link kinds the "Open a link" section lists: eight, and "nhentai" last with `adult`.
struct LinkKind {
  std::string name, hint, icon;
  bool adult = false;
};
std::vector<LinkKind> link_kinds(bool adult);

// The page as the explore route opens it.
fw::Entity<Explore> new_explore_page(const RouteContext& route, fw::App& app);
fw::AnyView explore_route_handler(const RouteContext& route, fw::Window& window, fw::App& app);

}  // namespace velpra::ui::pages::explore
