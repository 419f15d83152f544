#include "base/images/decode.h"

#include <gtest/gtest.h>

#include <turbojpeg.h>

#include <atomic>
#include <string>
#include <thread>

#include "base/images/png.h"
#include "base/images/resample.h"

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

// The colour type as the files store it: grey stays grey, alpha includes a PNG's transparent
// colour, pixels a run-length BMP skips, and every GIF, icon and animation.
TEST(Decode, EveryFixtureTellsHowItStoresItsColours) {
  const struct {
    const char* file;
    ColourType colour;
  } cases[] = {
      {"png-rgba.png", {false, true}},        {"png-palette.png", {false, true}},
      {"png-grey2.png", {true, false}},       {"png-rgb16.png", {false, false}},
      {"png-interlaced.png", {false, true}},  {"jpeg-page.jpg", {false, false}},
      {"jpeg-grey.jpg", {true, false}},       {"jpeg-cmyk.jpg", {false, false}},
      {"gif-interlaced.gif", {false, true}},  {"webp-lossless.webp", {false, true}},
      {"webp-lossy.webp", {false, false}},    {"webp-anim.webp", {false, true}},
      {"tiff-grey-strips.tif", {true, true}}, {"tiff-rgba.tif", {false, true}},
      {"bmp-rgb24.bmp", {false, false}},      {"bmp-core24.bmp", {false, false}},
      {"bmp-rgba32.bmp", {false, true}},      {"bmp-palette8.bmp", {false, false}},
      {"bmp-rle8.bmp", {false, true}},        {"ico-multi.ico", {false, true}},
      {"pnm-p1.pbm", {true, false}},          {"pnm-p5.pgm", {true, false}},
      {"pnm-p6.ppm", {false, false}},         {"pnm-p7.pam", {false, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const auto colour = read_colour_type(fixture(c.file));
    ASSERT_TRUE(colour) << display(colour.error());
    EXPECT_EQ(colour->grey, c.colour.grey);
    EXPECT_EQ(colour->alpha, c.colour.alpha);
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
      {{8, 6}, {8, 6}},        // 1/8
      {{1, 1}, {3, 2}},        // 1/8, then boxes of 3 × 3 leaving twice the size asked for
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
            "512 MiB allowed");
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

// A picture of solid squares of `block` pixels, each of its own colour; the square at (bx, by)
// is half transparent red on its left when `holes` is set.
RgbaImage blocks(std::uint32_t width, std::uint32_t height, std::uint32_t block, bool holes) {
  RgbaImage image{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* p = &image.pixels[(std::size_t{y} * width + x) * 4];
      const std::uint32_t bx = x / block, by = y / block;
      p[0] = static_cast<std::uint8_t>(bx * 37);
      p[1] = static_cast<std::uint8_t>(by * 53);
      p[2] = static_cast<std::uint8_t>((bx + by) * 29);
      p[3] = 255;
      if (holes && x % block < block / 2) p[0] = 255, p[1] = 0, p[2] = 0, p[3] = 0;
    }
  }
  return image;
}

std::vector<std::uint8_t> sharp_jpeg(const RgbaImage& image) {
  tjhandle handle = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  const int failed = tjCompress2(handle, image.pixels.data(), static_cast<int>(image.width), 0,
                                 static_cast<int>(image.height), TJPF_RGBA, &out, &size,
                                 TJSAMP_444, 95, 0);
  std::vector<std::uint8_t> bytes;
  if (failed == 0) bytes.assign(out, out + size);
  tjFree(out);
  tjDestroy(handle);
  return bytes;
}

// Drawn smaller, a PNG and a JPEG are averaged a box at a time from their rows: each box of a
// picture of solid squares gives its square's colour, a transparent half lends no colour and
// halves the alpha, and the last, narrower boxes of the edge count only their own pixels. Boxes
// are as wide as the result still covers twice the size asked for.
TEST(Decode, DrawnSmallerPngsAndJpegsAverageWholeBoxesOfTheirRows) {
  const std::vector<std::uint8_t> png = *encode_png(blocks(67, 50, 4, false));
  const std::vector<std::uint8_t> holes = *encode_png(blocks(64, 48, 4, true));
  const std::vector<std::uint8_t> jpeg = sharp_jpeg(blocks(512, 384, 32, false));
  struct {
    const char* name;
    const std::vector<std::uint8_t>& bytes;
    PixelSize cover;
    bool bgra;
    PixelSize expected;
    RgbaImage want;  // the expected picture, one pixel a square
    int tolerance;
  } const cases[] = {
      // Boxes of 2 × 2, the last column one pixel wide.
      {"png", png, {16, 12}, false, {34, 25}, blocks(34, 25, 2, false), 0},
      // Boxes of 3 × 3 would cover twice the size too, but their last row (of one pixel) would
      // shift the picture by more than a quarter of a drawn pixel.
      {"png edges", png, {11, 8}, false, {34, 25}, blocks(34, 25, 2, false), 0},
      {"png with holes", holes, {8, 6}, false, {16, 12}, blocks(16, 12, 1, false), 0},
      // 1/8, then boxes of 4 × 4: one box a square.
      {"jpeg", jpeg, {8, 6}, true, {16, 12}, blocks(16, 12, 1, false), 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto image = decode(c.bytes, DecodeOptions{.cover_size = c.cover, .jpeg_bgra = c.bgra});
    ASSERT_TRUE(image) << display(image.error());
    const RgbaImage& got = image->frames.at(0).image;
    ASSERT_EQ((PixelSize{got.width, got.height}), c.expected);
    for (std::size_t i = 0; i < got.pixels.size(); i += 4) {
      const bool holed = c.name == std::string("png with holes");
      const std::uint8_t want_alpha = holed ? 128 : 255;
      const std::size_t red = c.bgra ? 2 : 0, blue = c.bgra ? 0 : 2;
      ASSERT_NEAR(got.pixels[i + red], c.want.pixels[i], c.tolerance) << "pixel " << i / 4;
      ASSERT_NEAR(got.pixels[i + 1], c.want.pixels[i + 1], c.tolerance) << "pixel " << i / 4;
      ASSERT_NEAR(got.pixels[i + blue], c.want.pixels[i + 2], c.tolerance) << "pixel " << i / 4;
      ASSERT_EQ(got.pixels[i + 3], want_alpha) << "pixel " << i / 4;
    }
    // A picture decoded whole and averaged afterwards is the same picture.
    if (c.bytes != jpeg) {
      EXPECT_EQ(reduce_by_boxes(decode(c.bytes)->frames.at(0).image, c.cover), got);
    }
  }
  // An interlaced PNG has no rows to read in turn: it decodes whole.
  const auto interlaced =
      decode(fixture("png-interlaced.png"), DecodeOptions{.cover_size = PixelSize{8, 6}});
  ASSERT_TRUE(interlaced);
  EXPECT_EQ(interlaced->frames[0].image.width, 32u);
}

// A GIF of `frames` frames of `width` × `height`, each with a colour table and data blocks that
// are well formed but decode to too few pixels.
std::vector<std::uint8_t> gif_of_frames(std::uint16_t width, std::uint16_t height, int frames) {
  std::vector<std::uint8_t> bytes = {'G', 'I', 'F', '8', '9', 'a'};
  const auto u16 = [&](std::uint16_t v) {
    bytes.push_back(static_cast<std::uint8_t>(v));
    bytes.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  u16(width);
  u16(height);
  bytes.insert(bytes.end(), {0x80, 0, 0, 0, 0, 0, 255, 255, 255});  // two colours
  for (int i = 0; i < frames; ++i) {
    bytes.push_back(0x2C);
    u16(0);
    u16(0);
    u16(width);
    u16(height);
    bytes.insert(bytes.end(), {0, 2, 2, 0x44, 0x01, 0});
  }
  bytes.push_back(0x3B);
  return bytes;
}

// An animation of more frames than the budget holds is refused before any frame is decoded (its
// frames here would fail as corrupt), and the text counts its frames in the words people use.
TEST(Decode, AnAnimationOfTooManyFramesIsRefusedByItsFramesBeforeDecoding) {
  const auto image = decode(gif_of_frames(400, 400, 5000));
  ASSERT_FALSE(image);
  EXPECT_EQ(display(image.error()),
            "The image is too large to decode: 5,000 frames of 400 x 400 pixels need more than "
            "the 512 MiB allowed");
  const auto small = decode(gif_of_frames(8, 8, 10), DecodeOptions{.byte_budget = 3000});
  ASSERT_FALSE(small);
  EXPECT_EQ(display(small.error()),
            "The image is too large to decode: 10 frames of 8 x 8 pixels need more than the "
            "3,000 bytes allowed");
}

// Decodes that run at once share one budget: while it is all held, a decode waits for its share
// and goes on once it is free.
TEST(DecodeMemoryHold, ADecodeWaitsWhileOthersHoldTheWholeBudget) {
  std::atomic<bool> done{false};
  std::optional<std::expected<DecodedImage, CodecError>> result;
  {
    auto whole = std::make_optional<DecodeMemoryHold>(kConcurrentDecodeBytes);
    ASSERT_EQ(decode_memory_state().held, kConcurrentDecodeBytes);
    std::thread decoder([&] {
      result = decode(fixture("png-rgba.png"));
      done = true;
    });
    while (decode_memory_state().waiting == 0) std::this_thread::yield();
    EXPECT_FALSE(done);
    whole.reset();
    decoder.join();
  }
  ASSERT_TRUE(result && *result);
  EXPECT_EQ(decode_memory_state().held, 0u);
  EXPECT_EQ(decode_memory_state().waiting, 0u);
}

}  // namespace
}  // namespace velpra::images
