// TIFF through libtiff, reading from memory. Messages go to the decode that caused them, never to
// the terminal; only the first page is read.

#include <tiffio.h>

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "base/images/internal.h"

namespace velpra::images::detail {

namespace {

struct Source {
  Bytes bytes;
  toff_t position = 0;
  std::string error;  // the first error libtiff reported
};

tmsize_t read_source(thandle_t handle, void* out, tmsize_t length) {
  auto* source = static_cast<Source*>(handle);
  if (length <= 0 || source->position >= source->bytes.size()) return 0;
  const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(length),
                                                  source->bytes.size() - source->position);
  std::memcpy(out, source->bytes.data() + source->position, count);
  source->position += count;
  return static_cast<tmsize_t>(count);
}

tmsize_t write_source(thandle_t, void*, tmsize_t) { return 0; }

toff_t seek_source(thandle_t handle, toff_t offset, int whence) {
  auto* source = static_cast<Source*>(handle);
  switch (whence) {
    case SEEK_SET:
      source->position = offset;
      break;
    case SEEK_CUR:
      source->position += offset;
      break;
    case SEEK_END:
      source->position = source->bytes.size() + offset;
      break;
    default:
      return static_cast<toff_t>(-1);
  }
  return source->position;
}

int close_source(thandle_t) { return 0; }

toff_t source_size(thandle_t handle) { return static_cast<Source*>(handle)->bytes.size(); }

int map_source(thandle_t handle, void** base, toff_t* size) {
  auto* source = static_cast<Source*>(handle);
  // Opened read-only, so libtiff never writes through the mapping.
  *base = const_cast<std::uint8_t*>(source->bytes.data());
  *size = source->bytes.size();
  return 1;
}

void unmap_source(thandle_t, void*, toff_t) {}

int on_error(TIFF*, void* user_data, const char*, const char* format, va_list arguments) {
  auto* source = static_cast<Source*>(user_data);
  if (source->error.empty()) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    source->error = text;
  }
  return 1;
}

int on_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffFile = std::unique_ptr<TIFF, TiffCloser>;

struct OptionsDeleter {
  void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

std::unexpected<CodecError> tiff_failure(const Source& source, std::string_view fallback) {
  return corrupt(ImageFormat::Tiff, source.error.empty() ? std::string(fallback) : source.error);
}

Result<TiffFile> open_tiff(Source& source, std::uint64_t byte_budget) {
  // Some of libtiff's messages bypass the per-file handlers; keep them off the terminal too.
  static std::once_flag silenced;
  std::call_once(silenced, [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
  });
  std::unique_ptr<TIFFOpenOptions, OptionsDeleter> options(TIFFOpenOptionsAlloc());
  if (!options) return corrupt(ImageFormat::Tiff, "no memory for the decoder");
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(byte_budget));
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), on_error, &source);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), on_warning, &source);
  TiffFile tiff(TIFFClientOpenExt("image", "r", &source, read_source, write_source, seek_source,
                                  close_source, source_size, map_source, unmap_source,
                                  options.get()));
  if (!tiff) return tiff_failure(source, "the header cannot be read");
  return tiff;
}

Result<PixelSize> size_of(TIFF* tiff, const Source& source) {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  if (TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) != 1 ||
      TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height) != 1) {
    return tiff_failure(source, "the picture's size is missing");
  }
  return PixelSize{width, height};
}

// libtiff hands back alpha multiplied into the colours.
void unpremultiply(std::vector<std::uint8_t>& pixels) {
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    const unsigned alpha = pixels[i + 3];
    if (alpha == 255 || alpha == 0) continue;
    for (std::size_t c = 0; c < 3; ++c) {
      pixels[i + c] =
          static_cast<std::uint8_t>(std::min(255u, (pixels[i + c] * 255u + alpha / 2) / alpha));
    }
  }
}

// How a TIFF's first page stores its samples, when a PNG row can hold them as they are.
struct RawPlan {
  PngLayout layout;
  bool inverted = false;       // 0 is white: grey samples are turned over
  bool premultiplied = false;  // associated alpha: the colours are divided by it
  bool planes = false;         // each sample stored in a plane of its own
  bool bottom = false;         // rows stored from the bottom up
  bool mirrored = false;       // pixels stored from the right
  unsigned colours = 1;        // samples of colour in each pixel, before any alpha
};

// The plan for a page of unsigned grey, RGB or palette samples, in strips or tiles from the top,
// in one plane (or 16-bit samples in planes apart, in strips), any alpha unassociated or at 16
// bits; none for other pages (the RGBA rows libtiff gives are theirs) and for pages of 8-bit grey
// and RGB(A), whose RGBA rows say all there is.
std::optional<RawPlan> raw_plan(TIFF* tiff) {
  std::uint16_t bits = 1, samples = 1, photometric = 0, planar = PLANARCONFIG_CONTIG;
  std::uint16_t format = SAMPLEFORMAT_UINT, orientation = ORIENTATION_TOPLEFT;
  if (TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) != 1) return std::nullopt;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
  std::uint16_t extra = 0;
  std::uint16_t* kinds = nullptr;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extra, &kinds);
  RawPlan plan;
  // Planes apart are taken for 16-bit samples in strips (others' RGBA rows hold them as they are).
  plan.planes = planar == PLANARCONFIG_SEPARATE && samples > 1;
  // Pages stored upside down or mirrored are turned as they are read. A page turned a quarter
  // is shown as libtiff's RGBA rows show it, and those leave the quarter turn out: its flips
  // alone are made.
  plan.bottom = orientation == ORIENTATION_BOTLEFT || orientation == ORIENTATION_BOTRIGHT ||
                orientation == ORIENTATION_LEFTBOT || orientation == ORIENTATION_RIGHTBOT;
  plan.mirrored = orientation == ORIENTATION_TOPRIGHT || orientation == ORIENTATION_BOTRIGHT ||
                  orientation == ORIENTATION_RIGHTTOP || orientation == ORIENTATION_RIGHTBOT;
  if (format != SAMPLEFORMAT_UINT || orientation < ORIENTATION_TOPLEFT ||
      orientation > ORIENTATION_LEFTBOT || (plan.planes && bits != 16)) {
    return std::nullopt;
  }
  plan.layout.bit_depth = static_cast<std::uint8_t>(bits);
  // Associated alpha is taken at 16 bits, its colours divided by it as the RGBA rows' are.
  plan.premultiplied =
      extra == 1 && kinds != nullptr && kinds[0] == EXTRASAMPLE_ASSOCALPHA && bits == 16;
  const bool alpha =
      (extra == 1 && kinds != nullptr && kinds[0] == EXTRASAMPLE_UNASSALPHA) || plan.premultiplied;
  if (extra > 1 || (extra == 1 && !alpha)) return std::nullopt;
  switch (photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
      if (samples != 1u + alpha) return std::nullopt;
      if (alpha ? bits != 8 && bits != 16
                : bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16) {
        return std::nullopt;
      }
      plan.inverted = photometric == PHOTOMETRIC_MINISWHITE;
      if (plan.inverted && plan.premultiplied) return std::nullopt;
      plan.layout.colour_type = alpha ? 4 : 0;
      // 8-bit grey as stored is what the RGBA rows hold, turned over or not.
      if (bits == 8) return std::nullopt;
      return plan;
    case PHOTOMETRIC_RGB:
      if (samples != 3u + alpha || bits != 16) return std::nullopt;
      plan.colours = 3;
      plan.layout.colour_type = alpha ? 6 : 2;
      return plan;
    case PHOTOMETRIC_PALETTE: {
      if (samples != 1 || (bits != 1 && bits != 2 && bits != 4 && bits != 8)) return std::nullopt;
      std::uint16_t* red = nullptr;
      std::uint16_t* green = nullptr;
      std::uint16_t* blue = nullptr;
      if (TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue) != 1) return std::nullopt;
      const std::size_t entries = std::size_t{1} << bits;
      // Old writers store 8-bit entries in the 16-bit map.
      bool eight = true;
      for (std::size_t i = 0; i < entries && eight; ++i) {
        eight = red[i] < 256 && green[i] < 256 && blue[i] < 256;
      }
      const auto colour = [eight](std::uint16_t v) {
        return static_cast<std::uint8_t>(eight ? v : v >> 8);
      };
      plan.layout.colour_type = 3;
      for (std::size_t i = 0; i < entries; ++i) {
        plan.layout.palette.insert(plan.layout.palette.end(),
                                   {colour(red[i]), colour(green[i]), colour(blue[i])});
      }
      return plan;
    }
    default:
      return std::nullopt;
  }
}

// A page's scanlines as a PNG row of the plan's layout holds them, read as they are asked for.
class TiffRawRows final : public RowSource {
 public:
  explicit TiffRawRows(Bytes bytes) : source_{bytes} {}

  Result<void> open(std::uint64_t byte_budget) {
    budget_ = byte_budget;
    Result<TiffFile> tiff = open_tiff(source_, byte_budget);
    if (!tiff) return std::unexpected(std::move(tiff.error()));
    tiff_ = std::move(*tiff);
    Result<PixelSize> size = size_of(tiff_.get(), source_);
    if (!size) return std::unexpected(std::move(size.error()));
    width_ = size->width;
    height_ = size->height;
    return {};
  }

  // The plan, once it is known; rows are as long as the page's scanlines.
  std::optional<RawPlan> plan() {
    std::optional<RawPlan> plan = raw_plan(tiff_.get());
    if (!plan) return plan;
    plan_ = *plan;
    row_bytes_ = plan_.layout.row_bytes(width_);
    const std::size_t scanline = plan_.planes ? row_bytes_ / samples_per_pixel() : row_bytes_;
    if (static_cast<std::size_t>(TIFFScanlineSize(tiff_.get())) != scanline) return std::nullopt;
    TIFFGetFieldDefaulted(tiff_.get(), TIFFTAG_ROWSPERSTRIP, &strip_rows_);
    strip_rows_ = std::clamp<std::uint32_t>(strip_rows_, 1, std::max(height_, 1u));
    if (TIFFIsTiled(tiff_.get())) {
      TIFFGetField(tiff_.get(), TIFFTAG_TILEWIDTH, &tile_width_);
      TIFFGetField(tiff_.get(), TIFFTAG_TILELENGTH, &tile_length_);
      // Tiles are a multiple of 16 pixels wide, so each starts on a byte.
      if (tile_width_ == 0 || tile_length_ == 0 || tile_width_ % 16 != 0) return std::nullopt;
    }
    return plan;
  }

  Result<void> read_rows(std::uint8_t* out, std::uint32_t rows) override {
    for (std::uint32_t i = 0; i < rows; ++i, ++next_, out += row_bytes_) {
      const std::uint32_t stored = plan_.bottom ? height_ - 1 - next_ : next_;
      Result<void> read;
      if (tile_length_ != 0) {
        read = read_tiled_row(out, stored);
      } else if (plan_.planes) {
        read = read_planes_row(out, stored);
      } else if (plan_.bottom) {
        read = read_strip_row(out, stored);
      } else if (TIFFReadScanline(tiff_.get(), out, next_, 0) != 1) {
        read = tiff_failure(source_, "the pixel data cannot be read");
      }
      if (!read) return read;
      if (plan_.mirrored) mirror(out);
      finish_row(out);
    }
    return {};
  }

  Result<void> skip_rows(std::uint32_t rows, std::uint32_t) override {
    std::vector<std::uint8_t> scratch(row_bytes_);
    return read_rows(scratch.data(), rows);
  }

  std::uint32_t row_width() const override { return width_; }

 private:
  // Samples over 8 bits as a PNG stores them (big-endian), grey of a "0 is white" page turned
  // over (alpha left as it is).
  unsigned samples_per_pixel() const {
    return plan_.colours + (plan_.layout.colour_type == 4 || plan_.layout.colour_type == 6);
  }

  void finish_row(std::uint8_t* row) const {
    const unsigned per_pixel = samples_per_pixel();
    if (plan_.layout.bit_depth == 16) {
      for (std::size_t x = 0; x < width_; ++x) {
        std::uint8_t* pixel = row + x * per_pixel * 2;
        std::uint16_t v[4] = {};
        std::memcpy(v, pixel, per_pixel * 2);
        if (plan_.inverted) v[0] = static_cast<std::uint16_t>(0xFFFF - v[0]);
        const std::uint32_t alpha = v[per_pixel - 1];
        if (plan_.premultiplied && alpha != 0 && alpha != 0xFFFF) {
          for (unsigned c = 0; c + 1 < per_pixel; ++c) {
            v[c] = static_cast<std::uint16_t>(
                std::min<std::uint32_t>(0xFFFF, (v[c] * 65535ull + alpha / 2) / alpha));
          }
        }
        for (unsigned c = 0; c < per_pixel; ++c) {
          pixel[c * 2] = static_cast<std::uint8_t>(v[c] >> 8);
          pixel[c * 2 + 1] = static_cast<std::uint8_t>(v[c] & 0xFF);
        }
      }
      return;
    }
    if (plan_.inverted) {
      // Grey under 8 bits, one sample a pixel; the bits past the width stay clear.
      for (std::size_t i = 0; i < row_bytes_; ++i) row[i] = static_cast<std::uint8_t>(~row[i]);
      const std::size_t used = std::size_t{width_} * plan_.layout.bit_depth % 8;
      if (used != 0) row[row_bytes_ - 1] &= static_cast<std::uint8_t>(0xFF00 >> used);
    }
  }

  // Whether the stored row is in the band of rows held.
  bool in_band(std::uint32_t stored) const {
    return band_rows_ != 0 && stored >= band_top_ && stored < band_top_ + band_rows_;
  }

  // A stored row of a page stored from the bottom up, from its strip, read whole when it is
  // first needed: one strip is kept at a time.
  Result<void> read_strip_row(std::uint8_t* out, std::uint32_t stored) {
    if (!in_band(stored)) {
      band_top_ = stored / strip_rows_ * strip_rows_;
      band_rows_ = std::min(strip_rows_, height_ - band_top_);
      DecodeOptions budget;
      budget.byte_budget = budget_;
      if (auto fits = check_budget(ImageFormat::Tiff, {width_, band_rows_}, 8, 1, budget); !fits) {
        return std::unexpected(std::move(fits.error()));
      }
      band_.resize(row_bytes_ * band_rows_);
      const std::uint32_t strip = TIFFComputeStrip(tiff_.get(), band_top_, 0);
      if (TIFFReadEncodedStrip(tiff_.get(), strip, band_.data(),
                               static_cast<tmsize_t>(band_.size())) < 0) {
        return tiff_failure(source_, "the pixel data cannot be read");
      }
    }
    std::copy_n(band_.data() + (stored - band_top_) * row_bytes_, row_bytes_, out);
    return {};
  }

  // The pixels of a row in the other order.
  void mirror(std::uint8_t* row) const {
    const std::size_t bits = std::size_t{plan_.layout.bit_depth} * samples_per_pixel();
    if (bits % 8 == 0) {
      const std::size_t bytes = bits / 8;
      for (std::size_t x = 0; x < width_ / 2; ++x) {
        std::swap_ranges(row + x * bytes, row + (x + 1) * bytes, row + (width_ - 1 - x) * bytes);
      }
      return;
    }
    // Samples under 8 bits, packed from the high bits.
    const unsigned mask = (1u << bits) - 1;
    const auto get = [&](std::size_t x) {
      return (row[x * bits / 8] >> (8 - bits - x * bits % 8)) & mask;
    };
    std::vector<unsigned> values(width_);
    for (std::size_t x = 0; x < width_; ++x) values[x] = get(width_ - 1 - x);
    std::fill_n(row, row_bytes_, 0);
    for (std::size_t x = 0; x < width_; ++x) {
      row[x * bits / 8] |= static_cast<std::uint8_t>(values[x] << (8 - bits - x * bits % 8));
    }
  }

  // A stored row of a tiled page, from the row of tiles that holds it, read whole when it is
  // first needed: one row of tiles is kept at a time.
  Result<void> read_tiled_row(std::uint8_t* out, std::uint32_t stored) {
    if (!in_band(stored)) {
      band_top_ = stored / tile_length_ * tile_length_;
      band_rows_ = tile_length_;
      DecodeOptions budget;
      budget.byte_budget = budget_;
      if (auto fits = check_budget(ImageFormat::Tiff, {width_, tile_length_}, 8, 2, budget);
          !fits) {
        return std::unexpected(std::move(fits.error()));
      }
      band_.resize(row_bytes_ * tile_length_);
      tile_.resize(static_cast<std::size_t>(TIFFTileSize(tiff_.get())));
      const auto tile_row = static_cast<std::size_t>(TIFFTileRowSize(tiff_.get()));
      const unsigned samples = samples_per_pixel();
      const std::size_t pixel_bits = std::size_t{plan_.layout.bit_depth} * samples;
      for (std::uint32_t x = 0; x < width_; x += tile_width_) {
        const std::uint32_t across = std::min(tile_width_, width_ - x);
        for (unsigned s = 0; s < (plan_.planes ? samples : 1u); ++s) {
          if (TIFFReadTile(tiff_.get(), tile_.data(), x, band_top_, 0,
                           static_cast<std::uint16_t>(s)) < 0) {
            return tiff_failure(source_, "the pixel data cannot be read");
          }
          for (std::uint32_t r = 0; r < tile_length_; ++r) {
            const std::uint8_t* in = tile_.data() + r * tile_row;
            std::uint8_t* out = band_.data() + r * row_bytes_;
            if (!plan_.planes) {
              const std::size_t left = std::size_t{x} * pixel_bits / 8;
              std::copy_n(in, std::min(tile_row, row_bytes_ - left), out + left);
              continue;
            }
            // One 16-bit sample of each pixel, put in its place among the others.
            for (std::size_t px = 0; px < across; ++px) {
              std::copy_n(in + px * 2, 2, out + ((x + px) * samples + s) * 2);
            }
          }
        }
      }
    }
    std::copy_n(band_.data() + (stored - band_top_) * row_bytes_, row_bytes_, out);
    return {};
  }

  // A stored row of a page of 16-bit samples in planes apart, from the strip of each plane that
  // holds it, read whole and interleaved when it is first needed: one strip a plane is kept.
  Result<void> read_planes_row(std::uint8_t* out, std::uint32_t stored) {
    if (!in_band(stored)) {
      band_top_ = stored / strip_rows_ * strip_rows_;
      band_rows_ = std::min(strip_rows_, height_ - band_top_);
      DecodeOptions budget;
      budget.byte_budget = budget_;
      if (auto fits = check_budget(ImageFormat::Tiff, {width_, band_rows_}, 8, 2, budget); !fits) {
        return std::unexpected(std::move(fits.error()));
      }
      const unsigned samples = samples_per_pixel();
      const std::size_t plane_row = std::size_t{width_} * 2;
      band_.resize(row_bytes_ * band_rows_);
      tile_.resize(plane_row * band_rows_);
      for (unsigned s = 0; s < samples; ++s) {
        const std::uint32_t strip = TIFFComputeStrip(tiff_.get(), band_top_, s);
        if (TIFFReadEncodedStrip(tiff_.get(), strip, tile_.data(),
                                 static_cast<tmsize_t>(tile_.size())) < 0) {
          return tiff_failure(source_, "the pixel data cannot be read");
        }
        for (std::size_t r = 0; r < band_rows_; ++r) {
          for (std::size_t x = 0; x < width_; ++x) {
            std::copy_n(tile_.data() + r * plane_row + x * 2, 2,
                        band_.data() + r * row_bytes_ + (x * samples + s) * 2);
          }
        }
      }
    }
    std::copy_n(band_.data() + (stored - band_top_) * row_bytes_, row_bytes_, out);
    return {};
  }

  Source source_;
  TiffFile tiff_;
  std::uint64_t budget_ = kDecodeByteBudget;
  std::uint32_t width_ = 0;
  RawPlan plan_;
  std::size_t row_bytes_ = 0;
  std::uint32_t next_ = 0;
  std::uint32_t tile_width_ = 0;
  std::uint32_t tile_length_ = 0;  // 0 for a page in strips
  std::uint32_t height_ = 0;
  std::uint32_t strip_rows_ = 0;
  std::uint32_t band_top_ = 0;
  std::uint32_t band_rows_ = 0;
  std::vector<std::uint8_t> band_;
  std::vector<std::uint8_t> tile_;
};

}  // namespace

Result<std::optional<RawRows>> tiff_raw_rows(Bytes bytes, const DecodeOptions& options) {
  auto rows = std::make_unique<TiffRawRows>(bytes);
  if (auto opened = rows->open(options.byte_budget); !opened) {
    return std::unexpected(std::move(opened.error()));
  }
  std::optional<RawPlan> plan = rows->plan();
  if (!plan) return std::nullopt;
  RawRows raw;
  raw.layout = std::move(plan->layout);
  raw.source = std::move(rows);
  return raw;
}

Result<PixelSize> tiff_size(Bytes bytes) {
  Source source{bytes};
  Result<TiffFile> tiff = open_tiff(source, kDecodeByteBudget);
  if (!tiff) return std::unexpected(std::move(tiff.error()));
  return size_of(tiff->get(), source);
}

Result<ColourType> tiff_colour(Bytes bytes) {
  Source source{bytes};
  Result<TiffFile> tiff = open_tiff(source, kDecodeByteBudget);
  if (!tiff) return std::unexpected(std::move(tiff.error()));
  std::uint16_t photometric = PHOTOMETRIC_RGB;
  TIFFGetField(tiff->get(), TIFFTAG_PHOTOMETRIC, &photometric);
  std::uint16_t extra = 0;
  std::uint16_t* kinds = nullptr;
  TIFFGetFieldDefaulted(tiff->get(), TIFFTAG_EXTRASAMPLES, &extra, &kinds);
  return ColourType{photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE,
                    extra > 0};
}

Result<RgbaImage> decode_tiff(Bytes bytes, const DecodeOptions& options) {
  Source source{bytes};
  Result<TiffFile> tiff = open_tiff(source, options.byte_budget);
  if (!tiff) return std::unexpected(std::move(tiff.error()));
  Result<PixelSize> size = size_of(tiff->get(), source);
  if (!size) return std::unexpected(std::move(size.error()));
  if (auto fits = check_budget(ImageFormat::Tiff, *size, 4, 1, options); !fits) {
    return std::unexpected(std::move(fits.error()));
  }
  char message[1024] = {};
  if (!TIFFRGBAImageOK(tiff->get(), message)) return corrupt(ImageFormat::Tiff, message);
  RgbaImage image = blank_image(*size);
  // Each pixel comes as one 32-bit word holding R in its low byte, then G, B and A.
  static_assert(alignof(std::max_align_t) >= alignof(std::uint32_t));
  auto* words = reinterpret_cast<std::uint32_t*>(image.pixels.data());
  if (!TIFFReadRGBAImageOriented(tiff->get(), size->width, size->height, words, ORIENTATION_TOPLEFT,
                                 1)) {
    return tiff_failure(source, "the pixel data cannot be read");
  }
  if constexpr (std::endian::native == std::endian::big) {
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
      std::swap(image.pixels[i], image.pixels[i + 3]);
      std::swap(image.pixels[i + 1], image.pixels[i + 2]);
    }
  }
  unpremultiply(image.pixels);
  return image;
}

}  // namespace velpra::images::detail
