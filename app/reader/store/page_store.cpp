/*
 * Turns a page's file into what the reader shows, and derives from the slots' states which pages
 * to ask for next and how far loading has come. Nothing is kept between calls: the caller owns the
 * slots, the reload marks and the list of running loads, and each answer is only as current as
 * what is passed in. Errors come back as text, a fixed prefix naming the step that failed followed
 * by the cause.
 */
#include "app/reader/store/page_store.h"

#include <algorithm>
#include <fmt/format.h>

#include "app/reader/store/page_file.h"
#include "app/reader/store/tiles.h"
#include "base/images/decode.h"

namespace velpra::ui::reader {

namespace {

// Enough for the header of every format read here, EXIF blocks in front of a JPEG's frame
// included; a header further in is read from the whole file.
constexpr std::size_t kPageHeadBytes = 256 * 1024;

}  // namespace

PageLoadResult decode_page(const std::filesystem::path& file,
                           const std::optional<std::filesystem::path>& tile_folder,
                           PageLoadOptions options,
                           const std::optional<TileWriting>& writing) {
  auto head = read_page_file(file, kPageHeadBytes);
  if (!head) return std::unexpected(std::string(kPageUnreadable) + head.error().message());
  auto info = images::read_info(*head);
  // A head shorter than the limit was the whole file, so its failure is final; only a full head
  // may have cut the header off and earns a second read.
  if (!info && head->size() == kPageHeadBytes) {
    head = read_page_file(file);
    if (!head) return std::unexpected(std::string(kPageUnreadable) + head.error().message());
    info = images::read_info(*head);
  }
  if (!info) return std::unexpected(std::string(kPageNotAnImage) + images::display(info.error()));
  // The tiles and the analysis decode the whole picture: what they could not decode is refused
  // now, before anything is allocated, as the step that would have decoded it.
  if (auto fits = images::check_decode_budget(info->format, info->size); !fits) {
    // The prefix follows the step that would have failed: cutting for a page tall enough for
    // tiles, decoding otherwise.
    if (tile_folder && tile_count(info->size.height) > 0) {
      images::ImageError cut;
      cut.kind = images::ImageErrorKind::Image;
      cut.image = std::move(fits.error());
      return std::unexpected(std::string(kPageNotCut) + images::display(cut));
    }
    return std::unexpected(std::string(kPageNotAnImage) + images::display(fits.error()));
  }

  DecodedPage page;
  page.file = file;
  if (tile_folder) {
    // With `writing`, the returned paths can name tiles that are not on disk yet.
    auto tiles = writing
                     ? cut_page_tile_zero_first(file, info->size.height, *tile_folder, *writing)
                     : cut_page_into_tiles(file, info->size.height, *tile_folder);
    if (!tiles) return std::unexpected(std::string(kPageNotCut) + images::display(tiles.error()));
    page.tiles = std::move(*tiles);
  }
  // A page that was cut skips the analysis, so it keeps the full trim and has no edges even when
  // the options ask for them.
  if (page.tiles.empty() && (options.trim || options.edges)) {
    PageAnalysis analysis = analyse_page(file);
    if (options.trim && analysis.trim) {
      page.trim = {analysis.trim->left, analysis.trim->top, analysis.trim->right,
                   analysis.trim->bottom};
    }
    if (options.edges) page.edges = analysis.edges;
  }
  // Must follow the trim: a 1000 px wide page trimmed to 0.1 and 0.9 is shown 800 wide, while the
  // default 0 to 1 keeps the header's size.
  page.size = {static_cast<float>(info->size.width) * (page.trim[2] - page.trim[0]),
               static_cast<float>(info->size.height) * (page.trim[3] - page.trim[1])};
  return page;
}

std::vector<PageRequest> pages_to_request(std::span<const std::uint32_t> wanted,
                                          std::span<const PageSlot> slots,
                                          std::span<const records::ReaderPage> pages,
                                          const std::vector<bool>& reload_marks,
                                          std::span<const std::uint32_t> running,
                                          std::size_t limit) {
  std::vector<PageRequest> requests;
  for (const std::uint32_t index : wanted) {
    if (requests.size() >= limit) break;
    if (index >= slots.size() || index >= pages.size()) continue;
    const auto& state = slots[index].state;
    // Loading and Failed pages are passed over, so a failed page is requested again only once its
    // slot is back to NotLoaded.
    bool request = std::holds_alternative<PageSlot::NotLoaded>(state);
    if (std::holds_alternative<PageSlot::Ready>(state)) {
      // A slot can stay Ready while its reload runs, so `running` is what prevents a second
      // request; an index past the end of the marks counts as unmarked.
      request = index < reload_marks.size() && reload_marks[index] &&
                std::find(running.begin(), running.end(), index) == running.end();
    }
    if (request) requests.push_back(PageRequest{index, pages[index].image});
  }
  return requests;
}

std::optional<PageLoadSummary> page_load_summary(std::span<const std::uint32_t> indices,
                                                 std::span<const PageSlot> slots) {
  if (indices.empty()) return std::nullopt;
  PageLoadSummary summary;
  // Ready, Failed, Loading gives settled 2 and ready 1. `last_failure` is the last in the order of
  // `indices`, not in time.
  for (const std::uint32_t index : indices) {
    if (index >= slots.size()) continue;
    if (std::holds_alternative<PageSlot::Ready>(slots[index].state)) {
      ++summary.settled;
      ++summary.ready;
    } else if (const auto* failed = std::get_if<PageSlot::Failed>(&slots[index].state)) {
      ++summary.settled;
      summary.last_failure = failed->text;
    }
  }
  return summary;
}

}  // namespace velpra::ui::reader
