#pragma once
// The home page: the link box, the welcome panel until it is done, "Continue reading" from the
// history, "From your library" from the library's pinned and favourite series, or "Nothing to
// read yet". Its parts are derived afresh on every render from two query results, the
// "welcome-done" setting and the measured width. Built anew each time the route is shown. UI
// thread only.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/pages/history/continue_target.h"
#include "app/data/mutations.h"
#include "app/data/query_keys.h"
#include "app/pages/home/link_opener.h"
#include "app/pages/welcome/welcome.h"
#include "app/routes/route_handler.h"
#include "framework/element/element.h"
#include "src/records/library_records.h"
#include "ui-library/components/input/state.h"
#include "ui-library/query/observer.h"
#include "ui-library/router/location.h"

namespace velpra::ui::pages::home {

// Where a continue card resumes: the history rows' rule.
using pages::continue_target;

inline constexpr float kHomeCardWidth = 140;
inline constexpr std::size_t kContinueLimit = 12;
inline constexpr std::size_t kLibraryPickLimit = 18;

template <class K, class D>
using Observer = vorl::query::QueryObserver<K, D, std::string>;
using HistoryList = std::vector<records::HistoryEntry>;
using LibraryList = std::vector<records::LibraryEntry>;

enum class HomeSection { Continue, Library };

struct HomePart {
  enum class Kind { OpenLink, Welcome, Heading, Row, Nothing };
  Kind kind = Kind::OpenLink;
  HomeSection section = HomeSection::Continue;
  std::size_t first = 0, end = 0;  // a row's item positions [first, end)
  friend bool operator==(const HomePart&, const HomePart&) = default;
};

inline constexpr std::string_view kHomeSearchPlaceholder = "A title, an author\u2026";

// The search box in the home page's navbar: Enter opens the explore page on what it holds.
struct HomeSearch {
  std::weak_ptr<vorl::router::RouterState> router;
  fw::Entity<vorl::components::InputState> input;

  fw::AnyElement render(fw::Window& window, fw::Context<HomeSearch>& cx);
};

// An empty search box for the window's router.
fw::Entity<HomeSearch> new_home_search(std::weak_ptr<vorl::router::RouterState> router,
                                       fw::App& app);

// Opens the explore page on the box's trimmed text. A blank box, or a router that is gone,
// opens nothing: false.
bool run_home_search(const HomeSearch& search, fw::App& app);

struct Home {
  fw::Entity<HomeSearch> search;
  fw::Entity<LinkOpener> link_opener;
  std::shared_ptr<Observer<data::HistoryKey, HistoryList>> history;
  data::WriteMutation<records::SeriesRef> remove;  // the series' history rows
  data::WriteMutation<data::HistoryPin> pin;
  std::shared_ptr<Observer<data::LibraryKey, LibraryList>> library;
  fw::Entity<welcome::Welcome> welcome;

  std::size_t part_count(std::optional<float> width, fw::Context<Home>& cx);
  fw::AnyElement render_part(std::size_t index, std::optional<float> width, fw::Window& window,
                             fw::Context<Home>& cx);
  fw::AnyElement render(fw::Window& window, fw::Context<Home>& cx);
};

// Positions of the pinned or favourite entries in list order, at most 18; when there are none,
// the first 12.
std::vector<std::size_t> pick_library_entries(const LibraryList& library);

// The parts: the link section, the welcome panel unless done, each section's heading and rows
// of `columns` cards (one row without a width), or "Nothing to read yet". A list still loading
// counts as empty.
std::vector<HomePart> home_parts(const HistoryList* history, const LibraryList* library,
                                 bool welcome_done, std::optional<float> width, bool responsive);

// The progress bars of a continue card and a library card; none when there is no bar.
std::optional<float> continue_progress(const records::HistoryEntry& entry);
std::optional<float> library_progress(const records::LibraryEntry& entry);

// A new home page for the window of `route`.
fw::Entity<Home> new_home(const RouteContext& route, fw::App& app, LinkLookup lookup = {});

// The view of the home page.
fw::AnyView home_route_handler(const RouteContext& route, fw::Window& window, fw::App& app);

}  // namespace velpra::ui::pages::home
