#pragma once
// What a move is counted and made against, and what the confirm step says about it: the picked
// series' snapshot (its details as loaded, or the picked series alone when they failed), the
// summary of its chapters and the lines of what carries over. Pure.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "src/records/manifest.h"
#include "src/storage/series_move.h"

namespace velpra::ui::pages::series {

struct MoveTarget {
  records::Manga manga;
  std::vector<records::Chapter> chapters;
  bool loaded = false;  // the chapters came from the series' details
  // The shared details it was made from, told apart by identity: details fetched again make
  // another target even when they are equal. None when they failed.
  std::shared_ptr<const void> details;
};

// "Its chapters couldn't be loaded" (not loaded), "No chapters", "1 chapter", "{} chapters" or
// "{} chapters, up to {}" with the label of the highest numbered chapter (the later one of equal
// numbers).
std::string move_target_summary(const MoveTarget& target);

// A chapter number as a finite decimal, white space around it ignored; none otherwise.
std::optional<double> parse_chapter_number(std::string_view text);

struct CarryLine {
  bool carried = false;  // a check; else a minus
  std::string text;
};

// The lines under "WHAT CARRIES OVER" for a successful count, in order.
std::vector<CarryLine> carry_over_lines(const storage::CarryOver& counts,
                                        std::string_view target_source,
                                        std::string_view series_title,
                                        std::string_view series_source);

}  // namespace velpra::ui::pages::series
