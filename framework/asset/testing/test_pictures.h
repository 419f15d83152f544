#pragma once
// Pictures tests make at run time: a busy page like a scanned one, and JPEG bytes of a picture.

#include <cstdint>
#include <vector>

#include "base/images/pixels.h"

namespace fw::testing {

// Panels of shaded sky and chequers with dark borders and a little grain, like a scanned page.
velpra::images::RgbaImage busy_page(std::uint32_t width, std::uint32_t height);

// The picture as a 4:2:0 JPEG at `quality`; empty when the encoder fails.
std::vector<std::uint8_t> encode_test_jpeg(const velpra::images::RgbaImage& image,
                                           int quality = 90);

// Hostile or huge pictures that are small files, made without ever holding their pixels:
// A JPEG of one colour, every row read from one short buffer.
std::vector<std::uint8_t> solid_jpeg(std::uint32_t width, std::uint32_t height, std::uint8_t r,
                                     std::uint8_t g, std::uint8_t b);
// A PNG of one colour (grey when r, g and b are equal), written a row at a time.
std::vector<std::uint8_t> solid_png(std::uint32_t width, std::uint32_t height, std::uint8_t r,
                                    std::uint8_t g, std::uint8_t b);
// A small JPEG whose frame header says `width` × `height`: its data ends long before its rows.
std::vector<std::uint8_t> jpeg_header_claiming(std::uint16_t width, std::uint16_t height);
// A GIF of `frames` frames of `width` × `height` in black and white.
std::vector<std::uint8_t> many_frame_gif(std::uint16_t width, std::uint16_t height, int frames);

}  // namespace fw::testing
