/*
 * Works out what the reader shows or fetches from plain data: chapter titles, the group to read,
 * the next chapter to download, failed pages, a page's colour matrix and the spans of its tiles.
 * The functions draw and load nothing; the one that changes its argument is the download walk,
 * which moves its position. The colour filters are built as separate 4 × 5 matrices and folded by
 * compose into a single one.
 */
#include "app/reader/labels.h"

#include <algorithm>
#include <cmath>

#include "app/reader/store/tiles.h"
#include "base/text/case_mapping.h"
#include "base/text/white_space.h"

namespace velpra::ui::reader {

namespace {

// Row-major 4 × 5: channel i = Σ m[i][j]·(r, g, b, a)[j] + m[i][4].
using LabelsMatrix = std::array<std::array<float, 5>, 4>;

LabelsMatrix identity_matrix() {
  LabelsMatrix m{};
  for (int i = 0; i < 4; ++i) m[i][i] = 1;
  return m;
}

// `outer` applied after `inner`.
LabelsMatrix compose(const LabelsMatrix& outer, const LabelsMatrix& inner) {
  LabelsMatrix out{};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 5; ++j) {
      // The inner offset goes through the outer factors and the outer offset is added on top.
      // Doubling after adding 0.1 gives 2x + 0.2, not 2x + 0.1.
      float sum = j == 4 ? outer[i][4] : 0.0f;
      for (int k = 0; k < 4; ++k) sum += outer[i][k] * inner[k][j];
      out[i][j] = sum;
    }
  }
  return out;
}

// Colour channels scaled by `factor` about `pivot`; alpha unchanged.
LabelsMatrix scale_colours(float factor, float offset) {
  LabelsMatrix m = identity_matrix();
  for (int i = 0; i < 3; ++i) {
    m[i][i] = factor;
    m[i][4] = offset;
  }
  return m;
}

LabelsMatrix colour_rows(const std::array<std::array<float, 3>, 3>& rows) {
  LabelsMatrix m = identity_matrix();
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) m[i][j] = rows[i][j];
  }
  return m;
}

std::string_view drop_chapter_prefix(std::string_view title) {
  // Longest prefix first: with "ch" ahead, "chapter 5" would leave "apter 5". The comparison is
  // case-sensitive, so the title must come in lowercase.
  for (std::string_view prefix : {"chapter", "ch.", "ch"}) {
    if (title.starts_with(prefix)) return title.substr(prefix.size());
  }
  return title;
}

}  // namespace

std::string chapter_display_title(const records::Chapter& chapter) {
  std::string label = format_chapter_number(chapter);
  const std::string_view title = text::trim_white_space(chapter.title);
  if (title.empty()) return label;
  const std::string_view number = text::trim_white_space(chapter.number);
  if (!number.empty()) {
    const std::string lower_title = text::lowercase(title);
    // rest is a view into lower_title, which therefore needs a name and must outlive the
    // comparison.
    const std::string_view rest = text::trim_white_space(drop_chapter_prefix(lower_title));
    // A title that merely repeats the number adds nothing: "Ch. 12" for chapter 12 leaves "12" and
    // is dropped. "Chapter 12: Dawn" leaves "12: dawn" and is kept, with its own capitals.
    if (rest == text::lowercase(number)) return label;
  }
  return label + " \u00b7 " + std::string(title);
}

std::optional<std::string> pick_chapter_group(const records::Chapter& chapter,
                                              const std::optional<std::string>& preferred) {
  if (chapter.groups.empty()) return std::nullopt;
  // The preferred group wins even when it lists no pages yet.
  if (preferred && chapter.groups.contains(*preferred)) return *preferred;
  // The map is ordered by name bytes already.
  for (const auto& [name, pages] : chapter.groups) {
    const auto* direct = std::get_if<records::GroupPages::Direct>(&pages);
    // A group whose pages come from an adapter path lists none yet.
    if (direct && !direct->empty()) return name;
  }
  // No group lists pages directly, so the first name is used. begin() is valid because an empty
  // map returned above.
  return chapter.groups.begin()->first;
}

std::optional<records::ChapterId> next_chapter_to_download(ChapterDownloadWalk& walk) {
  while (walk.position < walk.chapters.size()) {
    // The position moves on before the chapter is judged, so the next call continues after this
    // one, whether it was skipped or returned.
    const records::ChapterId& id = walk.chapters[walk.position++].id;
    if ((walk.read && walk.read->contains(id)) || walk.complete.contains(id)) continue;
    return id;
  }
  return std::nullopt;
}

std::vector<std::uint32_t> failed_page_indices(std::span<const PageSlot> slots) {
  std::vector<std::uint32_t> failed;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (std::holds_alternative<PageSlot::Failed>(slots[i].state)) {
      failed.push_back(static_cast<std::uint32_t>(i));
    }
  }
  return failed;
}

std::optional<fw::ColorMatrix> page_color_matrix(const PageFilter& filter) {
  // A neutral filter gives no matrix at all, so callers can tell "nothing to apply" from an
  // identity.
  if (!filter.grayscale && !filter.sepia && !filter.invert && filter.brightness == 0 &&
      filter.contrast == 0) {
    return std::nullopt;
  }
  LabelsMatrix m = identity_matrix();
  // Each step wraps the ones before it, so the order matters. With invert and brightness -50, a
  // value of 0.2 becomes 0.8, then 0.4; dimming first would give 0.9. Sepia wins when grayscale is
  // set too.
  if (filter.invert) m = compose(scale_colours(-1, 1), m);
  if (filter.sepia) {
    m = compose(colour_rows({{{0.393f, 0.769f, 0.189f},
                              {0.349f, 0.686f, 0.168f},
                              {0.272f, 0.534f, 0.131f}}}),
                m);
  } else if (filter.grayscale) {
    constexpr std::array<float, 3> luma{0.2126f, 0.7152f, 0.0722f};
    m = compose(colour_rows({luma, luma, luma}), m);
  }
  if (filter.contrast != 0) {
    // Clamped at 0, so a contrast below -100 cannot turn negative and invert the colours.
    const float c = std::max(0.0f, 1.0f + static_cast<float>(filter.contrast) / 100.0f);
    // The offset keeps mid-grey in place: contrast 50 gives c = 1.5 and an offset of -0.25, so 0.5
    // stays 0.5 while 0.8 becomes 0.95.
    m = compose(scale_colours(c, 0.5f * (1 - c)), m);
  }
  if (filter.brightness != 0) {
    const float b = std::max(0.0f, 1.0f + static_cast<float>(filter.brightness) / 100.0f);
    m = compose(scale_colours(b, 0), m);
  }
  fw::ColorMatrix flat{};
  for (int i = 0; i < 4; ++i) {
    // Row by row, five entries to a row: the green offset m[1][4] lands at index 9.
    for (int j = 0; j < 5; ++j) flat[i * 5 + j] = m[i][j];
  }
  return flat;
}

std::optional<fw::ColorMatrix> filter_color_matrix(const velpra::settings::PageFilter& filter) {
  return page_color_matrix(PageFilter{.grayscale = filter.grayscale,
                                      .sepia = filter.sepia,
                                      .invert = filter.invert,
                                      .brightness = filter.brightness,
                                      .contrast = filter.contrast});
}

std::vector<TileSpan> page_tile_spans(std::uint32_t image_height, std::size_t tile_count,
                                      float shown_height) {
  std::vector<TileSpan> spans;
  if (image_height == 0) return spans;
  const float h = static_cast<float>(image_height);
  // Neighbouring tiles share one rounded edge, so they meet without gap or overlap. An image 2.5
  // tiles high shown at 101 has edges 0, 40, 81 and 101, hence heights 40, 41 and 20. The min cuts
  // the last tile short, and tiles past the image's end get height 0.
  const auto edge = [&](std::size_t i) {
    const float rows = std::min(h, static_cast<float>(kTileRows) * static_cast<float>(i));
    return std::round(shown_height * rows / h);  // std::round rounds half away from zero
  };
  spans.reserve(tile_count);
  for (std::size_t i = 0; i < tile_count; ++i) {
    const float top = edge(i);
    spans.push_back(TileSpan{top, edge(i + 1) - top});
  }
  return spans;
}

}  // namespace velpra::ui::reader
