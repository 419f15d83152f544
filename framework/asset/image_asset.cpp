/*
 * Turns an image source, encoded bytes or an already decoded picture into frames the painter can
 * draw, sized for one box. The size is worked out first (fit_sizes, kept_at_own_size), because it
 * decides how small the decoder may go; then the frames are fitted, coloured and premultiplied, in
 * that order. The cached entry points key each result by a hash of its source and of how it is
 * drawn. PicturesBySource, an app global, ties those keys back to their source: use_image fills
 * it, and remove_image needs it to find every size that was asked for.
 */
#include "framework/asset/image_asset.h"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "base/images/decode.h"
#include "base/images/resample.h"

namespace fw {
namespace {

// Empty tags that name the two kinds of load to the asset cache. Asking, checking and removing
// must all use the same tag: has_asset, asset_loaded and remove_asset here go with the loads of
// use_image, not with those of use_fitted_picture.
struct DrawnPictureLoader {};
struct FittedPictureLoader {};

// At least 1, so a very thin picture keeps a side: 1000 × 1 contained in a 100 wide box would
// otherwise round 0.1 down to no height.
std::uint32_t scaled_side(double v) {
  return static_cast<std::uint32_t>(std::max(1.0, std::round(v)));
}

// The state can start from an earlier hash, which is how drawn_hash carries on from the source's.
struct PictureHash {
  std::uint64_t h = 1469598103934665603ull;  // FNV-1a
  void bytes(const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
      h ^= p[i];
      h *= 1099511628211ull;
    }
  }
};

std::uint64_t source_hash(const ImageSource& source) {
  PictureHash hash;
  // The kind goes in first, so a file and an asset of the same name get different keys.
  hash.bytes(&source.kind, sizeof source.kind);
  hash.bytes(source.location.data(), source.location.size());
  return hash.h;
}

std::uint64_t drawn_hash(std::uint64_t source, const DrawnImage& drawn) {
  PictureHash hash{source};
  // All parts are 32 bits wide, so no padding bytes reach the hash. A field added to DrawnImage
  // has to be added here too, or two different drawings would share one cached picture.
  const std::uint32_t parts[] = {drawn.width, drawn.height, static_cast<std::uint32_t>(drawn.fit),
                                 drawn.grayscale ? 1u : 0u, drawn.color_matrix ? 1u : 0u};
  hash.bytes(parts, sizeof parts);
  if (drawn.color_matrix) hash.bytes(drawn.color_matrix->data(), sizeof(ColorMatrix));
  return hash.h;
}

// The drawn sizes asked of each source (so all can be forgotten at once) and the last picture
// drawn of it (shown stretched while another size loads).
struct PicturesBySource {
  struct Kept {
    std::vector<std::uint64_t> drawn;
    // Weak, so this record does not keep alive a picture the cache has released; lock() then gives
    // null and use_image answers that it is pending.
    std::weak_ptr<const RenderImage> latest;
  };
  std::unordered_map<std::uint64_t, Kept> sources;
};

std::expected<std::vector<std::uint8_t>, std::string> default_read(const ImageSource& source) {
  switch (source.kind) {
    case ImageSource::Kind::File:
      return read_image_file(source.location);
    case ImageSource::Kind::Url:
      return std::unexpected("remote pictures need the app's HTTP client: " + source.location);
    case ImageSource::Kind::Asset:
      return std::unexpected("no asset named " + source.location);
  }
  return std::unexpected(std::string("unknown picture source"));
}

// The centre `part` of `image`.
velpra::images::RgbaImage crop_centre(const velpra::images::RgbaImage& image,
                                      velpra::images::PixelSize part) {
  // `part` must be no larger than the image on either side, or these unsigned differences wrap;
  // fit_frame clamps it. An odd remainder leaves the extra pixel at the right or bottom: 37 of 64
  // columns start at 13 and leave 14 after them.
  const std::uint32_t left = (image.width - part.width) / 2;
  const std::uint32_t top = (image.height - part.height) / 2;
  velpra::images::RgbaImage out{part.width, part.height,
                                std::vector<std::uint8_t>(std::size_t{part.width} * part.height * 4)};
  const std::size_t row = std::size_t{part.width} * 4;
  for (std::uint32_t y = 0; y < part.height; ++y) {
    std::memcpy(out.pixels.data() + row * y,
                image.pixels.data() + (std::size_t{top + y} * image.width + left) * 4, row);
  }
  return out;
}

AssetResult<RenderImage> finish_picture(velpra::images::DecodedImage decoded,
                                        const std::optional<ColorMatrix>& look, bool drawn_size) {
  // Needs at least one frame. The first one's size stands for all of them, and make_render_image
  // gives null when the pixels of another do not match.
  const std::uint32_t width = decoded.frames.front().image.width;
  const std::uint32_t height = decoded.frames.front().image.height;
  std::vector<ImageFrame> frames;
  frames.reserve(decoded.frames.size());
  for (auto& f : decoded.frames) {
    auto& px = f.image.pixels;
    // Runs before premultiplying, so the matrix sees straight colours; `decoded.bgra` tells it the
    // channel order.
    if (look) apply_color_matrix(px, *look, decoded.bgra);
    // An opaque JPEG in BGRA is already what the painter draws.
    if (look || !decoded.bgra) to_premultiplied_bgra(px, decoded.bgra);
    frames.push_back(ImageFrame{std::move(px), f.delay});
  }
  auto image = make_render_image(width, height, std::move(frames), drawn_size);
  if (!image) return std::unexpected(std::string("the decoded frames differ in size"));
  return image;
}

// The whole picture as drawn in `drawn`'s box, and the part of it inside the box.
struct FitSizes {
  velpra::images::PixelSize whole, shown;
};
// Both picture sides must be nonzero, as they divide. For 64 × 48 in a 30 × 40 box, Contain scales
// by 30/64 and gives 30 × 23 (22.5 rounded up); Cover scales by 40/48 and gives a whole of 53 ×
// 40, of which 30 × 40 is shown; Fill gives the box itself.
FitSizes fit_sizes(double iw, double ih, const DrawnImage& drawn) {
  const double sx = drawn.width / iw, sy = drawn.height / ih;
  velpra::images::PixelSize whole{drawn.width, drawn.height};
  if (drawn.fit == ObjectFit::Contain) {
    const double s = std::min(sx, sy);
    // The min keeps rounding from passing the box, and the max under Cover keeps it from falling
    // short of the box.
    whole = {std::min(drawn.width, scaled_side(iw * s)),
             std::min(drawn.height, scaled_side(ih * s))};
  } else if (drawn.fit == ObjectFit::Cover) {
    const double s = std::max(sx, sy);
    whole = {std::max(drawn.width, scaled_side(iw * s)),
             std::max(drawn.height, scaled_side(ih * s))};
  }
  return {whole, drawn.fit == ObjectFit::Contain
                     ? whole
                     : velpra::images::PixelSize{drawn.width, drawn.height}};
}

// One frame made `sizes.shown`: the part of it that lands in the box, resampled.
void fit_frame(velpra::images::RgbaImage& image, const FitSizes& sizes) {
  using velpra::images::PixelSize;
  // Averaged by whole boxes first, as a picture decoded for this size already is, so that a
  // picture made from one decoded whole matches the one decoded for its box.
  image = velpra::images::reduce_by_boxes(std::move(image), sizes.whole);
  // Only Cover gets here, since the other fits show the whole. With 64 × 48 pixels, a whole of 53
  // × 40 and 30 × 40 shown, the part is 64 · 30 / 53 = 36 wide and 48 high. It is cut out before
  // resampling, so pixels outside the box are not resampled.
  if (sizes.whole != sizes.shown) {
    // The part of the picture that lands in the box, in its own pixels.
    const PixelSize part{
        std::clamp(scaled_side(image.width * double(sizes.shown.width) / sizes.whole.width), 1u,
                   image.width),
        std::clamp(scaled_side(image.height * double(sizes.shown.height) / sizes.whole.height), 1u,
                   image.height)};
    if (part != PixelSize{image.width, image.height}) image = crop_centre(image, part);
  }
  // Pixels already at the right size are left untouched by the resampler.
  if (PixelSize{image.width, image.height} != sizes.shown) {
    image = velpra::images::resize_tent(image, sizes.shown);
  }
}

// A picture the fit would enlarge on both sides is kept at its own size: the painter smooths it
// as it stretches it, and a larger copy costs memory (a stretched strip held 2.6 times its
// pixels) and is no sharper.
bool kept_at_own_size(std::uint32_t width, std::uint32_t height, const FitSizes& sizes) {
  // Both sides must grow: 64 × 48 filled into 128 × 96 stays 64 × 48, but into 128 × 40 it is
  // resampled to the box.
  return sizes.whole.width > width && sizes.whole.height > height;
}

std::optional<ColorMatrix> drawn_look(const DrawnImage& drawn) {
  std::optional<ColorMatrix> look;
  if (drawn.grayscale) look = kGrayscaleMatrix;
  if (drawn.color_matrix) {
    // Grey first, then the given matrix, folded into one so that the pixels are walked and rounded
    // once. No value means there is no colour step at all.
    look = look ? compose_color_matrices(*look, *drawn.color_matrix) : *drawn.color_matrix;
  }
  return look;
}

}  // namespace

void to_premultiplied_bgra(std::span<std::uint8_t> pixels, bool bgra) {
  for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
    std::uint8_t* px = pixels.data() + i;
    // The swap comes before the opaque shortcut, since opaque pixels need their channels reordered
    // too.
    if (!bgra) std::swap(px[0], px[2]);
    const unsigned a = px[3];
    if (a == 255) continue;
    for (int c = 0; c < 3; ++c) {
      // For colour 10 at alpha 100: 1000 + 128 = 1128, plus 1128 >> 8 = 4 makes 1132, and >> 8
      // gives 4, which is 3.92 rounded.
      const unsigned v = px[c] * a + 128;
      px[c] = static_cast<std::uint8_t>((v + (v >> 8)) >> 8);
    }
  }
}

void to_straight_rgba(std::span<std::uint8_t> pixels) {
  for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
    std::uint8_t* p = pixels.data() + i;
    const unsigned a = p[3];
    // Adding a / 2 rounds to nearest: 50 at alpha 128 gives (12750 + 64) / 128 = 100. The cap
    // catches a colour larger than its alpha, and alpha 0 is answered before it could divide.
    auto un = [a](unsigned c) { return a == 0 ? 0u : std::min(255u, (c * 255 + a / 2) / a); };
    // All three are read before any is written, because red and blue trade places.
    const unsigned b = un(p[0]), g = un(p[1]), r = un(p[2]);
    p[0] = static_cast<std::uint8_t>(r);
    p[1] = static_cast<std::uint8_t>(g);
    p[2] = static_cast<std::uint8_t>(b);
  }
}

std::expected<std::vector<std::uint8_t>, std::string> read_image_file(const std::string& path) {
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, Closer> file(std::fopen(path.c_str(), "rb"));
  if (!file) return std::unexpected("cannot open " + path);
  if (std::fseek(file.get(), 0, SEEK_END) != 0) return std::unexpected("cannot read " + path);
  long size = std::ftell(file.get());
  // Checked before the cast below, which would turn ftell's -1 into a huge size and report the
  // wrong error.
  if (size < 0) return std::unexpected("cannot read " + path);
  if (static_cast<std::uint64_t>(size) > kMaxEncodedImageBytes) {
    return std::unexpected(fmt::format("{} is too large ({} bytes)", path, size));
  }
  std::rewind(file.get());
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  // An empty file gives an empty vector, not an error; a file that comes up shorter than its
  // measured size is an error.
  if (!bytes.empty() && std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
    return std::unexpected("cannot read " + path);
  }
  return bytes;
}

AssetResult<RenderImage> decode_image(std::span<const std::uint8_t> bytes) {
  velpra::images::DecodeOptions options;
  options.jpeg_bgra = true;
  auto decoded = velpra::images::decode(bytes, options);
  if (!decoded) return std::unexpected(velpra::images::display(decoded.error()));
  // Not marked as made for a box, so made_for refuses it whatever its size.
  return finish_picture(std::move(*decoded), std::nullopt, false);
}

namespace {

// How `drawn` asks for a picture of `size`: the sizes of its fit, whether it keeps its own size,
// and the options that decode it.
struct DrawnDecode {
  FitSizes sizes;
  bool own_size = false;
  velpra::images::DecodeOptions options;
};
DrawnDecode drawn_decode(velpra::images::PixelSize size, const DrawnImage& drawn) {
  DrawnDecode out{fit_sizes(size.width, size.height, drawn), false, {}};
  out.own_size = kept_at_own_size(size.width, size.height, out.sizes);
  // The whole picture's size, not the box's: under Cover the decode must still hold the parts that
  // get cropped away. Left unset, the picture decodes at full size to be kept as it is.
  if (!out.own_size) out.options.cover_size = out.sizes.whole;
  out.options.jpeg_bgra = true;
  return out;
}

AssetResult<RenderImage> finish_drawn(
    std::expected<velpra::images::DecodedImage, velpra::images::CodecError> decoded,
    const DrawnDecode& plan, const DrawnImage& drawn) {
  if (!decoded) return std::unexpected(velpra::images::display(decoded.error()));
  // `plan` must be the one whose options made `decoded`.
  if (!plan.own_size) {
    for (auto& frame : decoded->frames) fit_frame(frame.image, plan.sizes);
  }
  return finish_picture(std::move(*decoded), drawn_look(drawn), true);
}

}  // namespace

AssetResult<RenderImage> prepare_image(std::span<const std::uint8_t> bytes,
                                       const DrawnImage& drawn) {
  if (drawn.width == 0 || drawn.height == 0) {
    return std::unexpected(std::string("a picture drawn at no size"));
  }
  // Only the header is read here, as the decode options depend on the picture's own size.
  auto info = velpra::images::read_info(bytes);
  if (!info) return std::unexpected(velpra::images::display(info.error()));
  const DrawnDecode plan = drawn_decode(info->size, drawn);
  return finish_drawn(velpra::images::decode(bytes, plan.options), plan, drawn);
}

AssetResult<RenderImage> prepare_image_file(const std::string& path, const DrawnImage& drawn) {
  if (drawn.width == 0 || drawn.height == 0) {
    return std::unexpected(std::string("a picture drawn at no size"));
  }
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, Closer> file(std::fopen(path.c_str(), "rb"));
  if (!file) return std::unexpected("cannot open " + path);
  // Enough for a PNG's header and the chunks before its pixels.
  std::vector<std::uint8_t> head(64 * 1024);
  // Cut to what was read, so a file shorter than the buffer does not end in zeros.
  head.resize(std::fread(head.data(), 1, head.size(), file.get()));
  if (auto info = velpra::images::read_info(head)) {
    const DrawnDecode plan = drawn_decode(info->size, drawn);
    // The decoder gets the bytes already read and the file positioned just after them, so nothing
    // may seek in between. kMaxEncodedImageBytes is not checked on this path.
    if (auto streamed = velpra::images::decode_streamed(head, file.get(), plan.options)) {
      return finish_drawn(std::move(*streamed), plan, drawn);
    }
  }
  // Any failure above lands here without its error: the file is closed, opened again and read
  // whole, and the caller sees the error of that second attempt.
  file.reset();
  auto bytes = read_image_file(path);
  if (!bytes) return std::unexpected(bytes.error());
  return prepare_image(*bytes, drawn);
}

AssetResult<RenderImage> fit_picture(const RenderImage& picture, const DrawnImage& drawn) {
  if (drawn.width == 0 || drawn.height == 0) {
    return std::unexpected(std::string("a picture drawn at no size"));
  }
  if (picture.width == 0 || picture.height == 0 || picture.frames.empty()) {
    return std::unexpected(std::string("a picture of no size"));
  }
  const FitSizes sizes = fit_sizes(picture.width, picture.height, drawn);
  const bool own_size = kept_at_own_size(picture.width, picture.height, sizes);
  // Opaque, premultiplied B, G, R, A is straight already; others are taken back to straight
  // R, G, B, A, as the decoders give them.
  velpra::images::DecodedImage decoded;
  decoded.bgra = picture.opaque;
  for (const ImageFrame& f : picture.frames) {
    // Copies the frame's pixels, because `picture` is shared and must not change while they are
    // worked on in place.
    velpra::images::RgbaImage image{picture.width, picture.height, f.bgra};
    if (!picture.opaque) to_straight_rgba(image.pixels);
    if (!own_size) fit_frame(image, sizes);
    decoded.frames.push_back(velpra::images::Frame{std::move(image), f.delay});
  }
  return finish_picture(std::move(decoded), drawn_look(drawn), true);
}

bool made_for(const RenderImage& picture, const DrawnImage& drawn) {
  // A picture does not record which colours it was given, so a drawing that asks for any is never
  // taken as already made.
  if (!picture.drawn_size || drawn.grayscale || drawn.color_matrix) return false;
  if (picture.width == 0 || picture.height == 0) return false;
  const FitSizes sizes = fit_sizes(picture.width, picture.height, drawn);
  return sizes.shown == velpra::images::PixelSize{picture.width, picture.height};
}

bool fit_enlarges(const RenderImage& picture, const DrawnImage& drawn) {
  if (picture.width == 0 || picture.height == 0) return false;
  const FitSizes sizes = fit_sizes(picture.width, picture.height, drawn);
  // One growing side is enough, and it is the whole that is compared, so under Cover the part
  // outside the box counts too.
  return sizes.whole.width > picture.width || sizes.whole.height > picture.height;
}

std::optional<AssetResult<RenderImage>> use_fitted_picture(
    Window& window, App& app, std::shared_ptr<const RenderImage> picture, const DrawnImage& drawn) {
  // Taken before the lambda below moves `picture` away. The lambda then owns a reference, which
  // keeps the pixels alive until the work is done.
  const std::uint64_t hash = drawn_hash(picture->id, drawn);
  return use_asset<FittedPictureLoader, RenderImage>(
      window, app, hash,
      [picture = std::move(picture), drawn]() { return fit_picture(*picture, drawn); });
}

void set_image_loaders(App& app, ImageLoaders loaders) { app.set_global(std::move(loaders)); }

std::optional<AssetResult<RenderImage>> use_image(Window& window, App& app,
                                                  const ImageSource& source,
                                                  const DrawnImage& drawn) {
  const auto& loaders = app.global_or_default<ImageLoaders>();
  // This reference is used until the end of the function, so the source's entry must not be erased
  // in between; inserting other sources does not move it.
  auto& kept = app.global_or_default<PicturesBySource>().sources[source_hash(source)];
  const std::uint64_t hash = drawn_hash(source_hash(source), drawn);
  if (std::find(kept.drawn.begin(), kept.drawn.end(), hash) == kept.drawn.end()) {
    // Sizes no longer in the cache are forgotten as new ones come.
    std::erase_if(kept.drawn,
                  [&](std::uint64_t h) { return !has_asset<DrawnPictureLoader>(app, h); });
    // Added after the clean-up: the new hash has no asset yet, so the clean-up would have dropped
    // it again.
    kept.drawn.push_back(hash);
  }
  // The load runs on a background thread with copies of what it needs.
  auto load = [source, read = loaders.read, file = loaders.file,
               drawn]() -> AssetResult<RenderImage> {
    // `file` is asked first and its error ends the load. When it names no path, the bytes come
    // from `read`, or from default_read when none is installed. Installed readers are called on
    // the background thread.
    if (file && source.kind == ImageSource::Kind::File) {
      auto path = file(source);
      if (!path) return std::unexpected(path.error());
      if (*path) return prepare_image_file(**path, drawn);
    }
    auto bytes = read ? read(source) : default_read(source);
    if (!bytes) return std::unexpected(bytes.error());
    return prepare_image(*bytes, drawn);
  };
  auto answer =
      use_queued_asset<DrawnPictureLoader, RenderImage>(window, app, hash, std::move(load));
  if (answer && answer->has_value()) {
    kept.latest = **answer;
  } else if (!answer) {
    if (auto latest = kept.latest.lock()) return AssetResult<RenderImage>(std::move(latest));
  }
  return answer;
}

bool image_loaded(Window& window, App& app, const ImageSource& source, const DrawnImage& drawn) {
  // The key must be built exactly as in use_image, or this would ask about a picture nobody loads.
  return asset_loaded<DrawnPictureLoader, RenderImage>(window, app,
                                                       drawn_hash(source_hash(source), drawn));
}

void remove_image(App& app, const ImageSource& source) {
  auto* by_source = app.try_global<PicturesBySource>();
  if (!by_source) return;
  auto found = by_source->sources.find(source_hash(source));
  if (found == by_source->sources.end()) return;
  // The cache knows only hashes, so the recorded list is what leads from a source to its sizes.
  // Pictures made by use_fitted_picture are under the other tag and stay.
  for (std::uint64_t hash : found->second.drawn) remove_asset<DrawnPictureLoader>(app, hash);
  // Drops `latest` as well, so the old picture does not stand in while the source is read again.
  by_source->sources.erase(found);
}

}  // namespace fw
