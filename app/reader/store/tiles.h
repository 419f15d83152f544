#pragma once
// Pages taller than 4,096 rows are kept as PNG tiles beside the cached page images, so the image
// element never gets a 30,000-row picture. Tiles are named after the page file's path, size and
// modification time: a changed file gets new tiles, an unchanged one finds its tiles again.
// Blocking; any thread. Free of framework types.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "src/images/image_pipeline.h"

namespace velpra::ui::reader {

inline constexpr std::uint32_t kTileRows = 4096;

// How many tiles a page of this height is cut into; 0 for pages of 4,096 rows or fewer.
std::uint32_t tile_count(std::uint32_t height);

// The 64 hexadecimal digits naming the tiles of the file, or the metadata read's error.
std::expected<std::string, std::error_code> tile_key(const std::filesystem::path& file);

// The tile files of the page, top to bottom; empty for pages of 4,096 rows or fewer. Tiles found
// complete on disk (regular files, not links) are returned without decoding; otherwise every tile
// is rewritten, each through a temporary file of its own renamed over the tile, so concurrent
// writers of one page never mix their bytes. JPEG and PNG pages are decoded in bands of rows and
// each tile is encoded as its rows arrive, up to three tiles at once, each from a decoder of its
// own: a cut holds a few bands of pixels, never a whole tile or the page. Other formats are
// decoded whole.
std::expected<std::vector<std::filesystem::path>, images::ImageError> cut_page_into_tiles(
    const std::filesystem::path& file, std::uint32_t height, const std::filesystem::path& folder);

}  // namespace velpra::ui::reader
