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

// A complete PNG file of the picture, 8 bits per channel, every row filter tried. A fully opaque
// picture is written without its alpha channel; the pixels read back unchanged either way.
// Fails with EncodeFailed for an empty picture or a pixel buffer of the wrong length.
std::expected<std::vector<std::uint8_t>, CodecError> encode_png(
    const RgbaImage& image, PngCompression compression = PngCompression::Default);

}  // namespace velpra::images
