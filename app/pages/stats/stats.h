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

// Part `index` of the page at the content width when measured: the empty state alone while there
// is nothing to show; else the tiles, the calendar (with the lists beside it from 960 px on), the
// weekly chart and, below 960 px, the lists. An index past the last part draws nothing.
fw::AnyElement render_stats_part(const Stats& page, std::size_t index, std::optional<float> width,
                                 fw::Window& window, fw::App& app);

// The page's navbar: "Stats" with the shell's collapse and menu buttons, no actions.
fw::AnyElement render_stats_navbar(fw::Window& window, fw::App& app);

// The view of the statistics page.
fw::AnyView stats_route_handler(const RouteContext& route, fw::Window& window, fw::App& app);

}  // namespace velpra::ui::pages::stats
