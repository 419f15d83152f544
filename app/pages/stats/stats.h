#pragma once
// The statistics page: its one piece of state is the observer of the statistics query, bound when
// the page is built so its first frame already asks for the numbers. It only reads: tiles, a
// reading calendar, chapters a week and the lists of devices and series, all from one overview.
// UI thread only.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "app/data/query_keys.h"
#include "app/routes/route_handler.h"
#include "framework/element/element.h"
#include "src/records/payloads.h"
#include "ui-library/query/observer.h"

namespace velpra::ui::pages::stats {

using StatsObserver = vorl::query::QueryObserver<data::StatsKey, records::Stats, std::string>;

struct Stats {
  std::shared_ptr<StatsObserver> observer;

  std::size_t part_count(std::optional<float> width, fw::Context<Stats>& cx);
  fw::AnyElement render_part(std::size_t index, std::optional<float> width, fw::Window& window,
                             fw::Context<Stats>& cx);
  fw::AnyElement render(fw::Window& window, fw::Context<Stats>& cx);
};

// The view of the statistics page.
fw::AnyView stats_route_handler(const RouteContext& route, fw::Window& window, fw::App& app);

}  // namespace velpra::ui::pages::stats
