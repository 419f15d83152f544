/*
 * Builds fake routes and timed loaders for router tests. A route is a shared string holding its
 * whole path: from_path makes it, and match_chain and name read it back through test_route_path.
 * Loads are counted when asked for and finish on the app's foreground timer.
 */
#include "ui-library/router/testing/test_routes.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <functional>

namespace vorl::router::testing {

namespace {
struct TestDataHandle final : RouteDataHandle {
  void update_from(RouteLoader&, fw::App&) override { ++updates; }
  int updates = 0;
};

fw::Task<LoadResult> wait_then(fw::Duration delay, LoadResult result, fw::App& app) {
  auto timer = app.foreground().timer(delay);
  co_await std::move(timer);
  co_return result;
}
}  // namespace

fw::Task<LoadResult> TimedLoader::load(fw::App& app) {
  ++loads;
  // load itself is no coroutine, so the count above rises at the call, before the task is awaited.
  return wait_then(delay_, result_, app);
}

std::shared_ptr<RouteDataHandle> TimedLoader::data_handle(fw::App&) {
  return std::make_shared<TestDataHandle>();
}

std::optional<RouteRef> TestRoutes::from_path(std::span<const std::string> segments) const {
  // Only the first segment is tested: "none", "x" gives no route, while "a", "none" gives
  // "/a/none". No segments give "/".
  if (!segments.empty() && segments.front() == "none") return std::nullopt;
  std::string path = fmt::format("/{}", fmt::join(segments, "/"));
  return std::make_shared<const std::string>(path);
}

SearchParams TestRoutes::search_filter(const RouteRef&, SearchParams params) const {
  std::erase_if(params, [](const auto& p) { return p.first != "q" && p.first != "page"; });
  return params;
}

std::vector<RouteMatch> TestRoutes::match_chain(const RouteRef& route, const Location&,
                                                const SearchParams&) const {
  std::string path = test_route_path(route);
  std::vector<RouteMatch> chain;
  auto level = [&](std::string_view key) {
    RouteMatch m;
    m.kind = OutletKind::Nested;
    m.key = std::hash<std::string_view>{}(key);
    chain.push_back(std::move(m));
  };
  if (path == "/") {
    level("/");
  } else {
    // For "/a/b" the spans are 1 to 2 and 3 to 4; start then becomes 5, past the size 4, and the
    // loop ends.
    std::size_t start = 1;
    while (start <= path.size()) {
      std::size_t end = path.find('/', start);
      if (end == std::string::npos) end = path.size();
      level(std::string_view(path).substr(start, end - start));
      start = end + 1;
    }
  }
  // Needs a chain that is not empty, which the leading slash from from_path ensures.
  chain.back().kind = OutletKind::Leaf;
  if (customize) customize(path, chain);
  return chain;
}

std::string TestRoutes::name(const RouteRef& route) const { return test_route_path(route); }

std::string test_route_path(const RouteRef& route) {
  // The cast is unchecked, so the route must hold a string.
  return *std::static_pointer_cast<const std::string>(route);
}

}  // namespace vorl::router::testing
