#pragma once
// Test helpers: the picture fixtures under tests/data/images and ways to compare pixels.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace velpra::images::fixtures {

// The bytes of tests/data/images/<name>; fails the running test when the file is missing.
std::vector<std::uint8_t> fixture(std::string_view name);

// Peak signal-to-noise ratio in dB over every byte; infinity for equal buffers, 0 for buffers of
// different lengths.
double psnr(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

// Every pixel's colour multiplied by its alpha (rounded), alpha kept: how a picture looks, which
// is what a format that stores premultiplied colours can promise.
std::vector<std::uint8_t> premultiplied(std::span<const std::uint8_t> rgba);

// Appends a little-endian value, as BMP and ICO headers store them.
void put_u16(std::vector<std::uint8_t>& out, std::uint16_t value);
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value);

// One page of a TIFF written by libtiff: rows of `samples` samples of `bits` each, packed as a
// TIFF stores them (16-bit samples in the machine's order, as libtiff takes them), one strip of
// two rows at a time (or in tiles), deflated. A sample past the colours is alpha, unassociated
// unless `premultiplied`; `colour_map`
// holds the red, then green, then blue entries of a palette page.
struct TiffPage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint16_t bits = 8;
  std::uint16_t samples = 1;
  std::uint16_t photometric = 1;  // 0 "0 is white", 1 "0 is black", 2 RGB, 3 palette
  std::vector<std::uint16_t> colour_map;
  std::vector<std::uint8_t> rows;
  std::uint32_t tile = 0;      // in tiles this many pixels square (a multiple of 16), else strips
  bool premultiplied = false;  // the alpha is associated
  bool planes = false;  // each sample in a plane of its own (8 or 16 bits; `rows` interleaved)
  std::uint16_t orientation = 1;  // the tag's value: 1 from the top left, 2 top right, ... 8
};
std::vector<std::uint8_t> tiff_of(const TiffPage& page);

// A GIF of one frame placed on its canvas, with its own colour table (red, green, blue of each
// entry; 2, 4, ... 256 entries) and, when `transparent` is 0 or more, that index transparent.
struct GifPicture {
  std::uint32_t width = 0;  // the canvas
  std::uint32_t height = 0;
  std::uint32_t left = 0;  // the frame
  std::uint32_t top = 0;
  std::uint32_t frame_width = 0;
  std::uint32_t frame_height = 0;
  std::vector<std::uint8_t> colours;
  int transparent = -1;
  std::vector<std::uint8_t> indices;  // the frame's, row by row
};
std::vector<std::uint8_t> gif_of(const GifPicture& picture);

}  // namespace velpra::images::fixtures
