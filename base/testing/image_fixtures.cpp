/*
 * Loads stored pictures, compares pixel buffers, and builds small TIFF and GIF files for image
 * tests. tiff_of has libtiff write a temporary file and reads it back, while gif_of has giflib
 * pass its output to to_bytes, which collects it in a vector. Both describe the picture to the
 * library before sending pixels, and both must close the encoder before the bytes are complete.
 * Checks use EXPECT, which lets a function carry on after a failure; only a failed open returns
 * early, with no bytes.
 */
#include "base/testing/image_fixtures.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#include "base/testing/testdata_dir.h"

namespace velpra::images::fixtures {

std::vector<std::uint8_t> fixture(std::string_view name) {
  const std::string path = VELPRA_TESTDATA_DIR + "/images/" + std::string(name);
  std::ifstream in(path, std::ios::binary);
  // ASSERT would need a function returning void. After a failure here the result is simply empty.
  EXPECT_TRUE(in.good()) << "missing fixture " << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

double psnr(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  // Two empty buffers also give 0, which keeps the mean below from dividing by zero.
  if (a.size() != b.size() || a.empty()) return 0;
  double squares = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double d = double(a[i]) - double(b[i]);
    squares += d * d;
  }
  if (squares == 0) return std::numeric_limits<double>::infinity();
  // The peak is 255: if every byte is off by 1, the mean square is 1 and the result is about 48.13
  // dB.
  return 10 * std::log10(255.0 * 255.0 / (squares / double(a.size())));
}

std::vector<std::uint8_t> premultiplied(std::span<const std::uint8_t> rgba) {
  std::vector<std::uint8_t> out(rgba.begin(), rgba.end());
  // Bytes after the last whole pixel are left unchanged.
  for (std::size_t i = 0; i + 3 < out.size(); i += 4) {
    // Adding 127 rounds to the nearest value: colour 100 at alpha 129 is 12,900, and 13,027 / 255
    // gives 51 where plain division would give 50.
    for (std::size_t c = 0; c < 3; ++c)
      out[i + c] = static_cast<std::uint8_t>((out[i + c] * out[i + 3] + 127) / 255);
  }
  return out;
}

// Low byte first: 0x1234 is appended as 34 12.
void put_u16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  put_u16(out, static_cast<std::uint16_t>(value));
  put_u16(out, static_cast<std::uint16_t>(value >> 16));
}

std::vector<std::uint8_t> tiff_of(const TiffPage& page) {
  // The process id keeps test programs running side by side apart. Later calls in one process
  // reuse the name.
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("velpra-fixture-" + std::to_string(::getpid()) + ".tif");
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  EXPECT_NE(tiff, nullptr);
  if (tiff == nullptr) return {};
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, page.width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, page.height);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, page.bits);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, page.samples);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, page.photometric);
  TIFFSetField(tiff, TIFFTAG_ORIENTATION, page.orientation);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG,
               page.planes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  // Five rows, for example, make three strips, the last with a single row.
  if (page.tile == 0) TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 2u);
  if (page.tile != 0) {
    TIFFSetField(tiff, TIFFTAG_TILEWIDTH, page.tile);
    TIFFSetField(tiff, TIFFTAG_TILELENGTH, page.tile);
  }
  // Every photometric but RGB counts as one colour sample, be it grey or a palette index.
  const std::uint16_t colours = page.photometric == PHOTOMETRIC_RGB ? 3 : 1;
  if (page.samples > colours) {
    const std::uint16_t alpha[] = {static_cast<std::uint16_t>(
        page.premultiplied ? EXTRASAMPLE_ASSOCALPHA : EXTRASAMPLE_UNASSALPHA)};
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, alpha);
  }
  if (!page.colour_map.empty()) {
    // libtiff reads 1 << bits entries from each of the three pointers, so the bit depth must be
    // set earlier and the map must hold three times that many. With 2 bits, red starts at 0, green
    // at 4 and blue at 8.
    const std::size_t entries = page.colour_map.size() / 3;
    std::vector<std::uint16_t> map = page.colour_map;
    TIFFSetField(tiff, TIFFTAG_COLORMAP, map.data(), map.data() + entries,
                 map.data() + 2 * entries);
  }
  // Rows are padded to a whole byte: ten 1-bit pixels take 2 bytes.
  const std::size_t row_bytes = (std::size_t{page.width} * page.samples * page.bits + 7) / 8;
  if (page.planes && page.tile != 0) {
    // Bytes in one sample. Planes need whole-byte samples, as fewer than 8 bits would give 0 here.
    const std::size_t sample = page.bits / 8;
    std::vector<std::uint8_t> tile(std::size_t{page.tile} * page.tile * sample);
    for (std::uint16_t s = 0; s < page.samples; ++s) {
      for (std::uint32_t top = 0; top < page.height; top += page.tile) {
        for (std::uint32_t left = 0; left < page.width; left += page.tile) {
          // Tiles at the right and bottom edges may be only partly filled; without this they would
          // keep pixels of the tile before.
          std::fill(tile.begin(), tile.end(), 0);
          for (std::uint32_t r = 0; r < page.tile && top + r < page.height; ++r) {
            for (std::uint32_t x = 0; x < page.tile && left + x < page.width; ++x) {
              // Picks sample s out of the interleaved row: with three 8-bit samples, pixel 2 of
              // plane 1 is byte 2 * 3 + 1 = 7.
              std::copy_n(page.rows.begin() + (top + r) * row_bytes +
                              ((left + x) * page.samples + s) * sample,
                          sample, tile.begin() + (r * page.tile + x) * sample);
            }
          }
          EXPECT_GE(TIFFWriteTile(tiff, tile.data(), left, top, 0, s), 0);
        }
      }
    }
  } else if (page.planes) {
    const std::size_t sample = page.bits / 8;
    std::vector<std::uint8_t> row(std::size_t{page.width} * sample);
    // One plane is finished before the next, with rows ascending, because libtiff compresses the
    // scanlines of a strip in sequence.
    for (std::uint16_t s = 0; s < page.samples; ++s) {
      for (std::uint32_t y = 0; y < page.height; ++y) {
        for (std::uint32_t x = 0; x < page.width; ++x) {
          std::copy_n(page.rows.begin() + y * row_bytes + (x * page.samples + s) * sample, sample,
                      row.begin() + x * sample);
        }
        EXPECT_EQ(TIFFWriteScanline(tiff, row.data(), y, s), 1);
      }
    }
  } else if (page.tile == 0) {
    std::vector<std::uint8_t> row(row_bytes);
    for (std::uint32_t y = 0; y < page.height; ++y) {
      std::copy_n(page.rows.begin() + y * row_bytes, row_bytes, row.begin());
      EXPECT_EQ(TIFFWriteScanline(tiff, row.data(), y, 0), 1);
    }
  } else {
    // No rounding is needed: a tile width that is a multiple of 16 fills whole bytes at any bit
    // depth.
    const std::size_t tile_row = std::size_t{page.tile} * page.samples * page.bits / 8;
    std::vector<std::uint8_t> tile(tile_row * page.tile);
    for (std::uint32_t top = 0; top < page.height; top += page.tile) {
      for (std::uint32_t left = 0; left < page.width; left += page.tile) {
        std::fill(tile.begin(), tile.end(), 0);
        const std::size_t at = std::size_t{left} * page.samples * page.bits / 8;
        // The last column may reach past the row. With 20 grey 8-bit pixels and tiles of 16, the
        // second tile starts at byte 16 and copies 4.
        const std::size_t bytes = std::min(tile_row, row_bytes - at);
        for (std::uint32_t r = 0; r < page.tile && top + r < page.height; ++r) {
          std::copy_n(page.rows.begin() + (top + r) * row_bytes + at, bytes,
                      tile.begin() + r * tile_row);
        }
        EXPECT_GE(TIFFWriteTile(tiff, tile.data(), left, top, 0, 0), 0);
      }
    }
  }
  // Closing writes out the remaining data and the directory, so the file can be read only after
  // it.
  TIFFClose(tiff);
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
  std::filesystem::remove(path);
  return bytes;
}

namespace {

// giflib's output callback. Returning the full length tells giflib that every byte was taken.
int to_bytes(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

}  // namespace

std::vector<std::uint8_t> gif_of(const GifPicture& picture) {
  std::vector<std::uint8_t> bytes;
  int error = 0;
  GifFileType* gif = EGifOpen(&bytes, to_bytes, &error);
  EXPECT_NE(gif, nullptr);
  if (gif == nullptr) return {};
  // Must be a power of two, since GifMakeMapObject makes no map for other counts.
  const int entries = static_cast<int>(picture.colours.size() / 3);
  ColorMapObject* map = GifMakeMapObject(entries, nullptr);
  for (int i = 0; i < entries; ++i) {
    map->Colors[i] = {picture.colours[i * 3], picture.colours[i * 3 + 1],
                      picture.colours[i * 3 + 2]};
  }
  // Selects GIF89a, which the transparency extension belongs to. It comes first because
  // EGifPutScreenDesc writes the version.
  EGifSetGifVersion(gif, true);
  EXPECT_EQ(EGifPutScreenDesc(gif, static_cast<int>(picture.width),
                              static_cast<int>(picture.height), 8, 0, nullptr),
            GIF_OK);
  // A graphics control block applies to the image that follows it, so it goes before the image
  // descriptor.
  if (picture.transparent >= 0) {
    GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, picture.transparent};
    GifByteType extension[4];
    const std::size_t length = EGifGCBToExtension(&control, extension);
    EXPECT_EQ(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension),
              GIF_OK);
  }
  EXPECT_EQ(EGifPutImageDesc(gif, static_cast<int>(picture.left), static_cast<int>(picture.top),
                             static_cast<int>(picture.frame_width),
                             static_cast<int>(picture.frame_height), false, map),
            GIF_OK);
  std::vector<GifPixelType> line(picture.frame_width);
  for (std::uint32_t y = 0; y < picture.frame_height; ++y) {
    std::copy_n(picture.indices.begin() + y * picture.frame_width, picture.frame_width,
                line.begin());
    EXPECT_EQ(EGifPutLine(gif, line.data(), static_cast<int>(picture.frame_width)), GIF_OK);
  }
  EGifCloseFile(gif, &error);
  // giflib made its own copy of the map for the image, so this one is still ours to free.
  GifFreeMapObject(map);
  return bytes;
}

}  // namespace velpra::images::fixtures
