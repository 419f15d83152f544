#include "app/data/chapter_label.h"

#include "base/text/chapter_number.h"
#include "base/text/white_space.h"

namespace velpra::ui::data {

std::string format_chapter_number(std::string_view number) {
  const std::string_view trimmed = text::trim_white_space(number);
  if (trimmed.empty()) return std::string(kChapterFallbackLabel);
  if (text::parse_f64(trimmed)) return "Ch. " + std::string(trimmed);
  return std::string(trimmed);
}

}  // namespace velpra::ui::data
