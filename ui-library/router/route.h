#pragma once
// What a router matches and loads: the route table it asks, one level of a matched chain
// (`RouteMatch`), the errors a navigation can end in, the context values routes hand to the
// levels below them, steps that run before a page loads, and route loaders.
//
// UI thread only, except the pure functions (chain ids, context lookup, error texts).

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <variant>
#include <vector>

#include "framework/async/task.h"
#include "framework/time/instant.h"
#include "ui-library/router/location.h"
#include "ui-library/router/search_params.h"

namespace fw {
class App;
class AnyView;
class Window;
}  // namespace fw

namespace vorl::router {

// Why a navigation did not show its page.
struct RouteError {
  enum class Kind : std::uint8_t { NotFound, Redirect, Message };
  Kind kind = Kind::NotFound;
  Location redirect;    // Redirect
  std::string message;  // Message

  static RouteError not_found() { return {}; }
  static RouteError redirect_to(Location to) {
    return {.kind = Kind::Redirect, .redirect = std::move(to)};
  }
  static RouteError text(std::string message) {
    return {.kind = Kind::Message, .message = std::move(message)};
  }
  friend bool operator==(const RouteError&, const RouteError&) = default;
};

// "Not found", "Redirected to {location}", or the message itself.
std::shared_ptr<const std::string> route_error_message(const RouteError& error);

// The text shown after eight redirects in a row.
inline constexpr std::string_view kTooManyRedirects = "Too many redirects";

// A typed value provided for the matches of a navigation; `depth` none is router-wide.
struct ContextValue {
  std::type_index type;
  std::shared_ptr<const void> value;
  std::optional<std::size_t> depth;

  template <class T>
  static ContextValue make(T value, std::optional<std::size_t> depth = std::nullopt) {
    return {typeid(T), std::make_shared<const T>(std::move(value)), depth};
  }
};

using ContextMap = std::unordered_map<std::type_index, std::shared_ptr<const void>>;

// The value of type T in the map, or null.
template <class T>
std::shared_ptr<const T> context_get(const ContextMap& map) {
  auto it = map.find(typeid(T));
  if (it == map.end()) return nullptr;
  return std::static_pointer_cast<const T>(it->second);
}

// The values seen at `depth`: router-wide ones and those provided at or above it, a deeper value
// replacing a shallower one of the same type.
std::shared_ptr<const ContextMap> collect_depth_context(std::span<const ContextValue> values,
                                                        std::size_t depth);

// The values provided exactly at `depth`, one per type, the last provided winning.
std::vector<ContextValue> context_at_depth(std::span<const ContextValue> values, std::size_t depth);

using LoadResult = std::expected<void, RouteError>;

// What one loader of a navigation ended with, and the depth of its match.
struct LoadOutcome {
  std::size_t depth = 0;
  LoadResult result;
};

class RouteLoader;

// A route's loaded data as its page sees it. The outlet keeps one per level and hands it the
// newer loader when the level stays but its loader changes.
class RouteDataHandle {
 public:
  virtual ~RouteDataHandle() = default;
  virtual void update_from(RouteLoader& newer, fw::App& app) = 0;
};

// Fetches the data a route's page needs before it is shown. A page reaches its concrete loader
// or handle with dynamic_cast.
class RouteLoader {
 public:
  virtual ~RouteLoader() = default;
  // True when `other` is of the same kind and would load the same data.
  virtual bool same_data(const RouteLoader& other) const = 0;
  // The data is in the cache already, fresh or not.
  virtual bool cached(fw::App& app) = 0;
  // Loads the data; the navigation waits for it.
  virtual fw::Task<LoadResult> load(fw::App& app) = 0;
  // Starts loading, kept fresh for `fresh_for`; nobody waits and failures are not reported.
  virtual void preload(fw::Duration fresh_for, fw::App& app) = 0;
  virtual std::shared_ptr<RouteDataHandle> data_handle(fw::App& app) = 0;
  // The context values of the loader's depth; set before every load and preload.
  virtual void set_context(std::shared_ptr<const ContextMap> context) = 0;
};

// What a route view's factory receives besides the window and the App.
struct RouteViewContext {
  std::shared_ptr<const ContextMap> context;
  std::shared_ptr<RouteDataHandle> data;
  std::uint64_t chain_id = 0;
};

// Builds a level's view; a `Nested` level also gets the outlet its child is drawn in.
using ViewFactory = std::shared_ptr<const std::function<fw::AnyView(
    const RouteViewContext& route, const fw::AnyView* child_outlet, fw::Window&, fw::App&)>>;
using PendingViewFactory = std::shared_ptr<const std::function<fw::AnyView(fw::Window&, fw::App&)>>;
// An error view gets the error and a retry that loads the current location again.
using ErrorViewFactory = std::shared_ptr<const std::function<fw::AnyView(
    const RouteError& error, std::function<void(fw::App&)> retry, fw::Window&, fw::App&)>>;

enum class OutletKind : std::uint8_t { Leaf, Nested, Empty };

// What a step is told, and where it provides context values for the matches.
struct StepInput {
  const Location& location;
  std::optional<std::size_t> depth;  // the level the step belongs to; none for router steps
  std::vector<ContextValue>& provide;
};

struct StepAnswer {
  enum class Kind : std::uint8_t { Continue, GoElsewhere, Stop };
  Kind kind = Kind::Continue;
  Location target;  // GoElsewhere

  static StepAnswer go_on() { return {}; }
  static StepAnswer go_elsewhere(Location to) {
    return {.kind = Kind::GoElsewhere, .target = std::move(to)};
  }
  static StepAnswer stop() { return {.kind = Kind::Stop}; }
};

// A step answers at once, or later from a task.
using StepOutcome = std::variant<StepAnswer, fw::Task<StepAnswer>>;
using Step = std::shared_ptr<const std::function<StepOutcome(const StepInput&, fw::App&)>>;

// One level of a matched chain, outermost first.
struct RouteMatch {
  OutletKind kind = OutletKind::Leaf;
  ViewFactory view_factory;
  std::optional<std::uint64_t> param;  // tells instances of one level apart
  PendingViewFactory pending_view;
  ErrorViewFactory error_view;
  ErrorViewFactory not_found_view;
  std::optional<fw::Duration> pending_delay;
  std::optional<fw::Duration> pending_min;
  std::optional<std::string> title;
  // Computes the title from signals; the window title follows them.
  std::function<std::optional<std::string>(fw::App&)> compute_title;
  std::vector<Step> enter_steps;  // when the level is newly entered
  std::vector<Step> every_steps;  // on every navigation that reaches it
  bool keep_alive = false;
  std::uint64_t key = 0;
  std::shared_ptr<RouteLoader> loader;
  std::uint64_t chain_id = 0;  // set by the router
};

// The app's route value, opaque to the router; pages cast it back to their route type.
using RouteRef = std::shared_ptr<const void>;

// What the router asks of the app's routes.
class RouteTable {
 public:
  virtual ~RouteTable() = default;
  // The route of a path's non-empty, percent-decoded segments; none when nothing matches.
  virtual std::optional<RouteRef> from_path(std::span<const std::string> segments) const = 0;
  // Drops the parameters the route does not declare, keeping the order of the rest.
  virtual SearchParams search_filter(const RouteRef& route, SearchParams params) const = 0;
  // The chain of matches, outermost first.
  virtual std::vector<RouteMatch> match_chain(const RouteRef& route, const Location& location,
                                              const SearchParams& params) const = 0;
  // Names the route in diagnostics.
  virtual std::string name(const RouteRef& route) const = 0;
};

// Fills each match's `chain_id`: a hash over the keys and params from the outermost level down,
// so equal ids at a depth mean equal levels down to it.
void assign_chain_ids(std::span<RouteMatch> chain);

// The id of a pending (`pending` true) or error view standing at a depth whose parent level has
// `parent_chain_id` (none at depth 0), for navigation `navigation`.
std::uint64_t override_view_id(std::optional<std::uint64_t> parent_chain_id, bool pending,
                               std::uint64_t navigation);

// The non-empty pieces between the separators, percent-decoded; the router's path takes "/".
std::vector<std::string> path_segments(std::string_view path, char separator);

}  // namespace vorl::router
