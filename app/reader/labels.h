#pragma once
// Small exact pieces of the reader that other parts of the program rely on: a chapter's one-line
// name, which group's release of a chapter opens, which chapters are left to download, which pages
// failed, the colour filter over the page pictures and how a tall page's tiles divide its drawn
// height.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/data/chapter_label.h"
#include "app/reader/store/page_store.h"
#include "framework/scene/scene.h"
#include "src/records/manifest.h"
#include "src/settings/reader_settings.h"

namespace velpra::ui::reader {

using data::format_chapter_number;

// The label, then " · " and the trimmed title, unless the title only repeats the number
// ("Chapter 12" or "ch.12" for number 12 give "Ch. 12").
std::string chapter_display_title(const records::Chapter& chapter);

using data::chapter_volume_text;

// The preferred group when the chapter has it; else the first group by name that lists pages;
// else the first group by name; none for a chapter without groups. Falling back keeps the next
// chapter readable when the chosen group did not release it.
std::optional<std::string> pick_chapter_group(const records::Chapter& chapter,
                                              const std::optional<std::string>& preferred);

// A walk over a series' chapters in list order; the chapters and the read set outlive it.
struct ChapterDownloadWalk {
  std::span<const records::Chapter> chapters;
  const std::unordered_set<records::ChapterId>* read = nullptr;
  std::unordered_set<records::ChapterId> complete;  // downloaded completely
  std::size_t position = 0;
};

// The walk's next chapter that is neither read nor downloaded completely; none past the last.
std::optional<records::ChapterId> next_chapter_to_download(ChapterDownloadWalk& walk);

// The indices of the failed pages, ascending.
std::vector<std::uint32_t> failed_page_indices(std::span<const PageSlot> slots);

struct PageFilter {
  bool grayscale = false;
  bool sepia = false;
  bool invert = false;
  std::int8_t brightness = 0;  // percent, 0 unchanged
  std::int8_t contrast = 0;    // percent, 0 unchanged
};

// The colour matrix of the filter (invert, then sepia or else grayscale, then contrast, then
// brightness), or none when the filter changes nothing.
std::optional<fw::ColorMatrix> page_color_matrix(const PageFilter& filter);
// The colour matrix of the filter a reader's settings hold.
std::optional<fw::ColorMatrix> filter_color_matrix(const velpra::settings::PageFilter& filter);

// Where one tile of a page is drawn: its top and height in layout pixels.
struct TileSpan {
  float top = 0;
  float height = 0;
  bool operator==(const TileSpan&) const = default;
};

// The spans of the tiles of a page `image_height` pixels high drawn `shown_height` high, top to
// bottom: each edge rounded (half away from zero) once and shared by the two tiles it divides, so
// the tiles meet without gaps and add up to the rounded height.
std::vector<TileSpan> page_tile_spans(std::uint32_t image_height, std::size_t tile_count,
                                      float shown_height);

}  // namespace velpra::ui::reader
