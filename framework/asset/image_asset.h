#pragma once
// Pictures through the asset cache, made for the box they are drawn in: an image source is read,
// decoded at the smallest scale that covers the box (JPEG DCT scaling), fitted and resampled to
// the box's device pixels, given its colours and put in the painter's format, all on the
// background executor, so the UI thread draws it as it is. Each drawn size of a source is an
// asset of its own, kept while any window draws it; loads wait their turn in the asset cache's
// queue. How bytes are read is installed by the app; files are read by default, remote pictures
// only through a reader the app installs (its HTTP client and URL policy), never fetched from
// here. UI thread only.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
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
  // For a file source, the file once it may be read (prepare_image_file reads it), taking the
  // place of `read`; an answer of none, or no function: `read` gives its bytes.
  std::function<std::expected<std::optional<std::string>, std::string>(const ImageSource&)> file;
};

// How a picture is drawn: its box in device pixels, the fit and the colours the painter would
// otherwise apply.
struct DrawnImage {
  std::uint32_t width = 0, height = 0;
  ObjectFit fit = ObjectFit::Contain;
  bool grayscale = false;
  std::optional<ColorMatrix> color_matrix;  // after grayscale
  friend bool operator==(const DrawnImage&, const DrawnImage&) = default;
};

// Decodes with the back end's decoders (PNG, JPEG, GIF, WebP, TIFF, BMP, ICO, PNM, found from the
// leading bytes; animations keep their frames and delays), within their memory budget, at full
// size.
AssetResult<RenderImage> decode_image(std::span<const std::uint8_t> bytes);

// The picture as drawn in `drawn`'s box: Fill and Cover give exactly the box (Cover the centre of
// the picture), Contain the picture's aspect inside it. It decodes no larger than covers that (a
// JPEG at its DCT scale, straight into the painter's BGRA, then like a PNG averaged a box of
// pixels at a time from its rows), within the budget decodes share; then the tent resampler
// gives the exact size and the colours are applied. A picture the fit would enlarge on both sides keeps its
// own size (its colours applied): the painter stretches it, smoothed. A zero width or height
// decodes nothing.
AssetResult<RenderImage> prepare_image(std::span<const std::uint8_t> bytes,
                                       const DrawnImage& drawn);

// The same from a file: a picture decoded smaller from its rows as it is read (a PNG) never has
// all of its bytes held, however large the file; any other is read whole first.
AssetResult<RenderImage> prepare_image_file(const std::string& path, const DrawnImage& drawn);

// The same from a picture decoded already (premultiplied, its colours not applied yet), made
// for `drawn`'s box as prepare_image makes it from the bytes; animations keep their frames.
AssetResult<RenderImage> fit_picture(const RenderImage& picture, const DrawnImage& drawn);

// Whether the painter draws `picture` in `drawn`'s box as it is: made for a box, of the size the
// fit gives there, with no colours left to apply.
bool made_for(const RenderImage& picture, const DrawnImage& drawn);

// Whether making `picture` for `drawn` would enlarge it: it then stays as it is, stretched by the
// painter (a larger copy costs memory and is no sharper).
bool fit_enlarges(const RenderImage& picture, const DrawnImage& drawn);

// `picture` made for `drawn` (fit_picture) on the background executor, for the view being drawn:
// none while it is made (the view draws again when it is in); kept while any scene draws it.
std::optional<AssetResult<RenderImage>> use_fitted_picture(
    Window& window, App& app, std::shared_ptr<const RenderImage> picture, const DrawnImage& drawn);

// Installs the readers pictures load with (from the next load on).
void set_image_loaders(App& app, ImageLoaders loaders);

// The picture `source` names for `drawn`, for the view being drawn: none while it loads (or, when
// the source was drawn at another size before, that picture: the painter stretches it meanwhile);
// an error text when it could not be read or decoded.
std::optional<AssetResult<RenderImage>> use_image(Window& window, App& app,
                                                  const ImageSource& source,
                                                  const DrawnImage& drawn);

// Whether the picture `source` names for `drawn` is made (or failed), without asking for it; the
// view being drawn draws again when a pending one lands.
bool image_loaded(Window& window, App& app, const ImageSource& source, const DrawnImage& drawn);

// Forgets every picture made of `source`, so that it is read again when next drawn.
void remove_image(App& app, const ImageSource& source);

// The files' bytes, refusing files over kMaxEncodedImageBytes.
std::expected<std::vector<std::uint8_t>, std::string> read_image_file(const std::string& path);

// Straight-alpha pixels (R, G, B, A, or B, G, R, A with `bgra`) turned in place into the
// painter's premultiplied B, G, R, A. Premultiplies by multiply-and-shift (exact rounding of
// c·a/255) and skips the multiply for opaque pixels.
void to_premultiplied_bgra(std::span<std::uint8_t> pixels, bool bgra);
// The painter's premultiplied B, G, R, A turned in place into straight R, G, B, A (a transparent
// pixel is black).
void to_straight_rgba(std::span<std::uint8_t> pixels);

}  // namespace fw
