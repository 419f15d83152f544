/*
 * Turns page sizes and a stage size into drawn sizes. `fit_page_row` works out how far the width
 * and the height would each have to scale, lets `fit_scale` choose by the fit, and applies that
 * one factor to both sides, so proportions hold.
 */
#include "app/reader/view/fit.h"

#include <algorithm>

namespace velpra::ui::reader {

float fit_scale(PageFit fit, float width_scale, float height_scale) {
  switch (fit) {
    case PageFit::Original:
      return 1.0f;
    case PageFit::LimitAll:
      return std::min({width_scale, height_scale, 1.0f});
    case PageFit::LimitWidth:
      return std::min(width_scale, 1.0f);
    case PageFit::LimitHeight:
      return std::min(height_scale, 1.0f);
    case PageFit::StretchAll:
      return std::min(width_scale, height_scale);
    case PageFit::StretchWidth:
      return width_scale;
    case PageFit::StretchHeight:
      return height_scale;
  }
  // Reached only by a value outside the enumerators.
  return 1.0f;
}

float width_share(std::uint8_t max_width_percent) {
  return static_cast<float>(std::clamp<int>(max_width_percent, 10, 100)) / 100.0f;
}

std::vector<ReaderSize> fit_page_row(std::span<const ReaderSize> sizes, float available_width,
                                     float available_height, PageFit fit, float share) {
  std::vector<ReaderSize> shown;
  if (sizes.empty()) return shown;
  const float usable_width = available_width * std::clamp(share, 0.1f, 1.0f);
  const float usable_height = available_height;
  const bool measured = usable_width > 0 && usable_height > 0;
  shown.reserve(sizes.size());
  if (sizes.size() == 1) {
    const ReaderSize page = sizes.front();
    // A zero side would divide by zero below, so the page is returned unscaled.
    if (!measured || page.width <= 0 || page.height <= 0) return {page};
    const float scale = fit_scale(fit, usable_width / page.width, usable_height / page.height);
    return {{page.width * scale, page.height * scale}};
  }
  // Starting at 1 keeps the later divisions by the row height valid even when every height is 0.
  float row_height = 1.0f;
  for (const ReaderSize& page : sizes) row_height = std::max(row_height, page.height);
  float row_width = 0;
  std::vector<float> widths;
  widths.reserve(sizes.size());
  for (const ReaderSize& page : sizes) {
    const float ratio = page.width > 0 ? std::max(page.height / page.width, 0.01f) : 1.0f;
    widths.push_back(row_height / ratio);
    row_width += widths.back();
  }
  float shown_height = row_height;
  if (measured && row_width > 0) {
    // Pages of 1000x1500 and 1000x1000 make a row 2500 wide and 1500 high; a 1250 wide stage
    // halves it to 500x750 and 750x750.
    shown_height = fit_scale(fit, usable_width / row_width, usable_height / row_height) * row_height;
  }
  for (const float width : widths) {
    shown.push_back({width * shown_height / row_height, shown_height});
  }
  return shown;
}

}  // namespace velpra::ui::reader
