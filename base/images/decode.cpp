/*
 * Recognises a picture's format from its leading bytes and passes the work to that format's
 * reader, with the helpers those readers share for errors, budgets and little-endian numbers. A
 * decode reads the size, settles whether a reduced decode applies, plans its pixel memory, waits
 * for that share of a process-wide pool and then decodes. The order matters, because the share has
 * to be held before pixels are allocated. The pool, guarded by its mutex, is the state that
 * concurrent decodes have in common.
 */
#include "base/images/decode.h"

#include <fmt/format.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "base/images/internal.h"

namespace velpra::images {

namespace detail {

std::unexpected<CodecError> corrupt(ImageFormat format, std::string detail) {
  return std::unexpected(CodecError{CodecErrorKind::Corrupt, format, std::move(detail)});
}

std::unexpected<CodecError> ends_early(ImageFormat format) {
  return corrupt(format, "the data ends too early");
}

// A comma goes in front of a digit when the digits left, itself included, are a multiple of three:
// in 1234567 that is before the 2 and the 5, giving 1,234,567.
std::string grouped(std::uint64_t count) {
  const std::string digits = std::to_string(count);
  std::string text;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i != 0 && (digits.size() - i) % 3 == 0) text.push_back(',');
    text.push_back(digits[i]);
  }
  return text;
}

// Only whole mebibytes are shortened: 536870912 gives "512 MiB", while 1572864 gives "1,572,864
// bytes".
std::string byte_text(std::uint64_t bytes) {
  constexpr std::uint64_t kMiB = 1024 * 1024;
  if (bytes != 0 && bytes % kMiB == 0) return grouped(bytes / kMiB) + " MiB";
  return grouped(bytes) + (bytes == 1 ? " byte" : " bytes");
}

// The number of pictures that must fit is count; frames serves the error text alone. A zero side
// is Corrupt, not TooLarge, and bytes_per_pixel must not be zero, since the row size is a divisor
// below.
Result<void> check_budget(ImageFormat format, PixelSize size, std::uint64_t bytes_per_pixel,
                          std::uint64_t count, const DecodeOptions& options,
                          std::uint64_t frames) {
  if (size.width == 0 || size.height == 0) {
    return corrupt(format, fmt::format("the picture is {} x {} pixels", size.width, size.height));
  }
  // Dividing the budget down avoids overflow for any 32-bit width and height.
  const std::uint64_t budget = options.byte_budget;
  const std::uint64_t per_row = std::uint64_t{size.width} * bytes_per_pixel;
  // The tests run in this order so that neither division is by zero. With 512 MiB, one picture and
  // 4 bytes a pixel, a width of 20000 makes rows of 80000 bytes, so a height of 6710 fits and 6711
  // does not.
  const bool fits =
      count != 0 && per_row <= budget / count && size.height <= budget / count / per_row;
  if (!fits) {
    const std::string what =
        frames > 1 ? fmt::format("{} frames of {} x {} pixels", grouped(frames), size.width,
                                 size.height)
                   : fmt::format("{} x {} pixels", size.width, size.height);
    return std::unexpected(CodecError{CodecErrorKind::TooLarge, format,
                                      fmt::format("{} need more than the {} allowed", what,
                                                  byte_text(budget))});
  }
  return {};
}

// The vector starts zeroed, so the picture is transparent black. There is no budget check here,
// and the width is widened first so that the product is not computed in 32 bits.
RgbaImage blank_image(PixelSize size) {
  return RgbaImage{size.width, size.height,
                   std::vector<std::uint8_t>(std::size_t{size.width} * size.height * 4)};
}

// Neither reader checks bounds: the caller must make sure that the last byte read, at + 1 here and
// at + 3 below, lies inside the data.
std::uint16_t read_u16le(Bytes bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

std::uint32_t read_u32le(Bytes bytes, std::size_t at) {
  // Each byte is widened to unsigned before its shift, so a top byte of 0x80 or more does not
  // reach the sign bit of an int.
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
    // Formats that are recognised but have no reader here end up as UnsupportedFormat.
    default:
      return unsupported(format);
  }
}

// Fits the single-picture decoders to the frame list that animations return; an error passes
// through unchanged.
Result<std::vector<Frame>> one_frame(Result<RgbaImage> image) {
  if (!image) return std::unexpected(std::move(image.error()));
  std::vector<Frame> frames;
  frames.push_back(Frame{std::move(*image), std::chrono::milliseconds{0}});
  return frames;
}

Result<std::vector<Frame>> frames_of(ImageFormat format, detail::Bytes bytes,
                                     const std::optional<detail::ReducedDecode>& reduced,
                                     const DecodeOptions& options) {
  // The caller settles on the reduced decode beforehand, because the memory plan depends on it
  // too.
  if (reduced) return one_frame(detail::decode_reduced(format, bytes, *reduced, options));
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

// Both numbers are read and changed under lock. As a hold is capped at the limit and waits for
// room, held stays within kConcurrentDecodeBytes.
struct MemoryPool {
  std::mutex lock;
  std::condition_variable freed;
  std::uint64_t held = 0;
  std::size_t waiting = 0;
};

MemoryPool& memory_pool() {
  // A function-local static is built once, on first use, even when several threads arrive
  // together.
  static MemoryPool pool;
  return pool;
}

// What the decode will allocate for its pixels, as its decoder's own checks count it; nothing
// when those checks refuse it before allocating.
std::uint64_t planned_bytes(ImageFormat format, detail::Bytes bytes, PixelSize size,
                            const std::optional<detail::ReducedDecode>& reduced,
                            const DecodeOptions& options) {
  const std::uint64_t budget = options.byte_budget;
  const auto pictures = [budget](PixelSize s, std::uint64_t count) -> std::uint64_t {
    const std::uint64_t pixels = std::uint64_t{s.width} * s.height;
    // Dividing the budget keeps the products below from overflowing. A plan of 0 takes no share of
    // the pool.
    if (pixels == 0 || pixels > budget / 4 || count > budget / (pixels * 4)) return 0;
    return pixels * 4 * count;
  };
  if (reduced) return pictures(reduced->size, 1) + std::uint64_t{reduced->rows.width} * 36;
  // Two pictures are added to the frame count: a 100 x 100 GIF of 10 frames plans 40,000 × 12 =
  // 480,000 bytes.
  if (format == ImageFormat::Gif) return pictures(size, detail::gif_frame_count(bytes) + 2);
  // A still picture, or an animation's canvases before its frames are counted.
  if (format == ImageFormat::WebP) return pictures(size, 3);
  return pictures(size, 1);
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

std::expected<ColourType, CodecError> read_colour_type(std::span<const std::uint8_t> bytes) {
  const std::optional<ImageFormat> format = sniff_format(bytes);
  if (!format) return unknown();
  switch (*format) {
    case ImageFormat::Png:
      return detail::png_colour(bytes);
    case ImageFormat::Jpeg:
      return detail::jpeg_colour(bytes);
    case ImageFormat::WebP:
      return detail::webp_colour(bytes);
    case ImageFormat::Tiff:
      return detail::tiff_colour(bytes);
    case ImageFormat::Bmp:
      return detail::bmp_colour(bytes);
    case ImageFormat::Pnm:
      return detail::pnm_colour(bytes);
    case ImageFormat::Gif:
    case ImageFormat::Ico:
      // Answered from the signature alone, so a GIF or icon that is damaged further on still gets
      // this result.
      return ColourType{};
    default:
      return unsupported(*format);
  }
}

std::expected<void, CodecError> check_decode_budget(ImageFormat format, PixelSize size,
                                                    std::uint64_t byte_budget) {
  DecodeOptions options;
  options.byte_budget = byte_budget;
  // Counts one picture at 4 bytes a pixel. A zero width or height comes back as Corrupt.
  return detail::check_budget(format, size, 4, 1, options);
}

// An empty optional tells the caller to read the whole file and use decode, which then reports any
// error itself; a header whose size cannot be read from head ends that way too. Once the reduced
// decode is settled, failures are final and come back as errors.
std::optional<std::expected<DecodedImage, CodecError>> decode_streamed(
    std::span<const std::uint8_t> head, std::FILE* file, const DecodeOptions& options) {
  const std::optional<ImageFormat> format = sniff_format(head);
  // This also turns away an unrecognised head, as an empty optional differs from Png, so format
  // can be dereferenced afterwards.
  if (format != ImageFormat::Png) return std::nullopt;
  Result<PixelSize> size = size_of(*format, head);
  if (!size) return std::nullopt;
  const std::optional<detail::ReducedDecode> reduced =
      detail::reduced_decode(*format, head, *size, options);
  if (!reduced) return std::nullopt;
  const DecodeMemoryHold hold(planned_bytes(*format, head, *size, reduced, options));
  if (std::fseek(file, 0, SEEK_SET) != 0) return detail::corrupt(*format, "the file cannot be read");
  Result<std::vector<Frame>> frames =
      one_frame(detail::decode_reduced(*format, head, *reduced, options, file));
  if (!frames) return std::unexpected(std::move(frames.error()));
  return DecodedImage{*format, std::move(*frames), false};
}

// Without the cap, a share above the limit would wait for ever; capped, it waits until nothing
// else is held. A thread should not construct a second hold while it keeps one, since it could end
// up waiting for itself.
DecodeMemoryHold::DecodeMemoryHold(std::uint64_t bytes)
    : bytes_(std::min(bytes, kConcurrentDecodeBytes)) {
  if (bytes_ == 0) return;
  MemoryPool& pool = memory_pool();
  std::unique_lock guard(pool.lock);
  const auto room = [&] { return pool.held + bytes_ <= kConcurrentDecodeBytes; };
  if (!room()) {
    ++pool.waiting;
    // The wait gives up the lock while asleep and tests room again under it, so the addition below
    // follows a valid check. With 400 of 512 MiB held, a share of 200 waits until held is at most
    // 312.
    pool.freed.wait(guard, room);
    --pool.waiting;
  }
  pool.held += bytes_;
}

DecodeMemoryHold::~DecodeMemoryHold() {
  if (bytes_ == 0) return;
  MemoryPool& pool = memory_pool();
  {
    std::lock_guard guard(pool.lock);
    pool.held -= bytes_;
  }
  // Waiters need different amounts, so all are woken: a single wake-up could go to one that still
  // does not fit while another would.
  pool.freed.notify_all();
}

DecodeMemoryState decode_memory_state() {
  MemoryPool& pool = memory_pool();
  // One lock covers both numbers, so they belong to the same moment, though they may change as
  // soon as it is released.
  std::lock_guard guard(pool.lock);
  return {pool.held, pool.waiting};
}

std::expected<DecodedImage, CodecError> decode(std::span<const std::uint8_t> bytes,
                                               const DecodeOptions& options) {
  const std::optional<ImageFormat> format = sniff_format(bytes);
  if (!format) return unknown();
  std::optional<detail::ReducedDecode> reduced;
  std::uint64_t planned = 0;
  // A size that cannot be read is not returned as an error here: the plan stays 0, and the decoder
  // meets the bad data and reports it.
  if (Result<PixelSize> size = size_of(*format, bytes); size) {
    reduced = detail::reduced_decode(*format, bytes, *size, options);
    planned = planned_bytes(*format, bytes, *size, reduced, options);
  }
  // Held until the function returns, so the share covers the decode and not the time the caller
  // keeps the pixels.
  const DecodeMemoryHold hold(planned);
  Result<std::vector<Frame>> frames = frames_of(*format, bytes, reduced, options);
  if (!frames) return std::unexpected(std::move(frames.error()));
  const bool bgra = *format == ImageFormat::Jpeg && options.jpeg_bgra;
  return DecodedImage{*format, std::move(*frames), bgra};
}

}  // namespace velpra::images
