// ICO: a directory of pictures, each a PNG file or a BMP without its file header. The largest
// picture is shown; of two the same size, the deeper one.

#include <fmt/format.h>

#include "base/images/internal.h"

namespace velpra::images::detail {

namespace {

constexpr std::size_t kDirectoryHeader = 6;
constexpr std::size_t kEntrySize = 16;

struct Entry {
  Bytes data;
  bool png = false;
  PixelSize size;
  std::uint16_t bits = 0;
};

Result<Entry> read_entry(Bytes bytes, std::size_t index) {
  const std::size_t at = kDirectoryHeader + index * kEntrySize;
  if (bytes.size() < at + kEntrySize) return ends_early(ImageFormat::Ico);
  const std::uint32_t length = read_u32le(bytes, at + 8);
  const std::uint32_t offset = read_u32le(bytes, at + 12);
  if (offset > bytes.size() || length > bytes.size() - offset) return ends_early(ImageFormat::Ico);
  Entry entry;
  entry.data = bytes.subspan(offset, length);
  entry.png = sniff_format(entry.data) == ImageFormat::Png;
  // The directory's own width and height stop at 256; the picture's header tells the truth.
  Result<PixelSize> size = entry.png ? png_size(entry.data) : icon_dib_size(entry.data);
  if (!size) {
    if (entry.png) {
      return corrupt(ImageFormat::Ico,
                     fmt::format("entry {}: {}", index + 1, display(size.error())));
    }
    return std::unexpected(std::move(size.error()));
  }
  entry.size = *size;
  // The bitmap header was read above, so its bit count is there: at 10 in the 12-byte version.
  entry.bits = entry.png ? 32 : read_u16le(entry.data, read_u32le(entry.data, 0) == 12 ? 10 : 14);
  return entry;
}

Result<Entry> pick_entry(Bytes bytes) {
  if (bytes.size() < kDirectoryHeader) return ends_early(ImageFormat::Ico);
  const std::uint16_t count = read_u16le(bytes, 4);
  if (count == 0) return corrupt(ImageFormat::Ico, "the directory lists no picture");
  std::optional<Entry> best;
  for (std::size_t i = 0; i < count; ++i) {
    Result<Entry> entry = read_entry(bytes, i);
    if (!entry) return std::unexpected(std::move(entry.error()));
    const std::uint64_t area = std::uint64_t{entry->size.width} * entry->size.height;
    const std::uint64_t best_area = best ? std::uint64_t{best->size.width} * best->size.height : 0;
    if (!best || area > best_area || (area == best_area && entry->bits > best->bits)) {
      best = std::move(*entry);
    }
  }
  return *best;
}

}  // namespace

Result<PixelSize> ico_size(Bytes bytes) {
  Result<Entry> entry = pick_entry(bytes);
  if (!entry) return std::unexpected(std::move(entry.error()));
  return entry->size;
}

Result<RgbaImage> decode_ico(Bytes bytes, const DecodeOptions& options) {
  Result<Entry> entry = pick_entry(bytes);
  if (!entry) return std::unexpected(std::move(entry.error()));
  if (!entry->png) return decode_icon_dib(entry->data, options);
  Result<RgbaImage> image = decode_png(entry->data, options);
  if (!image && image.error().kind == CodecErrorKind::Corrupt) {
    return corrupt(ImageFormat::Ico, display(image.error()));
  }
  return image;
}

Result<std::optional<RawRows>> ico_raw_rows(Bytes bytes, const DecodeOptions& options) {
  Result<Entry> entry = pick_entry(bytes);
  if (!entry) return std::unexpected(std::move(entry.error()));
  if (!entry->png) return icon_dib_raw_rows(entry->data, options);
  Result<RawRows> raw = png_raw_rows(entry->data, options);
  if (!raw) return corrupt(ImageFormat::Ico, display(raw.error()));
  return std::optional(std::move(*raw));
}

}  // namespace velpra::images::detail
