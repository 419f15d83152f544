/*
 * Draws the statistics page from what one query observer currently holds. The route handler binds
 * that observer before the page exists; afterwards the part count and the drawing of a part both
 * read it and pass the overview to stats_model, which works out the figures, while the functions
 * here wrap them in cards, tiles and charts. The part count also selects the layout: 1 is the
 * empty state, 3 the wide page and 4 the narrow one. An index therefore has a meaning only
 * together with the width it was counted for.
 */
#include "app/pages/stats/stats.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "app/data/queries.h"
#include "app/pages/stats/stats_model.h"
#include "app/routes/route_query.h"
#include "app/widgets/sectioned_page.h"
#include "framework/element/div.h"
#include "framework/element/text.h"
#include "ui-library/components/action/button.h"
#include "ui-library/components/chart/bar_list/bar_list.h"
#include "ui-library/components/chart/cartesian/chart.h"
#include "ui-library/components/chart/heatmap/heatmap.h"
#include "ui-library/components/feedback/empty_state.h"
#include "ui-library/components/icon.h"
#include "ui-library/router/router.h"
#include "ui-library/theme/design.h"

namespace velpra::ui::pages::stats {
namespace {

namespace vc = vorl::components;
using fw::px;

// Shared by the stacked list cards and by the wide row that holds calendar and lists, so both are
// spaced alike.
constexpr float kStatsGap = 16;

// The overview to draw: an all-zero one until the query has data.
const records::ReadingOverview& shown_overview(const std::shared_ptr<const records::Stats>& data) {
  // Static because a reference is returned, and a local would be gone by then. With data, the
  // reference points into the caller's shared pointer, which has to outlive its use.
  static const records::ReadingOverview nothing{};
  return data ? data->overview : nothing;
}

// `unit_seconds` says how many seconds one chart unit is worth: 60 for the calendar, whose cells
// hold minutes, and 1 for the lists, which hold seconds. A cell of 5 is thus formatted as 300 s.
vc::ValueFormatter duration_formatter(double unit_seconds) {
  return std::make_shared<const std::function<std::string(double)>>(
      [unit_seconds](double v) { return format_reading_time_value(v * unit_seconds); });
}

// A bordered panel with a heading over its content.
fw::AnyElement stats_card(std::string heading, fw::AnyElement body, fw::App& app) {
  const auto& theme = vorl::theme::current_resolved_theme(app);
  // The zero minimum width lets the card shrink within a flex row instead of being held open by
  // its content.
  return fw::AnyElement(fw::div()
                            .flex()
                            .flex_col()
                            .gap(px(12))
                            .p(px(16))
                            .rounded(12)
                            .border(1)
                            .border_color(theme.line)
                            .bg(fw::Fill(theme.surface))
                            .min_w(px(0))
                            .child(widgets::section_heading(std::move(heading), std::nullopt, app))
                            .child(std::move(body)));
}

fw::AnyElement stats_tile(std::size_t i, const StatsTile& tile, fw::Window& window, fw::App& app) {
  const auto& theme = vorl::theme::current_resolved_theme(app);
  // The group is named after the tile's label, so that value and detail are exposed under the
  // heading they belong to.
  fw::accessibility::Properties group;
  group.role = fw::accessibility::Role::Group;
  group.name = tile.label;
  auto head = fw::div().flex().flex_row().items_center().gap(px(6)).text_size(px(13)).text_color(
      theme.text_muted);
  head.child(vc::Icon(tile.icon).size(13).color(theme.text_muted).render(window, app));
  head.child(fw::AnyElement(fw::text(tile.label)));
  // The id comes from the tile's position, so it stays with the same figure as long as stats_tiles
  // keeps its order. Basis and minimum are both 160 px and the tile may grow, so tiles fill a row
  // evenly and wrap rather than get narrower.
  return fw::AnyElement(
      fw::div()
          .id(fw::ElementId("stats-tile", static_cast<std::int64_t>(i)))
          .accessibility(std::move(group))
          .flex()
          .flex_col()
          .gap(px(4))
          .flex_grow(1)
          .flex_basis(px(160))
          .min_w(px(160))
          .p(px(16))
          .rounded(12)
          .border(1)
          .border_color(theme.line)
          .bg(fw::Fill(theme.surface))
          .child(fw::AnyElement(std::move(head)))
          .child(fw::AnyElement(fw::div()
                                    .text_size(fw::layout::rems(1.75f))
                                    .font_weight(700)
                                    .text_color(theme.text_strong)
                                    .child(fw::AnyElement(fw::text(tile.value)))))
          .child(fw::AnyElement(fw::div()
                                    .text_size(px(12))
                                    .text_color(theme.text_muted)
                                    .child(fw::AnyElement(fw::text(tile.detail))))));
}

fw::AnyElement render_stats_tiles(const records::ReadingOverview& o, fw::Window& window,
                                  fw::App& app) {
  // Four tiles and three gaps need at least 4 * 160 + 3 * 12 = 676 px to stand in one row; below
  // that the row wraps.
  auto row = fw::div().flex().flex_row().flex_wrap().gap(px(12)).w_full();
  const auto tiles = stats_tiles(o);
  for (std::size_t i = 0; i < tiles.size(); ++i) row.child(stats_tile(i, tiles[i], window, app));
  return fw::AnyElement(std::move(row));
}

fw::AnyElement render_reading_calendar(const records::ReadingOverview& o,
                                       std::optional<float> width, fw::Window& window,
                                       fw::App& app) {
  // Not const, because its vectors are moved into the heatmap below. The heading is still read
  // after those moves, so it must not be moved along with them.
  ReadingCalendar cal = reading_calendar(o, width);
  vc::Heatmap heatmap("stats-calendar");
  // The values go row by row, seven rows of one weekday each, with NaN for days that have no
  // value. Row and column labels have to come from the same calendar, or they would not match the
  // grid.
  heatmap.values = std::make_shared<const std::vector<double>>(std::move(cal.minutes));
  heatmap.row_labels = std::move(cal.row_labels);
  heatmap.column_labels = std::move(cal.column_labels);
  heatmap.levels = 5;
  heatmap.cell_size = cal.cell_size;
  heatmap.gap = cal.gap;
  heatmap.label = cal.label;
  heatmap.format_value = duration_formatter(60);
  auto card = stats_card(cal.heading, std::move(heatmap).render(window, app), app);
  // An unmeasured page has no width to fix, so the card is left to its parent's layout.
  if (!width) return card;
  // The calendar keeps the width it was fitted to.
  return fw::AnyElement(fw::div().w(px(*width)).flex_none().child(std::move(card)));
}

fw::AnyElement render_weekly_chart(const records::ReadingOverview& o, fw::Window& window,
                                   fw::App& app) {
  auto data = vc::ChartData::with_categories(weekly_chart_categories());
  // Always twelve counts, one for each category. A shorter history leaves zeros at the end and a
  // longer one is cut. Index 0 falls under "11 weeks ago", so the overview has to list its weeks
  // oldest first.
  std::vector<double> counts(12, 0.0);
  for (std::size_t i = 0; i < counts.size() && i < o.weekly_chapters.size(); ++i) {
    counts[i] = static_cast<double>(o.weekly_chapters[i]);
  }
  data.set_column("chapters", std::move(counts));
  auto chart = vc::cartesian_chart_defaults(
      "stats-weekly", std::make_shared<const vc::ChartData>(std::move(data)), vc::ChartKind::Bar);
  chart.height = 200;
  // The middle value is the key of the column set above; the two strings must stay equal for the
  // series to find its counts.
  chart.series = {{std::nullopt, "chapters", "Chapters"}};
  chart.format_value = std::make_shared<const std::function<std::string(double)>>(
      [](double v) { return weekly_count_text(v); });
  return stats_card("Chapters a week", std::move(chart).render(window, app), app);
}

// A null `data` still gives the "Read the longest" card, with no items. render_stats_part does not
// get that far without data, since the all-zero overview counts as one part and draws the empty
// state.
fw::AnyElement render_reading_lists(const records::Stats* data, fw::Window& window,
                                    fw::App& app) {
  auto column = fw::div().flex().flex_col().gap(px(kStatsGap)).w_full().min_w(px(0));
  if (data) {
    const auto devices = device_rows(data->overview);
    // device_rows gives nothing for fewer than two devices, and the whole card is then left out
    // rather than drawn empty.
    if (!devices.empty()) {
      vc::BarList list("stats-devices");
      // Keeps the order in which the overview lists the devices; the series below likewise keep
      // the order of `top`.
      list.sort = vc::BarListSort::Unsorted;
      list.format_value = duration_formatter(1);
      for (const auto& row : devices) {
        list.items.push_back({std::nullopt, row.label, std::nullopt,
                              static_cast<double>(row.seconds)});
      }
      column.child(stats_card("Read on", std::move(list).render(window, app), app));
    }
  }
  vc::BarList top("stats-top");
  top.sort = vc::BarListSort::Unsorted;
  top.format_value = duration_formatter(1);
  if (data) {
    for (const auto& [manga, seconds] : data->top) {
      // The path needs both the source and the series id from the record. Unlike the device rows,
      // these items carry a link.
      top.items.push_back({vorl::router::LinkTarget(series_route_path(
                               manga.attribution.source.text, manga.id.text)),
                           manga.title, std::nullopt, static_cast<double>(seconds)});
    }
  }
  column.child(stats_card("Read the longest", std::move(top).render(window, app), app));
  return fw::AnyElement(std::move(column));
}

// `loading` is true while the query holds no data. An overview that has arrived with zero time and
// chapters passes false and gets the same texts and link.
fw::AnyElement render_stats_empty(bool loading, fw::Window& window, fw::App& app) {
  auto empty = vc::new_empty_state("Nothing read yet");
  empty.icon = "i-lucide-chart-column";
  empty.description = std::make_shared<const std::string>(
      "Your reading time, streaks and favourite series show up here.");
  empty.actions.push_back(vc::new_button(fw::ElementId("stats-explore"), "Explore")
                              .with_icon("i-lucide-compass")
                              .with_link(vorl::router::parse_path_location("/explore")));
  empty.loading = loading;
  return std::move(empty).render(window, app);
}

}  // namespace

// Has to count with the same function and width as render_stats_part, otherwise an index would be
// drawn as a different part from the one counted.
std::size_t Stats::part_count(std::optional<float> width, fw::Context<Stats>& cx) {
  const auto data = observer->data(cx.app());
  return stats_part_count(shown_overview(data), width);
}

fw::AnyElement render_stats_part(const Stats& page, std::size_t index, std::optional<float> width,
                                 fw::Window& window, fw::App& app) {
  // This local pointer keeps the data alive while `o` refers into it.
  const auto data = page.observer->data(app);
  const auto& o = shown_overview(data);
  const std::size_t parts = stats_part_count(o, width);
  if (parts == 1) return render_stats_empty(!data, window, app);
  // Three parts are returned only for a measured width of at least 960 px, which is why `width`
  // may be dereferenced in the wide branch.
  const bool wide = parts == 3;
  switch (index) {
    case 0:
      return render_stats_tiles(o, window, app);
    case 1: {
      if (!wide) return render_reading_calendar(o, width, window, app);
      // The calendar takes half the content width; the lists fill the rest, past the gap.
      const float half = *width / 2;
      // At 1200 px the calendar gets 600 px and the lists 1200 - 600 - 16 = 584 px. The calendar
      // is fitted to the half, not to the full width, so it also chooses its weeks by that half.
      auto row = fw::div().flex().flex_row().items_start().gap(px(kStatsGap)).w_full();
      row.child(render_reading_calendar(o, half, window, app));
      row.child(fw::AnyElement(fw::div().flex_1().min_w(px(0)).child(
          render_reading_lists(data.get(), window, app))));
      return fw::AnyElement(std::move(row));
    }
    case 2:
      return render_weekly_chart(o, window, app);
    case 3:
      // On the wide page the lists already stand beside the calendar in part 1, so index 3 falls
      // through to the empty element.
      if (!wide) return render_reading_lists(data.get(), window, app);
      break;
    default:
      break;
  }
  return fw::AnyElement(fw::div());
}

fw::AnyElement render_stats_navbar(fw::Window& window, fw::App& app) {
  return widgets::browsing_navbar("stats", "Stats", {}, window, app);
}

fw::AnyElement Stats::render_part(std::size_t index, std::optional<float> width,
                                  fw::Window& window, fw::Context<Stats>& cx) {
  return render_stats_part(*this, index, width, window, cx.app());
}

fw::AnyElement Stats::render(fw::Window& window, fw::Context<Stats>& cx) {
  fw::App& app = cx.app();
  // The header callback ignores the page and the width, as the navbar depends on neither.
  return widgets::render_page_frame(
      "stats", cx.entity(),
      widgets::page_header<Stats>(
          [](Stats&, std::optional<float>, fw::Window& w, fw::Context<Stats>& c) {
            return render_stats_navbar(w, c.app());
          }),
      window, app);
}

fw::AnyView stats_route_handler(const RouteContext&, fw::Window&, fw::App& app) {
  // Reserving first lets the observer be created with `app` before the page is inserted, so the
  // entity does not exist without its observer.
  auto reservation = app.reserve_entity<Stats>();
  Stats page{data::observe_stats_query(data::stats_query(app), app)};
  return fw::AnyView(app.insert_entity(std::move(reservation), std::move(page)));
}

}  // namespace velpra::ui::pages::stats
