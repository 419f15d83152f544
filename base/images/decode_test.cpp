#include "base/images/decode.h"

#include <gtest/gtest.h>

#include <string>

#include "base/testing/image_fixtures.h"

namespace velpra::images {
namespace {

using fixtures::fixture;
using fixtures::premultiplied;
using fixtures::psnr;

enum class Match {
  Exact,          // lossless: the very bytes ImageMagick gives
  Psnr,           // lossy: above 40 dB
  Premultiplied,  // stored premultiplied: equal once colours are multiplied by alpha, ±1
  WithinOne,      // 16-bit samples: ImageMagick cuts v / 257 down where we round it
};

struct Case {
  const char* file;
  ImageFormat format;
  PixelSize size;
  std::size_t frames;
  Match match;
  const char* reference = nullptr;  // when not the file's own "<file>.rgba"
};

const Case kCases[] = {
    {"png-rgba.png", ImageFormat::Png, {32, 24}, 1, Match::Exact},
    {"png-palette.png", ImageFormat::Png, {32, 24}, 1, Match::Exact},
    {"png-grey2.png", ImageFormat::Png, {32, 24}, 1, Match::Exact},
    {"png-rgb16.png", ImageFormat::Png, {32, 24}, 1, Match::Exact},
    {"png-interlaced.png", ImageFormat::Png, {32, 24}, 1, Match::Exact},
    {"jpeg-page.jpg", ImageFormat::Jpeg, {64, 48}, 1, Match::Psnr},
    {"jpeg-progressive.jpg", ImageFormat::Jpeg, {64, 48}, 1, Match::Psnr},
    {"jpeg-grey.jpg", ImageFormat::Jpeg, {64, 48}, 1, Match::Psnr},
    {"jpeg-cmyk.jpg", ImageFormat::Jpeg, {64, 48}, 1, Match::Psnr},
    {"gif-interlaced.gif", ImageFormat::Gif, {32, 24}, 1, Match::Exact},
    {"gif-anim.gif", ImageFormat::Gif, {32, 24}, 3, Match::Exact},
    {"webp-lossless.webp", ImageFormat::WebP, {32, 24}, 1, Match::Exact},
    {"webp-lossy.webp", ImageFormat::WebP, {64, 48}, 1, Match::Psnr},
    {"webp-anim.webp", ImageFormat::WebP, {32, 24}, 3, Match::Exact, "gif-anim.gif.rgba"},
    {"tiff-rgb.tif", ImageFormat::Tiff, {32, 24}, 1, Match::Exact},
    {"tiff-grey-strips.tif", ImageFormat::Tiff, {32, 24}, 1, Match::Exact},
    {"tiff-grey-tiled.tif", ImageFormat::Tiff, {32, 24}, 1, Match::Exact},
    {"tiff-rgba.tif", ImageFormat::Tiff, {32, 24}, 1, Match::Premultiplied},
    {"bmp-rgb24.bmp", ImageFormat::Bmp, {32, 24}, 1, Match::Exact},
    {"bmp-rgba32.bmp", ImageFormat::Bmp, {32, 24}, 1, Match::Exact},
    {"bmp-palette8.bmp", ImageFormat::Bmp, {32, 24}, 1, Match::Exact},
    {"bmp-palette4.bmp", ImageFormat::Bmp, {32, 24}, 1, Match::Exact},
    {"bmp-mono1.bmp", ImageFormat::Bmp, {32, 24}, 1, Match::Exact},
    {"bmp-core24.bmp", ImageFormat::Bmp, {32, 24}, 1, Match::Exact},
    {"bmp-rle8.bmp", ImageFormat::Bmp, {32, 24}, 1, Match::Exact},
    {"ico-multi.ico", ImageFormat::Ico, {32, 32}, 1, Match::Exact},
    {"pnm-p1.pbm", ImageFormat::Pnm, {32, 24}, 1, Match::Exact},
    {"pnm-p2.pgm", ImageFormat::Pnm, {32, 24}, 1, Match::Exact},
    {"pnm-p3.ppm", ImageFormat::Pnm, {32, 24}, 1, Match::Exact},
    {"pnm-p4.pbm", ImageFormat::Pnm, {32, 24}, 1, Match::Exact},
    {"pnm-p5.pgm", ImageFormat::Pnm, {32, 24}, 1, Match::Exact},
    {"pnm-p5-16.pgm", ImageFormat::Pnm, {32, 24}, 1, Match::WithinOne},
    {"pnm-p6.ppm", ImageFormat::Pnm, {32, 24}, 1, Match::Exact},
    {"pnm-p7.pam", ImageFormat::Pnm, {32, 24}, 1, Match::Exact},
};

std::vector<std::uint8_t> all_frames(const DecodedImage& image) {
  std::vector<std::uint8_t> bytes;
  for (const Frame& frame : image.frames) {
    bytes.insert(bytes.end(), frame.image.pixels.begin(), frame.image.pixels.end());
  }
  return bytes;
}

TEST(Decode, EveryFixtureDecodesToImageMagicksPixels) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    const std::vector<std::uint8_t> bytes = fixture(c.file);
    const auto info = read_info(bytes);
    ASSERT_TRUE(info) << display(info.error());
    EXPECT_EQ(*info, (ImageInfo{c.format, c.size}));

    const auto image = decode(bytes);
    ASSERT_TRUE(image) << display(image.error());
    EXPECT_EQ(image->format, c.format);
    ASSERT_EQ(image->frames.size(), c.frames);
    for (const Frame& frame : image->frames) {
      EXPECT_EQ((PixelSize{frame.image.width, frame.image.height}), c.size);
    }
    const std::vector<std::uint8_t> got = all_frames(*image);
    const std::vector<std::uint8_t> want =
        fixture(c.reference ? std::string(c.reference) : std::string(c.file) + ".rgba");
    ASSERT_EQ(got.size(), want.size());
    switch (c.match) {
      case Match::Exact:
        EXPECT_TRUE(got == want);
        break;
      case Match::Psnr:
        EXPECT_GT(psnr(got, want), 40.0);
        break;
      case Match::Premultiplied:
      case Match::WithinOne: {
        const bool multiply = c.match == Match::Premultiplied;
        const std::vector<std::uint8_t> a = multiply ? premultiplied(got) : got;
        const std::vector<std::uint8_t> b = multiply ? premultiplied(want) : want;
        for (std::size_t i = 0; i < a.size(); ++i) {
          ASSERT_LE(std::abs(int(a[i]) - int(b[i])), 1) << "byte " << i;
        }
        break;
      }
    }
  }
}

TEST(Decode, AnimationsKeepEachFramesDelay) {
  for (const char* file : {"gif-anim.gif", "webp-anim.webp"}) {
    SCOPED_TRACE(file);
    const auto image = decode(fixture(file));
    ASSERT_TRUE(image) << display(image.error());
    std::vector<std::chrono::milliseconds::rep> delays;
    for (const Frame& frame : image->frames) delays.push_back(frame.delay.count());
    EXPECT_EQ(delays, (std::vector<std::chrono::milliseconds::rep>{100, 250, 400}));
  }
}

TEST(Decode, GifWithoutItsClosingByteKeepsItsFrames) {
  std::vector<std::uint8_t> bytes = fixture("gif-anim.gif");
  ASSERT_EQ(bytes.back(), 0x3B);
  bytes.pop_back();
  const auto image = decode(bytes);
  ASSERT_TRUE(image) << display(image.error());
  EXPECT_EQ(image->frames.size(), 3u);
}

TEST(Decode, JpegDecodesAtTheSmallestScaleThatCoversTheAskedSize) {
  const std::vector<std::uint8_t> bytes = fixture("jpeg-page.jpg");
  struct {
    PixelSize cover;
    PixelSize expected;
  } const cases[] = {
      {{16, 12}, {16, 12}},    // 1/4
      {{17, 12}, {24, 18}},    // 3/8
      {{20, 30}, {40, 30}},    // 5/8: the height decides
      {{64, 48}, {64, 48}},    // full size
      {{500, 500}, {64, 48}},  // never larger than the picture
      {{1, 1}, {8, 6}},        // 1/8
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.cover.width << "x" << c.cover.height);
    const auto image = decode(bytes, DecodeOptions{.cover_size = c.cover});
    ASSERT_TRUE(image) << display(image.error());
    const RgbaImage& picture = image->frames.at(0).image;
    EXPECT_EQ((PixelSize{picture.width, picture.height}), c.expected);
    EXPECT_EQ(picture.pixels.size(), std::size_t{c.expected.width} * c.expected.height * 4);
  }

  // The quarter-size decode is libjpeg's own scaled output, as djpeg -scale 1/4 writes it.
  const auto quarter = decode(bytes, DecodeOptions{.cover_size = PixelSize{16, 12}});
  const auto djpeg = decode(fixture("jpeg-page-quarter.ppm"));
  ASSERT_TRUE(quarter && djpeg);
  EXPECT_GT(psnr(quarter->frames[0].image.pixels, djpeg->frames[0].image.pixels), 40.0);
}

// A PNG signature and an IHDR chunk with its CRC, and nothing after it.
std::vector<std::uint8_t> png_header(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> bytes = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A,
                                     0,    0,   0,   13,  'I',  'H',  'D',  'R'};
  for (const std::uint32_t v : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8)
      bytes.push_back(static_cast<std::uint8_t>(v >> shift));
  }
  bytes.insert(bytes.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, not interlaced
  std::uint32_t crc = 0xFFFFFFFF;
  for (std::size_t i = 12; i < bytes.size(); ++i) {
    crc ^= bytes[i];
    for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
  }
  crc ^= 0xFFFFFFFF;
  for (int shift = 24; shift >= 0; shift -= 8)
    bytes.push_back(static_cast<std::uint8_t>(crc >> shift));
  return bytes;
}

std::vector<std::uint8_t> text_bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST(Decode, HostileHeadersFailAsTooLargeBeforeAnyPixelIsAllocated) {
  std::vector<std::uint8_t> bmp(54, 0);  // BITMAPINFOHEADER, 24 bits, 100000 × 100000
  bmp[0] = 'B';
  bmp[1] = 'M';
  bmp[10] = 54;
  bmp[14] = 40;
  for (const auto& [at, value] : {std::pair{18, 100000u}, std::pair{22, 100000u}}) {
    for (int i = 0; i < 4; ++i) bmp[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
  bmp[28] = 24;
  const std::vector<std::uint8_t> gif = {'G',  'I',  'F',  '8',  '9', 'a', 0xFF,
                                         0xFF, 0xFF, 0xFF, 0x00, 0,   0,   ';'};
  struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
  } const bombs[] = {
      {"png", png_header(100000, 100000)},
      {"bmp", bmp},
      {"gif", gif},
      {"ppm", text_bytes("P6 100000 100000 255\n")},
  };
  for (const auto& bomb : bombs) {
    SCOPED_TRACE(bomb.name);
    const auto info = read_info(bomb.bytes);
    ASSERT_TRUE(info) << display(info.error());
    EXPECT_GE(std::uint64_t{info->size.width} * info->size.height, 65535ull * 65535);
    const auto image = decode(bomb.bytes);
    ASSERT_FALSE(image);
    EXPECT_EQ(image.error().kind, CodecErrorKind::TooLarge);
  }
  EXPECT_EQ(display(decode(png_header(100000, 100000)).error()),
            "The image is too large to decode: 100000 x 100000 pixels need more than the "
            "536870912 bytes allowed");
}

TEST(Decode, EveryFormatChecksTheBudgetAgainstItsHeader) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    // One byte short of the pixels of one frame.
    const std::uint64_t budget = std::uint64_t{c.size.width} * c.size.height * 4 - 1;
    const auto image = decode(fixture(c.file), DecodeOptions{.byte_budget = budget});
    ASSERT_FALSE(image);
    EXPECT_EQ(image.error().kind, CodecErrorKind::TooLarge) << display(image.error());
  }
}

TEST(Decode, FilesCutShortFailAsCorrupt) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    const std::vector<std::uint8_t> bytes = fixture(c.file);
    for (const std::size_t length : {bytes.size() / 2, std::size_t{20}}) {
      const auto image = decode(std::span(bytes).first(length));
      ASSERT_FALSE(image) << length << " bytes";
      EXPECT_EQ(image.error().kind, CodecErrorKind::Corrupt) << display(image.error());
      EXPECT_EQ(image.error().format, c.format);
    }
  }
}

// Damaged copies of every fixture: every short prefix, prefixes through the whole file, and
// single bytes overwritten. Each decode gives a picture or an error; run under ASan this also
// shows that nothing is read or written out of bounds.
TEST(Decode, DamagedFilesNeverCrash) {
  const DecodeOptions options{.byte_budget = 16 * 1024 * 1024};
  std::uint32_t seed = 12345;
  auto random = [&seed] {
    seed = seed * 1664525 + 1013904223;
    return seed >> 8;
  };
  auto check = [&](std::span<const std::uint8_t> bytes) {
    (void)read_info(bytes);
    const auto image = decode(bytes, options);
    if (!image) return;
    ASSERT_FALSE(image->frames.empty());
    for (const Frame& frame : image->frames) {
      ASSERT_EQ(frame.image.pixels.size(), std::size_t{frame.image.width} * frame.image.height * 4);
    }
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    const std::vector<std::uint8_t> bytes = fixture(c.file);
    for (std::size_t length = 0; length < std::min<std::size_t>(bytes.size(), 96); ++length) {
      check(std::span(bytes).first(length));
    }
    for (std::size_t step = 1; step <= 64; ++step)
      check(std::span(bytes).first(bytes.size() * step / 64));
    for (int round = 0; round < 300; ++round) {
      std::vector<std::uint8_t> damaged = bytes;
      // Mostly headers, where the sizes and offsets are.
      const std::size_t limit =
          round % 2 ? damaged.size() : std::min<std::size_t>(damaged.size(), 128);
      damaged[random() % limit] = static_cast<std::uint8_t>(random());
      check(damaged);
    }
  }
}

}  // namespace
}  // namespace velpra::images
