#pragma once
// PNG encoding of RGBA pictures (decoding goes through decode.h like every other format).

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "base/images/codec_error.h"
#include "base/images/pixels.h"

namespace velpra::images {

enum class PngCompression {
  Stored,   // not compressed nor filtered: the quickest to write and to read back, the size of
            // the rows (files only our own decoder reads: the tiles of tall pages)
  Fast,     // quick to write, larger; Up on every row
  FastAdaptive,  // deflate's fast level with the filter chosen row by row among None, Sub and
                 // Up (quick to undo): the tiles of tall pages, read back as they scroll in
  Default,  // zlib's usual balance
  FastAnyFilter,  // deflate's fast level with the filter chosen row by row among all five: a
                  // picture handed to other programs, such as a copied chart
};

enum class PngGrey {
  AsColour,    // always written with red, green and blue channels
  WhenAllGrey, // a picture whose every pixel has red = green = blue is written as grey
};

enum class PngAlpha {
  WhenNeeded,  // a fully opaque picture is written without its alpha channel
  Always,      // always red, green, blue and alpha (colour type 6)
};

// How a PNG stores its pixels: its header's bit depth and colour type (the format's own codes:
// 0 grey, 2 colour, 3 palette, 4 grey and alpha, 6 colour and alpha) with its palette and
// transparency chunks as stored. Rows in it ("raw" rows) are the file's own bytes, 16-bit
// samples big-endian and samples under 8 bits packed, so they are written back unchanged.
struct PngLayout {
  std::uint8_t bit_depth = 8;
  std::uint8_t colour_type = 6;
  std::vector<std::uint8_t> palette;       // PLTE: red, green, blue of each entry
  std::vector<std::uint8_t> transparency;  // tRNS: the chunk's bytes; empty when there is none
  bool operator==(const PngLayout&) const = default;

  // The bytes of one raw row `width` pixels wide.
  std::size_t row_bytes(std::uint32_t width) const;
};

// The 8-bit layout of a picture whose colours are grey or not and whose alpha is kept or not.
PngLayout eight_bit_layout(bool grey, bool opaque);

// Takes the encoded file as it is made, piece by piece; false stops the encoding.
using PngSink = std::function<bool(std::span<const std::uint8_t>)>;

// A PNG written a band of rows at a time, top to bottom, for pictures whose rows are not all in
// memory at once (tiles of a tall page decoded in bands). The colour type is chosen up front.
class PngRowWriter {
 public:
  // `grey`: written with one colour channel (the rows must have red = green = blue); `opaque`:
  // written without alpha (the rows' alpha is ignored). With a `sink` the file goes there as it is
  // encoded, and finish() gives no bytes; without, the file is held until finish().
  static std::expected<PngRowWriter, CodecError> start(PixelSize size, PngCompression compression,
                                                       bool grey, bool opaque,
                                                       PngSink sink = {});
  // A writer of raw rows in `layout` (see write_raw_rows), its palette and transparency included.
  static std::expected<PngRowWriter, CodecError> start(PixelSize size, PngCompression compression,
                                                       const PngLayout& layout, PngSink sink = {});
  PngRowWriter(PngRowWriter&&) noexcept;
  PngRowWriter& operator=(PngRowWriter&&) noexcept;
  ~PngRowWriter();

  // The next `rows` rows of RGBA, width × 4 bytes each with no padding.
  std::expected<void, CodecError> write_rows(const std::uint8_t* rgba, std::uint32_t rows);
  // The next `rows` raw rows in the writer's layout, layout.row_bytes(width) bytes each (only for
  // a writer started with a layout).
  std::expected<void, CodecError> write_raw_rows(const std::uint8_t* raw, std::uint32_t rows);
  // The file, once every row was written (empty when it went to a sink).
  std::expected<std::vector<std::uint8_t>, CodecError> finish();

  struct State;

 private:
  explicit PngRowWriter(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Whether every pixel has red = green = blue, and whether every pixel is opaque.
bool all_grey(std::span<const std::uint8_t> rgba);
bool all_opaque(std::span<const std::uint8_t> rgba);

// A complete PNG file of the picture, 8 bits per channel, filtered row by row. A fully opaque
// picture is written without its alpha channel unless `alpha` keeps it, and with
// `PngGrey::WhenAllGrey` a grey one with one channel for colour (black-and-white page tiles shrink
// to about a third); the pixels read back unchanged either way. Fails with EncodeFailed for an empty picture or a pixel buffer of
// the wrong length.
std::expected<std::vector<std::uint8_t>, CodecError> encode_png(
    const RgbaImage& image, PngCompression compression = PngCompression::Default,
    PngGrey grey = PngGrey::AsColour, PngAlpha alpha = PngAlpha::WhenNeeded);

}  // namespace velpra::images
