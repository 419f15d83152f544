#pragma once
// Routes for router tests: every path matches except those under "/none"; a path's chain has one
// level per segment ("/" has one level of its own), keyed by the segment text, the last a leaf.
// Tests adjust the levels of a path through `customize`. Declared query parameters: "q", "page".

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/app.h"
#include "ui-library/router/route.h"

namespace vorl::router::testing {

// A loader that finishes after `delay` with `result`, counting its loads and preloads.
class TimedLoader final : public RouteLoader {
 public:
  TimedLoader(std::string key, fw::Duration delay, LoadResult result = {})
      : key_(std::move(key)), delay_(delay), result_(std::move(result)) {}

  bool same_data(const RouteLoader& other) const override {
    const auto* o = dynamic_cast<const TimedLoader*>(&other);
    return o && o->key_ == key_;
  }
  bool cached(fw::App&) override { return is_cached; }
  fw::Task<LoadResult> load(fw::App& app) override;
  void preload(fw::Duration, fw::App&) override { ++preloads; }
  std::shared_ptr<RouteDataHandle> data_handle(fw::App&) override;
  void set_context(std::shared_ptr<const ContextMap> context) override { last_context = context; }

  bool is_cached = false;
  int loads = 0;
  int preloads = 0;
  std::shared_ptr<const ContextMap> last_context;

 private:
  std::string key_;
  fw::Duration delay_;
  LoadResult result_;
};

class TestRoutes final : public RouteTable {
 public:
  std::optional<RouteRef> from_path(std::span<const std::string> segments) const override;
  SearchParams search_filter(const RouteRef& route, SearchParams params) const override;
  std::vector<RouteMatch> match_chain(const RouteRef& route, const Location& location,
                                      const SearchParams& params) const override;
  std::string name(const RouteRef& route) const override;

  // Called with the path ("/a/b") and its chain after the default levels are made.
  std::function<void(const std::string& path, std::vector<RouteMatch>& chain)> customize;
};

// The path a route of `TestRoutes` stands for.
std::string test_route_path(const RouteRef& route);

}  // namespace vorl::router::testing
