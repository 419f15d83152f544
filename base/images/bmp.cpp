// BMP and the bitmaps inside ICO files: every header version from the OS/2 core header to V5,
// rows stored from the bottom or the top, 1, 4 and 8 bits through a palette (plain or RLE),
// 16 and 32 bits through channel masks, and 24 bits.

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bit>

#include "base/images/internal.h"

namespace velpra::images::detail {

namespace {

// Size of the file header that precedes the DIB. Offsets inside a DIB count from after these
// bytes, while the pixel offset stored at byte 10 of the file counts from the file's start, so
// this size has to be taken off before that offset is used on a DIB.
constexpr std::size_t kFileHeaderSize = 14;

enum Compression : std::uint32_t {
  kRgb = 0,
  kRle8 = 1,
  kRle4 = 2,
  kBitfields = 3,
  kAlphaBitfields = 6,
};

// One channel's place in a 16- or 32-bit pixel. A zero `mask` means the channel is absent, and
// then `max` is 0 too, so it must be tested before dividing by `max`.
struct Mask {
  std::uint32_t mask = 0;
  unsigned shift = 0;
  std::uint32_t max = 0;  // the largest value of the field after shifting
};

// The shift is the number of zero bits below the field: 0x03E0 gives shift 5 and max 0x03E0 >> 5 =
// 31. Zero returns early because it has no lowest set bit and would give a shift of 32.
Mask make_mask(std::uint32_t mask) {
  if (mask == 0) return {};
  const unsigned shift = static_cast<unsigned>(std::countr_zero(mask));
  return Mask{mask, shift, mask >> shift};
}

// Scales a field of any width to 0..255, rounding to nearest by adding half the divisor. With max
// 31, a field of 16 gives (4080 + 15) / 31 = 132 and 31 gives 255. The arithmetic is 64-bit
// because a wide field times 255 overflows 32 bits. `absent` is returned for a channel without a
// mask: callers pass 0 for colours and 255 for alpha.
std::uint8_t take(const Mask& mask, std::uint32_t pixel, std::uint8_t absent) {
  if (mask.mask == 0) return absent;
  const std::uint64_t value = (pixel & mask.mask) >> mask.shift;
  return static_cast<std::uint8_t>((value * 255 + mask.max / 2) / mask.max);
}

// What the decoders need from any header version, in one form: the height is positive with the row
// order held apart in `top_down`, and for icons it is already halved.
struct Dib {
  std::uint32_t header_size = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;  // rows of colour data
  bool top_down = false;
  std::uint16_t bits = 0;
  std::uint32_t compression = kRgb;
  std::uint32_t colours_used = 0;
  std::array<Mask, 4> masks{};  // red, green, blue, alpha
  std::size_t palette_at = 0;   // offset of the palette within the DIB
  // Bytes per entry: 3 with the 12-byte header, 4 with the later ones.
  std::size_t palette_entry = 4;
};

// The DIB header at the start of `dib`. For an icon the stored height counts the mask rows too.
Result<Dib> read_dib(Bytes dib, bool icon) {
  const ImageFormat format = icon ? ImageFormat::Ico : ImageFormat::Bmp;
  if (dib.size() < 4) return ends_early(format);
  Dib header;
  header.header_size = read_u32le(dib, 0);
  // Kept in 64 bits so that negating the lowest 32-bit value, -2147483648, does not overflow.
  std::int64_t height = 0;
  // This version holds unsigned 16-bit sizes and has no compression or colour count fields, so
  // those keep their defaults: uncompressed, with a full palette.
  if (header.header_size == 12) {
    if (dib.size() < 12) return ends_early(format);
    header.width = read_u16le(dib, 4);
    height = read_u16le(dib, 6);
    header.bits = read_u16le(dib, 10);
    header.palette_entry = 3;
  } else if (header.header_size == 40 || header.header_size == 52 || header.header_size == 56 ||
             header.header_size == 108 || header.header_size == 124) {
    if (dib.size() < header.header_size) return ends_early(format);
    const auto width = static_cast<std::int32_t>(read_u32le(dib, 4));
    height = static_cast<std::int32_t>(read_u32le(dib, 8));
    if (width <= 0) return corrupt(format, fmt::format("the width is {}", width));
    header.width = static_cast<std::uint32_t>(width);
    header.bits = read_u16le(dib, 14);
    header.compression = read_u32le(dib, 16);
    header.colours_used = read_u32le(dib, 32);
  } else {
    return corrupt(format,
                   fmt::format("header version of {} bytes is not supported", header.header_size));
  }
  // A negative height marks rows stored from the top; its magnitude is the row count.
  if (height < 0) {
    header.top_down = true;
    height = -height;
  }
  // Halved after the sign is gone: a stored height of 64 means 32 colour rows and 32 mask rows.
  if (icon) height /= 2;
  header.height = static_cast<std::uint32_t>(height);
  header.palette_at = header.header_size;

  const bool masked = header.compression == kBitfields || header.compression == kAlphaBitfields;
  if (masked) {
    if (header.bits != 16 && header.bits != 32) {
      return corrupt(format, fmt::format("channel masks with {} bits per pixel", header.bits));
    }
    // A 40-byte header is followed by the masks; later versions hold them inside.
    const std::size_t count = header.compression == kAlphaBitfields ? 4 : 3;
    std::size_t at = 40;
    // Masks after the header push the palette back, to 40 + 12 = 52 for three masks or 56 for
    // four. In later versions they lie within the header size, so `palette_at` already stands past
    // them.
    if (header.header_size == 40) {
      if (dib.size() < 40 + count * 4) return ends_early(format);
      header.palette_at += count * 4;
    }
    // A 52-byte header has room for (52 - 40) / 4 = 3 masks and a 56-byte one for 4; longer
    // headers carry other fields after them, hence the cap at 4. A mask that is not read stays
    // empty, which makes alpha read as opaque.
    const std::size_t available = header.header_size == 40 ? count : (header.header_size - 40) / 4;
    for (std::size_t i = 0; i < std::min<std::size_t>(available, 4); ++i) {
      header.masks[i] = make_mask(read_u32le(dib, at + i * 4));
    }
  } else if (header.bits == 16) {
    // Without masks a 16-bit pixel holds 5 bits per channel, red highest, and its top bit is
    // ignored.
    header.masks = {make_mask(0x7C00), make_mask(0x03E0), make_mask(0x001F), Mask{}};
  } else if (header.bits == 32) {
    header.masks = {make_mask(0xFF0000), make_mask(0xFF00), make_mask(0xFF), Mask{}};
    // Icons keep real alpha in the fourth byte; plain BMPs leave it undefined.
    if (icon) header.masks[3] = make_mask(0xFF000000);
  }

  // Later code relies on this list: palettes are sized as 1 << bits, and `index_at` needs pixels
  // that do not straddle bytes.
  switch (header.bits) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
      break;
    default:
      return corrupt(format, fmt::format("{} bits per pixel", header.bits));
  }
  const bool rle = header.compression == kRle8 || header.compression == kRle4;
  // `read_rle` chooses between nibbles and bytes by the compression, while the palette is sized by
  // the bit depth. Byte indices with a 16-entry palette would read past its end, so the two must
  // agree.
  if (header.compression == kRle8 && header.bits != 8) return corrupt(format, "RLE8 needs 8 bits");
  if (header.compression == kRle4 && header.bits != 4) return corrupt(format, "RLE4 needs 4 bits");
  if (rle && header.top_down) return corrupt(format, "run-length rows stored from the top");
  if (!masked && !rle && header.compression != kRgb) {
    return corrupt(format, fmt::format("compression {} is not supported", header.compression));
  }
  return header;
}

using Palette = std::vector<std::array<std::uint8_t, 4>>;

// Stored palette entries; indexes past them read as black.
std::size_t palette_count(const Dib& header) {
  // Deeper images count as having no palette even if the header gives a colour count, so an icon's
  // rows are then taken to start straight at `palette_at`.
  if (header.bits > 8) return 0;
  // A count of 0 stands for the full table, and larger counts are cut to it: with 4 bits, 0 and
  // 300 both give 16.
  const std::size_t full = std::size_t{1} << header.bits;
  return header.colours_used == 0 ? full : std::min<std::size_t>(header.colours_used, full);
}

// The table gets one entry for each index the bit depth can express, however few are stored, so
// pixel loops can look up an index without a range check. A 4-bit image with 3 stored colours has
// 16 entries, the last 13 opaque black.
Result<Palette> read_palette(Bytes dib, const Dib& header, ImageFormat format) {
  Palette palette;
  if (header.bits > 8) return palette;
  const std::size_t count = palette_count(header);
  if (dib.size() < header.palette_at + count * header.palette_entry) return ends_early(format);
  palette.resize(std::size_t{1} << header.bits, {0, 0, 0, 255});
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = header.palette_at + i * header.palette_entry;
    // Entries are stored blue, green, red. A fourth byte, where there is one, is not used as
    // alpha.
    palette[i] = {dib[at + 2], dib[at + 1], dib[at], 255};
  }
  return palette;
}

// Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits need 15 bytes and take (120 + 31)
// / 32 * 4 = 16. The product is formed in 64 bits so that a large width cannot wrap it.
std::size_t row_stride(std::uint32_t width, unsigned bits) {
  return (std::uint64_t{width} * bits + 31) / 32 * 4;
}

// Maps a row in file order to its place in the image, whose first row is the top one. In a
// bottom-up image of height 3, stored row 0 lands at y = 2.
std::uint8_t* row_of(RgbaImage& image, const Dib& header, std::uint32_t stored_row) {
  const std::uint32_t y = header.top_down ? stored_row : header.height - 1 - stored_row;
  return image.pixels.data() + std::size_t{y} * image.width * 4;
}

void put(std::uint8_t* pixel, const std::array<std::uint8_t, 4>& colour) {
  std::copy(colour.begin(), colour.end(), pixel);
}

// Does no bounds checks of its own: the caller must have made sure that `pixels` holds `height`
// full strides and that `image` has the header's size.
void read_rows(Bytes pixels, const Dib& header, const Palette& palette, RgbaImage& image) {
  const std::size_t stride = row_stride(header.width, header.bits);
  for (std::uint32_t row = 0; row < header.height; ++row) {
    const std::uint8_t* in = pixels.data() + row * stride;
    std::uint8_t* out = row_of(image, header, row);
    for (std::uint32_t x = 0; x < header.width; ++x, out += 4) {
      switch (header.bits) {
        case 1:
          // The leftmost pixel sits in the highest bit, and with 4 bits in the high nibble.
          put(out, palette[(in[x / 8] >> (7 - x % 8)) & 1]);
          break;
        case 4:
          put(out, palette[(in[x / 2] >> (x % 2 ? 0 : 4)) & 0xF]);
          break;
        case 8:
          put(out, palette[in[x]]);
          break;
        case 24:
          put(out, {in[x * 3 + 2], in[x * 3 + 1], in[x * 3], 255});
          break;
        default: {
          const std::uint32_t word = header.bits == 16 ? read_u16le(pixels, row * stride + x * 2)
                                                       : read_u32le(pixels, row * stride + x * 4);
          put(out, {take(header.masks[0], word, 0), take(header.masks[1], word, 0),
                    take(header.masks[2], word, 0), take(header.masks[3], word, 255)});
        }
      }
    }
  }
}

// Run-length data, each palette index handed to `paint` with its place (x and the stored row).
template <class Paint>
Result<void> read_rle(Bytes data, const Dib& header, const Paint& paint) {
  // Data comes as byte pairs. A nonzero first byte repeats the second that many times; a zero one
  // makes the second a command: 0 ends the row, 1 ends the image, 2 moves the position, and 3 or
  // more announces that many literal pixels. Reading stops once the position passes the last row,
  // so an end command is then not needed, but data that runs out before that is an error.
  const bool four = header.compression == kRle4;
  std::size_t at = 0;
  std::uint32_t x = 0;
  std::uint32_t row = 0;
  auto plot = [&](std::uint8_t index) {
    // Pixels outside the image are dropped but still advance `x`, so an overlong run is cut at the
    // right edge rather than wrapped into the next row. `paint` can therefore index its buffers
    // unchecked.
    if (x < header.width && row < header.height) paint(x, row, index);
    ++x;
  };
  while (row < header.height) {
    if (at + 2 > data.size()) return ends_early(ImageFormat::Bmp);
    const std::uint8_t count = data[at];
    const std::uint8_t value = data[at + 1];
    at += 2;
    if (count > 0) {
      // With 4 bits the two nibbles alternate, high one first: count 5 with value 0x12 paints 1,
      // 2, 1, 2, 1.
      for (unsigned i = 0; i < count; ++i) plot(four ? (i % 2 ? value & 0xF : value >> 4) : value);
    } else if (value == 0) {
      x = 0;
      ++row;
    } else if (value == 1) {
      return {};
    } else if (value == 2) {
      if (at + 2 > data.size()) return ends_early(ImageFormat::Bmp);
      // The move is relative to the current position, and the pixels it passes over are never
      // painted.
      x += data[at];
      row += data[at + 1];
      at += 2;
    } else {
      // Literal nibbles are packed two to a byte, rounded up: 5 pixels take 3 bytes, and with the
      // padding below `at` advances by 4.
      const std::size_t bytes = four ? (value + 1) / 2 : value;
      if (at + bytes > data.size()) return ends_early(ImageFormat::Bmp);
      for (unsigned i = 0; i < value; ++i) {
        const std::uint8_t byte = data[at + (four ? i / 2 : i)];
        plot(four ? (i % 2 ? byte & 0xF : byte >> 4) : byte);
      }
      at += (bytes + 1) / 2 * 2;  // absolute runs end on an even byte
    }
  }
  return {};
}

// Decodes the colour rows at `pixels_at` within `dib`.
Result<RgbaImage> decode_dib(Bytes dib, const Dib& header, std::size_t pixels_at, bool icon,
                             const DecodeOptions& options) {
  const ImageFormat format = icon ? ImageFormat::Ico : ImageFormat::Bmp;
  const PixelSize size{header.width, header.height};
  // The size comes from the file, so it is checked before the image is allocated.
  if (auto fits = check_budget(format, size, 4, 1, options); !fits) {
    return std::unexpected(std::move(fits.error()));
  }
  Result<Palette> palette = read_palette(dib, header, format);
  if (!palette) return std::unexpected(std::move(palette.error()));
  if (pixels_at > dib.size()) return ends_early(format);
  const Bytes pixels = dib.subspan(pixels_at);
  RgbaImage image = blank_image(size);
  // This path returns before the icon mask step; `decode_icon_dib` turns run-length icons away
  // beforehand.
  if (header.compression == kRle8 || header.compression == kRle4) {
    // Pixels never written stay transparent.
    const auto paint = [&](std::uint32_t x, std::uint32_t row, std::uint8_t index) {
      put(row_of(image, header, row) + x * 4, (*palette)[index]);
    };
    if (auto read = read_rle(pixels, header, paint); !read) {
      return std::unexpected(std::move(read.error()));
    }
    return image;
  }
  const std::size_t stride = row_stride(header.width, header.bits);
  // Counts the whole rows present by division, which cannot overflow as stride times height might:
  // 100 bytes with a stride of 16 hold 6 rows. `read_rows` and the `subspan` for the mask below
  // depend on this check.
  if (pixels.size() / stride < header.height) return ends_early(format);
  read_rows(pixels, header, *palette, image);
  if (!icon) return image;

  // An icon's transparency mask follows its colour rows: one bit per pixel, 1 for transparent.
  // Icons with an alpha channel use it instead, unless every alpha value is 0 (older icons
  // that carry a fourth byte but rely on the mask).
  bool alpha_in_use = false;
  if (header.bits == 32) {
    // Looks at alpha bytes only and stops at the first nonzero one. If there is one, the mask is
    // ignored altogether.
    for (std::size_t i = 3; i < image.pixels.size() && !alpha_in_use; i += 4) {
      alpha_in_use = image.pixels[i] != 0;
    }
    if (alpha_in_use) return image;
  }
  const std::size_t mask_stride = row_stride(header.width, 1);
  const Bytes mask = pixels.subspan(stride * header.height);
  if (mask.size() / mask_stride < header.height) {
    if (header.bits == 32) return image;  // some writers leave the mask out of 32-bit entries
    return ends_early(format);
  }
  for (std::uint32_t row = 0; row < header.height; ++row) {
    const std::uint8_t* bits = mask.data() + row * mask_stride;
    std::uint8_t* out = row_of(image, header, row);
    for (std::uint32_t x = 0; x < header.width; ++x) {
      // Overwrites alpha in every pixel, which also replaces the all-zero alpha of a 32-bit icon.
      // Mask rows run in the same order as the colour rows, so `row_of` serves both.
      out[x * 4 + 3] = (bits[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
    }
  }
  return image;
}

// Whether a channel of the masks holds more than 8 bits.
bool wide_masks(const Dib& header) {
  return std::any_of(header.masks.begin(), header.masks.end(),
                     [](const Mask& mask) { return mask.max > 255; });
}

// Rows as stored, each read from the file when it is asked for: a BMP row of 1, 4 or 8 bits is
// packed as a PNG's is; channels of masks wider than 8 bits are scaled to 16.
class BmpRawRows final : public RowSource {
 public:
  // The caller must have checked that `pixels` holds `height` strides. `row_bytes` is the length
  // of an output row, without the padding that `stride_` includes.
  BmpRawRows(Bytes pixels, const Dib& header, std::size_t row_bytes)
      : pixels_(pixels),
        header_(header),
        stride_(row_stride(header.width, header.bits)),
        row_bytes_(row_bytes) {}

  Result<void> read_rows(std::uint8_t* out, std::uint32_t rows) override {
    // `next_` counts rows from the top and carries over between calls, so each call continues
    // where the last read or skip ended.
    for (std::uint32_t i = 0; i < rows; ++i, ++next_, out += row_bytes_) {
      const std::uint32_t stored = header_.top_down ? next_ : header_.height - 1 - next_;
      const std::size_t at = std::size_t{stored} * stride_;
      if (header_.bits <= 8) {
        // Palette rows already have the leftmost pixel in the high bits, so they are copied
        // unchanged and only the padding is left behind.
        std::copy_n(pixels_.data() + at, row_bytes_, out);
        continue;
      }
      const bool alpha = header_.masks[3].mask != 0;
      std::uint8_t* sample = out;
      for (std::uint32_t x = 0; x < header_.width; ++x) {
        const std::uint32_t word =
            header_.bits == 16 ? read_u16le(pixels_, at + x * 2) : read_u32le(pixels_, at + x * 4);
        for (unsigned c = 0; c < (alpha ? 4u : 3u); ++c, sample += 2) {
          const Mask& mask = header_.masks[c];
          // Stretches the field over 0..65535, rounding down: 512 of 1023 becomes 32799. The `ull`
          // factor makes the product 64-bit, which a wide field needs.
          const std::uint64_t value =
              mask.mask == 0 ? 0 : ((word & mask.mask) >> mask.shift) * 65535ull / mask.max;
          // PNG stores 16-bit samples high byte first: 32799 is written as 0x80, 0x1F.
          sample[0] = static_cast<std::uint8_t>(value >> 8);
          sample[1] = static_cast<std::uint8_t>(value & 0xFF);
        }
      }
    }
    return {};
  }
  // Rows are found by number, so skipping needs no reading.
  Result<void> skip_rows(std::uint32_t rows, std::uint32_t) override {
    next_ += rows;
    return {};
  }
  std::uint32_t row_width() const override { return header_.width; }

 private:
  Bytes pixels_;
  Dib header_;
  std::size_t stride_;
  std::size_t row_bytes_;
  std::uint32_t next_ = 0;
};

// The palette as a PNG holds it, `entries` long (entries past the file's are black).
PngLayout palette_layout(const Palette& palette, std::size_t entries, std::uint8_t bit_depth) {
  PngLayout layout;
  layout.bit_depth = bit_depth;
  layout.colour_type = 3;
  for (std::size_t i = 0; i < entries; ++i) {
    const std::array<std::uint8_t, 4> colour =
        i < palette.size() ? palette[i] : std::array<std::uint8_t, 4>{0, 0, 0, 255};
    layout.palette.insert(layout.palette.end(), {colour[0], colour[1], colour[2]});
  }
  return layout;
}

// Run-length rows decoded whole, as 8-bit indices: they are stored from the bottom row up, so
// the top row is known only at the end. Pixels never written take an index no written pixel
// uses, made transparent; none when all 256 are used (the RGBA rows then hold them).
Result<std::optional<RawRows>> rle_raw_rows(Bytes pixels, const Dib& header, const Palette& palette,
                                            const DecodeOptions& options) {
  const PixelSize size{header.width, header.height};
  // Checked before the two per-pixel buffers below are allocated.
  if (auto fits = check_budget(ImageFormat::Bmp, size, 2, 1, options); !fits) {
    return std::unexpected(std::move(fits.error()));
  }
  const std::size_t width = header.width;
  std::vector<std::uint8_t> indices(width * header.height, 0);
  std::vector<bool> written(indices.size(), false);
  std::array<bool, 256> used{};
  const auto paint = [&](std::uint32_t x, std::uint32_t row, std::uint8_t index) {
    // `read_rle` reports rows in file order, while `indices` is kept from the top.
    const std::uint32_t y = header.top_down ? row : header.height - 1 - row;
    indices[std::size_t{y} * width + x] = index;
    written[std::size_t{y} * width + x] = true;
    used[index] = true;
  };
  if (auto read = read_rle(pixels, header, paint); !read) {
    return std::unexpected(std::move(read.error()));
  }
  std::size_t entries = palette.size();
  const bool holes = std::find(written.begin(), written.end(), false) != written.end();
  RawRows raw;
  if (holes) {
    const auto free = std::find(used.begin(), used.end(), false);
    // With 4-bit data at most 16 indices are used, so a free one always exists; only 8-bit data
    // can run out.
    if (free == used.end()) return std::nullopt;
    const auto clear = static_cast<std::uint8_t>(free - used.begin());
    for (std::size_t i = 0; i < indices.size(); ++i) {
      if (!written[i]) indices[i] = clear;
    }
    // The free index may lie past the palette: if all 16 colours of a 4-bit image are used,
    // `clear` is 16 and the palette grows to 17 entries. That index would not fit in 4 bits, which
    // is why the rows are 8-bit.
    entries = std::max<std::size_t>(entries, clear + 1u);
    raw.layout = palette_layout(palette, entries, 8);
    raw.layout.transparency.assign(entries, 255);
    raw.layout.transparency[clear] = 0;
    // Black, as the RGBA rows leave those pixels.
    std::fill_n(raw.layout.palette.begin() + clear * 3, 3, 0);
  } else {
    raw.layout = palette_layout(palette, entries, 8);
  }
  raw.streams = false;
  raw.source = whole_raw_rows(std::move(indices), header.width, width);
  return raw;
}

// The palette index of pixel `x` of a stored row of 1, 4 or 8 bits.
std::uint8_t index_at(const std::uint8_t* row, std::uint32_t x, unsigned bits) {
  // Works out the byte and the shift from the bit position. For pixel 3 of a 4-bit row, bit 12
  // lies in byte 1 with shift 8 - 4 - 4 = 0, the low nibble. With 1 bit it reads mask rows as
  // well.
  const std::size_t bit = std::size_t{x} * bits;
  return static_cast<std::uint8_t>((row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1));
}

// An icon's palette rows as 8-bit indices, the pixels its mask hides given `clear`; each row read
// from the bytes when it is asked for.
class IconIndexRows final : public RowSource {
 public:
  // The caller must have checked that both `pixels` and `mask` hold `height` full rows, and must
  // pass a `clear` that no shown pixel uses, or shown pixels would vanish too.
  IconIndexRows(Bytes pixels, Bytes mask, const Dib& header, std::uint8_t clear)
      : pixels_(pixels), mask_(mask), header_(header), clear_(clear) {}

  Result<void> read_rows(std::uint8_t* out, std::uint32_t rows) override {
    const std::size_t stride = row_stride(header_.width, header_.bits);
    const std::size_t mask_stride = row_stride(header_.width, 1);
    for (std::uint32_t i = 0; i < rows; ++i, ++next_, out += header_.width) {
      const std::uint32_t stored = header_.top_down ? next_ : header_.height - 1 - next_;
      const std::uint8_t* row = pixels_.data() + stored * stride;
      const std::uint8_t* hidden = mask_.data() + stored * mask_stride;
      for (std::uint32_t x = 0; x < header_.width; ++x) {
        // A hidden pixel's own index is dropped, so it does not matter that `clear` may equal it.
        out[x] = index_at(hidden, x, 1) ? clear_ : index_at(row, x, header_.bits);
      }
    }
    return {};
  }
  Result<void> skip_rows(std::uint32_t rows, std::uint32_t) override {
    next_ += rows;
    return {};
  }
  std::uint32_t row_width() const override { return header_.width; }

 private:
  Bytes pixels_;
  Bytes mask_;
  Dib header_;
  std::uint8_t clear_;
  std::uint32_t next_ = 0;
};

}  // namespace

// A palette icon: its indices as stored, or, when its mask hides pixels, 8-bit indices with an
// index no shown pixel uses made transparent (black); none when all 256 are in use. Icons of
// more bits give RGBA rows, their own 8-bit layout.
Result<std::optional<RawRows>> icon_dib_raw_rows(Bytes dib, const DecodeOptions&) {
  Result<Dib> header = read_dib(dib, true);
  if (!header) return std::unexpected(std::move(header.error()));
  // At these depths the only other compressions are the run-length ones. They give none here, and
  // `decode_icon_dib` is what reports them as an error.
  if (header->bits > 8 || header->compression != kRgb) return std::nullopt;
  Result<Palette> palette = read_palette(dib, *header, ImageFormat::Ico);
  if (!palette) return std::unexpected(std::move(palette.error()));
  const std::size_t pixels_at = header->palette_at + palette_count(*header) * header->palette_entry;
  if (pixels_at > dib.size()) return ends_early(ImageFormat::Ico);
  const Bytes pixels = dib.subspan(pixels_at);
  const std::size_t stride = row_stride(header->width, header->bits);
  const std::size_t mask_stride = row_stride(header->width, 1);
  if (pixels.size() / stride < header->height) return ends_early(ImageFormat::Ico);
  const Bytes mask = pixels.subspan(stride * header->height);
  if (mask.size() / mask_stride < header->height) return ends_early(ImageFormat::Ico);
  std::array<bool, 256> used{};
  bool holes = false;
  // The whole icon is scanned first because the layout depends on the result: the bit depth and
  // the transparent entry must be settled before any row is handed out. Indices that occur only
  // under the mask are not marked, which leaves them free to become `clear`.
  for (std::uint32_t row = 0; row < header->height; ++row) {
    for (std::uint32_t x = 0; x < header->width; ++x) {
      if (index_at(mask.data() + row * mask_stride, x, 1)) {
        holes = true;
      } else {
        used[index_at(pixels.data() + row * stride, x, header->bits)] = true;
      }
    }
  }
  RawRows raw;
  if (!holes) {
    // With nothing hidden, the rows keep their stored depth of 1, 4 or 8 bits and the mask is no
    // longer needed.
    raw.layout = palette_layout(*palette, palette->size(), static_cast<std::uint8_t>(header->bits));
    raw.source = std::make_unique<BmpRawRows>(pixels, *header, raw.layout.row_bytes(header->width));
    return raw;
  }
  const auto free = std::find(used.begin(), used.end(), false);
  if (free == used.end()) return std::nullopt;
  const auto clear = static_cast<std::uint8_t>(free - used.begin());
  const std::size_t entries = std::max<std::size_t>(palette->size(), clear + 1u);
  raw.layout = palette_layout(*palette, entries, 8);
  raw.layout.transparency.assign(entries, 255);
  raw.layout.transparency[clear] = 0;
  // The chosen entry may hold a stored colour that no shown pixel uses, so it is blackened.
  std::fill_n(raw.layout.palette.begin() + clear * 3, 3, 0);
  raw.source = std::make_unique<IconIndexRows>(pixels, mask, *header, clear);
  return raw;
}

Result<std::optional<RawRows>> bmp_raw_rows(Bytes bytes, const DecodeOptions& options) {
  if (bytes.size() < kFileHeaderSize) return ends_early(ImageFormat::Bmp);
  const Bytes dib = bytes.subspan(kFileHeaderSize);
  Result<Dib> header = read_dib(dib, false);
  if (!header) return std::unexpected(std::move(header.error()));
  // Direct colour is worth raw rows only if a channel has more than 8 bits, such as a 10-bit mask
  // with max 1023. Otherwise none is returned; 24-bit images have no masks and always end here.
  if (header->bits > 8 && !wide_masks(*header)) return std::nullopt;
  Result<Palette> palette = read_palette(dib, *header, ImageFormat::Bmp);
  if (!palette) return std::unexpected(std::move(palette.error()));
  const std::uint32_t pixels_at = read_u32le(bytes, 10);
  // Keeps the unsigned subtraction below from wrapping round to a huge offset.
  if (pixels_at < kFileHeaderSize) return corrupt(ImageFormat::Bmp, "the pixel offset is invalid");
  if (pixels_at - kFileHeaderSize > dib.size()) return ends_early(ImageFormat::Bmp);
  const Bytes pixels = dib.subspan(pixels_at - kFileHeaderSize);
  if (header->compression == kRle8 || header->compression == kRle4) {
    return rle_raw_rows(pixels, *header, *palette, options);
  }
  if (pixels.size() / row_stride(header->width, header->bits) < header->height) {
    return ends_early(ImageFormat::Bmp);
  }
  RawRows raw;
  if (header->bits <= 8) {
    raw.layout = palette_layout(*palette, palette->size(), static_cast<std::uint8_t>(header->bits));
  } else {
    raw.layout.bit_depth = 16;
    // PNG type 6 is RGB with alpha and type 2 is plain RGB. `BmpRawRows` tests the same mask to
    // write 4 or 3 samples per pixel, so the two conditions must stay alike.
    raw.layout.colour_type = header->masks[3].mask != 0 ? 6 : 2;
  }
  raw.source = std::make_unique<BmpRawRows>(pixels, *header, raw.layout.row_bytes(header->width));
  return raw;
}

// Reads the headers only, so a size can be returned for a file whose pixel data is cut short.
Result<PixelSize> bmp_size(Bytes bytes) {
  if (bytes.size() < kFileHeaderSize) return ends_early(ImageFormat::Bmp);
  Result<Dib> header = read_dib(bytes.subspan(kFileHeaderSize), false);
  if (!header) return std::unexpected(std::move(header.error()));
  return PixelSize{header->width, header->height};
}

Result<ColourType> bmp_colour(Bytes bytes) {
  if (bytes.size() < kFileHeaderSize) return ends_early(ImageFormat::Bmp);
  Result<Dib> header = read_dib(bytes.subspan(kFileHeaderSize), false);
  if (!header) return std::unexpected(std::move(header.error()));
  // Pixels a run-length file skips stay transparent.
  const bool rle = header->compression == kRle8 || header->compression == kRle4;
  // Decided from the header alone, so a run-length file counts as having transparency even if it
  // paints every pixel.
  return ColourType{false, rle || header->masks[3].mask != 0};
}

Result<RgbaImage> decode_bmp(Bytes bytes, const DecodeOptions& options) {
  if (bytes.size() < kFileHeaderSize) return ends_early(ImageFormat::Bmp);
  const Bytes dib = bytes.subspan(kFileHeaderSize);
  Result<Dib> header = read_dib(dib, false);
  if (!header) return std::unexpected(std::move(header.error()));
  const std::uint32_t pixels_at = read_u32le(bytes, 10);
  if (pixels_at < kFileHeaderSize) return corrupt(ImageFormat::Bmp, "the pixel offset is invalid");
  return decode_dib(dib, *header, pixels_at - kFileHeaderSize, false, options);
}

// The height is that of the visible icon, since `read_dib` has already taken off the mask rows.
Result<PixelSize> icon_dib_size(Bytes dib) {
  Result<Dib> header = read_dib(dib, true);
  if (!header) return std::unexpected(std::move(header.error()));
  return PixelSize{header->width, header->height};
}

Result<RgbaImage> decode_icon_dib(Bytes dib, const DecodeOptions& options) {
  Result<Dib> header = read_dib(dib, true);
  if (!header) return std::unexpected(std::move(header.error()));
  if (header->compression == kRle8 || header->compression == kRle4) {
    return corrupt(ImageFormat::Ico, "run-length icons are not supported");
  }
  // An icon's colour rows follow its palette directly.
  const std::size_t pixels_at = header->palette_at + palette_count(*header) * header->palette_entry;
  return decode_dib(dib, *header, pixels_at, true, options);
}

}  // namespace velpra::images::detail
