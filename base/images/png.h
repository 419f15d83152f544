#pragma once
// PNG encoding of RGBA pictures (decoding goes through decode.h like every other format).

#include <cstdint>
#include <expected>
#include <vector>

#include "base/images/codec_error.h"
#include "base/images/pixels.h"

namespace velpra::images {

enum class PngCompression {
  Fast,     // quick to write, larger (tiles written while a page opens)
  Default,  // zlib's usual balance
};

enum class PngGrey {
  AsColour,    // always written with red, green and blue channels
  WhenAllGrey, // a picture whose every pixel has red = green = blue is written as grey
};

enum class PngAlpha {
  WhenNeeded,  // a fully opaque picture is written without its alpha channel
  Always,      // always red, green, blue and alpha (colour type 6)
};

// A complete PNG file of the picture, 8 bits per channel, every row filter tried. A fully opaque
// picture is written without its alpha channel unless `alpha` keeps it, and with
// `PngGrey::WhenAllGrey` a grey one with one channel for colour (black-and-white page tiles shrink
// to about a third); the pixels read back unchanged either way. Fails with EncodeFailed for an empty picture or a pixel buffer of
// the wrong length.
std::expected<std::vector<std::uint8_t>, CodecError> encode_png(
    const RgbaImage& image, PngCompression compression = PngCompression::Default,
    PngGrey grey = PngGrey::AsColour, PngAlpha alpha = PngAlpha::WhenNeeded);

}  // namespace velpra::images
