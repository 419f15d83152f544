#include "base/images/bands.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <string>

#include "base/images/png.h"
#include "base/testing/image_fixtures.h"

namespace velpra::images {
namespace {

using fixtures::fixture;

// Every band read in turn, joined into one picture.
std::expected<RgbaImage, CodecError> read_in_bands(std::span<const std::uint8_t> bytes,
                                                   std::uint32_t rows, bool* streams = nullptr) {
  auto reader = BandReader::open(bytes);
  if (!reader) return std::unexpected(reader.error());
  if (streams) *streams = reader->streams();
  RgbaImage whole{reader->size().width, reader->size().height, {}};
  RgbaImage band;
  while (reader->rows_read() < reader->size().height) {
    if (auto read = reader->read(rows, band); !read) return std::unexpected(read.error());
    if (band.height == 0) break;
    whole.pixels.insert(whole.pixels.end(), band.pixels.begin(), band.pixels.end());
  }
  if (auto after = reader->read(rows, band); !after || band.height != 0) {
    return std::unexpected(CodecError{CodecErrorKind::Corrupt, reader->format(),
                                      "rows were given past the bottom"});
  }
  return whole;
}

// A picture whose rows all differ, so a band from the wrong rows shows.
RgbaImage striped(std::uint32_t width, std::uint32_t height) {
  RgbaImage image{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* p = &image.pixels[(std::size_t{y} * width + x) * 4];
      p[0] = static_cast<std::uint8_t>(y * 5 + x);
      p[1] = static_cast<std::uint8_t>(y >> 3);
      p[2] = static_cast<std::uint8_t>(x * 9);
      p[3] = 255;
    }
  }
  return image;
}

std::vector<std::uint8_t> jpeg_of(const RgbaImage& image) {
  tjhandle handle = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  const int failed = tjCompress2(handle, image.pixels.data(), static_cast<int>(image.width), 0,
                                 static_cast<int>(image.height), TJPF_RGBA, &out, &size,
                                 TJSAMP_420, 85, 0);
  std::vector<std::uint8_t> bytes;
  if (failed == 0) bytes.assign(out, out + size);
  tjFree(out);
  tjDestroy(handle);
  return bytes;
}

TEST(BandReader, BandsJoinIntoTheWholeDecodeOfEveryFormat) {
  struct Case {
    const char* file;
    bool streams;  // decoded row by row rather than whole at the opening
  };
  const Case cases[] = {
      {"jpeg-page.jpg", true},       {"jpeg-progressive.jpg", true}, {"jpeg-grey.jpg", true},
      {"jpeg-cmyk.jpg", true},       {"png-rgba.png", true},         {"png-palette.png", true},
      {"png-grey2.png", true},       {"png-rgb16.png", true},        {"png-interlaced.png", false},
      {"gif-anim.gif", false},       {"webp-lossy.webp", false},     {"tiff-rgb.tif", false},
      {"bmp-rgb24.bmp", false},      {"pnm-p6.ppm", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::vector<std::uint8_t> bytes = fixture(c.file);
    const auto whole = decode(bytes);
    ASSERT_TRUE(whole);
    for (const std::uint32_t rows : {1u, 7u, 1000u}) {
      bool streams = false;
      const auto banded = read_in_bands(bytes, rows, &streams);
      ASSERT_TRUE(banded) << display(banded.error());
      EXPECT_EQ(*banded, whole->frames.front().image) << rows << " rows a band";
      EXPECT_EQ(streams, c.streams);
    }
    const std::string name = c.file;
    EXPECT_EQ(BandReader::open(bytes)->buffers_whole_picture(),
              !c.streams || name == "jpeg-progressive.jpg");
  }
}

// A PNG's raw rows, written back in its own layout, make a file of that same layout (bit depth,
// colour type, palette, transparency) whose raw rows and pixels are the page's own.
TEST(BandReader, RawRowsOfAPngWriteBackInItsOwnLayout) {
  struct Case {
    const char* file;
    std::uint8_t bit_depth;
    std::uint8_t colour_type;
    bool streams;
  };
  const Case cases[] = {
      {"png-rgba.png", 8, 6, true},     {"png-palette.png", 8, 3, true},
      {"png-grey2.png", 2, 0, true},    {"png-rgb16.png", 16, 2, true},
      {"png-interlaced.png", 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::vector<std::uint8_t> bytes = fixture(c.file);
    auto reader = BandReader::open_raw(bytes);
    ASSERT_TRUE(reader) << display(reader.error());
    ASSERT_TRUE(reader->raw_layout());
    const PngLayout layout = *reader->raw_layout();
    if (c.bit_depth != 0) {
      EXPECT_EQ(layout.bit_depth, c.bit_depth);
      EXPECT_EQ(layout.colour_type, c.colour_type);
    }
    EXPECT_EQ(layout.colour_type == 3, !layout.palette.empty());
    EXPECT_EQ(reader->streams(), c.streams);
    RgbaImage refused;
    EXPECT_FALSE(reader->read(1, refused)) << "a raw reader gives no RGBA";

    const PixelSize size = reader->size();
    std::vector<std::uint8_t> rows;
    std::vector<std::uint8_t> band;
    while (reader->rows_read() < size.height) {
      ASSERT_TRUE(reader->read_raw(7, band));
      rows.insert(rows.end(), band.begin(), band.end());
    }
    ASSERT_EQ(rows.size(), layout.row_bytes(size.width) * size.height);
    auto writer = PngRowWriter::start(size, PngCompression::FastAdaptive, layout);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->write_raw_rows(rows.data(), size.height));
    auto written = writer->finish();
    ASSERT_TRUE(written) << display(written.error());

    auto again = BandReader::open_raw(*written);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->raw_layout(), layout);
    ASSERT_TRUE(again->read_raw(size.height, band));
    EXPECT_EQ(band, rows);
    EXPECT_EQ(decode(*written)->frames.front().image, decode(bytes)->frames.front().image);
  }
}

// A Netpbm file of samples above 8 bits hands out its rows at 16 bits in its own channels, each
// sample scaled from the file's maximum to 65535; one of 8-bit samples is read as RGBA.
TEST(BandReader, NetpbmSamplesAboveEightBitsComeAtSixteen) {
  using namespace std::string_literals;
  struct Case {
    std::string file;
    std::uint8_t colour_type;
    std::vector<std::uint8_t> raw;  // none: no raw layout
  };
  const Case cases[] = {
      {"P5\n2 1\n1023\n\x00\x00\x03\xFF"s, 0, {0, 0, 0xFF, 0xFF}},
      {"P6 1 1 65535 \x12\x34\xAB\xCD\x00\x01"s, 2, {0x12, 0x34, 0xAB, 0xCD, 0x00, 0x01}},
      {"P3\n1 1\n4095\n4095 0 2048\n", 2, {0xFF, 0xFF, 0, 0, 0x80, 0x08}},
      {"P7\nWIDTH 1\nHEIGHT 1\nDEPTH 2\nMAXVAL 300\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n"
       "\x00\x96\x01\x2C"s,
       4,
       {0x80, 0x00, 0xFF, 0xFF}},
      {"P2\n2 1\n255\n0 255\n", 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.substr(0, 2));
    const std::vector<std::uint8_t> bytes(c.file.begin(), c.file.end());
    auto reader = BandReader::open_raw(bytes);
    ASSERT_TRUE(reader) << display(reader.error());
    if (c.raw.empty()) {
      EXPECT_FALSE(reader->raw_layout());
      continue;
    }
    ASSERT_TRUE(reader->raw_layout());
    EXPECT_EQ(*reader->raw_layout(), (PngLayout{16, c.colour_type, {}, {}}));
    std::vector<std::uint8_t> band;
    ASSERT_TRUE(reader->read_raw(1, band));
    EXPECT_EQ(band, c.raw);
  }
}

TEST(BandReader, ATallJpegStreamsInBandsEqualToTheWholeDecode) {
  const std::vector<std::uint8_t> bytes = jpeg_of(striped(40, 9000));
  const auto whole = decode(bytes);
  ASSERT_TRUE(whole);
  const auto banded = read_in_bands(bytes, 4096);
  ASSERT_TRUE(banded) << display(banded.error());
  EXPECT_EQ(*banded, whole->frames.front().image);
}

TEST(BandReader, SkippedRowsLeaveTheReaderAtTheRowsAfterThem) {
  const RgbaImage picture = striped(48, 9000);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  const Case cases[] = {{"jpeg", jpeg_of(picture)},
                        {"png", *encode_png(picture)},
                        {"progressive jpeg", fixture("jpeg-progressive.jpg")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto whole = decode(c.bytes);
    ASSERT_TRUE(whole);
    const RgbaImage& all = whole->frames.front().image;
    for (const std::uint32_t top : {4096u, 8192u, 8999u, 37u, 16u}) {
      auto reader = BandReader::open(c.bytes);
      ASSERT_TRUE(reader);
      ASSERT_TRUE(reader->skip(top));
      RgbaImage band;
      ASSERT_TRUE(reader->read(100, band));
      const std::size_t stride = std::size_t{all.width} * 4;
      const std::uint32_t from = std::min(top, all.height);
      const std::uint32_t to = std::min(from + 100, all.height);
      const std::vector<std::uint8_t> expected(
          all.pixels.begin() + static_cast<std::ptrdiff_t>(from * stride),
          all.pixels.begin() + static_cast<std::ptrdiff_t>(to * stride));
      EXPECT_EQ(band.pixels, expected) << "from row " << top;
    }
  }
}

TEST(BandReader, DamagedDataFailsTheBandAndEverythingAfterIt) {
  const std::vector<std::uint8_t> jpeg = jpeg_of(striped(64, 600));
  const std::vector<std::uint8_t> png = *encode_png(striped(64, 600));
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* text;
  };
  const auto half = [](const std::vector<std::uint8_t>& bytes) {
    return std::vector<std::uint8_t>(bytes.begin(),
                                     bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2));
  };
  const Case cases[] = {
      {"jpeg cut in half", half(jpeg), "The Jpeg data is corrupt: the data ends too early"},
      {"png cut in half", half(png), "The Png data is corrupt: the data ends too early"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Refused at the opening (spng checks the first data chunk whole) or at a band, never padded.
    auto reader = BandReader::open(c.bytes);
    if (!reader) {
      EXPECT_EQ(display(reader.error()), c.text);
      continue;
    }
    ASSERT_TRUE(reader->streams());
    RgbaImage band;
    std::expected<void, CodecError> read;
    for (int i = 0; i < 10 && read; ++i) read = reader->read(100, band);
    ASSERT_FALSE(read) << "a picture cut short is refused, not padded";
    EXPECT_EQ(display(read.error()), c.text);
    EXPECT_FALSE(reader->read(100, band)) << "nothing more after a failure";
  }
  EXPECT_FALSE(BandReader::open(std::vector<std::uint8_t>{'h', 'e', 'l', 'l', 'o'}));
}

TEST(BandReader, ABandPastTheBudgetIsRefusedBeforeItIsAllocated) {
  const std::vector<std::uint8_t> bytes = jpeg_of(striped(100, 100));
  DecodeOptions options;
  options.byte_budget = 100 * 4 * 10;  // ten rows
  auto reader = BandReader::open(bytes, options);
  ASSERT_TRUE(reader);
  RgbaImage band;
  EXPECT_TRUE(reader->read(10, band));
  const auto refused = reader->read(11, band);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, CodecErrorKind::TooLarge);
  EXPECT_EQ(band.height, 10u) << "the band before is left alone";
}

TEST(BandReader, SkipsInSmallStepsAcrossAnMcuRowLeaveTheRowsAfterThemRight) {
  // Two skips of four rows end at the first MCU row's end; the grey fixture showed wrong rows
  // after them when both were left to the decoder's own skip.
  const std::vector<std::uint8_t> bytes = fixture("jpeg-grey.jpg");
  const auto whole = decode(bytes);
  ASSERT_TRUE(whole);
  const RgbaImage& full = whole->frames.front().image;
  for (const std::uint32_t step : {1u, 3u, 4u, 6u}) {
    auto reader = BandReader::open(bytes);
    ASSERT_TRUE(reader);
    ASSERT_TRUE(reader->skip(step));
    ASSERT_TRUE(reader->skip(16 - step));
    RgbaImage band;
    ASSERT_TRUE(reader->read(full.height - 16, band));
    const std::size_t row = std::size_t{full.width} * 4;
    EXPECT_TRUE(std::equal(band.pixels.begin(), band.pixels.end(), full.pixels.begin() + row * 16))
        << "after skips of " << step << " and " << 16 - step << " rows";
  }
}

TEST(BandReader, AJpegKeepingMoreOfThePictureThanTheBudgetIsRefusedAtTheOpening) {
  // A quarter of the pixels' bytes: every band fits, a progressive JPEG's coefficients do not.
  for (const auto& [file, opens] : {std::pair{"jpeg-progressive.jpg", false},
                                    std::pair{"jpeg-page.jpg", true}}) {
    const std::vector<std::uint8_t> bytes = fixture(file);
    const auto info = read_info(bytes);
    ASSERT_TRUE(info) << file;
    DecodeOptions options;
    options.byte_budget = std::uint64_t{info->size.width} * info->size.height;
    const auto reader = BandReader::open(bytes, options);
    EXPECT_EQ(reader.has_value(), opens) << file;
    if (!reader) {
      EXPECT_EQ(reader.error().kind, CodecErrorKind::TooLarge) << file;
    }
  }
}

}  // namespace
}  // namespace velpra::images
