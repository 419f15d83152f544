/*
 * Keeps the accounts of loaded pictures and answers the small questions a load asks; it reads no
 * files and decodes nothing. A load turns its box into a key, has its bytes matched to a format
 * and its target size worked out, and each draw is then recorded in ImageCacheState. The sweep
 * later reads the times and sizes recorded there to choose what to drop. Both change the maps and
 * their running totals together, and the caller must drop the asset behind each removed key.
 */
#include "ui-library/components/image.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>

namespace vorl::components {
namespace {

// The loader uses its own 5 s when it schedules the sweep for a new key, so the two belong
// together.
constexpr auto kStale = std::chrono::seconds(5);

// Seed and value play different parts, so a 64 × 32 key and a 32 × 64 key generally hash
// differently.
std::size_t mix(std::size_t seed, std::size_t value) {
  return seed ^ (value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2));
}

// The length is checked first, so memcmp never reads past the end of short input.
bool starts(std::span<const std::uint8_t> bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() &&
         std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

}  // namespace

bool same_origin(const ImageOrigin& a, const ImageOrigin& b) {
  // After this check both hold the same alternative, so the std::get below cannot throw.
  if (a.index() != b.index()) return false;
  return std::visit(
      [&](const auto& x) -> bool {
        using T = std::decay_t<decltype(x)>;
        const T& y = std::get<T>(b);
        if constexpr (std::is_same_v<T, RemoteUri>) return x.uri == y.uri;
        if constexpr (std::is_same_v<T, FilePath>) return x.path == y.path;
        if constexpr (std::is_same_v<T, AssetName>) return x.name == y.name;
        if constexpr (std::is_same_v<T, FileSystemFile>) {
          return x.provider == y.provider && x.path == y.path && x.size == y.size &&
                 x.modified == y.modified;
        }
        if constexpr (std::is_same_v<T, ImageBytes>) return x.identity == y.identity;
      },
      a);
}

// Must agree with same_origin: origins that compare equal have to hash equal, or map lookups miss
// them. The loader also builds element ids from this value.
std::size_t origin_hash(const ImageOrigin& origin) {
  return std::visit(
      [&](const auto& x) -> std::size_t {
        using T = std::decay_t<decltype(x)>;
        // The variant index seeds the hash, so the same text as a uri and as an asset name gives
        // different seeds.
        const std::size_t kind = origin.index();
        if constexpr (std::is_same_v<T, RemoteUri>)
          return mix(kind, std::hash<std::string>{}(x.uri));
        // The path's own hash goes with its component-wise equality: "a//b" equals "a/b", and
        // hashing the raw text would tell them apart.
        if constexpr (std::is_same_v<T, FilePath>)
          return mix(kind, std::filesystem::hash_value(x.path));
        if constexpr (std::is_same_v<T, AssetName>)
          return mix(kind, std::hash<std::string>{}(x.name));
        // Provider and modified time are left out, which is allowed: files differing only there
        // share a bucket and same_origin separates them.
        if constexpr (std::is_same_v<T, FileSystemFile>) {
          return mix(mix(kind, std::filesystem::hash_value(x.path)), x.size);
        }
        if constexpr (std::is_same_v<T, ImageBytes>) return mix(kind, x.identity);
      },
      origin);
}

// The loader also uses this hash as the id of the cached asset, so it must not change while an
// entry lives.
std::size_t ImageLoadKeyHash::operator()(const ImageLoadKey& k) const {
  return mix(mix(origin_hash(k.origin), k.width), k.height);
}

std::string too_large_message(std::string_view what) {
  return fmt::format("{} is too large to preview", what);
}

std::uint32_t image_key_pixels(float logical, float scale) {
  float device = std::ceil(logical * scale);
  if (!(device >= 1.0f)) device = 1.0f;  // also a value that is not a number
  const auto px = static_cast<std::uint64_t>(std::min(device, 4294967264.0f));
  // For example, 50 logical at scale 1.5 is 75 device pixels, and (75 + 31) / 32 * 32 gives 96; a
  // zero size becomes 1 and then 32.
  return static_cast<std::uint32_t>((px + 31) / 32 * 32);
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> downscaled_size(
    std::uint32_t w, std::uint32_t h, std::size_t frames, std::uint32_t tw, std::uint32_t th) {
  if (frames == 0 || w == 0 || h == 0) return std::nullopt;
  const float sw = static_cast<float>(tw) / static_cast<float>(w);
  const float sh = static_cast<float>(th) / static_cast<float>(h);
  // The larger scale covers both sides: 1024 × 512 for a 128 × 128 key has scales 0.125 and 0.25,
  // and 0.25 gives 256 × 128.
  const float s = std::isnan(sh) ? sw : std::max(sw, sh);
  if (s >= 0.8f || frames > 1) return std::nullopt;
  auto side = [s](std::uint32_t v) {
    return static_cast<std::uint32_t>(std::max(1.0f, std::ceil(s * static_cast<float>(v))));
  };
  return std::pair{side(w), side(h)};
}

// The sv literals carry their length, so signatures with zero bytes are compared whole. Empty
// input matches nothing and ends as Svg.
ImageFormat detect_image_format(std::span<const std::uint8_t> b) {
  using namespace std::string_view_literals;
  if (starts(b, "\x89PNG\r\n\x1a\n"sv)) return ImageFormat::Png;
  if (starts(b, "\xFF\xD8\xFF"sv)) return ImageFormat::Jpeg;
  if (starts(b, "GIF89a"sv) || starts(b, "GIF87a"sv)) return ImageFormat::Gif;
  // Bytes 4 to 7 are not compared; the size check comes first because subspan(8) needs at least 8
  // bytes.
  if (b.size() >= 12 && starts(b, "RIFF"sv) && starts(b.subspan(8), "WEBP"sv)) {
    return ImageFormat::WebP;
  }
  if (starts(b, "MM\x00\x2A"sv) || starts(b, "II\x2A\x00"sv)) return ImageFormat::Tiff;
  if (starts(b, "DDS "sv)) return ImageFormat::Dds;
  if (starts(b, "BM"sv)) return ImageFormat::Bmp;
  if (starts(b, "\x00\x00\x01\x00"sv)) return ImageFormat::Ico;
  if (starts(b, "#?RADIANCE"sv)) return ImageFormat::Hdr;
  if (b.size() >= 12 && b[0] == 0 && b[1] == 0 && starts(b.subspan(4), "ftypavif"sv)) {
    return ImageFormat::Avif;
  }
  if (starts(b, "\x76\x2F\x31\x01"sv)) return ImageFormat::OpenExr;
  if (starts(b, "qoif"sv)) return ImageFormat::Qoi;
  if (b.size() >= 2 && b[0] == 'P' && b[1] >= '1' && b[1] <= '7') return ImageFormat::Pnm;
  if (starts(b, "farbfeld"sv)) return ImageFormat::Farbfeld;
  return ImageFormat::Svg;
}

std::optional<std::string> unsupported_format_message(ImageFormat format) {
  std::string_view name;
  switch (format) {
    case ImageFormat::Dds:
      name = "Dds";
      break;
    case ImageFormat::Hdr:
      name = "Hdr";
      break;
    case ImageFormat::Avif:
      name = "Avif";
      break;
    case ImageFormat::OpenExr:
      name = "OpenExr";
      break;
    case ImageFormat::Qoi:
      name = "Qoi";
      break;
    case ImageFormat::Farbfeld:
      name = "Farbfeld";
      break;
    // A new enumerator lands here too and counts as decodable until it gets its own case.
    default:
      return std::nullopt;
  }
  return fmt::format("Unsupported image format {}", name);
}

std::string status_body_first_line(std::string_view body) {
  // Without a newline, find gives npos and substr takes the whole body; the loop below also strips
  // the '\r' of a CRLF line end.
  std::string_view line = body.substr(0, body.find('\n'));
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r' ||
                           line.back() == '\f' || line.back() == '\v')) {
    line.remove_suffix(1);
  }
  return std::string(line);
}

std::uint64_t decoded_size(const fw::RenderImage& image) {
  std::uint64_t total = 0;
  for (const auto& frame : image.frames) total += frame.bgra.size();
  return total;
}

bool note_image_drawn(ImageCacheState& state, const ImageLoadKey& key,
                      const std::shared_ptr<const fw::RenderImage>& picture,
                      const std::shared_ptr<const std::vector<std::uint8_t>>& fetched,
                      fw::Instant now) {
  // Kept bytes are only touched, never replaced, so their length enters the total once. New ones
  // are stored only together with a decoded picture.
  if (auto it = state.source_bytes.find(key.origin); it != state.source_bytes.end()) {
    it->second.last_used = now;
  } else if (picture && fetched) {
    state.source_bytes.emplace(key.origin, SourceBytesEntry{fetched, now});
    state.source_bytes_total += fetched->size();
  }
  if (auto it = state.sized.find(key); it != state.sized.end()) {
    it->second.last_drawn = now;
    // A key first noted while loading was counted with size 0; its real size is added once, when
    // the picture arrives.
    if (!it->second.picture && picture) {
      it->second.picture = picture;
      it->second.size = decoded_size(*picture);
      state.sized_total += it->second.size;
    }
    return false;
  }
  const std::uint64_t size = picture ? decoded_size(*picture) : 0;
  // Loading and failed keys are entered as well, so a sweep can later remove them and have their
  // asset dropped.
  state.sized.emplace(key, SizedImageEntry{now, picture, size});
  state.sized_total += size;
  return true;
}

SweepOutcome sweep_images(ImageCacheState& state, fw::Instant marker, fw::Instant now,
                          const ImageCacheLimits& limits) {
  SweepOutcome out;
  using SizedIt = decltype(state.sized)::iterator;
  // Erasing from an unordered_map invalidates only the erased iterator, so the others collected
  // here stay usable.
  std::vector<SizedIt> order;
  order.reserve(state.sized.size());
  for (auto it = state.sized.begin(); it != state.sized.end(); ++it) order.push_back(it);
  std::stable_sort(order.begin(), order.end(), [](const SizedIt& a, const SizedIt& b) {
    return a->second.last_drawn > b->second.last_drawn;
  });
  std::uint64_t running = 0;
  std::vector<SizedIt> removed;
  for (const SizedIt& it : order) {
    const SizedImageEntry& e = it->second;
    // Kept whatever its size, and not counted against the decoded budget.
    if (e.last_drawn >= marker) continue;
    if (now - e.last_drawn > kStale) {
      removed.push_back(it);
    } else if (running + e.size <= limits.decoded_budget) {
      running += e.size;
    } else {
      removed.push_back(it);
    }
  }
  for (const SizedIt& it : removed) {
    if (it->second.picture) out.removed_picture = true;
    // The key is copied out before the erase destroys it.
    out.removed.push_back(it->first);
    state.sized.erase(it);
  }
  state.sized_total = 0;
  std::optional<fw::Instant> earliest;
  for (const auto& [key, e] : state.sized) {
    state.sized_total += e.size;
    // Entries drawn since the marker set no deadline, so next_sweep stays empty when no others are
    // left.
    if (e.last_drawn < marker && (!earliest || e.last_drawn < *earliest)) earliest = e.last_drawn;
  }
  // The first instant at which the oldest is more than kStale old: a sweep due at exactly
  // kStale would remove nothing and ask for itself again at once, without end while time stands.
  if (earliest) out.next_sweep = *earliest + kStale + fw::Duration{1};

  // Encoded bytes have no age limit; within the budget nothing is dropped.
  if (state.source_bytes_total > limits.encoded_budget) {
    using BytesIt = decltype(state.source_bytes)::iterator;
    std::vector<BytesIt> walk;
    for (auto it = state.source_bytes.begin(); it != state.source_bytes.end(); ++it) {
      walk.push_back(it);
    }
    std::stable_sort(walk.begin(), walk.end(), [](const BytesIt& a, const BytesIt& b) {
      return a->second.last_used > b->second.last_used;
    });
    std::uint64_t cumulative = 0;
    for (const BytesIt& it : walk) {
      const std::uint64_t len = it->second.bytes ? it->second.bytes->size() : 0;
      // Unlike above, entries used since the marker do count: with 16 MiB, 14 MiB in use leaves no
      // room for an older 3 MiB, but a still older 1 MiB stays.
      if (it->second.last_used < marker && cumulative + len > limits.encoded_budget) {
        state.source_bytes.erase(it);
      } else {
        cumulative += len;
      }
    }
    state.source_bytes_total = cumulative;
  }
  return out;
}

}  // namespace vorl::components
