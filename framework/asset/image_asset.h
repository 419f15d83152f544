#pragma once
// Pictures through the asset cache: an image source is read, decoded on the background executor
// and kept while any window draws it. How bytes are read and decoded is installed by the app (the
// back end's decoders); files are read by default, remote pictures only through a reader the app
// installs (its HTTP client and URL policy), never fetched from here. UI thread only.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "framework/asset/asset_cache.h"
#include "framework/scene/scene.h"

namespace fw {

// Encoded files larger than this are refused before they are read.
inline constexpr std::uint64_t kMaxEncodedImageBytes = 512ull << 20;

struct ImageLoaders {
  // The encoded bytes a source names; none: files are read, other sources are refused.
  std::function<std::expected<std::vector<std::uint8_t>, std::string>(const ImageSource&)> read;
  // Bytes to a picture (the format is found from the bytes); none: `decode_image`.
  std::function<AssetResult<RenderImage>(std::span<const std::uint8_t>)> decode;
};

// Decodes with the back end's decoders (PNG, JPEG, GIF, WebP, TIFF, BMP, ICO, PNM, found from the
// leading bytes; animations keep their frames and delays), within their memory budget.
AssetResult<RenderImage> decode_image(std::span<const std::uint8_t> bytes);

// Decodes at exactly `width` × `height`: a JPEG through the decoder's DCT scaling to the smallest
// scale that still covers the size, then every format through the tent resampler to the exact
// size. A zero width or height decodes nothing.
AssetResult<RenderImage> decode_image_at(std::span<const std::uint8_t> bytes, std::uint32_t width,
                                         std::uint32_t height);

// Installs the readers and decoders pictures load with (from the next load on).
void set_image_loaders(App& app, ImageLoaders loaders);

// The picture `source` names, for the view being drawn: none while it loads; an error text when it
// could not be read or decoded.
std::optional<AssetResult<RenderImage>> use_image(Window& window, App& app,
                                                  const ImageSource& source);

// The picture `source` names decoded at the size it is drawn at (device pixels), read, decoded
// and scaled on the background executor, so scrolling never scales on the UI thread. Each size of
// a source is an asset of its own; like any picture it goes once no frame draws it.
std::optional<AssetResult<RenderImage>> use_image_at(Window& window, App& app,
                                                     const ImageSource& source, std::uint32_t width,
                                                     std::uint32_t height);

// Forgets the picture of `source`, so that it is read again when next drawn.
void remove_image(App& app, const ImageSource& source);
// The same for one drawn size of it.
void remove_image_at(App& app, const ImageSource& source, std::uint32_t width, std::uint32_t height);

// The files' bytes, refusing files over kMaxEncodedImageBytes.
std::expected<std::vector<std::uint8_t>, std::string> read_image_file(const std::string& path);

}  // namespace fw
