/*
 * Builds pictures in memory: a patterned RGBA page, JPEG and PNG files of one colour, a JPEG whose
 * header states another size than its data, and a GIF of many black frames. The JPEG and PNG
 * builders return an empty vector when the codec fails, so callers should check for that before
 * using the bytes. The pixels depend on the arguments alone, which keeps results repeatable.
 */
#include "framework/asset/testing/test_pictures.h"

#include <turbojpeg.h>

#include <algorithm>

#include "base/images/png.h"

namespace fw::testing {

velpra::images::RgbaImage busy_page(std::uint32_t width, std::uint32_t height) {
  velpra::images::RgbaImage image{width, height,
                                  std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
  // The fixed start value and wrapping unsigned arithmetic give the same noise on each call.
  std::uint32_t seed = 7;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      seed = seed * 1664525 + 1013904223;
      // The top three bits are 0 to 7, so the grain runs from -4 to 3.
      const int grain = static_cast<int>(seed >> 29) - 4;
      // Two columns and bands of 550 rows: at width 1000, x = 500 starts again at px = 0. The max
      // keeps the modulus from being zero at width 1.
      const std::uint32_t py = y % 550, px = x % std::max(1u, width / 2);
      int r = 240, g = 236, b = 228;
      if (px < 8 || py < 8) {
        r = g = b = 20;
      } else if ((y / 550) % 2 == 0) {
        r = 120 + static_cast<int>(py * 100 / 550);
        g = r + 20;
        b = 200 - static_cast<int>(px * 80 / width);
      } else if ((px / 40 + py / 40) % 2 == 0) {
        r = g = b = 60;
      }
      std::uint8_t* out = image.pixels.data() + (std::size_t{y} * width + x) * 4;
      out[0] = static_cast<std::uint8_t>(std::clamp(r + grain, 0, 255));
      out[1] = static_cast<std::uint8_t>(std::clamp(g + grain, 0, 255));
      out[2] = static_cast<std::uint8_t>(std::clamp(b + grain, 0, 255));
      out[3] = 255;
    }
  }
  return image;
}

std::vector<std::uint8_t> encode_test_jpeg(const velpra::images::RgbaImage& image, int quality) {
  tjhandle handle = tjInitCompress();
  if (!handle) return {};
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // Pitch 0 means tightly packed rows. With `out` null and no flags, the library allocates the
  // buffer itself, so it has to be released with tjFree, after the bytes are copied.
  const int failed = tjCompress2(handle, image.pixels.data(), static_cast<int>(image.width), 0,
                                 static_cast<int>(image.height), TJPF_RGBA, &out, &size,
                                 TJSAMP_420, quality, 0);
  std::vector<std::uint8_t> bytes;
  if (!failed) bytes.assign(out, out + size);
  tjFree(out);
  tjDestroy(handle);
  return bytes;
}

std::vector<std::uint8_t> solid_jpeg(std::uint32_t width, std::uint32_t height, std::uint8_t r,
                                     std::uint8_t g, std::uint8_t b) {
  // A pitch of one pixel starts every row one pixel further into the same run of one colour, so
  // the rows need a buffer of width + height pixels, not width × height.
  std::vector<std::uint8_t> run;
  // The sum is taken in 64 bits so that it can't wrap. For 4 × 3, the last row starts at pixel 2
  // and reads up to pixel 5, within the 7 stored.
  for (std::uint64_t i = 0; i < std::uint64_t{width} + height; ++i) run.insert(run.end(), {r, g, b});
  tjhandle handle = tjInitCompress();
  if (!handle) return {};
  unsigned char* out = nullptr;
  unsigned long size = 0;
  const int failed = tjCompress2(handle, run.data(), static_cast<int>(width), 3,
                                 static_cast<int>(height), TJPF_RGB, &out, &size, TJSAMP_420, 90, 0);
  std::vector<std::uint8_t> bytes;
  if (!failed) bytes.assign(out, out + size);
  tjFree(out);
  tjDestroy(handle);
  return bytes;
}

std::vector<std::uint8_t> solid_png(std::uint32_t width, std::uint32_t height, std::uint8_t r,
                                    std::uint8_t g, std::uint8_t b) {
  std::vector<std::uint8_t> bytes;
  // The callback appends to `bytes` by reference, so `bytes` is declared before the writer and
  // outlives it.
  auto writer = velpra::images::PngRowWriter::start(
      {width, height}, velpra::images::PngCompression::Fast, r == g && g == b, true,
      [&bytes](std::span<const std::uint8_t> part) {
        bytes.insert(bytes.end(), part.begin(), part.end());
        return true;
      });
  if (!writer) return {};
  std::vector<std::uint8_t> row;
  for (std::uint32_t x = 0; x < width; ++x) row.insert(row.end(), {r, g, b, 255});
  // One row buffer is handed in `height` times, so memory for raw pixels grows with the width
  // only.
  for (std::uint32_t y = 0; y < height; ++y) {
    if (!writer->write_rows(row.data(), 1)) return {};
  }
  if (!writer->finish()) return {};
  return bytes;
}

// Only the four size bytes change; the compressed data still describes 64 × 64 pixels, so a huge
// claimed size costs little to make. If solid_jpeg fails, the loop doesn't run and the result is
// empty.
std::vector<std::uint8_t> jpeg_header_claiming(std::uint16_t width, std::uint16_t height) {
  std::vector<std::uint8_t> bytes = solid_jpeg(64, 64, 90, 90, 90);
  // The baseline frame header: marker, length, precision, then height and width.
  for (std::size_t i = 0; i + 8 < bytes.size(); ++i) {
    if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {
      // Sizes are stored high byte first: a height of 30000 (0x7530) becomes 0x75, 0x30.
      bytes[i + 5] = static_cast<std::uint8_t>(height >> 8);
      bytes[i + 6] = static_cast<std::uint8_t>(height);
      bytes[i + 7] = static_cast<std::uint8_t>(width >> 8);
      bytes[i + 8] = static_cast<std::uint8_t>(width);
      break;
    }
  }
  return bytes;
}

std::vector<std::uint8_t> many_frame_gif(std::uint16_t width, std::uint16_t height, int frames) {
  std::vector<std::uint8_t> bytes = {'G', 'I', 'F', '8', '9', 'a'};
  const auto u16 = [&](std::uint16_t v) {
    bytes.push_back(static_cast<std::uint8_t>(v));
    bytes.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  u16(width);
  u16(height);
  // 0x80 announces a global table of two colours, which follows: index 0 is black, index 1 white.
  bytes.insert(bytes.end(), {0x80, 0, 0, 0, 0, 0, 255, 255, 255});
  // Each frame all black, as LZW codes it: a clear code, then the codes of runs of 1, 2, 3, …
  // zeros (a run of L > 1 is code L + 4), each code as wide as the decoder reads it then.
  std::vector<std::uint8_t> data;
  {
    std::uint32_t bits = 0, count = 0, width_bits = 3, running = 6, most = 8;
    const auto put = [&](std::uint32_t code) {
      // Codes are packed from the lowest bit up. Codes 4, 0 and 6 at three bits each give 0x184,
      // so 0x84 goes out and one bit waits.
      bits |= code << count;
      count += width_bits;
      while (count >= 8) {
        data.push_back(static_cast<std::uint8_t>(bits));
        bits >>= 8;
        count -= 8;
      }
      // `running` follows the decoder's table: after codes 0, 6 and 7 it reaches 9, passes 8, and
      // the next code takes four bits.
      if (running < 4097 && ++running > most && width_bits < 12) {
        most <<= 1;
        ++width_bits;
      }
    };
    const auto run_code = [](std::uint64_t length) {
      return length == 1 ? 0u : static_cast<std::uint32_t>(length + 4);
    };
    put(4);
    // The clear code itself adds no table entry, so the count that `put` just raised is set back.
    running = 6;
    std::uint64_t left = std::uint64_t{width} * height;
    // Runs grow by one until the pixels are used up, and the last is cut to fit: 8 pixels become
    // runs 1, 2, 3, 2, or codes 0, 6, 7, 6. A million pixels thus need only about 1414 codes.
    for (std::uint64_t length = 1; left > 0; ++length) {
      const std::uint64_t run = std::min(length, left);
      put(run_code(run));
      left -= run;
    }
    put(5);
    // The end code may leave a partly filled byte, which goes out padded with zero bits.
    if (count > 0) data.push_back(static_cast<std::uint8_t>(bits));
  }
  // The data is coded once and repeated, which works because it opens with a clear code and so
  // needs nothing from the frame before.
  for (int i = 0; i < frames; ++i) {
    bytes.push_back(0x2C);
    u16(0);
    u16(0);
    u16(width);
    u16(height);
    bytes.insert(bytes.end(), {0, 2});
    // A sub-block's length is a single byte, hence pieces of at most 255; the zero length after
    // the loop ends the frame's data.
    for (std::size_t at = 0; at < data.size(); at += 255) {
      const std::size_t n = std::min<std::size_t>(255, data.size() - at);
      bytes.push_back(static_cast<std::uint8_t>(n));
      bytes.insert(bytes.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                   data.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    bytes.push_back(0);
  }
  bytes.push_back(0x3B);
  return bytes;
}

}  // namespace fw::testing
