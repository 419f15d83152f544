// A tall page cut into tiles: the band reader over any bytes, reading and skipping bands of the
// sizes the first two bytes give. Whatever it hands out must be the rows of the whole decode at
// full size, and it must never hand out more rows than the picture has.

#include "base/images/bands.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/images/decode.h"
#include "fuzz/targets.h"

namespace velpra::fuzz {

namespace img = velpra::images;

void bands(Bytes data) {
  if (data.size() < 2) return;
  const std::uint32_t band_rows = data[0] % 64 + 1;
  const std::uint8_t skips = data[1];  // bit i: the i-th band (of the first 8) is skipped
  const Bytes picture = data.subspan(2);
  img::DecodeOptions options;
  options.byte_budget = 64ull * 1024 * 1024;
  auto reader = img::BandReader::open(picture, options);
  if (!reader) return;
  const auto whole = img::decode(picture, options);
  const img::PixelSize size = reader->size();
  if (whole && whole->frames.front().image.width != size.width) std::abort();
  // A header of a few hundred bytes can claim billions of pixels that the decoder fills in; the
  // walk down such a picture stops at sixteen budgets' worth of rows, far past what one band or
  // the whole decode can hold, so that one input never takes the run's time.
  const std::uint64_t walk_rows = std::min<std::uint64_t>(
      size.height, 16 * options.byte_budget / (std::uint64_t{size.width} * 4 + 1) + 1);
  const std::size_t row_bytes = std::size_t{size.width} * 4;

  img::RgbaImage band;
  for (std::uint32_t index = 0; reader->rows_read() < walk_rows; ++index) {
    const std::uint32_t top = reader->rows_read();
    const std::uint32_t rows = std::min(band_rows, size.height - top);
    if (index < 8 && (skips >> index & 1) != 0) {
      if (!reader->skip(band_rows)) return;
      if (reader->rows_read() != top + rows) std::abort();
      continue;
    }
    if (!reader->read(band_rows, band)) return;
    if (reader->rows_read() != top + rows || band.width != size.width || band.height != rows ||
        band.pixels.size() != row_bytes * rows) {
      std::abort();
    }
    if (whole) {
      const auto& full = whole->frames.front().image;
      if (full.height != size.height ||
          std::memcmp(band.pixels.data(), full.pixels.data() + row_bytes * top,
                      band.pixels.size()) != 0) {
        std::abort();
      }
    }
  }
  // Past the bottom there is nothing more.
  if (walk_rows < size.height) return;
  if (!reader->read(band_rows, band) || band.height != 0) std::abort();
}

}  // namespace velpra::fuzz
