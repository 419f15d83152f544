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

}  // namespace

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
