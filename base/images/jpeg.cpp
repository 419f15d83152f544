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
  // The two loads are separate, so a decode finishing between them may show in one count and not
  // in the other. Relaxed order is enough because no other data depends on the counters.
  return {full_decodes.load(std::memory_order_relaxed),
          scaled_decodes.load(std::memory_order_relaxed)};
}

}  // namespace velpra::images

namespace velpra::images::detail {

void note_jpeg_decode(bool scaled) {
  (scaled ? scaled_decodes : full_decodes).fetch_add(1, std::memory_order_relaxed);
}

namespace {

// Frees the decoder on every return path, including the early ones for errors.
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
  // Checked before the casts below, which would turn a negative side into a huge unsigned one.
  if (width <= 0 || height <= 0) return corrupt(ImageFormat::Jpeg, "the picture has no pixels");
  return JpegHeader{PixelSize{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)},
                colorspace};
}

}  // namespace

// Tries scales from the smallest up and takes the first that covers both sides. For 1000 × 600 to
// cover 300 × 200, 2/8 gives 250 × 150, which is too small, and 3/8 gives 375 × 225, so the result
// is 3.
std::uint32_t jpeg_eighths(PixelSize full, PixelSize cover) {
  for (std::uint32_t eighths = 1; eighths < 8; ++eighths) {
    const PixelSize scaled = jpeg_scaled(full, eighths);
    if (scaled.width >= cover.width && scaled.height >= cover.height) return eighths;
  }
  return 8;
}

// Rounded up, as libjpeg and TurboJPEG size their scaled output.
PixelSize jpeg_scaled(PixelSize full, std::uint32_t eighths) {
  // Widened to 64 bits so that the product can't overflow. Adding 7 rounds up: 33 at 3/8 is (99 +
  // 7) / 8 = 13.
  const auto side = [eighths](std::uint32_t v) {
    return static_cast<std::uint32_t>((std::uint64_t{v} * eighths + 7) / 8);
  };
  return {side(full.width), side(full.height)};
}

// Adobe writes CMYK JPEGs inverted (0 is full ink), which is what libjpeg hands back.
void cmyk_to_rgba(std::span<std::uint8_t> pixels, bool bgra) {
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    // Read before the loop and kept, as this byte becomes the alpha at the end.
    const unsigned k = pixels[i + 3];
    for (std::size_t c = 0; c < 3; ++c) {
      // With inverted ink, colour times black over 255 is already the light value; 127 rounds to
      // nearest. 200 with k = 128 gives 25727 / 255 = 100.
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

Result<ColourType> jpeg_colour(Bytes bytes) {
  Handle handle(tjInitDecompress());
  if (!handle) return corrupt(ImageFormat::Jpeg, "no memory for the decoder");
  Result<JpegHeader> header = read_header(handle.get(), bytes);
  if (!header) return std::unexpected(std::move(header.error()));
  // CMYK and YCCK pictures are reported as not grey, like RGB ones.
  return ColourType{header->colorspace == TJCS_GRAY, false};
}

Result<RgbaImage> decode_jpeg(Bytes bytes, const DecodeOptions& options) {
  Handle handle(tjInitDecompress());
  if (!handle) return corrupt(ImageFormat::Jpeg, "no memory for the decoder");
  Result<JpegHeader> header = read_header(handle.get(), bytes);
  if (!header) return std::unexpected(std::move(header.error()));
  const PixelSize size = options.cover_size
                             ? jpeg_scaled(header->size, jpeg_eighths(header->size, *options.cover_size))
                             : header->size;
  // Tests the scaled size, so a picture too big in full may still fit when a cover size is given.
  // It must precede blank_image, which relies on it.
  if (auto fits = check_budget(ImageFormat::Jpeg, size, 4, 1, options); !fits) {
    return std::unexpected(std::move(fits.error()));
  }
  // TurboJPEG doesn't convert these two to RGB, so they are decoded as CMYK and converted in place
  // afterwards.
  const bool cmyk = header->colorspace == TJCS_CMYK || header->colorspace == TJCS_YCCK;
  RgbaImage image = blank_image(size);
  // TurboJPEG picks the scale from the width and height passed, so they must be rounded as it
  // rounds them. A pitch of 0 means rows without padding.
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
  // Reached only after success, so refused files aren't counted. The sizes are compared, not the
  // scale: a 1 × 1 picture at 1/8 is still 1 × 1 and counts as full.
  note_jpeg_decode(size != header->size);
  return image;
}

}  // namespace velpra::images::detail
