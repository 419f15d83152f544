#pragma once
// Shared by the decoders of this module only.

#include <cstdint>
#include <cstdio>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/images/decode.h"
#include "base/images/png.h"

namespace velpra::images::detail {

using Bytes = std::span<const std::uint8_t>;

template <class T>
using Result = std::expected<T, CodecError>;

std::unexpected<CodecError> corrupt(ImageFormat format, std::string detail);
std::unexpected<CodecError> ends_early(ImageFormat format);

// Fails with TooLarge unless `count` buffers of `size` at `bytes_per_pixel` fit in the budget;
// also refuses an empty size as corrupt. `frames`, when more than one, is how many pictures of an
// animation those buffers hold, for the error's text.
Result<void> check_budget(ImageFormat format, PixelSize size, std::uint64_t bytes_per_pixel,
                          std::uint64_t count, const DecodeOptions& options,
                          std::uint64_t frames = 1);

// A byte count as a person reads it: "512 MiB" for whole mebibytes, else "3,071 bytes".
std::string byte_text(std::uint64_t bytes);
// A count with its thousands grouped: "5,000".
std::string grouped(std::uint64_t count);

// width × height × 4 bytes of RGBA; the budget must have been checked.
RgbaImage blank_image(PixelSize size);

std::uint16_t read_u16le(Bytes bytes, std::size_t at);
std::uint32_t read_u32le(Bytes bytes, std::size_t at);

Result<PixelSize> png_size(Bytes bytes);
Result<RgbaImage> decode_png(Bytes bytes, const DecodeOptions& options);

Result<PixelSize> jpeg_size(Bytes bytes);
Result<RgbaImage> decode_jpeg(Bytes bytes, const DecodeOptions& options);

// Counts a JPEG decode for jpeg_decode_counts.
void note_jpeg_decode(bool scaled);

// The smallest DCT scale, in eighths from 1 to 8, whose output still covers `cover` in both
// directions (8 when none of the smaller ones does), and the size it gives.
std::uint32_t jpeg_eighths(PixelSize full, PixelSize cover);
PixelSize jpeg_scaled(PixelSize full, std::uint32_t eighths);

// Adobe's inverted CMYK (0 is full ink), as libjpeg hands it back, made opaque RGBA (or BGRA) in
// place.
void cmyk_to_rgba(std::span<std::uint8_t> pixels, bool bgra);

// A decoder handing out the rows of one picture top to bottom, for bands.h.
class RowSource {
 public:
  virtual ~RowSource() = default;
  // The next `rows` rows as RGBA (a raw source: as raw rows of its layout), one after the other
  // with no padding, at `out`.
  virtual Result<void> read_rows(std::uint8_t* out, std::uint32_t rows) = 0;
  // Passes over the next `rows` rows of a picture `width` wide; by default decodes them one at a
  // time into a row of scratch.
  virtual Result<void> skip_rows(std::uint32_t rows, std::uint32_t width);
  // Whether the decoder keeps data of the whole picture while it hands out rows (a progressive
  // JPEG's coefficients).
  virtual bool buffers_whole_picture() const { return false; }
  // How many pixels each row handed out holds.
  virtual std::uint32_t row_width() const = 0;
};

// Row by row readers of a JPEG and of a PNG; a PNG that is interlaced gives no reader (nullptr).
// A JPEG whose decoder would keep more of the whole picture than the budget allows is TooLarge.
// A JPEG's rows come at `eighths` / 8 of its size (libjpeg's DCT scaling), rounded up.
Result<std::unique_ptr<RowSource>> jpeg_rows(Bytes bytes, const DecodeOptions& options,
                                             std::uint32_t eighths = 8);
Result<std::unique_ptr<RowSource>> png_rows(Bytes bytes, const DecodeOptions& options);
// A picture's rows in its own layout (PngLayout: the bytes of a PNG row in that layout), with
// that layout; `streams` when they are decoded as they are asked for.
struct RawRows {
  std::unique_ptr<RowSource> source;
  PngLayout layout;
  bool streams = true;
};
// Raw rows of `width` pixels, `row_bytes` each, all decoded before the first is handed out.
std::unique_ptr<RowSource> whole_raw_rows(std::vector<std::uint8_t> rows, std::uint32_t width,
                                          std::size_t row_bytes);
// Raw rows of a PNG as stored; an interlaced PNG is decoded whole first, within the budget.
Result<RawRows> png_raw_rows(Bytes bytes, const DecodeOptions& options);
// Raw rows of the other formats whose own layout a PNG can hold beyond 8-bit RGB(A) and grey:
// samples over 8 bits, palettes, bits. None where the picture has no such layout (its RGBA
// rows then say all there is), or where the decoder gives only RGBA for it.
Result<std::optional<RawRows>> pnm_raw_rows(Bytes bytes, const DecodeOptions& options);
Result<std::optional<RawRows>> bmp_raw_rows(Bytes bytes, const DecodeOptions& options);
Result<std::optional<RawRows>> gif_raw_rows(Bytes bytes, const DecodeOptions& options);
Result<std::optional<RawRows>> tiff_raw_rows(Bytes bytes, const DecodeOptions& options);
// An icon's PNG picture as stored, or its bitmap's palette.
Result<std::optional<RawRows>> ico_raw_rows(Bytes bytes, const DecodeOptions& options);
Result<std::optional<RawRows>> icon_dib_raw_rows(Bytes dib, const DecodeOptions& options);
// The same from the start of `file`, read as the rows are; the file stays the caller's.
Result<std::unique_ptr<RowSource>> png_file_rows(std::FILE* file, const DecodeOptions& options);

Result<ColourType> png_colour(Bytes bytes);
Result<ColourType> jpeg_colour(Bytes bytes);
Result<ColourType> webp_colour(Bytes bytes);
Result<ColourType> tiff_colour(Bytes bytes);
Result<ColourType> bmp_colour(Bytes bytes);
Result<ColourType> pnm_colour(Bytes bytes);

Result<PixelSize> gif_size(Bytes bytes);
// How many frames the file holds, counted without decoding them; as many as could be counted
// when the data is damaged.
std::uint64_t gif_frame_count(Bytes bytes);
Result<std::vector<Frame>> decode_gif(Bytes bytes, const DecodeOptions& options);

Result<PixelSize> webp_size(Bytes bytes);
Result<std::vector<Frame>> decode_webp(Bytes bytes, const DecodeOptions& options);

Result<PixelSize> tiff_size(Bytes bytes);
Result<RgbaImage> decode_tiff(Bytes bytes, const DecodeOptions& options);

Result<PixelSize> bmp_size(Bytes bytes);
Result<RgbaImage> decode_bmp(Bytes bytes, const DecodeOptions& options);

// A BMP without its file header, as an ICO entry holds it: the height covers the colour rows and
// the transparency mask after them.
Result<PixelSize> icon_dib_size(Bytes dib);
Result<RgbaImage> decode_icon_dib(Bytes dib, const DecodeOptions& options);

Result<PixelSize> ico_size(Bytes bytes);
Result<RgbaImage> decode_ico(Bytes bytes, const DecodeOptions& options);

// A decode smaller than the picture for a caller that draws it at `cover_size`: the decoder's
// rows (a JPEG's at a DCT scale) are averaged a box of `factor` × `factor` pixels at a time, so
// that only the smaller picture and one row are held. Only for a JPEG, and a PNG without
// interlacing, that are at least four times the size asked for even after the DCT scale.
struct ReducedDecode {
  PixelSize rows;               // the size of the decoder's output
  std::uint32_t eighths = 8;    // a JPEG's DCT scale
  std::uint32_t factor = 1;     // the side of a box
  PixelSize size;               // the result's size
};
std::optional<ReducedDecode> reduced_decode(ImageFormat format, Bytes bytes, PixelSize size,
                                            const DecodeOptions& options);
// With `file`, a PNG's rows are read from the file as they are decoded (`bytes` its head).
Result<RgbaImage> decode_reduced(ImageFormat format, Bytes bytes, const ReducedDecode& plan,
                                 const DecodeOptions& options, std::FILE* file = nullptr);

Result<PixelSize> pnm_size(Bytes bytes);
Result<RgbaImage> decode_pnm(Bytes bytes, const DecodeOptions& options);

}  // namespace velpra::images::detail
