/*
 * Picks the reader route and its caption in one step, so a caption always describes the route
 * beside it.
 */
#include "app/pages/history/continue_target.h"

#include <fmt/format.h>

#include "app/routes/route_query.h"
#include "base/text/chapter_number.h"
#include "base/text/white_space.h"

namespace velpra::ui::pages {

ContinueTarget continue_target(const records::HistoryEntry& entry) {
  const auto& source = entry.manga.attribution.source.text;
  const auto& series = entry.manga.id.text;
  // Both conditions are needed: a read chapter with no next one falls through and reopens at its
  // saved page.
  if (entry.chapter_read && entry.next_chapter) {
    const auto& next = *entry.next_chapter;
    // " 13 " becomes "Next: Ch. 13", while "Extra" does not parse and becomes "Next: Extra".
    const auto trimmed = text::trim_white_space(next.number);
    std::string caption = text::parse_decimal_f64(trimmed) ? fmt::format("Next: Ch. {}", trimmed)
                                                           : fmt::format("Next: {}", trimmed);
    return {reader_route_path(source, series, next.id.text, std::nullopt), std::move(caption)};
  }
  if (entry.page_count > 0) {
    const std::string_view label = entry.chapter_label;
    // Without a separator find gives npos, and substr then keeps the whole label.
    const auto cut = label.find(" \u00b7 ");
    // The saved index counts from zero, so 3 becomes page 4.
    const auto page = entry.page_index + 1;
    return {reader_route_path(source, series, entry.chapter_id.text, page),
            fmt::format("{} \u00b7 p. {}/{}", label.substr(0, cut), page, entry.page_count)};
  }
  return {reader_route_path(source, series, entry.chapter_id.text, std::nullopt),
          entry.chapter_label};
}

}  // namespace velpra::ui::pages
