/*
 * Shapes a chapter's number and volume text for display. Both functions work on a trimmed view of
 * the caller's string and copy out just what they return, so the record is left as it was.
 */
#include "app/data/chapter_label.h"

#include <array>
#include <cctype>

#include "base/text/chapter_number.h"
#include "base/text/white_space.h"

namespace velpra::ui::data {

std::string format_chapter_number(std::string_view number) {
  const std::string_view trimmed = text::trim_white_space(number);
  if (trimmed.empty()) return std::string(kChapterFallbackLabel);
  if (text::parse_f64(trimmed)) return "Ch. " + std::string(trimmed);
  return std::string(trimmed);
}

std::optional<std::string> chapter_volume_text(const records::Chapter& chapter) {
  if (!chapter.volume) return std::nullopt;
  const std::string_view trimmed = text::trim_white_space(*chapter.volume);
  static constexpr std::array<std::string_view, 5> kPlaceholders = {"-", "na", "n/a", "none",
                                                                    "null"};
  for (const std::string_view placeholder : kPlaceholders) {
    if (trimmed.size() != placeholder.size()) continue;
    bool same = true;
    // Folds only the volume text, so an entry added to kPlaceholders must be in lower case to
    // match. The cast is needed because std::tolower is undefined for negative char values, which
    // UTF-8 bytes can be.
    for (std::size_t i = 0; i < trimmed.size() && same; ++i) {
      same = std::tolower(static_cast<unsigned char>(trimmed[i])) == placeholder[i];
    }
    if (same) return std::nullopt;
  }
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

}  // namespace velpra::ui::data
