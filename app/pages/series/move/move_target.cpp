/*
 * Turns a picked series and the counts of a planned move into short English text.
 * move_target_summary ranks chapters by the numbers parse_chapter_number gives it, while
 * carry_over_lines works from its counts and names alone. None of them keeps state between calls,
 * so their order doesn't matter.
 */
#include "app/pages/series/move/move_target.h"

#include <fmt/format.h>

#include <cmath>
#include <optional>

#include "app/data/chapter_label.h"
#include "base/text/chapter_number.h"
#include "base/text/plural.h"
#include "base/text/white_space.h"

namespace velpra::ui::pages::series {

std::optional<double> parse_chapter_number(std::string_view text) {
  const auto value = text::parse_decimal_f64(text::trim_white_space(text));
  // An infinity would otherwise outrank every real chapter number in move_target_summary.
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

std::string move_target_summary(const MoveTarget& target) {
  if (!target.loaded) return "Its chapters couldn't be loaded";
  const std::size_t n = target.chapters.size();
  if (n == 0) return "No chapters";
  if (n == 1) return "1 chapter";
  // Also tells whether a number was found yet: best means nothing while this is null, so a first
  // chapter numbered 0 or below still counts. It points into target.chapters.
  const records::Chapter* highest = nullptr;
  double best = 0;
  for (const auto& chapter : target.chapters) {
    const auto number = parse_chapter_number(chapter.number);
    // Skipped for the ranking but still counted in n: chapters "3", "10" and "Extra" give "3
    // chapters, up to" the label of 10, since 10 beats 3 as a number.
    if (!number) continue;
    // Total order of floats; the later chapter wins a tie.
    if (!highest || !text::total_order_less(*number, best)) {
      highest = &chapter;
      best = *number;
    }
  }
  if (!highest) return fmt::format("{} chapters", n);
  return fmt::format("{} chapters, up to {}", n, data::format_chapter_number(*highest));
}

std::vector<CarryLine> carry_over_lines(const storage::CarryOver& c, std::string_view target_source,
                                        std::string_view series_title,
                                        std::string_view series_source) {
  std::vector<CarryLine> lines;
  if (c.read_chapters_total > 0) {
    // One match is enough for a check: 3 of 5 gets a check here and the line on what stays behind
    // further down; 0 of 5 gets a minus.
    lines.push_back({c.read_chapters > 0,
                     fmt::format("{} of {} found on {}", c.read_chapters,
                                 text::count_text(c.read_chapters_total, "read chapter",
                                                  "read chapters"),
                                 target_source)});
  }
  // Tested against true and false separately, so a position without a value adds neither line.
  if (c.position == true) lines.push_back({true, "Where you are in it"});
  if (c.position == false) {
    lines.push_back(
        {false, fmt::format("Where you are: that chapter isn't on {}", target_source)});
  }
  if (c.bookmarks_total > 0) {
    lines.push_back({c.bookmarks > 0, fmt::format("{} of {}", c.bookmarks,
                                                  text::count_text(c.bookmarks_total, "bookmark",
                                                                   "bookmarks"))});
  }
  if (c.history == true) lines.push_back({true, "Its place in the history"});
  if (c.history == false) {
    lines.push_back({false, "Its place in the history stays: the chapter isn't there"});
  }
  if (c.library) lines.push_back({true, "Library status, favorite, pin and date added"});
  if (c.shelves == 1) lines.push_back({true, "Its shelf"});
  if (c.shelves > 1) lines.push_back({true, fmt::format("Its {} shelves", c.shelves)});
  // Below a minute the division would print "0 min"; 60 seconds is the first to show, as "1 min".
  if (c.seconds > 59) {
    lines.push_back({true, fmt::format("{} min of reading time on this device", c.seconds / 60)});
  }
  if (c.mal_match) lines.push_back({true, "Its MyAnimeList match, for Tamsel"});
  // Has to run before the downloads line is added: with downloads alone, both lines appear.
  if (lines.empty()) lines.push_back({false, "Nothing to carry over yet"});
  // Something stays behind: the position's chapter, or read chapters or bookmarks without a match.
  if (c.position == false || c.read_chapters < c.read_chapters_total ||
      c.bookmarks < c.bookmarks_total) {
    lines.push_back({false, fmt::format("What isn't on {} stays with {} on {}", target_source,
                                        series_title, series_source)});
  }
  if (c.downloads > 0) {
    lines.push_back(
        {false, fmt::format("{} downloaded {} of {} stay on this device: delete them in Downloads "
                            "when you no longer need them",
                            c.downloads, c.downloads == 1 ? "chapter" : "chapters",
                            series_source)});
  }
  return lines;
}

}  // namespace velpra::ui::pages::series
