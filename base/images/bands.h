#pragma once
// Decoding a picture a band of rows at a time, top to bottom, so that a tall page can be cut into
// tiles without ever holding all of its pixels: JPEG by scanlines and PNG without interlacing by
// rows. Other formats, and interlaced PNGs, are decoded whole when opened and handed out in bands
// from that picture. The rows equal those of `decode` at full size. A reader belongs to one
// thread at a time.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "base/images/codec_error.h"
#include "base/images/decode.h"
#include "base/images/image_format.h"
#include "base/images/pixels.h"
#include "base/images/png.h"

namespace velpra::images {

namespace detail {
class RowSource;
}

class BandReader {
 public:
  // Reads the header of the picture in `bytes`, which must outlive the reader. The budget of
  // `options` bounds one band (or the whole picture where it is decoded whole).
  static std::expected<BandReader, CodecError> open(std::span<const std::uint8_t> bytes,
                                                    const DecodeOptions& options = {});
  // The same, but the rows come in the picture's own layout (read_raw) instead of RGBA, as a PNG
  // row of that layout holds them: a PNG's bit depth, palette and transparency as stored; a PNM's
  // samples over 8 bits and its bits; a BMP's or a GIF's palette; a TIFF's 16-bit samples, bits
  // and palette. Pictures of no such layout (JPEG, WebP, 8-bit RGB(A) and grey) give RGBA as
  // open() does.
  static std::expected<BandReader, CodecError> open_raw(std::span<const std::uint8_t> bytes,
                                                        const DecodeOptions& options = {});

  BandReader(BandReader&&) noexcept;
  BandReader& operator=(BandReader&&) noexcept;
  ~BandReader();

  ImageFormat format() const { return format_; }
  PixelSize size() const { return size_; }
  // How the picture stores its colours (the bands are RGBA all the same).
  ColourType colour_type() const { return colour_type_; }
  // The picture's own layout when the reader hands out raw rows (open_raw), else none.
  const std::optional<PngLayout>& raw_layout() const { return raw_layout_; }
  std::uint32_t rows_read() const { return rows_read_; }
  // Whether rows are decoded as they are asked for rather than all at the opening.
  bool streams() const { return streams_; }
  // Whether the decoder holds data of the whole picture all the same (a progressive JPEG keeps its
  // coefficients), so that more readers of one picture cost more than one whole decode.
  bool buffers_whole_picture() const;

  // The next `rows` rows (fewer at the bottom, none past it) as RGBA into `band`, which is resized
  // to the picture's width and the rows given. Fails on damaged or truncated data; after a failure
  // the reader gives nothing more.
  std::expected<void, CodecError> read(std::uint32_t rows, RgbaImage& band);
  // The next `rows` rows (fewer at the bottom) as raw rows of raw_layout() into `band`, resized
  // to them. Only for a reader with a raw layout; the same failures as read().
  std::expected<void, CodecError> read_raw(std::uint32_t rows, std::vector<std::uint8_t>& band);
  // Passes over the next `rows` rows (fewer at the bottom) without handing them out; a JPEG
  // skips their colour conversion and most of their decoding.
  std::expected<void, CodecError> skip(std::uint32_t rows);

 private:
  BandReader() = default;
  // A reader of the picture's format, size and colour type, with no rows to give yet.
  static std::expected<BandReader, CodecError> start(std::span<const std::uint8_t> bytes,
                                                     ImageFormat format, PixelSize size,
                                                     const DecodeOptions& options);
  std::unique_ptr<detail::RowSource> source_;
  ImageFormat format_ = ImageFormat::Png;
  PixelSize size_;
  ColourType colour_type_;
  std::optional<PngLayout> raw_layout_;
  std::uint32_t rows_read_ = 0;
  bool streams_ = false;
  bool failed_ = false;
  std::uint64_t byte_budget_ = kDecodeByteBudget;
};

}  // namespace velpra::images
