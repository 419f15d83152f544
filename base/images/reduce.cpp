// Pictures decoded smaller than their own size for a caller that draws them smaller: a cover of a
// huge page, a tall page drawn a screen wide. Rows are read one at a time and averaged a box at a
// time, so that a hostile or huge picture costs the small result and one row, not its own size.

#include <algorithm>
#include <vector>

#include "base/images/internal.h"
#include "base/images/resample.h"

namespace velpra::images::detail {

namespace {

// The widest box whose result still covers twice `cover` in both directions, so that the tent
// resampler after it still makes the last step and pictures look as they did when resampled
// whole, and whose last, narrower boxes shift the picture by at most a quarter of a pixel of
// `cover` (the resampler takes each box for a whole one): a tile of 4,096 rows drawn 683 rows
// tall is not averaged by threes into 1,366 rows.
std::uint32_t box_side(PixelSize size, PixelSize cover) {
  if (cover.width == 0 || cover.height == 0) return 1;
  const std::uint32_t widest = std::min(size.width / cover.width, size.height / cover.height) / 2;
  const auto true_enough = [](std::uint32_t side, std::uint32_t length, std::uint32_t drawn) {
    return std::uint64_t{length % side} * drawn * 4 <= length;
  };
  for (std::uint32_t side = widest; side >= 2; --side) {
    if (true_enough(side, size.width, cover.width) && true_enough(side, size.height, cover.height)) {
      return side;
    }
  }
  return 1;
}

bool interlaced_png(Bytes bytes) {
  // Signature, IHDR length and type, width, height, depth, colour type, compression, filter.
  constexpr std::size_t kInterlaceAt = 28;
  return bytes.size() <= kInterlaceAt || bytes[kInterlaceAt] != 0;
}

// Adds one row to the sums of its boxes: alpha, and each colour weighted by alpha, so that
// transparent pixels lend no colour.
void add_row(const std::uint8_t* row, std::uint32_t width, std::uint32_t side,
             std::vector<std::uint64_t>& sums) {
  for (std::uint32_t left = 0, box = 0; left < width; left += side, ++box) {
    const std::uint32_t right = std::min(width, left + side);
    std::uint64_t a = 0, r = 0, g = 0, b = 0;
    for (const std::uint8_t* p = row + std::size_t{left} * 4; p != row + std::size_t{right} * 4;
         p += 4) {
      const std::uint32_t alpha = p[3];
      a += alpha;
      r += std::uint32_t{p[0]} * alpha;
      g += std::uint32_t{p[1]} * alpha;
      b += std::uint32_t{p[2]} * alpha;
    }
    std::uint64_t* sum = sums.data() + std::size_t{box} * 4;
    sum[0] += a;
    sum[1] += r;
    sum[2] += g;
    sum[3] += b;
  }
}

// One row of the result from the sums of its boxes, `rows` source rows tall.
void put_row(const std::vector<std::uint64_t>& sums, std::uint32_t width, std::uint32_t side,
             std::uint32_t rows, bool bgra, std::uint8_t* out) {
  for (std::uint32_t box = 0; box * side < width; ++box) {
    const std::uint64_t count = std::uint64_t{std::min(width - box * side, side)} * rows;
    const std::uint64_t* sum = sums.data() + std::size_t{box} * 4;
    const std::uint64_t a = sum[0];
    const auto colour = [a](std::uint64_t weighted) {
      return static_cast<std::uint8_t>(a == 0 ? 0 : (weighted + a / 2) / a);
    };
    std::uint8_t* pixel = out + std::size_t{box} * 4;
    pixel[bgra ? 2 : 0] = colour(sum[1]);
    pixel[1] = colour(sum[2]);
    pixel[bgra ? 0 : 2] = colour(sum[3]);
    pixel[3] = static_cast<std::uint8_t>((a + count / 2) / count);
  }
}

}  // namespace

std::optional<ReducedDecode> reduced_decode(ImageFormat format, Bytes bytes, PixelSize size,
                                            const DecodeOptions& options) {
  if (!options.cover_size || size.width == 0 || size.height == 0) return std::nullopt;
  ReducedDecode plan;
  if (format == ImageFormat::Jpeg) {
    plan.eighths = jpeg_eighths(size, *options.cover_size);
    plan.rows = jpeg_scaled(size, plan.eighths);
  } else if (format == ImageFormat::Png && !interlaced_png(bytes)) {
    plan.rows = size;
  } else {
    return std::nullopt;
  }
  plan.factor = box_side(plan.rows, *options.cover_size);
  if (plan.factor < 2) return std::nullopt;
  plan.size = {(plan.rows.width + plan.factor - 1) / plan.factor,
               (plan.rows.height + plan.factor - 1) / plan.factor};
  return plan;
}

Result<RgbaImage> decode_reduced(ImageFormat format, Bytes bytes, const ReducedDecode& plan,
                                 const DecodeOptions& options, std::FILE* file) {
  // The result, and one row with the sums of a row of boxes.
  if (auto fits = check_budget(format, plan.size, 4, 1, options); !fits) {
    return std::unexpected(std::move(fits.error()));
  }
  if (auto fits = check_budget(format, {plan.rows.width, 1}, 4 + 32, 1, options); !fits) {
    return std::unexpected(std::move(fits.error()));
  }
  Result<std::unique_ptr<RowSource>> source =
      format == ImageFormat::Jpeg ? jpeg_rows(bytes, options, plan.eighths)
      : file != nullptr           ? png_file_rows(file, options)
                                  : png_rows(bytes, options);
  if (!source) return std::unexpected(std::move(source.error()));
  if (!*source || (*source)->row_width() != plan.rows.width) {
    return corrupt(format, "the rows are not of the size the header gives");
  }
  const std::uint32_t side = plan.factor;
  const bool bgra = format == ImageFormat::Jpeg && options.jpeg_bgra;
  RgbaImage image = blank_image(plan.size);
  std::vector<std::uint8_t> row(std::size_t{plan.rows.width} * 4);
  std::vector<std::uint64_t> sums(std::size_t{plan.size.width} * 4);
  for (std::uint32_t y = 0; y < plan.size.height; ++y) {
    std::fill(sums.begin(), sums.end(), 0);
    const std::uint32_t rows = std::min(side, plan.rows.height - y * side);
    for (std::uint32_t i = 0; i < rows; ++i) {
      if (auto read = (*source)->read_rows(row.data(), 1); !read) {
        return std::unexpected(std::move(read.error()));
      }
      add_row(row.data(), plan.rows.width, side, sums);
    }
    put_row(sums, plan.rows.width, side, rows,
            bgra, image.pixels.data() + std::size_t{y} * plan.size.width * 4);
  }
  if (format == ImageFormat::Jpeg) note_jpeg_decode(true);
  return image;
}

}  // namespace velpra::images::detail

namespace velpra::images {

RgbaImage reduce_by_boxes(RgbaImage image, PixelSize cover) {
  const PixelSize size{image.width, image.height};
  const std::uint32_t side = detail::box_side(size, cover);
  if (side < 2) return image;
  const PixelSize out_size{(size.width + side - 1) / side, (size.height + side - 1) / side};
  RgbaImage out = detail::blank_image(out_size);
  std::vector<std::uint64_t> sums(std::size_t{out_size.width} * 4);
  const std::size_t stride = std::size_t{size.width} * 4;
  for (std::uint32_t y = 0; y < out_size.height; ++y) {
    std::fill(sums.begin(), sums.end(), 0);
    const std::uint32_t rows = std::min(side, size.height - y * side);
    for (std::uint32_t i = 0; i < rows; ++i) {
      detail::add_row(image.pixels.data() + (std::size_t{y} * side + i) * stride, size.width, side,
                      sums);
    }
    detail::put_row(sums, size.width, side, rows, false,
                    out.pixels.data() + std::size_t{y} * out_size.width * 4);
  }
  return out;
}

}  // namespace velpra::images
