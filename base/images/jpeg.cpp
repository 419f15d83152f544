// JPEG through TurboJPEG, with decoding at a reduced DCT scale when a smaller size will do.

#include <turbojpeg.h>

#include <atomic>
#include <memory>
#include <utility>
#include <string_view>

#include "base/images/decode_counts.h"
#include "base/images/internal.h"

namespace velpra::images {
namespace {
std::atomic<std::uint64_t> full_decodes{0};
std::atomic<std::uint64_t> scaled_decodes{0};
}  // namespace

JpegDecodeCounts jpeg_decode_counts() {
  return {full_decodes.load(std::memory_order_relaxed),
          scaled_decodes.load(std::memory_order_relaxed)};
}

}  // namespace velpra::images

namespace velpra::images::detail {

namespace {

struct HandleDeleter {
  void operator()(void* handle) const { tjDestroy(handle); }
};
using Handle = std::unique_ptr<void, HandleDeleter>;

struct JpegHeader {
  PixelSize size;
  int colorspace = TJCS_RGB;
};

Result<JpegHeader> read_header(tjhandle handle, Bytes bytes) {
  int width = 0;
  int height = 0;
  int subsampling = 0;
  int colorspace = 0;
  if (tjDecompressHeader3(handle, bytes.data(), bytes.size(), &width, &height, &subsampling,
                          &colorspace) != 0) {
    return corrupt(ImageFormat::Jpeg, tjGetErrorStr2(handle));
  }
  if (width <= 0 || height <= 0) return corrupt(ImageFormat::Jpeg, "the picture has no pixels");
  return JpegHeader{PixelSize{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)},
                colorspace};
}

// The smallest DCT scale whose output still covers `cover` in both directions; full size when
// none of the reduced scales does.
PixelSize scaled_size(PixelSize full, PixelSize cover) {
  int count = 0;
  const tjscalingfactor* factors = tjGetScalingFactors(&count);
  PixelSize best = full;
  for (int i = 0; i < count; ++i) {
    const tjscalingfactor factor = factors[i];
    if (factor.num > factor.denom) continue;
    const auto width = static_cast<std::uint32_t>(TJSCALED(static_cast<int>(full.width), factor));
    const auto height = static_cast<std::uint32_t>(TJSCALED(static_cast<int>(full.height), factor));
    if (width >= cover.width && height >= cover.height &&
        std::uint64_t{width} * height < std::uint64_t{best.width} * best.height) {
      best = PixelSize{width, height};
    }
  }
  return best;
}

}  // namespace

// Adobe writes CMYK JPEGs inverted (0 is full ink), which is what libjpeg hands back.
void cmyk_to_rgba(std::span<std::uint8_t> pixels, bool bgra) {
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    const unsigned k = pixels[i + 3];
    for (std::size_t c = 0; c < 3; ++c) {
      pixels[i + c] = static_cast<std::uint8_t>((pixels[i + c] * k + 127) / 255);
    }
    if (bgra) std::swap(pixels[i], pixels[i + 2]);
    pixels[i + 3] = 255;
  }
}

Result<PixelSize> jpeg_size(Bytes bytes) {
  Handle handle(tjInitDecompress());
  if (!handle) return corrupt(ImageFormat::Jpeg, "no memory for the decoder");
  Result<JpegHeader> header = read_header(handle.get(), bytes);
  if (!header) return std::unexpected(std::move(header.error()));
  return header->size;
}

Result<RgbaImage> decode_jpeg(Bytes bytes, const DecodeOptions& options) {
  Handle handle(tjInitDecompress());
  if (!handle) return corrupt(ImageFormat::Jpeg, "no memory for the decoder");
  Result<JpegHeader> header = read_header(handle.get(), bytes);
  if (!header) return std::unexpected(std::move(header.error()));
  const PixelSize size =
      options.cover_size ? scaled_size(header->size, *options.cover_size) : header->size;
  if (auto fits = check_budget(ImageFormat::Jpeg, size, 4, 1, options); !fits) {
    return std::unexpected(std::move(fits.error()));
  }
  const bool cmyk = header->colorspace == TJCS_CMYK || header->colorspace == TJCS_YCCK;
  RgbaImage image = blank_image(size);
  if (tjDecompress2(handle.get(), bytes.data(), bytes.size(), image.pixels.data(),
                    static_cast<int>(size.width), 0, static_cast<int>(size.height),
                    cmyk ? TJPF_CMYK : (options.jpeg_bgra ? TJPF_BGRA : TJPF_RGBA), 0) != 0) {
    const std::string_view message = tjGetErrorStr2(handle.get());
    // Warnings still give a whole picture and are common in files that show fine elsewhere
    // ("extraneous bytes before marker"); only a file cut short is refused.
    if (tjGetErrorCode(handle.get()) != TJERR_WARNING) {
      return corrupt(ImageFormat::Jpeg, std::string(message));
    }
    if (message.starts_with("Premature end of JPEG file")) return ends_early(ImageFormat::Jpeg);
  }
  if (cmyk) cmyk_to_rgba(image.pixels, options.jpeg_bgra);
  (size == header->size ? full_decodes : scaled_decodes).fetch_add(1, std::memory_order_relaxed);
  return image;
}

}  // namespace velpra::images::detail
