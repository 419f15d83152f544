#include "framework/asset/image_asset.h"

#include <fmt/core.h>

#include <cstdio>
#include <memory>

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

void set_image_loaders(App& app, ImageLoaders loaders) { app.set_global(std::move(loaders)); }

std::optional<AssetResult<RenderImage>> use_image(Window& window, App& app,
                                                  const ImageSource& source) {
  const auto& loaders = app.global_or_default<ImageLoaders>();
  // The load runs on a background thread with copies of what it needs.
  auto load = [source, read = loaders.read, decode = loaders.decode]() -> AssetResult<RenderImage> {
    auto bytes = read ? read(source) : default_read(source);
    if (!bytes) return std::unexpected(bytes.error());
    if (!decode) return std::unexpected(std::string("no image decoder is installed"));
    return decode(*bytes);
  };
  return use_asset<ImageLoader, RenderImage>(window, app, source_hash(source), std::move(load));
}

void remove_image(App& app, const ImageSource& source) {
  remove_asset<ImageLoader>(app, source_hash(source));
}

}  // namespace fw
