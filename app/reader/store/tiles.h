#pragma once
// Pages taller than 4,096 rows are kept as PNG tiles beside the cached page images, so the image
// element never gets a 30,000-row picture. Tiles are named after the page file's path, size and
// modification time: a changed file gets new tiles, an unchanged one finds its tiles again.
// Blocking; any thread. Free of framework types.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "src/images/image_cache.h"
#include "src/images/image_pipeline.h"

namespace velpra::ui::reader {

inline constexpr std::uint32_t kTileRows = 4096;

// How many tiles a page of this height is cut into; 0 for pages of 4,096 rows or fewer.
std::uint32_t tile_count(std::uint32_t height);

// The 64 hexadecimal digits naming the tiles of the file, or the metadata read's error.
std::expected<std::string, std::error_code> tile_key(const std::filesystem::path& file);

// Runs the rest of a cut on another thread, soon; it must run (what awaits a tile waits for it).
using TileRunner = std::function<void(std::function<void()>)>;

// How a cut that answers at tile 0 goes on.
struct TileWriting {
  TileRunner later;  // writes tile 0's file and the tiles after it
  // Once the page's new tiles are all written the folder is pruned to this size, oldest files
  // first, as the image cache is after a download.
  std::uint64_t cache_limit = images::kImageCacheLimit;
};

// The tile files of the page, top to bottom; empty for pages of 4,096 rows or fewer. Tiles found
// complete on disk (regular files, not links) are returned without decoding; otherwise every tile
// is rewritten, each through a temporary file of its own renamed over the tile, so concurrent
// writers of one page never mix their bytes. One decoder goes down the page once and the tiles
// are written in turn, PNG at deflate's fast level with the filter chosen per row. JPEG and PNG
// pages are decoded in bands of rows, and a tile's rows are held only until its colour type is
// settled (a grey tile's, one byte a pixel); other formats are decoded whole. A cut of the same
// page already running in this process is waited for, not repeated.
std::expected<std::vector<std::filesystem::path>, images::ImageError> cut_page_into_tiles(
    const std::filesystem::path& file, std::uint32_t height, const std::filesystem::path& folder);

// The same cut, answering as soon as tile 0's rows are decoded, so a page shows before any tile is
// compressed: tile 0 is offered from memory (fresh_tile) while work handed to `writing.later`
// writes its file and then the tiles below (await_tile waits for any of them). A page whose last
// cut in this process failed answers only once every tile is in place, so that the failure
// reaches the load. At most two cuts hold a tile's rows at once (from their start until their
// tile 0 is compressed); another waits for one of them.
std::expected<std::vector<std::filesystem::path>, images::ImageError> cut_page_tile_zero_first(
    const std::filesystem::path& file, std::uint32_t height, const std::filesystem::path& folder,
    const TileWriting& writing);

// Blocks until `tile`, being written by a cut of this process, is in place; at once for any other
// file. The cut's failure when that tile could not be written.
std::expected<void, images::ImageError> await_tile(const std::filesystem::path& tile);

// Whether `tile` is still to be written by a cut of this process (reading it would wait).
bool tile_being_cut(const std::filesystem::path& tile);

// Tile 0 of a cut of this process whose file is still being written, as a stored PNG of the rows
// just decoded (read back at the speed of a copy); none for any other file.
std::shared_ptr<const std::vector<std::uint8_t>> fresh_tile(const std::filesystem::path& tile);

}  // namespace velpra::ui::reader
