#include "base/images/decode.h"

#include <fmt/format.h>

#include "base/images/internal.h"

namespace velpra::images {

namespace detail {

std::unexpected<CodecError> corrupt(ImageFormat format, std::string detail) {
  return std::unexpected(CodecError{CodecErrorKind::Corrupt, format, std::move(detail)});
}

std::unexpected<CodecError> ends_early(ImageFormat format) {
  return corrupt(format, "the data ends too early");
}

Result<void> check_budget(ImageFormat format, PixelSize size, std::uint64_t bytes_per_pixel,
                          std::uint64_t count, const DecodeOptions& options) {
  if (size.width == 0 || size.height == 0) {
    return corrupt(format, fmt::format("the picture is {} x {} pixels", size.width, size.height));
  }
  // Dividing the budget down avoids overflow for any 32-bit width and height.
  const std::uint64_t budget = options.byte_budget;
  const std::uint64_t per_row = std::uint64_t{size.width} * bytes_per_pixel;
  const bool fits =
      count != 0 && per_row <= budget / count && size.height <= budget / count / per_row;
  if (!fits) {
    return std::unexpected(
        CodecError{CodecErrorKind::TooLarge, format,
                   fmt::format("{} x {} pixels need more than the {} bytes allowed", size.width,
                               size.height, budget)});
  }
  return {};
}

RgbaImage blank_image(PixelSize size) {
  return RgbaImage{size.width, size.height,
                   std::vector<std::uint8_t>(std::size_t{size.width} * size.height * 4)};
}

std::uint16_t read_u16le(Bytes bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

std::uint32_t read_u32le(Bytes bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 |
         std::uint32_t{bytes[at + 2]} << 16 | std::uint32_t{bytes[at + 3]} << 24;
}

}  // namespace detail

namespace {

using detail::Result;

std::unexpected<CodecError> unsupported(ImageFormat format) {
  return std::unexpected(CodecError{CodecErrorKind::UnsupportedFormat, format, {}});
}

Result<PixelSize> size_of(ImageFormat format, detail::Bytes bytes) {
  switch (format) {
    case ImageFormat::Png:
      return detail::png_size(bytes);
    case ImageFormat::Jpeg:
      return detail::jpeg_size(bytes);
    case ImageFormat::Gif:
      return detail::gif_size(bytes);
    case ImageFormat::WebP:
      return detail::webp_size(bytes);
    case ImageFormat::Tiff:
      return detail::tiff_size(bytes);
    case ImageFormat::Bmp:
      return detail::bmp_size(bytes);
    case ImageFormat::Ico:
      return detail::ico_size(bytes);
    case ImageFormat::Pnm:
      return detail::pnm_size(bytes);
    default:
      return unsupported(format);
  }
}

Result<std::vector<Frame>> one_frame(Result<RgbaImage> image) {
  if (!image) return std::unexpected(std::move(image.error()));
  std::vector<Frame> frames;
  frames.push_back(Frame{std::move(*image), std::chrono::milliseconds{0}});
  return frames;
}

Result<std::vector<Frame>> frames_of(ImageFormat format, detail::Bytes bytes,
                                     const DecodeOptions& options) {
  switch (format) {
    case ImageFormat::Png:
      return one_frame(detail::decode_png(bytes, options));
    case ImageFormat::Jpeg:
      return one_frame(detail::decode_jpeg(bytes, options));
    case ImageFormat::Gif:
      return detail::decode_gif(bytes, options);
    case ImageFormat::WebP:
      return detail::decode_webp(bytes, options);
    case ImageFormat::Tiff:
      return one_frame(detail::decode_tiff(bytes, options));
    case ImageFormat::Bmp:
      return one_frame(detail::decode_bmp(bytes, options));
    case ImageFormat::Ico:
      return one_frame(detail::decode_ico(bytes, options));
    case ImageFormat::Pnm:
      return one_frame(detail::decode_pnm(bytes, options));
    default:
      return unsupported(format);
  }
}

std::unexpected<CodecError> unknown() {
  return std::unexpected(CodecError{CodecErrorKind::UnknownFormat, std::nullopt, {}});
}

}  // namespace

std::expected<ImageInfo, CodecError> read_info(std::span<const std::uint8_t> bytes) {
  const std::optional<ImageFormat> format = sniff_format(bytes);
  if (!format) return unknown();
  Result<PixelSize> size = size_of(*format, bytes);
  if (!size) return std::unexpected(std::move(size.error()));
  if (size->width == 0 || size->height == 0) {
    return detail::corrupt(*format,
                           fmt::format("the picture is {} x {} pixels", size->width, size->height));
  }
  return ImageInfo{*format, *size};
}

std::expected<DecodedImage, CodecError> decode(std::span<const std::uint8_t> bytes,
                                               const DecodeOptions& options) {
  const std::optional<ImageFormat> format = sniff_format(bytes);
  if (!format) return unknown();
  Result<std::vector<Frame>> frames = frames_of(*format, bytes, options);
  if (!frames) return std::unexpected(std::move(frames.error()));
  const bool bgra = *format == ImageFormat::Jpeg && options.jpeg_bgra;
  return DecodedImage{*format, std::move(*frames), bgra};
}

}  // namespace velpra::images
