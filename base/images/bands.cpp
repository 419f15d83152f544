/*
 * Hands out a picture's rows from top to bottom through a row source, which either decodes them
 * when asked or copies them from a picture already in memory. Opening checks the header and the
 * budget of a single row, picks the source and settles whether read() or read_raw() works
 * afterwards. Reading and skipping move rows_read_ and the source's own position by the same
 * number, so the two must stay in step. A budget refusal or a source's error while reading or
 * skipping sets failed_, and later calls are then refused.
 */
#include "base/images/bands.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "base/images/decode_counts.h"
#include "base/images/internal.h"

namespace velpra::images {

namespace {
// One count for the whole process, added to by readers on any thread. Relaxed order is enough
// because no other data is published through it.
std::atomic<std::uint64_t> rows_decoded{0};
}  // namespace

std::uint64_t band_rows_decoded() { return rows_decoded.load(std::memory_order_relaxed); }

namespace detail {

// The fallback for a source with no cheaper way to skip: it decodes each row into the same scratch
// row and drops it. The scratch holds four bytes a pixel, so a source relying on this must write
// rows no wider than that.
Result<void> RowSource::skip_rows(std::uint32_t rows, std::uint32_t width) {
  std::vector<std::uint8_t> scratch(std::size_t{width} * 4);
  for (std::uint32_t i = 0; i < rows; ++i) {
    if (auto read = read_rows(scratch.data(), 1); !read) return read;
  }
  return {};
}

namespace {

// Raw rows that are all in memory already, with next_ as the row to give next. It checks no bounds
// and relies on the reader clamping each request to the rows left.
class WholeRawRows final : public RowSource {
 public:
  WholeRawRows(std::vector<std::uint8_t> rows, std::uint32_t width, std::size_t row_bytes)
      : rows_(std::move(rows)), width_(width), row_bytes_(row_bytes) {}

  Result<void> read_rows(std::uint8_t* out, std::uint32_t rows) override {
    std::copy_n(rows_.data() + next_ * row_bytes_, rows * row_bytes_, out);
    next_ += rows;
    return {};
  }
  Result<void> skip_rows(std::uint32_t rows, std::uint32_t) override {
    next_ += rows;
    return {};
  }
  // Answered here because a reader over these rows may still be marked as streaming, and the whole
  // picture is held either way.
  bool buffers_whole_picture() const override { return true; }
  std::uint32_t row_width() const override { return width_; }

 private:
  std::vector<std::uint8_t> rows_;
  std::uint32_t width_;
  std::size_t row_bytes_;
  std::size_t next_ = 0;
};

}  // namespace

std::unique_ptr<RowSource> whole_raw_rows(std::vector<std::uint8_t> rows, std::uint32_t width,
                                          std::size_t row_bytes) {
  return std::make_unique<WholeRawRows>(std::move(rows), width, row_bytes);
}

}  // namespace detail

namespace {

using detail::Result;

// A picture decoded whole, handed out in bands: the formats without a row decoder.
class WholePicture final : public detail::RowSource {
 public:
  explicit WholePicture(RgbaImage image) : image_(std::move(image)) {}

  Result<void> read_rows(std::uint8_t* out, std::uint32_t rows) override {
    const std::size_t stride = std::size_t{image_.width} * 4;
    std::memcpy(out, image_.pixels.data() + std::size_t{next_} * stride, rows * stride);
    next_ += rows;
    return {};
  }
  Result<void> skip_rows(std::uint32_t rows, std::uint32_t) override {
    next_ += rows;
    return {};
  }
  std::uint32_t row_width() const override { return image_.width; }

 private:
  RgbaImage image_;
  std::uint32_t next_ = 0;
};

Result<std::unique_ptr<detail::RowSource>> whole_picture(std::span<const std::uint8_t> bytes,
                                                         const DecodeOptions& options) {
  DecodeOptions whole = options;
  // Bands have the header's size and are RGBA, so a scaled or BGRA decode asked for in the options
  // would hand out the wrong bytes.
  whole.cover_size.reset();
  whole.jpeg_bgra = false;
  auto decoded = decode(bytes, whole);
  if (!decoded) return std::unexpected(std::move(decoded.error()));
  return std::unique_ptr<detail::RowSource>(
      std::make_unique<WholePicture>(std::move(decoded->frames.front().image)));
}

}  // namespace

std::expected<BandReader, CodecError> BandReader::start(std::span<const std::uint8_t> bytes,
                                                        ImageFormat format, PixelSize size,
                                                        const DecodeOptions& options) {
  auto colour = read_colour_type(bytes);
  if (!colour) return std::unexpected(std::move(colour.error()));
  BandReader reader;
  reader.format_ = format;
  reader.colour_type_ = *colour;
  reader.size_ = size;
  reader.byte_budget_ = options.byte_budget;
  return reader;
}

std::expected<BandReader, CodecError> BandReader::open(std::span<const std::uint8_t> bytes,
                                                       const DecodeOptions& options) {
  auto info = read_info(bytes);
  if (!info) return std::unexpected(std::move(info.error()));
  // One row at four bytes a pixel: a width of 1000 needs 4000 bytes. A budget too small for that
  // could never give a band, so it is refused before a decoder is set up.
  if (auto row = detail::check_budget(info->format, {info->size.width, 1}, 4, 1, options); !row) {
    return std::unexpected(std::move(row.error()));
  }
  auto started = start(bytes, info->format, info->size, options);
  if (!started) return std::unexpected(std::move(started.error()));
  BandReader reader = std::move(*started);
  // Bands are always of the whole size.
  DecodeOptions full = options;
  full.cover_size.reset();
  // A null source counts as success and means that no row decoder takes the picture; the whole
  // decode below then steps in. An error ends the opening instead.
  Result<std::unique_ptr<detail::RowSource>> source = std::unique_ptr<detail::RowSource>{};
  if (info->format == ImageFormat::Jpeg) source = detail::jpeg_rows(bytes, full);
  if (info->format == ImageFormat::Png) source = detail::png_rows(bytes, full);
  if (!source) return std::unexpected(std::move(source.error()));
  // Taken before the whole decode fills the pointer, after which the two cases look alike.
  reader.streams_ = *source != nullptr;
  if (!*source) {
    source = whole_picture(bytes, options);
    if (!source) return std::unexpected(std::move(source.error()));
  }
  reader.source_ = std::move(*source);
  return reader;
}

std::expected<BandReader, CodecError> BandReader::open_raw(std::span<const std::uint8_t> bytes,
                                                           const DecodeOptions& options) {
  auto info = read_info(bytes);
  if (!info) return std::unexpected(std::move(info.error()));
  // Eight bytes a pixel covers the widest raw pixel, four samples of 16 bits. Pictures that end up
  // as RGBA through open() have to pass this check too.
  if (auto row = detail::check_budget(info->format, {info->size.width, 1}, 8, 1, options); !row) {
    return std::unexpected(std::move(row.error()));
  }
  const auto raw_rows = [&]() -> detail::Result<std::optional<detail::RawRows>> {
    switch (info->format) {
      case ImageFormat::Png: {
        auto png = detail::png_raw_rows(bytes, options);
        if (!png) return std::unexpected(std::move(png.error()));
        return std::optional(std::move(*png));
      }
      case ImageFormat::Pnm:
        return detail::pnm_raw_rows(bytes, options);
      case ImageFormat::Bmp:
        return detail::bmp_raw_rows(bytes, options);
      case ImageFormat::Gif:
        return detail::gif_raw_rows(bytes, options);
      case ImageFormat::Tiff:
        return detail::tiff_raw_rows(bytes, options);
      case ImageFormat::Ico:
        return detail::ico_raw_rows(bytes, options);
      default:
        return std::nullopt;
    }
  };
  auto raw = raw_rows();
  if (!raw) return std::unexpected(std::move(raw.error()));
  // Having no raw layout is not an error: the reader comes back without raw_layout_, and its rows
  // are read with read().
  if (!*raw) return open(bytes, options);
  auto started = start(bytes, info->format, info->size, options);
  if (!started) return std::unexpected(std::move(started.error()));
  BandReader reader = std::move(*started);
  reader.streams_ = (*raw)->streams;
  reader.raw_layout_ = std::move((*raw)->layout);
  reader.source_ = std::move((*raw)->source);
  return reader;
}

bool BandReader::buffers_whole_picture() const {
  return !streams_ || source_->buffers_whole_picture();
}

// Defaulted here rather than in the header, where RowSource is only declared and the unique_ptr
// could not destroy it.
BandReader::BandReader(BandReader&&) noexcept = default;
BandReader& BandReader::operator=(BandReader&&) noexcept = default;
BandReader::~BandReader() = default;

std::expected<void, CodecError> BandReader::read(std::uint32_t rows, RgbaImage& band) {
  if (raw_layout_) return detail::corrupt(format_, "the reader gives raw rows");
  if (failed_) return detail::corrupt(format_, "an earlier band failed");
  // rows_read_ never passes the height, so the subtraction cannot wrap. With 7 of 10 rows read, a
  // request for 7 gives 3 and the next one gives 0.
  rows = std::min(rows, size_.height - rows_read_);
  DecodeOptions budget;
  budget.byte_budget = byte_budget_;
  if (rows > 0) {
    // Checked before the band is touched, so a refusal leaves the caller's last band as it was.
    if (auto fits = detail::check_budget(format_, {size_.width, rows}, 4, 1, budget); !fits) {
      failed_ = true;
      return std::unexpected(std::move(fits.error()));
    }
  }
  band.width = size_.width;
  band.height = rows;
  band.pixels.resize(std::size_t{size_.width} * rows * 4);
  // Past the bottom the call succeeds with an empty band, which is how a caller can see the end.
  if (rows == 0) return {};
  if (auto read = source_->read_rows(band.pixels.data(), rows); !read) {
    failed_ = true;
    return std::unexpected(std::move(read.error()));
  }
  rows_read_ += rows;
  rows_decoded.fetch_add(rows, std::memory_order_relaxed);
  return {};
}

std::expected<void, CodecError> BandReader::read_raw(std::uint32_t rows,
                                                     std::vector<std::uint8_t>& band) {
  if (!raw_layout_) return detail::corrupt(format_, "the reader gives RGBA rows");
  if (failed_) return detail::corrupt(format_, "an earlier band failed");
  rows = std::min(rows, size_.height - rows_read_);
  // Raw rows take whole bytes: 10 pixels of 1 bit need 2 bytes.
  const std::size_t row_bytes = raw_layout_->row_bytes(size_.width);
  band.resize(row_bytes * rows);
  if (rows == 0) return {};
  DecodeOptions budget;
  budget.byte_budget = byte_budget_;
  if (auto fits = detail::check_budget(format_, {size_.width, rows}, 8, 1, budget); !fits) {
    failed_ = true;
    return std::unexpected(std::move(fits.error()));
  }
  if (auto read = source_->read_rows(band.data(), rows); !read) {
    failed_ = true;
    return std::unexpected(std::move(read.error()));
  }
  rows_read_ += rows;
  rows_decoded.fetch_add(rows, std::memory_order_relaxed);
  return {};
}

// Serves raw and RGBA readers alike, and needs no budget check since no band is allocated for the
// rows passed over.
std::expected<void, CodecError> BandReader::skip(std::uint32_t rows) {
  if (failed_) return detail::corrupt(format_, "an earlier band failed");
  rows = std::min(rows, size_.height - rows_read_);
  if (rows == 0) return {};
  if (auto skipped = source_->skip_rows(rows, size_.width); !skipped) {
    failed_ = true;
    return std::unexpected(std::move(skipped.error()));
  }
  rows_read_ += rows;
  rows_decoded.fetch_add(rows, std::memory_order_relaxed);
  return {};
}

}  // namespace velpra::images
