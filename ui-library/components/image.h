#pragma once
// The books of the library's pictures: where a picture comes from, the size it is loaded at (keys
// rounded up to multiples of 32 device pixels, so small size changes share one load), how a
// decoded picture is made smaller, which format the leading bytes name, and the cache of drawn
// pictures and kept encoded bytes with its sweep. The sweep keeps everything drawn since its
// marker (pictures on screen are never released), removes what was not drawn for more than 5 s,
// and keeps the newest of the rest within the byte budget. UI thread only.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "framework/scene/scene.h"
#include "framework/time/instant.h"

namespace vorl::components {

struct RemoteUri {
  std::string uri;
};
struct FilePath {
  std::filesystem::path path;
};
struct AssetName {
  std::string name;
};
class ImageFileReader;  // image_file_reader.h

// A file of the file browser, read through its provider (compared by identity).
struct FileSystemFile {
  std::shared_ptr<ImageFileReader> provider;
  std::filesystem::path path;
  std::uint64_t size = 0;
  std::optional<std::int64_t> modified;
};
// Encoded bytes in memory, known by the hash of their bytes.
struct ImageBytes {
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
  std::uint64_t identity = 0;
};
using ImageOrigin = std::variant<RemoteUri, FilePath, AssetName, FileSystemFile, ImageBytes>;

// Same variant and: equal texts; paths equal component by component; for a file-browser file the
// same provider object, path, size and modified time; for bytes the same identity only.
bool same_origin(const ImageOrigin& a, const ImageOrigin& b);
std::size_t origin_hash(const ImageOrigin& origin);

// Files of the file browser above this are refused.
inline constexpr std::uint64_t kMaxPreviewBytes = 64ull << 20;
// "<path or uri> is too large to preview".
std::string too_large_message(std::string_view what);

// A logical size at a scale in device pixels, at least 1, rounded up to a multiple of 32.
std::uint32_t image_key_pixels(float logical, float scale);

struct ImageLoadKey {
  ImageOrigin origin;
  std::uint32_t width = 0, height = 0;
};
struct ImageLoadKeyHash {
  std::size_t operator()(const ImageLoadKey& k) const;
};
struct ImageLoadKeyEqual {
  bool operator()(const ImageLoadKey& a, const ImageLoadKey& b) const {
    return a.width == b.width && a.height == b.height && same_origin(a.origin, b.origin);
  }
};

// The size a w × h picture is resampled to for a tw × th key: none when it stays (no size, an
// animation, or it would keep 0.8 of its size or more); else the scale that still covers the key.
std::optional<std::pair<std::uint32_t, std::uint32_t>> downscaled_size(
    std::uint32_t w, std::uint32_t h, std::size_t frames, std::uint32_t tw, std::uint32_t th);

enum class ImageFormat : std::uint8_t {
  Png,
  Jpeg,
  Gif,
  WebP,
  Tiff,
  Dds,
  Bmp,
  Ico,
  Hdr,
  Avif,
  OpenExr,
  Qoi,
  Pnm,
  Farbfeld,
  Svg
};
// The format the leading bytes name, signatures tried in a fixed order; no match is SVG.
ImageFormat detect_image_format(std::span<const std::uint8_t> bytes);
// "Unsupported image format Dds" (…Hdr, Avif, OpenExr, Qoi, Farbfeld) for the formats that are
// recognised but not decoded; none for the others.
std::optional<std::string> unsupported_format_message(ImageFormat format);

// The text of an unexpected HTTP status: the body's first line without trailing white space.
std::string status_body_first_line(std::string_view body);

// The bytes a decoded picture holds (width × height × 4 per frame).
std::uint64_t decoded_size(const fw::RenderImage& image);

struct SizedImageEntry {
  fw::Instant last_drawn{};
  std::shared_ptr<const fw::RenderImage> picture;  // none while loading and after a failure
  std::uint64_t size = 0;                          // decoded bytes of the picture
};
struct SourceBytesEntry {
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
  fw::Instant last_used{};
};

struct ImageCacheLimits {
  std::uint64_t decoded_budget = 8ull << 20;
  std::uint64_t encoded_budget = 16ull << 20;
};

struct OriginHash {
  std::size_t operator()(const ImageOrigin& o) const { return origin_hash(o); }
};
struct OriginEqual {
  bool operator()(const ImageOrigin& a, const ImageOrigin& b) const { return same_origin(a, b); }
};

// Looked up by key and by origin in O(1); the sweep sorts what it walks.
struct ImageCacheState {
  std::unordered_map<ImageLoadKey, SizedImageEntry, ImageLoadKeyHash, ImageLoadKeyEqual> sized;
  std::unordered_map<ImageOrigin, SourceBytesEntry, OriginHash, OriginEqual> source_bytes;
  std::uint64_t sized_total = 0;
  std::uint64_t source_bytes_total = 0;
};

// One draw of `key` answered with `picture` (none: loading or failed) and, for a load that fetched
// them, the encoded bytes. True when the key is new (a sweep is due 5 s later).
bool note_image_drawn(ImageCacheState& state, const ImageLoadKey& key,
                      const std::shared_ptr<const fw::RenderImage>& picture,
                      const std::shared_ptr<const std::vector<std::uint8_t>>& fetched,
                      fw::Instant now);

struct SweepOutcome {
  std::vector<ImageLoadKey> removed;  // their asset-cache entries go too
  bool removed_picture = false;       // then freed memory is given back to the system
  std::optional<fw::Instant> next_sweep;
};

// The sweep: `marker` is when it started waiting for fresh frames, `now` when it runs.
SweepOutcome sweep_images(ImageCacheState& state, fw::Instant marker, fw::Instant now,
                          const ImageCacheLimits& limits);

}  // namespace vorl::components
