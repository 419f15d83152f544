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

}  // namespace velpra::images::fixtures
