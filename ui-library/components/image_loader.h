#pragma once
// The library's one image element: a picture of an origin at a size, loaded through the
// framework's asset cache (one load per key of 32-pixel steps) on the background executor —
// bytes by origin, the format from the leading bytes, SVG rasterised at the key's size, large
// pictures made smaller — and kept in the books of `image.h`, swept 5 s after new pictures appear
// once every open window has drawn two more frames. The library opens no connection: remote
// pictures come through the fetcher the application installs. UI thread only.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "framework/asset/asset_cache.h"
#include "framework/element/media.h"
#include "ui-library/components/image.h"

namespace vorl::components {

// A failed fetch of a remote picture.
struct ImageFetchError {
  enum class Kind : std::uint8_t { Client, Io, Status };
  Kind kind = Kind::Client;
  std::string uri;
  std::uint16_t status = 0;  // Status
  std::string detail;        // Client and Io: the reason; Status: the body's first line
  std::string display() const;
};

// GET with redirects under the application's URL policy; the body or the error. Runs on the
// background executor.
using ImageFetcher =
    std::function<std::expected<std::vector<std::uint8_t>, ImageFetchError>(const std::string&)>;
void install_image_fetcher(fw::App& app, ImageFetcher fetcher);

// Pictures compiled into the program, by name (read-only data, not copied).
void register_embedded_assets(
    fw::App& app, std::vector<std::pair<std::string, std::span<const std::uint8_t>>> assets);

// The budgets of the books; 8 MiB and 16 MiB until installed.
void install_image_cache_limits(fw::App& app, ImageCacheLimits limits);
// The budgets in force.
ImageCacheLimits image_cache_limits(fw::App& app);

// The picture of `origin` for a `width` × `height` box in the window being drawn: none while it
// loads, else the picture or the error text. Keeps the books. A file of the file browser is read
// through its provider's asynchronous read first (once for all its sizes), then decoded.
std::optional<fw::AssetResult<fw::RenderImage>> load_image_asset(const ImageOrigin& origin,
                                                                 float width, float height,
                                                                 fw::Window& window, fw::App& app);

// The same picture made for a `width` × `height` box under `fit`, on the background executor
// with the load (the box of a load's first ask) or after it (other boxes; the picture above
// shows meanwhile): the painter copies it as it is.
std::optional<fw::AssetResult<fw::RenderImage>> load_drawn_image(const ImageOrigin& origin,
                                                                 float width, float height,
                                                                 fw::ObjectFit fit,
                                                                 fw::Window& window, fw::App& app);

// The image element for `origin` at `width` × `height`: fit contain, no placeholders.
fw::LoadedImg image_element_sized(ImageOrigin origin, float width, float height);

// A picture whose box does not follow it (given pixels, or the parent's whole box): drawn through
// a cached view of its own that renders alone, so a picture that arrives redraws only itself and
// what it is drawn in is replayed. `width` × `height` is the load size; the picture is made for
// its box (fit contain) off the UI thread.
struct SizedImageView {
  ImageOrigin origin;
  float width = 0;
  float height = 0;
  bool fill_parent = false;
  std::optional<fw::ColorMatrix> matrix;
  fw::ObjectFit fit = fw::ObjectFit::Contain;
  fw::AnyElement render(fw::Window& window, fw::App& app) &&;
};

// The books, for tests and benchmarks.
const ImageCacheState& image_cache_state(fw::App& app);

}  // namespace vorl::components
