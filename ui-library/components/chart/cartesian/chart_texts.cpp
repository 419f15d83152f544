/*
 * Builds the text and row data shown around a cartesian chart: series names and colours, a
 * one-line summary, axis and hover labels, tooltip rows, and the row a key press moves to. Series
 * go through stages: chart_series_list picks the specs, chart_series_entries adds colours and
 * hidden flags, and visible_series filters them into the list that the readout and tooltip
 * functions take. The label, readout and tooltip functions dereference chart.data unchecked, so
 * the chart must have data before they are called.
 */
#include <algorithm>
#include <cmath>

#include "ui-library/components/chart/cartesian/chart.h"

namespace vorl::components {

CartesianChart cartesian_chart_defaults(fw::ElementId id, SharedChartData data, ChartKind kind) {
  return CartesianChart(std::move(id), std::move(data), kind);
}

// Explicit series are returned unchanged. Otherwise each data column becomes a series labelled
// with its own key, leaving out the size_key column; null data gives an empty list.
std::vector<SeriesSpec> chart_series_list(const CartesianChart& chart) {
  if (!chart.series.empty()) return chart.series;
  std::vector<SeriesSpec> out;
  if (!chart.data) return out;
  for (const ChartColumn& c : chart.data->columns) {
    if (chart.size_key && c.key == *chart.size_key) continue;
    out.push_back({std::nullopt, c.key, c.key});
  }
  return out;
}

std::vector<SeriesEntry> chart_series_entries(const CartesianChart& chart,
                                              const std::vector<std::string>& hidden,
                                              const theme::ResolvedTheme& t) {
  const std::vector<SeriesSpec> list = chart_series_list(chart);
  std::vector<SeriesEntry> out;
  out.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    const SeriesSpec& s = list[i];
    SeriesEntry e;
    e.key = s.key;
    e.label = s.label;
    // The fallback colour follows the position in the full list, hidden series included, so hiding
    // one series does not recolour the others.
    e.color = s.color ? resolve_color_spec(*s.color, t) : series_color(chart.palette, i, t);
    e.hidden = std::find(hidden.begin(), hidden.end(), s.key) != hidden.end();
    out.push_back(std::move(e));
  }
  return out;
}

// Also drops a series whose key has no column in data. Order and the colours already assigned are
// kept.
std::vector<SeriesEntry> visible_series(const std::vector<SeriesEntry>& all, const ChartData& data) {
  std::vector<SeriesEntry> out;
  for (const SeriesEntry& e : all)
    if (!e.hidden && data.column(e.key)) out.push_back(e);
  return out;
}

std::string chart_kind_name(const CartesianChart& chart) {
  if (chart.kind_label) return *chart.kind_label;
  switch (chart.kind) {
    case ChartKind::Line:
      return "Line chart";
    case ChartKind::Area:
      return chart.stacked ? "Stacked area chart" : "Area chart";
    case ChartKind::Bar:
      // Line series outrank stacking here, so a stacked bar chart with lines still reads "Combo
      // chart".
      if (!chart.line_series.empty()) return "Combo chart";
      return chart.stacked ? "Stacked bar chart" : "Bar chart";
    case ChartKind::Scatter:
      break;
  }
  return chart.size_key ? "Bubble chart" : "Scatter chart";
}

std::string chart_summary(const CartesianChart& chart, std::size_t visible_count, std::size_t rows,
                          bool zoom_allowed, bool zoomed) {
  std::string s = chart_kind_name(chart) + ", " + std::to_string(visible_count) + " series, " +
                  std::to_string(rows) + " rows";
  // zoomed counts only when zooming is allowed. Two series and 30 rows, not zoomed, give "Line
  // chart, 2 series, 30 rows, plus and minus zoom".
  if (zoom_allowed) s += zoomed ? ", zoomed: 0 shows everything" : ", plus and minus zoom";
  if (chart.description) s = *chart.description + ". " + s;
  return s;
}

namespace {

bool category_at(const CartesianChart& chart, std::size_t row, std::string& out) {
  const ChartData& d = *chart.data;
  if (d.x_kind != ChartXKind::Categories) return false;
  // The first test keeps the unsigned subtraction from wrapping, and subtracting avoids an
  // overflow in start + row. With start 5 and 12 categories, row 6 reads index 11 and row 7
  // returns false.
  if (d.start >= d.categories.size() || row >= d.categories.size() - d.start) return false;
  out = d.categories[d.start + row];
  return true;
}

}  // namespace

// The first source that applies wins: category name, format_x, time label, then grouped number.
std::string format_chart_category_label(const CartesianChart& chart, std::size_t row) {
  std::string text;
  if (category_at(chart, row, text)) return text;
  const double x = chart.data->x_value(row);
  if (chart.format_x && *chart.format_x) return (*chart.format_x)(x);
  if (chart.time_axis) {
    const TimeSpan span = axis_time_span(*chart.data);
    return format_time_tick_label(x, span.unit, span.step);
  }
  return format_grouped_number(x);
}

std::string format_category_tick_label(const CartesianChart& chart, std::size_t row) {
  std::string text;
  if (category_at(chart, row, text)) return text;
  const double x = chart.data->x_value(row);
  // A set format_x beats the time label here too; the time branch steps aside so the next line can
  // use it.
  if (chart.time_axis && !(chart.format_x && *chart.format_x)) {
    const TimeSpan span = axis_time_span(*chart.data);
    return format_time_tick_label_detailed(x, span.unit, static_cast<std::int64_t>(span.step));
  }
  if (chart.format_x && *chart.format_x) return (*chart.format_x)(x);
  return format_compact_number(x, 1);
}

std::string chart_hover_readout(const CartesianChart& chart, const std::vector<SeriesEntry>& visible,
                                std::size_t row) {
  std::string s = format_chart_category_label(chart, row);
  for (const SeriesEntry& e : visible) {
    const auto v = chart.data->value(e.key, row);
    // A series without a value at this row is left out of the readout, whereas the tooltip keeps
    // its row and shows a dash.
    if (!v) continue;
    s += ", " + e.label + " " + format_chart_value(chart.format_value, *v);
  }
  return s;
}

// For height 200 and rem 16 this is (200 - 30) / 20 = 8.5, so 8 rows. Negative results become 0
// before the unsigned cast, and the final minimum of 3 applies even to tiny plots.
std::size_t tooltip_row_budget(float plot_height, float rem) {
  const double b = std::floor((plot_height - (rem + 0.75 * rem + 2)) / (1.25 * rem));
  const std::size_t budget = b > 0 ? static_cast<std::size_t>(b) : 0;
  return std::max<std::size_t>(budget, 3);
}

std::vector<ChartTooltipRow> chart_tooltip_rows(const CartesianChart& chart,
                                                const std::vector<SeriesEntry>& visible,
                                                std::size_t row,
                                                std::optional<std::size_t> hovered_series,
                                                std::size_t budget) {
  struct Pair {
    const SeriesEntry* series;
    double value;
  };
  std::vector<Pair> pairs;
  pairs.reserve(visible.size());
  for (const SeriesEntry& e : visible) {
    pairs.push_back({&e, chart.data->value(e.key, row).value_or(std::nan(""))});
  }
  const std::size_t c = pairs.size();
  // Rows are sorted by value only when some must be cut; otherwise they stay in series order.
  // budget must be at least 1, or budget - 1 below wraps around.
  const bool truncated = c > budget;
  if (truncated) {
    std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) {
      // Missing values are NaN, which compares false with everything, so they are explicitly
      // ordered last to keep the ordering valid for the sort.
      if (std::isnan(a.value)) return false;
      if (std::isnan(b.value)) return true;
      return a.value > b.value;
    });
    pairs.resize(budget - 1);
  }
  // hovered_series indexes visible, not the possibly sorted pairs, so the match is made by key. A
  // lone series is never emphasized.
  const std::string* emphasized_key = nullptr;
  if (visible.size() >= 2 && hovered_series && *hovered_series < visible.size()) {
    emphasized_key = &visible[*hovered_series].key;
  }
  std::vector<ChartTooltipRow> rows;
  rows.reserve(pairs.size() + 1);
  for (const Pair& p : pairs) {
    ChartTooltipRow r;
    r.label = p.series->label;
    r.value = std::isfinite(p.value) ? format_chart_value(chart.format_value, p.value) : "\u2013";
    r.color = p.series->color;
    r.emphasized = emphasized_key && *emphasized_key == p.series->key;
    rows.push_back(std::move(r));
  }
  if (truncated) {
    // The last slot goes to this line: 10 series with a budget of 8 keep 7 rows and add "3 more".
    rows.push_back({std::to_string(c - budget + 1) + " more", "", fw::Hsla{0, 0, 0, 0}, false});
  }
  return rows;
}

std::optional<std::size_t> chart_key_row(std::string_view key, std::optional<std::size_t> current,
                                         std::size_t rows, bool reversed) {
  if (rows == 0) return std::nullopt;
  // Only left and right swap on a reversed axis; up and down keep their meaning.
  std::string_view k = key;
  if (reversed && k == "left") {
    k = "right";
  } else if (reversed && k == "right") {
    k = "left";
  }
  const std::size_t last = rows - 1;
  // A page is about a tenth of the rows and never zero: 25 rows give 3, 5 rows give 1.
  const std::size_t page = rows / 10 + 1;
  const bool back = k == "left" || k == "up";
  const bool forward = k == "right" || k == "down";
  if (!back && !forward && k != "home" && k != "end" && k != "pageup" && k != "pagedown") {
    return std::nullopt;
  }
  // With no current row, back keys and "end" enter at the last row, and the other accepted keys at
  // the first.
  if (!current) {
    if (back || k == "end") return last;
    return 0;
  }
  // A current row left over from a longer data set is pulled back into range before moving. Moves
  // stop at either end instead of wrapping.
  const std::size_t r = std::min(*current, last);
  if (back) return r == 0 ? 0 : r - 1;
  if (forward) return std::min(r + 1, last);
  if (k == "home") return 0;
  if (k == "end") return last;
  if (k == "pageup") return r > page ? r - page : 0;
  return std::min(r + page, last);
}

}  // namespace vorl::components
