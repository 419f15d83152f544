#include "framework/asset/image_asset.h"

#include <fmt/core.h>

#include <cstdio>
#include <memory>

#include "base/images/decode.h"
#include "base/images/resample.h"

namespace fw {
namespace {

struct ImageLoader {};

std::uint64_t source_hash(const ImageSource& source) {
  // FNV-1a over the kind and the location.
  std::uint64_t h = 1469598103934665603ull;
  auto mix = [&](unsigned char c) {
    h ^= c;
    h *= 1099511628211ull;
  };
  mix(static_cast<unsigned char>(source.kind));
  for (char c : source.location) mix(static_cast<unsigned char>(c));
  return h;
}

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

// The hash of one drawn size of a source.
std::uint64_t sized_source_hash(const ImageSource& source, std::uint32_t width,
                                std::uint32_t height) {
  std::uint64_t h = source_hash(source);
  for (std::uint32_t part : {width, height}) {
    for (int shift = 0; shift < 32; shift += 8) {
      h ^= (part >> shift) & 0xffu;
      h *= 1099511628211ull;
    }
  }
  return h ^ 0x5157a11e5ull;  // never equal to the whole picture's key by construction of FNV
}

// Straight RGBA frames to a picture of premultiplied BGRA.
AssetResult<RenderImage> to_render_image(velpra::images::DecodedImage decoded) {
  const std::uint32_t width = decoded.frames.front().image.width;
  const std::uint32_t height = decoded.frames.front().image.height;
  std::vector<ImageFrame> frames;
  frames.reserve(decoded.frames.size());
  for (auto& f : decoded.frames) {
    auto& px = f.image.pixels;
    for (std::size_t i = 0; i + 3 < px.size(); i += 4) {
      unsigned a = px[i + 3];
      auto mul = [a](unsigned c) { return static_cast<std::uint8_t>((c * a + 127) / 255); };
      std::uint8_t r = mul(px[i]), g = mul(px[i + 1]), b = mul(px[i + 2]);
      px[i] = b;
      px[i + 1] = g;
      px[i + 2] = r;
    }
    frames.push_back(ImageFrame{std::move(px), f.delay});
  }
  auto image = make_render_image(width, height, std::move(frames));
  if (!image) return std::unexpected(std::string("the decoded frames differ in size"));
  return image;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> read_image_file(const std::string& path) {
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, Closer> file(std::fopen(path.c_str(), "rb"));
  if (!file) return std::unexpected("cannot open " + path);
  if (std::fseek(file.get(), 0, SEEK_END) != 0) return std::unexpected("cannot read " + path);
  long size = std::ftell(file.get());
  if (size < 0) return std::unexpected("cannot read " + path);
  if (static_cast<std::uint64_t>(size) > kMaxEncodedImageBytes) {
    return std::unexpected(fmt::format("{} is too large ({} bytes)", path, size));
  }
  std::rewind(file.get());
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  if (!bytes.empty() && std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
    return std::unexpected("cannot read " + path);
  }
  return bytes;
}

AssetResult<RenderImage> decode_image(std::span<const std::uint8_t> bytes) {
  auto decoded = velpra::images::decode(bytes);
  if (!decoded) return std::unexpected(velpra::images::display(decoded.error()));
  return to_render_image(std::move(*decoded));
}

AssetResult<RenderImage> decode_image_at(std::span<const std::uint8_t> bytes, std::uint32_t width,
                                         std::uint32_t height) {
  if (width == 0 || height == 0) return std::unexpected(std::string("a picture drawn at no size"));
  velpra::images::DecodeOptions options;
  options.cover_size = velpra::images::PixelSize{width, height};
  auto decoded = velpra::images::decode(bytes, options);
  if (!decoded) return std::unexpected(velpra::images::display(decoded.error()));
  for (auto& frame : decoded->frames) {
    frame.image = velpra::images::resize_tent(frame.image, {width, height});
  }
  return to_render_image(std::move(*decoded));
}

void set_image_loaders(App& app, ImageLoaders loaders) { app.set_global(std::move(loaders)); }

std::optional<AssetResult<RenderImage>> use_image(Window& window, App& app,
                                                  const ImageSource& source) {
  const auto& loaders = app.global_or_default<ImageLoaders>();
  // The load runs on a background thread with copies of what it needs.
  auto load = [source, read = loaders.read, decode = loaders.decode]() -> AssetResult<RenderImage> {
    auto bytes = read ? read(source) : default_read(source);
    if (!bytes) return std::unexpected(bytes.error());
    return decode ? decode(*bytes) : decode_image(*bytes);
  };
  return use_asset<ImageLoader, RenderImage>(window, app, source_hash(source), std::move(load));
}

std::optional<AssetResult<RenderImage>> use_image_at(Window& window, App& app,
                                                     const ImageSource& source, std::uint32_t width,
                                                     std::uint32_t height) {
  const auto& loaders = app.global_or_default<ImageLoaders>();
  auto load = [source, read = loaders.read, width, height]() -> AssetResult<RenderImage> {
    auto bytes = read ? read(source) : default_read(source);
    if (!bytes) return std::unexpected(bytes.error());
    return decode_image_at(*bytes, width, height);
  };
  return use_asset<ImageLoader, RenderImage>(window, app, sized_source_hash(source, width, height),
                                             std::move(load));
}

void remove_image(App& app, const ImageSource& source) {
  remove_asset<ImageLoader>(app, source_hash(source));
}

void remove_image_at(App& app, const ImageSource& source, std::uint32_t width,
                     std::uint32_t height) {
  remove_asset<ImageLoader>(app, sized_source_hash(source, width, height));
}

}  // namespace fw
