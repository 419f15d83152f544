#pragma once
// A window's router: where the window is (location, route, the matched chain its outlets draw),
// a bounded history with a cursor, the flags links and the back and forward controls read, and
// the navigation under way with its steps, leave guards, loaders, pending and error views.
//
// A navigation resolves the path through the app's `RouteTable`, makes the query canonical, runs
// the steps, asks the leave guards of the pages it leaves, loads what is neither shown nor
// cached, and commits. Slow loads show a pending view after `pending_delay` (at once on the first
// navigation) for at least `pending_min`; up to eight redirects are followed in a row; failures
// become error views. Late results of a superseded navigation are dropped (`epoch`).
//
// UI thread only. A router belongs to one App and must not outlive it.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/app/app.h"
#include "ui-library/router/guards.h"
#include "ui-library/router/links.h"
#include "ui-library/router/navigator.h"
#include "ui-library/router/route.h"
#include "ui-library/use/back.h"
#include "ui-library/use/effect.h"
#include "ui-library/use/signal.h"

namespace vorl::router {

class RouterState;

// Lets a window root reach its router.
struct RouterHandleCell {
  std::weak_ptr<RouterState> router;
};

// A deep link's answer: how to show it and where.
enum class DeepLinkMode : std::uint8_t { InPlace = 0, NewWindow = 1 };
struct DeepLinkResolution {
  DeepLinkMode mode = DeepLinkMode::InPlace;
  Location location;
};
using DeepLinkResolver =
    std::function<std::optional<DeepLinkResolution>(std::string_view url, fw::App& app)>;

struct RouterOptions {
  std::shared_ptr<const RouteTable> routes;  // required
  std::vector<Step> steps;                   // before every navigation loads
  fw::Duration pending_delay = std::chrono::seconds(1);
  fw::Duration pending_min = std::chrono::milliseconds(500);
  fw::Duration preload_duration = std::chrono::seconds(30);
  PendingViewFactory pending_view;
  ErrorViewFactory error_view;
  ErrorViewFactory not_found_view;
  bool intent_preload_off = false;
  std::optional<std::string> deep_link_scheme;
  std::uint64_t keep_alive_limit = 3;
  std::uint64_t history_limit = 200;  // entries; at least 1
  // Turns a page title into the window title.
  std::function<std::string(std::string_view)> title_format;
  DeepLinkResolver deep_link_resolver;
  bool publish_handle = true;
  LinkTarget initial = Location{.path = "/"};
  std::optional<WindowId> window;
  std::shared_ptr<RouterHandleCell> handle_cell;
};

// "{title} · Velpra".
std::string velpra_window_title(std::string_view page_title);

// The value each outlet depth shows; an empty slot holds none.
struct OutletEntry {
  OutletKind kind = OutletKind::Leaf;
  ViewFactory view_factory;
  std::shared_ptr<const ContextMap> context;
  std::uint64_t chain_id = 0;
  std::shared_ptr<RouteDataHandle> data;
  bool keep_alive = false;
  // Shared parts compare by identity, so rewriting an unchanged depth notifies nobody.
  friend bool operator==(const OutletEntry& a, const OutletEntry& b);
};
using OutletSlot = use::Signal<std::optional<OutletEntry>>;

// One signal per outlet depth, made on demand; shared by the router and its outlets.
struct OutletSlots {
  std::vector<OutletSlot> slots;
  // The slot of `depth`, making the missing ones up to it (holding nothing).
  OutletSlot slot(std::size_t depth, fw::App& app);
};

// A navigation from matching to commit.
struct Resolution {
  HistoryMode mode;
  Location location;  // with the canonical query
  RouteRef route;
  std::vector<RouteMatch> chain;
  std::vector<ContextValue> context;
};

// A pending or error view standing at `depth` instead of the matched views.
struct OverrideView {
  ViewFactory factory;
  std::size_t depth = 0;
  std::uint64_t id = 0;
  std::optional<RouteError> error;  // none for a pending view
};

struct NavigationRequest {
  Location location;
  HistoryMode mode;
  std::uint8_t redirects = 0;
};

// Makes the router, publishes its handle, registers its navigator and deep-link target, and
// starts the first navigation. Options without routes are an error value; an initial location
// that matches no route stops the program.
struct RouterError {
  enum class Kind : std::uint8_t { NoRoutes };
  Kind kind = Kind::NoRoutes;
  std::string display() const;
};
std::expected<std::shared_ptr<RouterState>, RouterError> create_router_state(RouterOptions options,
                                                                             fw::App& app);

// A window root's defaults: initial "/", the title "{} · Velpra", a new handle cell, the window.
// Registers the window's close handler (`window_close_request` with that cell) when windows are
// installed.
RouterOptions new_window_router_state(WindowId window, std::shared_ptr<const RouteTable> routes,
                                      fw::App& app);

// The close handler of a routed window: whether the close may go on now. When pages ask to
// confirm, answers false, asks, and closes the window itself once every answer was "Leave".
bool window_close_request(const std::shared_ptr<RouterHandleCell>& cell, fw::App& app);

class RouterState : public std::enable_shared_from_this<RouterState> {
 public:
  RouterState(RouterOptions options, RouteRef initial_route, fw::App& app);
  ~RouterState();
  RouterState(const RouterState&) = delete;
  RouterState& operator=(const RouterState&) = delete;

  // Starts a navigation; false when the path matches no route.
  bool navigate(const Location& location, HistoryMode mode, fw::App& app);
  // Moves `step` entries; false for 0 or outside the history.
  bool go(std::int32_t step, fw::App& app);
  // Navigates to the current location with Replace: resolves and loads again.
  void reload(fw::App& app);

  Location location() const;
  Location watch_location(fw::App& app) const;
  // Tracked: a link to `path` is active (exact: equal paths).
  bool is_active(std::string_view path, bool exact, fw::App& app);
  // Resolves the location as a navigation would and preloads its loaders; nothing is committed.
  void preload_location(const Location& location, fw::App& app);

  // The router as its window's `Navigator`.
  std::shared_ptr<Navigator> navigator() const { return navigator_; }
  const RouterOptions& options() const { return options_; }
  std::optional<WindowId> window() const { return options_.window; }

  use::Signal<RouteRef> route;
  use::Signal<Location> location_signal;
  use::Signal<std::string> search;
  use::Signal<bool> can_go_back;
  use::Signal<bool> can_go_forward;
  use::Signal<std::optional<std::string>> title;
  use::Signal<bool> loading;

  const std::vector<Location>& history() const { return history_; }
  std::uint64_t cursor() const { return cursor_; }
  std::uint64_t commits() const { return commits_; }
  std::uint64_t epoch() const { return epoch_; }
  bool initialized() const { return initialized_; }
  bool holds_back_claim() const { return back_claim_.has_value(); }
  const std::shared_ptr<OutletSlots>& outlet_slots() const { return outlet_slots_; }
  const std::shared_ptr<LeaveGuards>& guards() const { return guards_; }
  // Typed values pages keep with the router, by type.
  ContextMap& typed_cache() { return typed_cache_; }
  // The chain ids of the committed outlets, outermost first.
  std::vector<std::uint64_t> outlet_chain_ids() const;
  bool matches_route(const Location& location) const;
  // The pending or error view the last commit put in place of the matched views, if any.
  const std::optional<OverrideView>& shown_override() const { return shown_override_; }

  // Window close: see `window_close_request`.
  bool close_request(fw::App& app);

 private:
  friend std::expected<std::shared_ptr<RouterState>, RouterError> create_router_state(
      RouterOptions options, fw::App& app);

  struct Outlet {
    std::vector<ContextValue> context;
    std::uint64_t chain_id = 0;
    std::shared_ptr<RouteLoader> loader;
    std::shared_ptr<RouteDataHandle> data;
  };
  struct Pending;
  struct StepRun;
  struct Resolved {
    RouteRef route;
    Location location;
    SearchParams params;
  };
  // What a navigation to a chain runs before it loads: the steps in order, and the context values
  // the outlets it keeps carry over.
  struct StepPlan {
    std::vector<std::pair<Step, std::optional<std::size_t>>> steps;
    std::vector<ContextValue> context;
    std::size_t kept = 0;  // leading depths whose outlets stay
  };

  std::optional<Resolved> match_location(const Location& location) const;
  bool resolve(NavigationRequest request, fw::App& app);
  StepPlan plan_steps(const std::vector<RouteMatch>& chain) const;
  void cancel_navigation(fw::App& app);
  void continue_steps(std::shared_ptr<StepRun> run, fw::App& app);
  void ask_guards(std::shared_ptr<StepRun> run, fw::App& app);
  void start_route_loaders(Resolution resolution, std::uint64_t navigation, std::uint8_t redirects,
                           fw::App& app);
  void load_done(std::uint64_t navigation, std::size_t depth, LoadResult result, fw::App& app);
  void pending_step(std::uint64_t navigation, fw::App& app);
  void settle_route_loaders(std::uint64_t navigation, fw::App& app);
  std::optional<OverrideView> pending_view_for(const std::vector<RouteMatch>& chain,
                                               std::size_t depth, std::uint64_t navigation);
  OverrideView error_view_for(const std::vector<RouteMatch>& chain, std::size_t depth,
                              std::uint64_t navigation, const RouteError& error);
  void commit(const Resolution& resolution, std::optional<OverrideView> override_view,
              bool write_history, fw::App& app);
  void write_history(const Resolution& resolution);
  void update_link_flags(const std::string& old_path, const std::string& new_path, fw::App& app);
  void update_title(fw::App& app);
  std::vector<LeaveGuard> guards_from(std::size_t from) const;

  RouterOptions options_;
  fw::AsyncApp async_;
  std::optional<use::EffectDisposer> title_effect_;
  std::optional<use::BackClaim> back_claim_;
  std::unique_ptr<Pending> pending_;
  std::vector<Location> history_;
  std::vector<Outlet> outlets_;
  std::vector<std::function<std::optional<std::string>(fw::App&)>> outlet_titles_;
  std::vector<std::optional<std::string>> outlet_fixed_titles_;
  fw::Task<void> guard_task_;
  std::map<std::string, std::pair<use::Signal<bool>, use::Signal<bool>>, std::less<>> link_flags_;
  std::shared_ptr<OutletSlots> outlet_slots_;
  ContextMap typed_cache_;
  std::shared_ptr<Navigator> navigator_;
  std::shared_ptr<LeaveGuards> guards_;
  std::shared_ptr<const ContextMap> empty_context_;
  std::uint64_t cursor_ = 0;
  std::uint64_t commits_ = 0;
  std::uint64_t epoch_ = 0;
  bool initialized_ = false;
  bool guards_allowed_ = false;
  bool guards_asking_ = false;
  fw::Task<void> close_task_;
  std::optional<OverrideView> shown_override_;
};

}  // namespace vorl::router
