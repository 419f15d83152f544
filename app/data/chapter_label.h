#pragma once
// The short label that names a chapter wherever it is named briefly: the reader's title and its
// bookmark message, the bookmarks list, the series page.

#include <optional>
#include <string>
#include <string_view>

#include "src/records/manifest.h"

namespace velpra::ui::data {

// The label of a chapter without a number.
inline constexpr std::string_view kChapterFallbackLabel = "Chapter";

// The number text trimmed: "Chapter" when empty; "Ch. " and the text as written when it reads as
// a number (inf and nan included: "7.50" gives "Ch. 7.50"); otherwise the text itself ("Extra").
std::string format_chapter_number(std::string_view number);
inline std::string format_chapter_number(const records::Chapter& chapter) {
  return format_chapter_number(chapter.number);
}

// The chapter's volume text trimmed; none without a volume or for a placeholder ("", "-", "na",
// "n/a", "none", "null" in any ASCII letter case).
std::optional<std::string> chapter_volume_text(const records::Chapter& chapter);

}  // namespace velpra::ui::data
