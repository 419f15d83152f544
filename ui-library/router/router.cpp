/*
 * Takes a navigation from a requested location to a shown page. `resolve` matches the location,
 * steps run, leave guards are asked, loaders fetch, and `commit` then updates history, signals,
 * outlets and title. A stage may wait in a spawned task, so a navigation remembers the value of
 * `epoch_` it started with, and its late callbacks give up when another navigation has taken over.
 * Redirects from steps and loaders go back into `resolve` with a count that ends a loop in an
 * error view. The same state serves preloads, link highlighting and the question whether the
 * window may close.
 */
#include "ui-library/router/router.h"

#include <fmt/format.h>

#include <algorithm>
#include <compare>
#include <variant>

#include "framework/diag/panic.h"
#include "ui-library/router/deep_links.h"
#include "ui-library/router/default_error.h"
#include "ui-library/router/hooks.h"
#include "ui-library/router/search_params.h"
#include "ui-library/router/windows.h"

namespace vorl::router {

namespace {

// Eight redirects are followed. The next one, from a step or a loader, ends in the error view with
// `kTooManyRedirects`.
constexpr std::uint8_t kMaxRedirects = 8;

// Loader results by their route's position in the match, outermost first.
std::weak_ordering compare_loader_positions(std::size_t a, std::size_t b) { return a <=> b; }

// The router as its window's `Navigator`.
class RouterNavigator final : public Navigator {
 public:
  // The router owns this navigator through `navigator_`, so the way back is weak; a strong pointer
  // would keep both alive for good.
  RouterNavigator(std::weak_ptr<RouterState> router, fw::AsyncApp app)
      : router_(std::move(router)), app_(std::move(app)) {}

  bool navigate(const Location& location, HistoryMode mode) override {
    return with([&](RouterState& r, fw::App& a) { return r.navigate(location, mode, a); }, false);
  }
  bool go(std::int32_t step) override {
    return with([&](RouterState& r, fw::App& a) { return r.go(step, a); }, false);
  }
  Location location() override {
    return with([](RouterState& r, fw::App&) { return r.location(); }, Location{});
  }
  Location watch_location() override {
    return with([](RouterState& r, fw::App& a) { return r.watch_location(a); }, Location{});
  }
  bool is_active(const Location& location, bool exact) override {
    return with([&](RouterState& r, fw::App& a) { return r.is_active(location.path, exact, a); },
                false);
  }
  bool can_go_back() override {
    return with([](RouterState& r, fw::App& a) { return r.can_go_back.get(a); }, false);
  }
  bool can_go_forward() override {
    return with([](RouterState& r, fw::App& a) { return r.can_go_forward.get(a); }, false);
  }
  void preload_location(const Location& location) override {
    // The lambda returns a bool just to give `with` a result type; the value is dropped.
    with(
        [&](RouterState& r, fw::App& a) {
          r.preload_location(location, a);
          return true;
        },
        false);
  }
  bool intent_preload_off() override {
    // Falls back to true, so a link that outlives its router does not start preloads.
    return with([](RouterState& r, fw::App&) { return r.options().intent_preload_off; }, true);
  }
  void preload(const LinkTarget& target) override {
    with(
        [&](RouterState& r, fw::App& a) {
          if (auto to = resolve_link_target(target, r.location())) r.preload_location(*to, a);
          return true;
        },
        false);
  }
  bool open_in_new_window(const LinkTarget& target) override {
    return with(
        [&](RouterState& r, fw::App& a) {
          auto to = resolve_link_target(target, r.location());
          // Refuses a location without a route before a window is opened for it, since creating a
          // router at such a location panics.
          if (!to || !r.matches_route(*to)) return false;
          auto windows = router_windows(a);
          return windows && windows->open_routed_window(*to, a);
        },
        false);
  }
  std::optional<std::string> deep_link_scheme() override {
    auto router = router_.lock();
    return router ? router->options().deep_link_scheme : std::nullopt;
  }
  std::shared_ptr<LeaveGuards> shared_state() override {
    auto router = router_.lock();
    return router ? router->guards() : nullptr;
  }
  bool follow(const LinkTarget& target, HistoryMode mode) override {
    // Needs the App alone here. If the router is gone, `follow_link_target` still gets this
    // navigator, whose methods then answer with their fallbacks.
    auto done = app_.update([&](fw::App& a) { return follow_link_target(*this, target, mode, a); });
    return done.value_or(false);
  }

 private:
  // Runs `f` on the router inside an App update and gives `otherwise` when the router is gone or
  // the update could not run. The locked pointer keeps the router alive until `f` returns.
  template <class F, class R>
  R with(F&& f, R otherwise) {
    auto router = router_.lock();
    if (!router) return otherwise;
    auto done = app_.update([&](fw::App& a) -> R { return f(*router, a); });
    return done ? *done : otherwise;
  }

  std::weak_ptr<RouterState> router_;
  fw::AsyncApp app_;
};

// "/" first, then the text before each further "/", then the whole path.
std::vector<std::string_view> path_prefixes(std::string_view path) {
  // Apart from this first one, the views point into `path`, so the caller's string has to outlive
  // the result.
  std::vector<std::string_view> out{"/"};
  if (path.empty() || path == "/") return out;
  // Starts at 1 because the leading "/" is in the list already: "/q/one" gives "/", "/q" and
  // "/q/one".
  for (std::size_t i = 1; i < path.size(); ++i) {
    if (path[i] == '/') out.push_back(path.substr(0, i));
  }
  out.push_back(path);
  return out;
}

// False when either side has no loader, also when neither has one, so callers check separately for
// a level without a loader.
bool same_loader_data(const std::shared_ptr<RouteLoader>& a,
                      const std::shared_ptr<RouteLoader>& b) {
  return a && b && a->same_data(*b);
}

}  // namespace

std::string velpra_window_title(std::string_view page_title) {
  // The two escaped bytes are the UTF-8 form of a middle dot.
  return fmt::format("{} \xC2\xB7 Velpra", page_title);
}

// Contexts are compared by content when the pointers differ, because `commit` collects new maps
// whenever a navigation has context values. The values inside are shared pointers, so equal
// content means the very same value objects. View factories and data compare by identity.
bool operator==(const OutletEntry& a, const OutletEntry& b) {
  auto same_context = [](const auto& x, const auto& y) {
    if (x == y) return true;
    return x && y && *x == *y;
  };
  return a.kind == b.kind && a.view_factory == b.view_factory &&
         same_context(a.context, b.context) && a.chain_id == b.chain_id && a.data == b.data &&
         a.keep_alive == b.keep_alive;
}

// Adds empty slots until `depth` exists and returns the one there. `commit` empties the slots past
// the shown depth instead of removing them, so a depth keeps its slot across navigations.
OutletSlot OutletSlots::slot(std::size_t depth, fw::App& app) {
  while (slots.size() <= depth) slots.emplace_back(std::nullopt, app);
  return slots[depth];
}

std::string RouterError::display() const {
  switch (kind) {
    case Kind::NoRoutes:
      break;
  }
  return "the router was given no routes";
}

// ---- The navigation under way ----

struct RouterState::Pending {
  Resolution resolution;
  // The `epoch_` value of the navigation; `load_done`, `pending_step` and `settle_route_loaders`
  // do nothing when theirs differs.
  std::uint64_t navigation = 0;
  // The outermost level that waits for a load; the search for a pending view starts here and goes
  // outwards.
  std::size_t depth = 0;
  // Set once the pending view's commit has written the entry. The commit after the loads must then
  // not write again, or a push would add the location twice.
  bool history_written = false;
  std::uint8_t redirects = 0;
  fw::Duration pending_min{};
  std::vector<std::size_t> depths;                  // of each load, in start order
  // An element is none until the load at its index has reported.
  std::vector<std::optional<LoadResult>> outcomes;  // in start order
  std::size_t remaining = 0;
  // None as long as no pending view was shown, in which case no minimum time applies.
  std::optional<fw::Instant> shown_at;
  std::vector<fw::Task<void>> loads;
  // Serves first for the delay before the pending view, then for the rest of that view's minimum
  // time.
  fw::Task<void> timer;
};

// A navigation between matching and loading. Spawned tasks share it, and after a step that answers
// later the run goes on at `next`. `guards` and `from` are filled in only when the new chain
// differs from the shown one.
struct RouterState::StepRun {
  Resolution resolution;
  std::uint64_t navigation = 0;
  std::uint8_t redirects = 0;
  std::vector<std::pair<Step, std::optional<std::size_t>>> steps;
  std::size_t next = 0;
  std::vector<LeaveGuard> guards;
  Location from;
};

RouterState::RouterState(RouterOptions options, RouteRef initial_route, fw::App& app)
    : route(std::move(initial_route), app),
      location_signal(Location{}, app),
      search(std::string{}, app),
      can_go_back(false, app),
      can_go_forward(false, app),
      title(std::nullopt, app),
      loading(false, app),
      options_(std::move(options)),
      async_(app.to_async()),
      outlet_slots_(std::make_shared<OutletSlots>()),
      guards_(std::make_shared<LeaveGuards>()),
      empty_context_(std::make_shared<const ContextMap>()) {
  // With a limit of 0, `write_history` would trim the entry it has just pushed and compute the
  // cursor as size - 1 of an empty list.
  options_.history_limit = std::max<std::uint64_t>(options_.history_limit, 1);
}

RouterState::~RouterState() {
  // The claim is registered outside the router, so it has to be given back when the router goes.
  if (back_claim_) use::release_back_claim(*back_claim_);
}

// Builds the router and starts its first navigation. The navigator, the link registration and the
// handle cell are in place before `navigate`, so whatever that navigation runs can already reach
// the router through them. A missing route table is returned as an error, while an initial
// location without a route panics.
std::expected<std::shared_ptr<RouterState>, RouterError> create_router_state(RouterOptions options,
                                                                             fw::App& app) {
  if (!options.routes) return std::unexpected(RouterError{});
  Location root = parse_path_location("/");
  // A start target that does not resolve falls back to "/".
  Location initial = resolve_link_target(options.initial, root).value_or(root);
  auto route = options.routes->from_path(path_segments(initial.path, '/'));
  // A route table that leaves the start of a window unmatched is a fault of the program.
  if (!route) {
    fw::diag::panic(
        fmt::format("the router's initial location {} matches no route", fmt_location(initial)));
  }
  auto router = std::make_shared<RouterState>(std::move(options), std::move(*route), app);
  router->navigator_ = std::make_shared<RouterNavigator>(router, app.to_async());
  if (auto window = router->window()) {
    std::vector<WindowId> open;
    if (auto windows = router_windows(app)) {
      open = windows->open_windows(app);
    } else if (const auto* known = app.try_global<LinkNavigators>()) {
      // Without a window service, the windows that have registered a navigator stand in for the
      // open ones.
      for (const auto& [id, navigator] : known->by_window) open.push_back(id);
    }
    // The router's own window may not be listed yet; it is added when missing, without creating a
    // duplicate.
    if (std::find(open.begin(), open.end(), *window) == open.end()) open.push_back(*window);
    register_link_navigator(*window, router->navigator_, open, app);
  }
  const auto& opts = router->options();
  if (opts.publish_handle && opts.handle_cell) opts.handle_cell->router = router;
  // `initialized_` is still false, so this push cannot be taken for a repeat of the current entry.
  // The location was matched above, so the result needs no check.
  router->navigate(initial, HistoryMode::push(), app);
  if (opts.deep_link_scheme || opts.deep_link_resolver) {
    register_deep_link_target(router_deep_link_target(router), app);
  }
  return router;
}

RouterOptions new_window_router_state(WindowId window, std::shared_ptr<const RouteTable> routes,
                                      fw::App& app) {
  RouterOptions options;
  options.routes = std::move(routes);
  options.title_format = velpra_window_title;
  options.window = window;
  options.handle_cell = std::make_shared<RouterHandleCell>();
  if (auto windows = router_windows(app)) {
    // The router does not exist yet, so the handler captures the cell it may later be put into.
    // Until then a close request is allowed.
    windows->set_close_handler(
        window, [cell = options.handle_cell](fw::App& a) { return window_close_request(cell, a); },
        app);
  }
  return options;
}

// An absent cell or a router that is gone leaves no guards to ask, so the window may close.
bool window_close_request(const std::shared_ptr<RouterHandleCell>& cell, fw::App& app) {
  auto router = cell ? cell->router.lock() : nullptr;
  if (!router) return true;
  return router->close_request(app);
}

// ---- Reads ----

Location RouterState::location() const {
  // Reads through `async_` because the caller passes no App, and gives an empty location when the
  // update cannot run.
  auto read = async_.update([&](fw::App& a) { return location_signal.get_untracked(a); });
  return read ? *read : Location{};
}

// Unlike `location`, this read is tracked, so a view or effect that makes it follows later
// changes.
Location RouterState::watch_location(fw::App& app) const { return location_signal.get(app); }

// The first question about a path creates two flags for it, one for a match as prefix and one for
// an exact match, and `update_link_flags` keeps them current from then on. A reader follows its
// flag and not the location: a link to "/b" is left alone by a move from "/a" to "/a/x".
bool RouterState::is_active(std::string_view path, bool exact, fw::App& app) {
  auto it = link_flags_.find(path);
  if (it == link_flags_.end()) {
    std::string current = location_signal.get_untracked(app).path;
    use::Signal<bool> active(path_is_active(current, path, false), app);
    use::Signal<bool> exact_flag(path_is_active(current, path, true), app);
    it = link_flags_.emplace(std::string(path), std::pair{active, exact_flag}).first;
  }
  return exact ? it->second.second.get(app) : it->second.first.get(app);
}

std::vector<std::uint64_t> RouterState::outlet_chain_ids() const {
  std::vector<std::uint64_t> ids;
  ids.reserve(outlets_.size());
  for (const auto& o : outlets_) ids.push_back(o.chain_id);
  return ids;
}

// Reduces the query to the parameters the route declares, so that locations differing just in
// undeclared ones count as the same in `resolve` and in history. If a route declares `tab` alone,
// "tab=1&x=2" becomes "tab=1".
std::optional<RouterState::Resolved> RouterState::match_location(const Location& location) const {
  auto route_value = options_.routes->from_path(path_segments(location.path, '/'));
  if (!route_value) return std::nullopt;
  SearchParams params =
      options_.routes->search_filter(*route_value, parse_search_params(location.query));
  Location canonical = location;
  canonical.query = encode_search_params(params);
  return Resolved{std::move(*route_value), std::move(canonical), std::move(params)};
}

bool RouterState::matches_route(const Location& location) const {
  return options_.routes->from_path(path_segments(location.path, '/')).has_value();
}

// ---- Operations ----

bool RouterState::navigate(const Location& location, HistoryMode mode, fw::App& app) {
  // True means that the location has a route, not that its page was shown; a step, a guard or a
  // failed load can still prevent that.
  return resolve(NavigationRequest{.location = location, .mode = mode}, app);
}

bool RouterState::go(std::int32_t step, fw::App& app) {
  if (step == 0) return false;
  // Signed arithmetic keeps a step before the first entry from wrapping around: cursor 1 and step
  // -2 give -1, which is refused.
  auto target = static_cast<std::int64_t>(cursor_) + step;
  if (target < 0 || target >= static_cast<std::int64_t>(history_.size())) return false;
  auto index = static_cast<std::uint64_t>(target);
  // The cursor moves at the commit, so a traversal stopped by a guard leaves history as it was.
  return navigate(history_[index], HistoryMode::traverse(index), app);
}

void RouterState::reload(fw::App& app) {
  // Replace mode adds no history entry and passes the early return in `resolve`, which ends a push
  // to the current location.
  navigate(location_signal.get_untracked(app), HistoryMode::replace(), app);
}

void RouterState::cancel_navigation(fw::App& app) {
  // Outdates the callbacks of the older navigation, so one that still gets to run finds another
  // number and stops.
  ++epoch_;
  // Covers both kinds of waiting: loads are held in `pending_`, steps and guards in `guard_task_`.
  bool existed = pending_ || guard_task_.valid();
  pending_.reset();
  guard_task_ = {};
  if (existed) loading.set(false, app);
}

// Starts a navigation and carries it as far as it can go without waiting. The one false result is
// for a location without a route, and in that case a navigation under way goes on untouched,
// because matching comes before the cancel.
bool RouterState::resolve(NavigationRequest request, fw::App& app) {
  auto matched = match_location(request.location);
  if (!matched) return false;
  Location& location = matched->location;
  // A push to the current entry adds no duplicate, yet it still cancels a navigation under way, so
  // that choosing the current page means staying on it.
  if (request.mode.kind == HistoryMode::Kind::Push && initialized_ && cursor_ < history_.size() &&
      history_[cursor_] == location) {
    cancel_navigation(app);
    return true;
  }
  std::vector<RouteMatch> chain =
      options_.routes->match_chain(matched->route, location, matched->params);
  assign_chain_ids(chain);
  cancel_navigation(app);
  // Read after `cancel_navigation` has raised the counter; later callbacks of this navigation
  // compare against this number.
  std::uint64_t navigation = epoch_;

  auto run = std::make_shared<StepRun>();
  run->resolution = Resolution{.mode = request.mode,
                               .location = std::move(location),
                               .route = std::move(matched->route),
                               .chain = std::move(chain),
                               .context = {}};
  run->navigation = navigation;
  run->redirects = request.redirects;
  Resolution& res = run->resolution;

  if (request.redirects > kMaxRedirects) {
    // The search for an error view starts at the deepest level, or at depth 0 when the chain is
    // empty.
    std::size_t depth = res.chain.empty() ? 0 : res.chain.size() - 1;
    commit(res,
           error_view_for(res.chain, depth, navigation,
                          RouteError::text(std::string(kTooManyRedirects))),
           true, app);
    return true;
  }

  StepPlan plan = plan_steps(res.chain);
  std::size_t kept = plan.kept;
  run->steps = std::move(plan.steps);
  res.context = std::move(plan.context);
  // Guards are needed only when the chain differs from the shown one. If two levels are kept of
  // three shown, 2 < 3 asks for the guards from depth 2 on; an unchanged chain asks for none.
  if (initialized_ && kept < std::max(res.chain.size(), outlets_.size())) {
    run->guards = guards_from(kept);
    run->from = location_signal.get_untracked(app);
  }
  // With nothing to ask, the loaders start within this call, and a page whose data is cached is
  // committed before `navigate` returns.
  if (run->steps.empty() && run->guards.empty()) {
    start_route_loaders(std::move(run->resolution), navigation, run->redirects, app);
  } else {
    continue_steps(std::move(run), app);
  }
  return true;
}

// Compares the new chain with the shown outlets and lists the steps to run: the router's own
// first, without a depth, then those of the levels from the outermost in. Enter steps run for a
// level that is new or whose loader would load other data. A level that skips them gets the
// context values it had before, because the steps that provided those values do not run again.
RouterState::StepPlan RouterState::plan_steps(const std::vector<RouteMatch>& chain) const {
  StepPlan plan;
  // An id includes the levels above it, so the first mismatch ends the shared part. A pending or
  // error view has an id of its own, so the level it stands on counts as newly entered next time.
  while (plan.kept < chain.size() && plan.kept < outlets_.size() &&
         chain[plan.kept].chain_id == outlets_[plan.kept].chain_id) {
    ++plan.kept;
  }
  for (const auto& step : options_.steps) plan.steps.emplace_back(step, std::nullopt);
  for (std::size_t i = 0; i < chain.size(); ++i) {
    const auto& match = chain[i];
    if (i < plan.kept && (!match.loader || same_loader_data(match.loader, outlets_[i].loader))) {
      const auto& carried = outlets_[i].context;
      plan.context.insert(plan.context.end(), carried.begin(), carried.end());
    } else {
      for (const auto& step : match.enter_steps) plan.steps.emplace_back(step, i);
    }
    for (const auto& step : match.every_steps) plan.steps.emplace_back(step, i);
  }
  return plan;
}

std::vector<LeaveGuard> RouterState::guards_from(std::size_t from) const {
  auto ids = outlet_chain_ids();
  return choose_leave_guards(*guards_, from, ids);
}

// Runs the steps in order until one ends the navigation or answers later. A later answer is
// awaited in `guard_task_`, which advances `next` and calls this method again with the same run,
// so a step is not repeated. After the last step the guards are asked.
void RouterState::continue_steps(std::shared_ptr<StepRun> run, fw::App& app) {
  // Whether the navigation goes on after an answer.
  auto answered = [this](const std::shared_ptr<StepRun>& r, const StepAnswer& answer, fw::App& a) {
    switch (answer.kind) {
      case StepAnswer::Kind::Continue:
        return true;
      case StepAnswer::Kind::GoElsewhere: {
        guard_task_ = {};
        // Counted as a redirect, so steps that keep sending elsewhere end in an error view.
        HistoryMode mode = r->resolution.mode.kind == HistoryMode::Kind::Replace
                               ? HistoryMode::replace()
                               : HistoryMode::push();
        resolve({.location = answer.target,
                 .mode = mode,
                 .redirects = static_cast<std::uint8_t>(r->redirects + 1)},
                a);
        return false;
      }
      case StepAnswer::Kind::Stop:
        guard_task_ = {};
        return false;
    }
    return false;
  };
  while (run->next < run->steps.size()) {
    // A step may itself have started another navigation; the remaining steps of this run must not
    // run then.
    if (epoch_ != run->navigation) return;
    auto [step, depth] = run->steps[run->next];
    // `provide` refers to the run's own context, so the values a step adds reach the later steps,
    // the loaders and the outlets of this navigation.
    StepInput input{
        .location = run->resolution.location, .depth = depth, .provide = run->resolution.context};
    StepOutcome outcome = (*step)(input, app);
    if (auto* answer = std::get_if<StepAnswer>(&outcome)) {
      if (!answered(run, *answer, app)) return;
      ++run->next;
      continue;
    }
    auto later = std::move(std::get<fw::Task<StepAnswer>>(outcome));
    std::weak_ptr<RouterState> weak = weak_from_this();
    guard_task_ = app.spawn(
        [weak, run, answered, later = std::move(later)](fw::AsyncApp cx) mutable -> fw::Task<void> {
          StepAnswer answer = co_await std::move(later);
          (void)cx.update([&](fw::App& a) {
            // By the time the answer arrives, the router may be gone or busy with another
            // navigation; the answer then has no effect.
            auto self = weak.lock();
            if (!self || self->epoch_ != run->navigation) return;
            if (!answered(run, answer, a)) return;
            ++run->next;
            self->continue_steps(run, a);
          });
        });
    return;
  }
  ask_guards(std::move(run), app);
}

// Asks the guards one after another in a single task, and starts the loaders once the last has
// agreed. The first refusal ends the navigation, and the guards after it are not asked.
void RouterState::ask_guards(std::shared_ptr<StepRun> run, fw::App& app) {
  if (run->guards.empty()) {
    start_route_loaders(std::move(run->resolution), run->navigation, run->redirects, app);
    return;
  }
  std::weak_ptr<RouterState> weak = weak_from_this();
  guard_task_ = app.spawn([weak, run](fw::AsyncApp cx) -> fw::Task<void> {
    LeaveContext context{.from = run->from, .to = run->resolution.location};
    // Ends the navigation when it is still the current one.
    auto refuse = [&](fw::App& a) {
      auto self = weak.lock();
      if (!self || self->epoch_ != run->navigation) return;
      self->guard_task_ = {};
      self->loading.set(false, a);
    };
    for (const auto& guard : run->guards) {
      std::optional<fw::Task<bool>> confirming;
      bool go_on = false;
      auto asked = cx.update([&](fw::App& a) {
        auto self = weak.lock();
        if (!self || self->epoch_ != run->navigation) return;
        LeaveDecision decision = call_leave_guard(guard, context, self->window(), a);
        switch (decision.kind) {
          case LeaveDecision::Kind::Allow:
            go_on = true;
            break;
          case LeaveDecision::Kind::Block:
            refuse(a);
            break;
          case LeaveDecision::Kind::Confirm:
            // The question appears in the window the guard names, or else in the router's.
            confirming =
                confirm_leave(decision.message, guard.window ? guard.window : self->window(), a);
            break;
        }
      });
      if (!asked) co_return;
      if (confirming) {
        bool leave = co_await std::move(*confirming);
        // Another navigation can begin while the question is open, so the epoch is compared again
        // before the answer counts.
        bool current = false;
        (void)cx.update([&](fw::App& a) {
          auto self = weak.lock();
          current = self && self->epoch_ == run->navigation;
          if (current && !leave) refuse(a);
        });
        if (!current || !leave) co_return;
      } else if (!go_on) {
        // Reached when the guard blocked, and also when the navigation was outdated before the
        // guard was called.
        co_return;
      }
    }
    (void)cx.update([&](fw::App& a) {
      auto self = weak.lock();
      if (!self || self->epoch_ != run->navigation) return;
      self->start_route_loaders(std::move(run->resolution), run->navigation, run->redirects, a);
    });
  });
}

// Gives the loaders their context and starts those whose data is neither shown nor cached. With
// none to wait for it commits at once; otherwise the navigation is kept in `pending_`, the pending
// view is shown or timed, and a task watches each load.
void RouterState::start_route_loaders(Resolution resolution, std::uint64_t navigation,
                                      std::uint8_t redirects, fw::App& app) {
  guard_task_ = {};
  auto& chain = resolution.chain;
  for (std::size_t i = 0; i < chain.size(); ++i) {
    if (!chain[i].loader) continue;
    // Has to come before `cached` and `load`, as a loader can build its key from the context.
    chain[i].loader->set_context(
        resolution.context.empty() ? empty_context_ : collect_depth_context(resolution.context, i));
  }
  auto pending = std::make_unique<Pending>();
  std::vector<fw::Task<LoadResult>> loads;
  for (std::size_t i = 0; i < chain.size(); ++i) {
    const auto& loader = chain[i].loader;
    if (!loader) continue;
    // Data already on screen at an unchanged level is not waited for, whether or not the cache
    // still has it.
    bool shown = i < outlets_.size() && outlets_[i].chain_id == chain[i].chain_id &&
                 outlets_[i].data && same_loader_data(loader, outlets_[i].loader);
    if (shown || loader->cached(app)) continue;
    pending->depths.push_back(i);
    loads.push_back(loader->load(app));
  }
  if (loads.empty()) {
    loading.set(false, app);
    commit(resolution, std::nullopt, true, app);
    return;
  }
  // The loads were gathered from the outermost level in, so the first depth is the outermost one
  // that waits.
  std::size_t d = pending->depths.front();
  fw::Duration delay = options_.pending_delay;
  fw::Duration min = options_.pending_min;
  // Counts from d down to 0, so the nearest level at or above the waiting one decides. Testing
  // before the decrement keeps the unsigned index from wrapping: d = 1 visits 1, then 0.
  for (std::size_t i = d + 1; i-- > 0;) {
    if (chain[i].pending_delay) {
      delay = *chain[i].pending_delay;
      break;
    }
  }
  // Searched separately from the delay, so the two values can come from different levels.
  for (std::size_t i = d + 1; i-- > 0;) {
    if (chain[i].pending_min) {
      min = *chain[i].pending_min;
      break;
    }
  }
  // The first navigation has no earlier page to leave on screen during a delay.
  if (!initialized_) delay = fw::Duration::zero();

  loading.set(true, app);
  pending->resolution = std::move(resolution);
  pending->navigation = navigation;
  pending->depth = d;
  pending->redirects = redirects;
  pending->pending_min = min;
  pending->outcomes.resize(loads.size());
  pending->remaining = loads.size();
  // Set before the pending step and the tasks below, all of which look the navigation up here.
  pending_ = std::move(pending);

  std::weak_ptr<RouterState> weak = weak_from_this();
  if (delay == fw::Duration::zero()) {
    pending_step(navigation, app);
  } else {
    pending_->timer = app.spawn([weak, navigation, delay](fw::AsyncApp cx) -> fw::Task<void> {
      co_await cx.foreground().timer(delay);
      (void)cx.update([&](fw::App& a) {
        if (auto self = weak.lock()) self->pending_step(navigation, a);
      });
    });
  }
  for (std::size_t k = 0; k < loads.size(); ++k) {
    // If the navigation has been replaced meanwhile, its tasks must not be added to another
    // navigation's `Pending`.
    if (!pending_ || pending_->navigation != navigation) return;
    // A task reports under its index `k`, so a result lands at its load's place whichever load
    // ends first.
    pending_->loads.push_back(app.spawn([weak, navigation, k, load = std::move(loads[k])](
                                            fw::AsyncApp cx) mutable -> fw::Task<void> {
      LoadResult result = co_await std::move(load);
      (void)cx.update([&](fw::App& a) {
        if (auto self = weak.lock()) self->load_done(navigation, k, std::move(result), a);
      });
    }));
  }
}

// Records one result and, after the last, settles the navigation, at once or when the pending view
// has had its minimum time. An early failure does not shorten the wait for the other loads.
void RouterState::load_done(std::uint64_t navigation, std::size_t index, LoadResult result,
                            fw::App& app) {
  if (!pending_ || pending_->navigation != navigation) return;
  pending_->outcomes[index] = std::move(result);
  if (--pending_->remaining > 0) return;
  if (pending_->shown_at) {
    // A clock that went backwards counts as no time shown, so the wait is never above the minimum.
    const fw::Instant now = app.now();
    const fw::Duration shown_for =
        now > *pending_->shown_at ? now - *pending_->shown_at : fw::Duration::zero();
    // With a minimum of 500 ms and a view shown for 200 ms, settling waits another 300 ms, which
    // keeps the view from merely flashing up.
    if (shown_for < pending_->pending_min) {
      std::weak_ptr<RouterState> weak = weak_from_this();
      fw::Duration rest = pending_->pending_min - shown_for;
      // Once `shown_at` is set, the delay timer has done its work or was never made, so its place
      // is free.
      pending_->timer = app.spawn([weak, navigation, rest](fw::AsyncApp cx) -> fw::Task<void> {
        co_await cx.foreground().timer(rest);
        (void)cx.update([&](fw::App& a) {
          if (auto self = weak.lock()) self->settle_route_loaders(navigation, a);
        });
      });
      return;
    }
  }
  settle_route_loaders(navigation, app);
}

void RouterState::pending_step(std::uint64_t navigation, fw::App& app) {
  if (!pending_ || pending_->navigation != navigation || pending_->remaining == 0) return;
  auto view = pending_view_for(pending_->resolution.chain, pending_->depth, navigation);
  // Without a pending view the old page stays, and history is first written when the loads settle.
  if (!view) return;
  commit(pending_->resolution, std::move(view), true, app);
  pending_->history_written = true;
  pending_->shown_at = app.now();
}

// Ends the waiting with the page, a redirect or an error view. When several loads failed, the
// outermost level decides, whatever order they ended in.
void RouterState::settle_route_loaders(std::uint64_t navigation, fw::App& app) {
  if (!pending_ || pending_->navigation != navigation) return;
  // Taken out first, so `pending_` is empty while `commit` or `resolve` runs.
  std::unique_ptr<Pending> done = std::move(pending_);
  loading.set(false, app);
  std::vector<LoadOutcome> outcomes;
  for (std::size_t k = 0; k < done->outcomes.size(); ++k) {
    if (done->outcomes[k]) outcomes.push_back({done->depths[k], std::move(*done->outcomes[k])});
  }
  std::stable_sort(outcomes.begin(), outcomes.end(), [](const auto& a, const auto& b) {
    return std::is_lt(compare_loader_positions(a.depth, b.depth));
  });
  auto failed = std::find_if(outcomes.begin(), outcomes.end(),
                             [](const LoadOutcome& o) { return !o.result.has_value(); });
  const Resolution& res = done->resolution;
  if (failed == outcomes.end()) {
    commit(res, std::nullopt, !done->history_written, app);
    return;
  }
  RouteError error = failed->result.error();
  if (error.kind == RouteError::Kind::Redirect && done->redirects < kMaxRedirects) {
    // A navigation through history that has not moved the cursor yet keeps its target entry, so
    // the redirect rewrites that entry rather than the one being left.
    HistoryMode mode = HistoryMode::replace();
    if (!done->history_written) {
      // Nothing has been written yet, so a replace would overwrite the page being left. A push
      // therefore stays a push, and that page can still be gone back to.
      if (res.mode.kind == HistoryMode::Kind::Push) mode = HistoryMode::push();
      if (res.mode.kind == HistoryMode::Kind::Traverse) mode = res.mode;
    }
    resolve({.location = error.redirect,
             .mode = mode,
             .redirects = static_cast<std::uint8_t>(done->redirects + 1)},
            app);
    return;
  }
  // A redirect gets this far only when its count is used up.
  if (error.kind == RouteError::Kind::Redirect) {
    error = RouteError::text(std::string(kTooManyRedirects));
  }
  commit(res, error_view_for(res.chain, failed->depth, navigation, error), !done->history_written,
         app);
}

// Looks for the nearest pending view from the waiting level outwards, then for the router's own. A
// view of the waiting level takes that level's place. One found further out stands just below the
// level that supplied it, which stays on screen around it: a wait at depth 2 with a view from
// level 0 puts the view at depth 1.
std::optional<OverrideView> RouterState::pending_view_for(const std::vector<RouteMatch>& chain,
                                                          std::size_t depth,
                                                          std::uint64_t navigation) {
  PendingViewFactory found;
  std::size_t at = depth;
  for (std::size_t i = std::min(depth + 1, chain.size()); i-- > 0;) {
    if (chain[i].pending_view) {
      found = chain[i].pending_view;
      at = i == depth ? depth : i + 1;
      break;
    }
  }
  if (!found) found = options_.pending_view;
  if (!found) return std::nullopt;
  std::optional<std::uint64_t> parent;
  if (at > 0 && at - 1 < chain.size()) parent = chain[at - 1].chain_id;
  // Wraps the factory in the form outlets call; a pending view gets neither route context nor a
  // child outlet.
  auto factory = std::make_shared<const ViewFactory::element_type>(
      [found](const RouteViewContext&, const fw::AnyView*, fw::Window& window, fw::App& app) {
        return (*found)(window, app);
      });
  return OverrideView{
      .factory = factory, .depth = at, .id = override_view_id(parent, true, navigation)};
}

// Places its view as `pending_view_for` does, but ends with the default error view, so there is a
// result in every case. A page not found tries the not-found views of the levels and the router
// before the error views; other errors go straight to the error views.
OverrideView RouterState::error_view_for(const std::vector<RouteMatch>& chain, std::size_t depth,
                                         std::uint64_t navigation, const RouteError& error) {
  ErrorViewFactory found;
  std::size_t at = depth;
  // The member pointer lets one search serve both the error views and the not-found views of the
  // levels.
  auto nearest = [&](ErrorViewFactory RouteMatch::*field) {
    for (std::size_t i = std::min(depth + 1, chain.size()); i-- > 0;) {
      if (chain[i].*field) {
        found = chain[i].*field;
        at = i == depth ? depth : i + 1;
        return true;
      }
    }
    return false;
  };
  auto router_level = [&](const ErrorViewFactory& view) {
    if (!view) return false;
    found = view;
    // A router-wide view belongs to no level, so it stands at the failing depth itself.
    at = depth;
    return true;
  };
  if (error.kind == RouteError::Kind::NotFound) {
    // `||` stops at the first search that finds a view, so the order of the operands is the order
    // of preference.
    nearest(&RouteMatch::not_found_view) || router_level(options_.not_found_view) ||
        nearest(&RouteMatch::error_view) || router_level(options_.error_view);
  } else {
    nearest(&RouteMatch::error_view) || router_level(options_.error_view);
  }
  std::optional<std::uint64_t> parent;
  if (at > 0 && at - 1 < chain.size()) parent = chain[at - 1].chain_id;
  std::weak_ptr<RouterState> weak = weak_from_this();
  // Held weakly, as the view may outlive the router; the retry then does nothing.
  auto retry = [weak](fw::App& app) {
    if (auto self = weak.lock()) self->reload(app);
  };
  ViewFactory factory;
  if (found) {
    factory = std::make_shared<const ViewFactory::element_type>(
        [found, error, retry](const RouteViewContext&, const fw::AnyView*, fw::Window& window,
                              fw::App& app) { return (*found)(error, retry, window, app); });
  } else {
    factory = default_error_view_factory(error);
  }
  return OverrideView{.factory = std::move(factory),
                      .depth = at,
                      .id = override_view_id(parent, false, navigation),
                      .error = error};
}

// ---- Commit ----

void RouterState::write_history(const Resolution& res) {
  auto push = [&] {
    // Drops the forward entries: with the cursor at 1 of four entries, two remain and the new one
    // gets index 2.
    if (!history_.empty()) history_.resize(cursor_ + 1);
    history_.push_back(res.location);
    if (history_.size() > options_.history_limit) {
      // The oldest entries go first. That shifts the indexes, so the cursor is computed from the
      // size afterwards.
      history_.erase(
          history_.begin(),
          history_.begin() + static_cast<std::ptrdiff_t>(history_.size() - options_.history_limit));
    }
    cursor_ = history_.size() - 1;
  };
  switch (res.mode.kind) {
    case HistoryMode::Kind::Push:
      push();
      break;
    case HistoryMode::Kind::Replace:
      // False for an empty history, where a replace has no entry to rewrite and adds one.
      if (cursor_ < history_.size()) {
        history_[cursor_] = res.location;
      } else {
        history_.push_back(res.location);
        cursor_ = history_.size() - 1;
      }
      break;
    case HistoryMode::Kind::Traverse:
      if (res.mode.index < history_.size()) {
        cursor_ = res.mode.index;
        // The entry is rewritten as well as selected, because a redirect met during the traversal
        // brings a location of its own.
        history_[cursor_] = res.location;
      } else {
        push();
      }
      break;
  }
}

// Updates only the flags of paths that are prefixes of the old or the new path, relying on a path
// being active just for locations at or below it. From "/q/one" to "/q/two" these are "/", "/q",
// "/q/one" and "/q/two".
void RouterState::update_link_flags(const std::string& old_path, const std::string& new_path,
                                    fw::App& app) {
  auto update = [&](std::string_view prefix) {
    auto it = link_flags_.find(prefix);
    if (it == link_flags_.end()) return;
    it->second.first.set(path_is_active(new_path, prefix, false), app);
    it->second.second.set(path_is_active(new_path, prefix, true), app);
  };
  for (auto p : path_prefixes(old_path)) update(p);
  for (auto p : path_prefixes(new_path)) update(p);
}

// Makes a resolution the shown state. History goes first, because the signals for going back and
// forward are computed from the cursor. A navigation that shows a pending view comes here twice,
// the second time with `write` false. An override view replaces the level at its depth, and the
// levels below it are left out.
void RouterState::commit(const Resolution& res, std::optional<OverrideView> override_view,
                         bool write, fw::App& app) {
  if (write) write_history(res);
  Location old = location_signal.get_untracked(app);
  // Before the first commit the signal holds just its start value, so the flags are refreshed
  // whatever path it has.
  if (!initialized_ || old.path != res.location.path) {
    update_link_flags(old.path, res.location.path, app);
  }
  search.set(res.location.query, app);
  location_signal.set(res.location, app);
  route.set(res.route, app);
  can_go_back.set(cursor_ != 0, app);
  // The router holds a back claim exactly while it can go back, and this changes nothing when that
  // is still so. A router without a window makes no claim.
  if (options_.window && back_claim_.has_value() != (cursor_ != 0)) {
    std::optional<use::BackClaim> before = back_claim_;
    back_claim_.reset();
    if (cursor_ != 0) back_claim_ = use::push_back_claim();
    if (before) use::release_back_claim(*before);
  }
  can_go_forward.set(cursor_ + 1 < history_.size(), app);
  ++commits_;
  initialized_ = true;

  // Outlets: a depth with an unchanged chain id keeps its outlet and view.
  std::size_t depth_count = res.chain.size();
  if (override_view) depth_count = std::min(depth_count, override_view->depth);
  std::vector<Outlet> outlets;
  outlet_titles_.clear();
  outlet_fixed_titles_.clear();
  for (std::size_t i = 0; i < depth_count; ++i) {
    const auto& match = res.chain[i];
    Outlet outlet;
    if (i < outlets_.size() && outlets_[i].chain_id == match.chain_id) {
      // Moving the outlet keeps its data handle, so the view that stays goes on with the same
      // object.
      outlet = std::move(outlets_[i]);
      // The level stays but needs other data. The existing handle is pointed at the new loader,
      // because the page may hold on to it; a level without a handle gets one.
      if (match.loader && !same_loader_data(match.loader, outlet.loader)) {
        if (outlet.data) {
          outlet.data->update_from(*match.loader, app);
        } else {
          outlet.data = match.loader->data_handle(app);
        }
        outlet.loader = match.loader;
      }
    } else {
      outlet.chain_id = match.chain_id;
      outlet.loader = match.loader;
      if (match.loader) outlet.data = match.loader->data_handle(app);
    }
    // Keeps the level's own values, which `plan_steps` carries on when the enter steps are
    // skipped. The slot below gets everything visible from this depth.
    outlet.context = context_at_depth(res.context, i);
    outlet_slots_->slot(i, app).set(
        OutletEntry{
            .kind = match.kind,
            .view_factory = match.view_factory,
            .context = res.context.empty() ? empty_context_ : collect_depth_context(res.context, i),
            .chain_id = match.chain_id,
            .data = outlet.data,
            .keep_alive = match.keep_alive},
        app);
    // The two title lists grow together, since `update_title` reads both by one index.
    outlet_titles_.push_back(match.compute_title);
    outlet_fixed_titles_.push_back(match.title);
    outlets.push_back(std::move(outlet));
  }
  std::size_t filled = depth_count;
  if (override_view) {
    std::size_t at = override_view->depth;
    // The level shown by its pending or error view may still title the page from its signals
    // (a load that failed says so); its fixed title belongs to the view it replaces.
    if (at < res.chain.size() && res.chain[at].compute_title) {
      outlet_titles_.push_back(res.chain[at].compute_title);
      outlet_fixed_titles_.push_back(std::nullopt);
    }
    // The empty loader and context leave nothing to carry over from the override to a later
    // navigation.
    outlets.push_back(
        Outlet{.context = {}, .chain_id = override_view->id, .loader = {}, .data = {}});
    outlet_slots_->slot(at, app).set(
        OutletEntry{.kind = OutletKind::Leaf,
                    .view_factory = override_view->factory,
                    .context = res.context.empty() ? empty_context_
                                                   : collect_depth_context(res.context, at),
                    .chain_id = override_view->id,
                    .data = nullptr,
                    .keep_alive = false},
        app);
    filled = at + 1;
  }
  // Assigned after the loop, which still moves outlets out of the old list.
  outlets_ = std::move(outlets);
  shown_override_ = std::move(override_view);
  for (std::size_t i = filled; i < outlet_slots_->slots.size(); ++i) {
    outlet_slots_->slots[i].set(std::nullopt, app);
  }

  // Dropped before the title is computed, so the effect that followed the previous page's signals
  // no longer runs.
  title_effect_.reset();
  update_title(app);
  bool computed = std::any_of(outlet_titles_.begin(), outlet_titles_.end(),
                              [](const auto& f) { return static_cast<bool>(f); });
  if (computed) {
    std::weak_ptr<RouterState> weak = weak_from_this();
    // Calls `update_title` again when signals read by the title functions change, and returns
    // false once the router is gone. Fixed titles need no effect.
    title_effect_ = use::tracked_effect(
        [weak](fw::App& a) {
          auto self = weak.lock();
          if (!self) return false;
          self->update_title(a);
          return true;
        },
        app);
  }
}

// Takes the title from the deepest level that has one, and within a level prefers the computed
// title to the fixed one. When no level gives a title, `title` becomes empty while the window
// keeps its last text.
void RouterState::update_title(fw::App& app) {
  std::optional<std::string> page_title;
  for (std::size_t i = outlet_titles_.size(); i-- > 0 && !page_title;) {
    if (outlet_titles_[i]) page_title = outlet_titles_[i](app);
    if (!page_title) page_title = outlet_fixed_titles_[i];
  }
  // Compared before `set` overwrites the old value, and read untracked, so the title effect does
  // not follow the very signal it writes.
  bool changed = title.get_untracked(app) != page_title;
  title.set(page_title, app);
  // Stops an effect that reran with the same result from announcing the title and setting it on
  // the window again.
  if (!changed || !page_title || !options_.window) return;
  // A screen reader hears where the navigation went.
  if (const auto* hook = app.try_global<AnnounceHook>(); hook && hook->announce) {
    hook->announce(*page_title, app);
  }
  if (auto windows = router_windows(app)) {
    std::string text = options_.title_format ? options_.title_format(*page_title) : *page_title;
    windows->set_title(*options_.window, text, app);
  }
}

// ---- Preload ----

void RouterState::preload_location(const Location& location, fw::App& app) {
  // Works on a chain and plan of its own and leaves `epoch_`, history and signals alone, so a
  // navigation under way goes on.
  auto matched = match_location(location);
  if (!matched) return;
  std::vector<RouteMatch> chain =
      options_.routes->match_chain(matched->route, matched->location, matched->params);
  assign_chain_ids(chain);
  // The steps and carried context of a navigation to the location: kept levels run no enter steps.
  StepPlan plan = plan_steps(chain);
  std::vector<ContextValue>& context = plan.context;
  for (const auto& [step, depth] : plan.steps) {
    StepInput input{.location = matched->location, .depth = depth, .provide = context};
    StepOutcome outcome = (*step)(input, app);
    // Only steps that let the navigation go on at once let the preload go on.
    const auto* answer = std::get_if<StepAnswer>(&outcome);
    // For a step that answers later, its task is dropped along with `outcome`, and no loader
    // starts.
    if (!answer || answer->kind != StepAnswer::Kind::Continue) return;
  }
  for (std::size_t i = 0; i < chain.size(); ++i) {
    if (!chain[i].loader) continue;
    chain[i].loader->set_context(context.empty() ? empty_context_
                                                 : collect_depth_context(context, i));
    chain[i].loader->preload(options_.preload_duration, app);
  }
}

// ---- Closing the window ----

bool RouterState::close_request(fw::App& app) {
  // Set by the task below after every question was agreed to, so the close it then asks for passes
  // without new questions.
  if (guards_allowed_) return true;
  // Questions are still open, and a second request must not ask them again.
  if (guards_asking_) return false;
  // Closing leaves all shown levels, so guards are chosen from depth 0.
  auto chosen = guards_from(0);
  if (chosen.empty()) return true;
  LeaveContext context{.from = location_signal.get_untracked(app), .to = std::nullopt};
  std::vector<std::string> messages;
  // The first refusal keeps the window; the guards after it are not asked.
  for (const auto& guard : chosen) {
    LeaveDecision decision = call_leave_guard(guard, context, window(), app);
    if (decision.kind == LeaveDecision::Kind::Block) return false;
    // Messages are collected first and shown later, so a guard that blocks spares the user the
    // questions of the others.
    if (decision.kind == LeaveDecision::Kind::Confirm) messages.push_back(decision.message);
  }
  if (messages.empty()) return true;
  guards_asking_ = true;
  std::weak_ptr<RouterState> weak = weak_from_this();
  // Every confirmation shows in the window being closed.
  close_task_ = app.spawn([weak, messages, closing = window()](fw::AsyncApp cx) -> fw::Task<void> {
    bool all = true;
    for (const auto& message : messages) {
      auto asking = cx.update([&](fw::App& a) { return confirm_leave(message, closing, a); });
      if (!asking) co_return;
      bool leave = co_await std::move(*asking);
      if (!leave) {
        all = false;
        break;
      }
    }
    (void)cx.update([&](fw::App& a) {
      auto self = weak.lock();
      if (!self) return;
      self->guards_allowed_ = all;
      // After a refusal both flags are false, and the next close request asks the guards afresh.
      self->guards_asking_ = false;
      if (!all || !self->window()) return;
      if (auto windows = router_windows(a)) windows->close(*self->window(), a);
    });
  });
  // Refused for now; the task closes the window itself when the last question is agreed to.
  return false;
}

}  // namespace vorl::router
