#pragma once
// The reader's page store: what one page of the open chapter is once loaded (its file, its tiles
// when it is tall, the part to show and its edge samples), the load state of each page, which
// pages to request next and the summary the retry card shows. `decode_page` blocks (any thread);
// the rest is pure. Free of framework types.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "app/reader/store/page_analysis_cache.h"
#include "app/reader/store/tiles.h"
#include "src/records/payloads.h"

namespace velpra::ui::reader {

struct DecodedPage {
  std::filesystem::path file;               // the local file or the image cache's file
  std::vector<std::filesystem::path> tiles;  // top to bottom; empty when not cut
  std::array<float, 2> size{};               // shown width and height: header size × trim
  std::array<float, 4> trim{0, 0, 1, 1};     // left, top, right, bottom as fractions
  std::optional<PageEdges> edges;
  bool operator==(const DecodedPage&) const = default;
};

struct PageSlot {
  struct NotLoaded {
    bool operator==(const NotLoaded&) const = default;
  };
  struct Loading {
    bool operator==(const Loading&) const = default;
  };
  struct Ready {
    DecodedPage page;
    bool operator==(const Ready&) const = default;
  };
  struct Failed {
    std::string text;
    bool operator==(const Failed&) const = default;
  };
  std::variant<NotLoaded, Loading, Ready, Failed> state;
  bool operator==(const PageSlot&) const = default;
};

struct PageRequest {
  std::uint32_t index = 0;
  records::PageImage source;
  bool operator==(const PageRequest&) const = default;
};

struct PageLoadOptions {
  bool trim = false;   // the reader setting `trim_margins`
  bool edges = false;  // edge samples for automatic pairing
  bool operator==(const PageLoadOptions&) const = default;
};

// Failure texts shown for a page (followed by the cause's own text).
inline constexpr std::string_view kPageUnreadable = "The page could not be read: ";
inline constexpr std::string_view kPageNotAnImage = "The page is not an image Velpra can show: ";
inline constexpr std::string_view kPageNotLoaded = "The page could not be loaded: ";
inline constexpr std::string_view kPageNotCut = "The page could not be cut into tiles: ";
inline constexpr std::string_view kPageTaskFailed = "background task failed: ";

using PageLoadResult = std::expected<DecodedPage, std::string>;

// The blocking half of a page load: the header's size (no pixel decode for a page that is neither
// cut nor analysed), the tiles when a tile folder is given and the page is tall, and the analysis
// for the options. A header whose picture would not fit the decode budget is refused here. Given
// `writing`, a tall page answers once its tile 0 is in place and the other tiles are written after
// (cut_page_tile_zero_first); without, once every tile is.
PageLoadResult decode_page(const std::filesystem::path& file,
                           const std::optional<std::filesystem::path>& tile_folder,
                           PageLoadOptions options,
                           const std::optional<TileWriting>& writing = std::nullopt);

// Up to `limit` requests in the order of `wanted`: pages not loaded, and ready pages marked for
// reload whose load is not running. `running` holds the indices of the running loads; `pages`
// gives each request its source.
std::vector<PageRequest> pages_to_request(std::span<const std::uint32_t> wanted,
                                          std::span<const PageSlot> slots,
                                          std::span<const records::ReaderPage> pages,
                                          const std::vector<bool>& reload_marks,
                                          std::span<const std::uint32_t> running,
                                          std::size_t limit);

struct PageLoadSummary {
  std::size_t settled = 0;  // ready or failed
  std::size_t ready = 0;
  std::optional<std::string> last_failure;
  bool operator==(const PageLoadSummary&) const = default;
};

// The summary over the pages; none for no pages.
std::optional<PageLoadSummary> page_load_summary(std::span<const std::uint32_t> indices,
                                                 std::span<const PageSlot> slots);

}  // namespace velpra::ui::reader
