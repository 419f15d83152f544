/*
 * Checks that rows read in bands, raw or RGBA, are the rows of the whole picture, whatever the
 * band height and however many rows were skipped first. The expected pixels mostly come from
 * decode() on the same bytes, so the two paths are held against each other; raw rows are also
 * written to a PNG in their own layout and decoded again. Pictures come from fixture files or are
 * built in memory by the helpers, which put header fields and samples down byte by byte. The
 * remaining tests cover damaged data and budgets, where a reader must refuse rather than pad or
 * allocate.
 */
#include "base/images/bands.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "base/images/png.h"
#include "base/testing/image_fixtures.h"

namespace velpra::images {
namespace {

using fixtures::fixture;

// Every band read in turn, joined into one picture.
std::expected<RgbaImage, CodecError> read_in_bands(std::span<const std::uint8_t> bytes,
                                                   std::uint32_t rows, bool* streams = nullptr) {
  // Opened with the default options, so the budget plays no part in these comparisons.
  auto reader = BandReader::open(bytes);
  if (!reader) return std::unexpected(reader.error());
  if (streams) *streams = reader->streams();
  // The size comes from the header while the pixels start empty and grow band by band, so rows
  // lost or given twice make the result unequal to the whole decode.
  RgbaImage whole{reader->size().width, reader->size().height, {}};
  RgbaImage band;
  while (reader->rows_read() < reader->size().height) {
    if (auto read = reader->read(rows, band); !read) return std::unexpected(read.error());
    // A reader that gave empty bands before the bottom would keep this loop running for ever.
    // Leaving it returns a picture with too few pixels, which the caller's comparison catches.
    if (band.height == 0) break;
    whole.pixels.insert(whole.pixels.end(), band.pixels.begin(), band.pixels.end());
  }
  // One more read after the last row has to succeed and give an empty band. A failure and a band
  // with rows in it are both turned into an error here.
  if (auto after = reader->read(rows, band); !after || band.height != 0) {
    return std::unexpected(CodecError{CodecErrorKind::Corrupt, reader->format(),
                                      "rows were given past the bottom"});
  }
  return whole;
}

// A picture whose rows all differ, so a band from the wrong rows shows.
RgbaImage striped(std::uint32_t width, std::uint32_t height) {
  // The pixel count is widened before it is multiplied, as the tall pictures below are sized from
  // 32-bit sides.
  RgbaImage image{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* p = &image.pixels[(std::size_t{y} * width + x) * 4];
      // Red moves by 5 a row and comes round after 256 rows, while green moves by 1 every 8 rows.
      // Rows 0 and 256 therefore share their red but have green 0 and 32.
      p[0] = static_cast<std::uint8_t>(y * 5 + x);
      p[1] = static_cast<std::uint8_t>(y >> 3);
      p[2] = static_cast<std::uint8_t>(x * 9);
      p[3] = 255;
    }
  }
  return image;
}

// Compresses with chroma halved both ways, which makes MCU rows 16 pixel rows tall; several skips
// in the tests are chosen around that height. A failed compression gives an empty vector, which
// then fails to decode in the test that uses it.
std::vector<std::uint8_t> jpeg_of(const RgbaImage& image) {
  tjhandle handle = tjInitCompress();
  // Left null so that TurboJPEG allocates the output itself, which is why it goes back through
  // tjFree and not free.
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // The pitch of 0 tells TurboJPEG that the rows are packed without gaps, as RgbaImage holds them.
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
  // JPEGs stream, progressive ones included, and so do the PNGs but for the interlaced one, whose
  // rows are not stored in order from top to bottom. The other formats go through the whole
  // decode.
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
    // Bands of 1 row are the smallest there are, and bands of 7 fall out of step with the 8-row
    // blocks of a JPEG, so their edges land at changing places inside a block. A request for 1000
    // leaves the clamping at the bottom to the reader.
    for (const std::uint32_t rows : {1u, 7u, 1000u}) {
      bool streams = false;
      const auto banded = read_in_bands(bytes, rows, &streams);
      ASSERT_TRUE(banded) << display(banded.error());
      EXPECT_EQ(*banded, whole->frames.front().image) << rows << " rows a band";
      // Set by read_in_bands once the reader is open, so it means something only after the check
      // above that the bands were read.
      EXPECT_EQ(streams, c.streams);
    }
    const std::string name = c.file;
    // A picture decoded at the opening is held whole by definition. The progressive JPEG is the
    // case that streams its rows and still holds data of the whole picture.
    EXPECT_EQ(BandReader::open(bytes)->buffers_whole_picture(),
              !c.streams || name == "jpeg-progressive.jpg");
  }
}

// A PNG's raw rows, written back in its own layout, make a file of that same layout (bit depth,
// colour type, palette, transparency) whose raw rows and pixels are the page's own.
TEST(BandReader, RawRowsOfAPngWriteBackInItsOwnLayout) {
  // A bit depth of 0, which no PNG has, marks a case whose depth and colour type are not spelled
  // out.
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
    // The reader keeps looking at `bytes`, which therefore has to live until the last band of this
    // case is read.
    auto reader = BandReader::open_raw(bytes);
    ASSERT_TRUE(reader) << display(reader.error());
    ASSERT_TRUE(reader->raw_layout());
    const PngLayout layout = *reader->raw_layout();
    if (c.bit_depth != 0) {
      EXPECT_EQ(layout.bit_depth, c.bit_depth);
      EXPECT_EQ(layout.colour_type, c.colour_type);
    }
    // Colour type 3 is PNG's palette type. The palette must be there for it and absent for the
    // others, or the writer below would be given a layout that does not hold together.
    EXPECT_EQ(layout.colour_type == 3, !layout.palette.empty());
    EXPECT_EQ(reader->streams(), c.streams);
    // Asking for RGBA is refused before any row is taken and does not mark the reader as failed,
    // so the raw reads that follow still start at the top row.
    RgbaImage refused;
    EXPECT_FALSE(reader->read(1, refused)) << "a raw reader gives no RGBA";

    const PixelSize size = reader->size();
    std::vector<std::uint8_t> rows;
    std::vector<std::uint8_t> band;
    while (reader->rows_read() < size.height) {
      // The last band is shorter when the height is no multiple of 7, and read_raw resizes the
      // band to match, so appending the whole band adds no stale rows.
      ASSERT_TRUE(reader->read_raw(7, band));
      rows.insert(rows.end(), band.begin(), band.end());
    }
    // The writer is about to read this many bytes from a bare pointer, so the size is settled
    // first.
    ASSERT_EQ(rows.size(), layout.row_bytes(size.width) * size.height);
    // Given the layout, the writer takes rows in just the form the reader handed them out, with no
    // change of depth or channels in between.
    auto writer = PngRowWriter::start(size, PngCompression::FastAdaptive, layout);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->write_raw_rows(rows.data(), size.height));
    auto written = writer->finish();
    ASSERT_TRUE(written) << display(written.error());

    auto again = BandReader::open_raw(*written);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->raw_layout(), layout);
    // Read in a single band this time, against rows joined from bands of 7, so the band height is
    // shown not to matter either.
    ASSERT_TRUE(again->read_raw(size.height, band));
    EXPECT_EQ(band, rows);
    // Equal raw rows could still show other colours if the palette or transparency were lost, so
    // the decoded pixels are compared as well.
    EXPECT_EQ(decode(*written)->frames.front().image, decode(bytes)->frames.front().image);
  }
}

// A header as text, then the bytes after it.
std::vector<std::uint8_t> pnm_bytes(std::string_view text, std::vector<std::uint8_t> tail = {}) {
  // A string_view made from a plain literal ends at its first zero byte, so binary samples belong
  // in `tail` and not in the text.
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  return bytes;
}

// A BMP of 32-bit pixels through channel masks, its rows from the top.
std::vector<std::uint8_t> masked_bmp(std::int32_t width, std::int32_t height,
                                     std::initializer_list<std::uint32_t> masks,
                                     std::initializer_list<std::uint32_t> pixels) {
  std::vector<std::uint8_t> dib;
  // The header's own size of 40, the width and the height. A negative height is what makes a BMP's
  // rows run from the top; a height of 1 is written as 0xFFFFFFFF.
  for (const std::uint32_t v : {40u, std::uint32_t(width), std::uint32_t(-height)}) {
    fixtures::put_u32(dib, v);
  }
  fixtures::put_u16(dib, 1);
  fixtures::put_u16(dib, 32);
  fixtures::put_u32(dib, 3);  // channel masks
  // 20 bytes are written so far, and the header's remaining fields are left at zero. The masks
  // must start right at byte 40, behind the header.
  dib.resize(40, 0);
  for (const std::uint32_t mask : masks) fixtures::put_u32(dib, mask);
  std::vector<std::uint8_t> bytes = {'B', 'M'};
  // The file's size: the 14 bytes of the file header, the 40 of the bitmap header with its masks,
  // and the pixels. Three masks and two pixels make 14 + 52 + 8 = 74.
  fixtures::put_u32(bytes, static_cast<std::uint32_t>(14 + dib.size() + pixels.size() * 4));
  fixtures::put_u32(bytes, 0);
  // Where the pixels start, 66 with three masks. Rows of 32-bit pixels are multiples of 4 bytes
  // already and need no padding.
  fixtures::put_u32(bytes, static_cast<std::uint32_t>(14 + dib.size()));
  bytes.insert(bytes.end(), dib.begin(), dib.end());
  for (const std::uint32_t pixel : pixels) fixtures::put_u32(bytes, pixel);
  return bytes;
}

// An icon of one picture: a PNG file, or a bitmap without its file header.
std::vector<std::uint8_t> icon_of(const std::vector<std::uint8_t>& picture) {
  // The 6-byte icon header (an icon, one picture) and the start of its directory entry. The entry
  // gives no size and 32 bits whatever the picture is, so the depths the tests expect can come
  // only from the picture itself.
  std::vector<std::uint8_t> bytes = {0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 32, 0};
  fixtures::put_u32(bytes, static_cast<std::uint32_t>(picture.size()));
  // The picture follows at once, behind the 6-byte header and the one entry of 16 bytes.
  fixtures::put_u32(bytes, 22);
  bytes.insert(bytes.end(), picture.begin(), picture.end());
  return bytes;
}

// An icon's 2 × 2 bitmap of 4-bit indices (16 grey entries) over its mask, rows from the bottom.
std::vector<std::uint8_t> palette_icon(std::uint8_t bottom_mask) {
  std::vector<std::uint8_t> dib;
  // The height is 4 for a picture of 2 rows, since an icon's bitmap counts the rows of its mask as
  // well.
  for (const std::uint32_t v : {40u, 2u, 4u}) fixtures::put_u32(dib, v);
  fixtures::put_u16(dib, 1);
  fixtures::put_u16(dib, 4);
  dib.resize(40, 0);
  // Entries of four bytes, the last one unused. Entry 3 is grey 48, so different indices show as
  // different greys.
  for (int i = 0; i < 16; ++i) {
    const auto grey = static_cast<std::uint8_t>(i * 16);
    dib.insert(dib.end(), {grey, grey, grey, 0});
  }
  // Two pixels to a byte and rows padded to 4 bytes, the bottom row first: indices 1 and 2 below,
  // 3 and 0 above. Read from the top the picture is 0x30, 0x12.
  dib.insert(dib.end(), {0x12, 0, 0, 0, 0x30, 0, 0, 0});
  // The mask has one bit a pixel, the leftmost in the highest bit, in rows padded to 4 bytes. A
  // set bit hides its pixel, so 0b01000000 hides the bottom right one.
  dib.insert(dib.end(), {bottom_mask, 0, 0, 0, 0, 0, 0, 0});
  return icon_of(dib);
}

// 16-bit samples as a PNG row holds them, and as libtiff takes them from this machine.
std::vector<std::uint8_t> big_endian(std::initializer_list<std::uint16_t> samples) {
  // The high byte goes first on any machine: 500 becomes 0x01, 0xF4.
  std::vector<std::uint8_t> out;
  for (const std::uint16_t v : samples)
    out.insert(out.end(), {std::uint8_t(v >> 8), std::uint8_t(v)});
  return out;
}
std::vector<std::uint8_t> native(std::initializer_list<std::uint16_t> samples) {
  // Copied in the machine's own byte order, so the same list of samples gives other bytes than
  // big_endian on a little-endian machine.
  std::vector<std::uint8_t> out(samples.size() * 2);
  std::memcpy(out.data(), std::data(samples), out.size());
  return out;
}

// Pages of the other formats whose own layout is more than 8-bit RGB(A) or grey (samples over
// 8 bits, bits, palettes) hand out their rows in it; written back as a PNG of that layout they
// show what the page shows. Pages of plain 8-bit layouts give RGBA rows.
TEST(BandReader, RawRowsOfOtherFormatsKeepTheirOwnLayout) {
  using fixtures::GifPicture;
  using fixtures::TiffPage;
  // What a page's raw reader has to report and give. Cases with a layout but empty `rows` rest on
  // the comparison with decode() further down.
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::uint8_t bit_depth;  // 0: no layout of its own, RGBA rows
    std::uint8_t colour_type;
    bool streams;
    std::vector<std::uint8_t> rows;  // the raw rows, when the case spells them out
    // Whether the format's RGBA decode is right to compare the pixels with: libtiff's RGBA rows
    // of a page in tiles of 16-bit grey come out skewed past its first tile column.
    bool same_as_decode = true;
  };
  // Samples that all differ, as libtiff takes them or as a PNG row holds them.
  const auto ramp16 = [](std::size_t count, bool png) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < count; ++i) {
      // The factor is odd, so the values do not repeat within 65536 samples even where the cast
      // cuts them. They start 3, 184, 365, and a row, tile or plane out of place shows at once.
      const auto v = static_cast<std::uint16_t>(i * 181 + 3);
      if (png) {
        out.insert(out.end(), {std::uint8_t(v >> 8), std::uint8_t(v)});
      } else {
        out.resize(out.size() + 2);
        // The vector was grown by two bytes just before, and the sample is copied to its end in
        // the machine's byte order.
        std::memcpy(out.data() + out.size() - 2, &v, 2);
      }
    }
    return out;
  };
  // A colour map of 16 entries, all different.
  const auto ramp_map = [] {
    // A TIFF colour map holds its channels apart: 16 reds, then 16 greens, then 16 blues.
    std::vector<std::uint16_t> map(48, 0);
    for (int i = 0; i < 16; ++i) {
      // Steps of 4369 go from 0 to 65535 over the 16 entries. Red rises as green falls, so entry 1
      // is 4369 and 61166, and swapped channels would not pass.
      map[i] = static_cast<std::uint16_t>(i * 4369);
      map[16 + i] = static_cast<std::uint16_t>(65535 - i * 4369);
      map[32 + i] = 0x8000;
    }
    return map;
  };
  // How some expected rows come about: in the P4 case 10110011 turns into 01001100, as PNG's 0 is
  // black, and the six bits past pixel 10 are cleared. 500 of 1000 is 32767.5 and rounds up to
  // 32768, while 512 of 1023 in the 10-bit BMP is cut to 32799. With associated alpha, 16384 under
  // an alpha of 32768 is half, so 32768 again. Where 0 is white, 1000 becomes 65535 - 1000 =
  // 64535. Stored from the top right, 1011001111 reads backwards as 1111001101.
  const Case cases[] = {
      {"pnm-p5-16.pgm", fixture("pnm-p5-16.pgm"), 16, 0, true, {}},
      {"pnm-p1.pbm", fixture("pnm-p1.pbm"), 1, 0, true, {}},
      {"pnm-p4.pbm", fixture("pnm-p4.pbm"), 1, 0, true, {}},
      {"pnm-p6.ppm", fixture("pnm-p6.ppm"), 0, 0, false, {}},
      {"P4 of 10 pixels: 1 is black, bits past the width clear",
       pnm_bytes("P4 10 2\n", {0b10110011, 0b11000000, 0xFF, 0xFF}),
       1,
       0,
       true,
       {0b01001100, 0b00000000, 0x00, 0x00}},
      {"P1 as text", pnm_bytes("P1\n3 2\n1 0 1\n0 1 0\n"), 1, 0, true, {0b01000000, 0b10100000}},
      {"P2 of maximum 15 keeps 4 bits", pnm_bytes("P2 3 1 15\n0 7 15\n"), 4, 0, true, {0x07, 0xF0}},
      {"P6 of maximum 1000 scaled to 16 bits",
       pnm_bytes("P6 1 1 1000\n", big_endian({0, 500, 1000})), 16, 2, true,
       big_endian({0, 32768, 65535})},
      {"P7 grey and alpha at 16 bits",
       pnm_bytes("P7\nWIDTH 2\nHEIGHT 1\nDEPTH 2\nMAXVAL 65535\nENDHDR\n",
                 big_endian({1, 2, 60000, 40000})),
       16, 4, true, big_endian({1, 2, 60000, 40000})},
      {"bmp-palette8.bmp", fixture("bmp-palette8.bmp"), 8, 3, true, {}},
      {"bmp-palette4.bmp", fixture("bmp-palette4.bmp"), 4, 3, true, {}},
      {"bmp-mono1.bmp", fixture("bmp-mono1.bmp"), 1, 3, true, {}},
      {"bmp-rle8.bmp", fixture("bmp-rle8.bmp"), 8, 3, false, {}},
      {"bmp-rgb24.bmp", fixture("bmp-rgb24.bmp"), 0, 0, false, {}},
      {"a BMP of 10-bit channels at 16 bits",
       masked_bmp(2, 1, {0x3FF00000, 0x000FFC00, 0x000003FF}, {0x3FF80000, 0x000003FF}), 16, 2,
       true, big_endian({65535, 32799, 0, 0, 0, 65535})},
      {"a BMP of 8-bit channels through masks",
       masked_bmp(1, 1, {0xFF0000, 0xFF00, 0xFF}, {7}),
       0,
       0,
       false,
       {}},
      {"gif-anim.gif", fixture("gif-anim.gif"), 8, 3, false, {}},
      {"gif-interlaced.gif", fixture("gif-interlaced.gif"), 8, 3, false, {}},
      {"a GIF frame smaller than its canvas, its transparent index for the rest",
       fixtures::gif_of(GifPicture{.width = 3,
                                   .height = 2,
                                   .left = 1,
                                   .top = 1,
                                   .frame_width = 2,
                                   .frame_height = 1,
                                   .colours = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9},
                                   .transparent = 2,
                                   .indices = {0, 1}}),
       8,
       3,
       false,
       {2, 2, 2, 2, 0, 1}},
      {"a GIF frame smaller than its canvas and no transparent index: one more entry",
       fixtures::gif_of(GifPicture{.width = 2,
                                   .height = 2,
                                   .frame_width = 2,
                                   .frame_height = 1,
                                   .colours = {255, 0, 0, 0, 255, 0},
                                   .indices = {1, 0}}),
       8,
       3,
       false,
       {1, 0, 2, 2}},
      {"a GIF of 256 colours needing one more gives RGBA",
       fixtures::gif_of(GifPicture{.width = 2,
                                   .height = 2,
                                   .frame_width = 1,
                                   .frame_height = 1,
                                   .colours = std::vector<std::uint8_t>(768, 7),
                                   .indices = {0}}),
       0,
       0,
       false,
       {}},
      {"an icon holding a palette PNG", icon_of(fixture("png-palette.png")), 8, 3, true, {}},
      {"ico-multi.ico", fixture("ico-multi.ico"), 0, 0, false, {}},
      {"a palette icon its mask leaves whole", palette_icon(0), 4, 3, true, {0x30, 0x12}},
      // The pixel the mask hides takes index 2, the first no shown pixel uses.
      {"a palette icon with a hidden pixel",
       palette_icon(0b01000000),
       8,
       3,
       true,
       {3, 0, 1, 2},
       false},
      {"TIFF RGB at 16 bits",
       fixtures::tiff_of(TiffPage{.width = 2,
                                  .height = 3,
                                  .bits = 16,
                                  .samples = 3,
                                  .photometric = 2,
                                  .rows = native({1, 2, 3, 4, 5, 6, 700, 800, 900, 1000, 1100, 1200,
                                                  65535, 0, 65535, 0, 65535, 0})}),
       16, 2, true,
       big_endian(
           {1, 2, 3, 4, 5, 6, 700, 800, 900, 1000, 1100, 1200, 65535, 0, 65535, 0, 65535, 0})},
      {"TIFF RGBA at 16 bits",
       fixtures::tiff_of(TiffPage{.width = 1,
                                  .height = 1,
                                  .bits = 16,
                                  .samples = 4,
                                  .photometric = 2,
                                  .rows = native({9000, 8000, 7000, 30000})}),
       16, 6, true, big_endian({9000, 8000, 7000, 30000})},
      {"TIFF RGBA at 16 bits, alpha associated: the colours divided by it",
       fixtures::tiff_of(TiffPage{.width = 2,
                                  .height = 1,
                                  .bits = 16,
                                  .samples = 4,
                                  .photometric = 2,
                                  .rows = native({16384, 8192, 0, 32768, 0, 0, 0, 0}),
                                  .premultiplied = true}),
       16, 6, true, big_endian({32768, 16384, 0, 32768, 0, 0, 0, 0}), false},
      {"TIFF RGB at 16 bits in planes apart, strips of 2 rows, 2 × 3",
       fixtures::tiff_of(TiffPage{.width = 2,
                                  .height = 3,
                                  .bits = 16,
                                  .samples = 3,
                                  .photometric = 2,
                                  .rows = ramp16(18, false),
                                  .planes = true}),
       16, 2, true, ramp16(18, true)},
      {"TIFF RGB at 16 bits stored from the bottom right, 2 × 3 in strips of 2 rows",
       fixtures::tiff_of(TiffPage{.width = 2,
                                  .height = 3,
                                  .bits = 16,
                                  .samples = 3,
                                  .photometric = 2,
                                  .rows = ramp16(18, false),
                                  .orientation = 3}),
       16,
       2,
       true,
       {}},
      // A page turned a quarter shows as libtiff's RGBA rows show it.
      {"TIFF RGB at 16 bits, orientation 6",
       fixtures::tiff_of(TiffPage{.width = 2,
                                  .height = 3,
                                  .bits = 16,
                                  .samples = 3,
                                  .photometric = 2,
                                  .rows = ramp16(18, false),
                                  .orientation = 6}),
       16,
       2,
       true,
       {}},
      {"TIFF RGB at 16 bits, orientation 7",
       fixtures::tiff_of(TiffPage{.width = 2,
                                  .height = 3,
                                  .bits = 16,
                                  .samples = 3,
                                  .photometric = 2,
                                  .rows = ramp16(18, false),
                                  .orientation = 7}),
       16,
       2,
       true,
       {}},
      {"TIFF RGB at 16 bits, orientation 8",
       fixtures::tiff_of(TiffPage{.width = 2,
                                  .height = 3,
                                  .bits = 16,
                                  .samples = 3,
                                  .photometric = 2,
                                  .rows = ramp16(18, false),
                                  .orientation = 8}),
       16,
       2,
       true,
       {}},
      {"TIFF of 10 bits stored from the top right",
       fixtures::tiff_of(TiffPage{.width = 10,
                                  .height = 2,
                                  .bits = 1,
                                  .rows = {0b10110011, 0b11000000, 0b00000001, 0b01000000},
                                  .orientation = 2}),
       1,
       0,
       true,
       {0b11110011, 0b01000000, 0b10100000, 0b00000000}},
      {"TIFF palette of 4 bits stored from the bottom left, in tiles",
       fixtures::tiff_of(TiffPage{.width = 20,
                                  .height = 17,
                                  .bits = 4,
                                  .photometric = 3,
                                  .colour_map = ramp_map(),
                                  .rows =
                                      [] {
                                        // 20 pixels of 4 bits take 10 bytes a row. Both 20 and 17
                                        // pass the tile side of 16, so the page has part-filled
                                        // tiles at its right and at its edge rows.
                                        std::vector<std::uint8_t> rows(10 * 17);
                                        for (std::size_t i = 0; i < rows.size(); ++i) {
                                          // The second term is the row number, which shifts each
                                          // row against the one before. Byte 0 of row 1 is 370 + 1
                                          // = 371, cut to 115.
                                          rows[i] = static_cast<std::uint8_t>(i * 37 + i / 10);
                                        }
                                        return rows;
                                      }(),
                                  .tile = 16,
                                  .orientation = 4}),
       4,
       3,
       true,
       {}},
      {"TIFF RGBA at 16 bits in planes apart, in tiles of 16, 18 × 17",
       fixtures::tiff_of(TiffPage{.width = 18,
                                  .height = 17,
                                  .bits = 16,
                                  .samples = 4,
                                  .photometric = 2,
                                  .rows = ramp16(18 * 17 * 4, false),
                                  .tile = 16,
                                  .planes = true}),
       16, 6, true, ramp16(18 * 17 * 4, true), false},
      {"TIFF grey at 16 bits, 0 is white",
       fixtures::tiff_of(TiffPage{.width = 3,
                                  .height = 1,
                                  .bits = 16,
                                  .photometric = 0,
                                  .rows = native({0, 1000, 65535})}),
       16, 0, true, big_endian({65535, 64535, 0})},
      {"TIFF of 10 bits, 0 is white",
       fixtures::tiff_of(TiffPage{.width = 10,
                                  .height = 1,
                                  .bits = 1,
                                  .photometric = 0,
                                  .rows = {0b10110011, 0b11000000}}),
       1,
       0,
       true,
       {0b01001100, 0b00000000}},
      {"TIFF palette of 4 bits",
       fixtures::tiff_of(TiffPage{.width = 3,
                                  .height = 2,
                                  .bits = 4,
                                  .photometric = 3,
                                  .colour_map = ramp_map(),
                                  .rows = {0x01, 0x20, 0xFE, 0xD0}}),
       4,
       3,
       true,
       {0x01, 0x20, 0xFE, 0xD0}},
      {"TIFF grey at 16 bits in tiles of 16 pixels, 20 × 18",
       fixtures::tiff_of(TiffPage{
           .width = 20, .height = 18, .bits = 16, .rows = ramp16(20 * 18, false), .tile = 16}),
       16, 0, true, ramp16(20 * 18, true), false},
      {"TIFF grey at 8 bits",
       fixtures::tiff_of(TiffPage{.width = 4, .height = 1, .rows = {0, 85, 170, 255}}),
       0,
       0,
       false,
       {}},
      {"tiff-grey-tiled.tif", fixture("tiff-grey-tiled.tif"), 0, 0, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto reader = BandReader::open_raw(c.bytes);
    ASSERT_TRUE(reader) << display(reader.error());
    // Checked for RGBA pages too, before they leave the loop, since a reader that fell back to
    // open() must report how that one works.
    EXPECT_EQ(reader->streams(), c.streams);
    // No layout of its own: the absence of a raw layout is all that is left to check, as read_raw
    // would refuse such a reader.
    if (c.bit_depth == 0) {
      EXPECT_FALSE(reader->raw_layout());
      continue;
    }
    ASSERT_TRUE(reader->raw_layout());
    const PngLayout layout = *reader->raw_layout();
    EXPECT_EQ(layout.bit_depth, c.bit_depth);
    EXPECT_EQ(layout.colour_type, c.colour_type);
    const PixelSize size = reader->size();
    std::vector<std::uint8_t> rows;
    std::vector<std::uint8_t> band;
    while (reader->rows_read() < size.height) {
      // Bands of 2 rows leave a last band of a single row on the pages of 3 and 17 rows, so both
      // full and clamped reads are covered.
      ASSERT_TRUE(reader->read_raw(2, band));
      rows.insert(rows.end(), band.begin(), band.end());
    }
    // Rounded up to whole bytes in each row and not over the page: two rows of 10 one-bit pixels
    // are 4 bytes, not 3.
    ASSERT_EQ(rows.size(), layout.row_bytes(size.width) * size.height);
    if (!c.rows.empty()) {
      EXPECT_EQ(rows, c.rows);
    }
    // Also done for the cases that skip the comparison below, so each layout handed out is shown
    // to be one the writer accepts.
    auto writer = PngRowWriter::start(size, PngCompression::FastAdaptive, layout);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->write_raw_rows(rows.data(), size.height));
    auto written = writer->finish();
    ASSERT_TRUE(written) << display(written.error());
    // The cases that stop here spell out their raw rows, which were compared above, so they do not
    // go unchecked.
    if (!c.same_as_decode) continue;
    const auto shown = decode(*written);
    const auto page = decode(c.bytes);
    ASSERT_TRUE(shown && page);
    const std::vector<std::uint8_t>& a = shown->frames.front().image.pixels;
    const std::vector<std::uint8_t>& b = page->frames.front().image.pixels;
    // The loop below indexes both by the length of the first.
    ASSERT_EQ(a.size(), b.size());
    // Samples over 8 bits come down to 8 by rounding in one decoder and by cutting in the other.
    const int slack = c.bit_depth == 16 ? 1 : 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
      // Widened to int so that the difference can be negative. A 16-bit sample of 255 is 0 when
      // cut to its high byte and 1 when rounded, which is the one step the slack allows.
      ASSERT_LE(std::abs(int{a[i]} - int{b[i]}), slack) << "byte " << i;
    }
  }
}

TEST(BandReader, ATallJpegStreamsInBandsEqualToTheWholeDecode) {
  // 9000 rows in bands of 4096 make two full bands and a last one of 808, so the decoder has to
  // carry its state across two long bands.
  const std::vector<std::uint8_t> bytes = jpeg_of(striped(40, 9000));
  const auto whole = decode(bytes);
  ASSERT_TRUE(whole);
  const auto banded = read_in_bands(bytes, 4096);
  ASSERT_TRUE(banded) << display(banded.error());
  EXPECT_EQ(*banded, whole->frames.front().image);
}

TEST(BandReader, SkippedRowsLeaveTheReaderAtTheRowsAfterThem) {
  // Tall enough that a skip can pass thousands of rows. All three sources have row decoders, so
  // the skip goes to a decoder and not merely to an index into finished pixels.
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
    // The rows left in the tall pictures range from almost all to one: 8999 leaves just the last.
    // 16 ends exactly on an MCU row of the tall JPEG, and 37 ends inside one.
    for (const std::uint32_t top : {4096u, 8192u, 8999u, 37u, 16u}) {
      // A reader moves forward only, so each starting row needs a new one.
      auto reader = BandReader::open(c.bytes);
      ASSERT_TRUE(reader);
      ASSERT_TRUE(reader->skip(top));
      RgbaImage band;
      ASSERT_TRUE(reader->read(100, band));
      const std::size_t stride = std::size_t{all.width} * 4;
      // The same clamping as the reader's, for tops past the bottom of the fixture and for bands
      // cut short. From row 8999 of 9000 one row is expected; where the top is past the bottom,
      // `from` and `to` are equal and the band must be empty.
      const std::uint32_t from = std::min(top, all.height);
      const std::uint32_t to = std::min(from + 100, all.height);
      const std::vector<std::uint8_t> expected(
          all.pixels.begin() + static_cast<std::ptrdiff_t>(from * stride),
          all.pixels.begin() + static_cast<std::ptrdiff_t>(to * stride));
      // Only pixels are compared, with the rows taken straight out of the whole decode, so a skip
      // that is off by one row shows in the striped pictures.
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
  // Keeps the header and the start of the pixel data, so the damage lies in the rows and not in
  // the file's type or size.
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
    // A refusal at the opening has to name the same cause as one at a band. There is no reader to
    // go on with, so the case ends here.
    if (!reader) {
      EXPECT_EQ(display(reader.error()), c.text);
      continue;
    }
    ASSERT_TRUE(reader->streams());
    RgbaImage band;
    // Starts out as a success, which lets the loop below begin.
    std::expected<void, CodecError> read;
    // Six bands of 100 would cover all 600 rows, so ten tries are more than enough to meet the
    // damage. The loop stops at the first failure and keeps its error for the checks after it.
    for (int i = 0; i < 10 && read; ++i) read = reader->read(100, band);
    ASSERT_FALSE(read) << "a picture cut short is refused, not padded";
    EXPECT_EQ(display(read.error()), c.text);
    // The failed reader refuses by itself now, without asking the decoder again, whose position
    // after an error means nothing.
    EXPECT_FALSE(reader->read(100, band)) << "nothing more after a failure";
  }
  // Bytes of no known format fail while the header is read, before any row decoder is chosen.
  EXPECT_FALSE(BandReader::open(std::vector<std::uint8_t>{'h', 'e', 'l', 'l', 'o'}));
}

TEST(BandReader, ABandPastTheBudgetIsRefusedBeforeItIsAllocated) {
  const std::vector<std::uint8_t> bytes = jpeg_of(striped(100, 100));
  DecodeOptions options;
  // A row of 100 pixels takes 400 bytes, so the budget is 4000. The opening asks for one row only
  // and passes.
  options.byte_budget = 100 * 4 * 10;  // ten rows
  auto reader = BandReader::open(bytes, options);
  ASSERT_TRUE(reader);
  RgbaImage band;
  // Ten rows come to exactly 4000 bytes: a band that just fills the budget is let through.
  EXPECT_TRUE(reader->read(10, band));
  // 90 rows are left, so the request is not clamped, and 11 rows need 4400 bytes.
  const auto refused = reader->read(11, band);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, CodecErrorKind::TooLarge);
  // read() checks the budget before it resizes the band, so the ten rows of the earlier call are
  // still there.
  EXPECT_EQ(band.height, 10u) << "the band before is left alone";
}

TEST(BandReader, SkipsInSmallStepsAcrossAnMcuRowLeaveTheRowsAfterThemRight) {
  // Two skips of four rows end at the first MCU row's end; the grey fixture showed wrong rows
  // after them when both were left to the decoder's own skip.
  const std::vector<std::uint8_t> bytes = fixture("jpeg-grey.jpg");
  const auto whole = decode(bytes);
  ASSERT_TRUE(whole);
  const RgbaImage& full = whole->frames.front().image;
  // The two skips add up to 16 rows each time: 1 and 15, 3 and 13, 4 and 12, 6 and 10. With MCU
  // rows of 8, the first skip stops inside the first MCU row and the second goes on from there
  // across its end.
  for (const std::uint32_t step : {1u, 3u, 4u, 6u}) {
    auto reader = BandReader::open(bytes);
    ASSERT_TRUE(reader);
    ASSERT_TRUE(reader->skip(step));
    ASSERT_TRUE(reader->skip(16 - step));
    RgbaImage band;
    // Reads all that is left in one band, so an error that shows only some rows after the skips is
    // caught too. The fixture has to be taller than 16 rows, as the subtraction is unsigned.
    ASSERT_TRUE(reader->read(full.height - 16, band));
    const std::size_t row = std::size_t{full.width} * 4;
    // Row 16 is where both skips together end, so the band's first byte belongs to the first byte
    // of that row in the whole decode.
    EXPECT_TRUE(std::equal(band.pixels.begin(), band.pixels.end(), full.pixels.begin() + row * 16))
        << "after skips of " << step << " and " << 16 - step << " rows";
  }
}

TEST(BandReader, AJpegKeepingMoreOfThePictureThanTheBudgetIsRefusedAtTheOpening) {
  // A quarter of the pixels' bytes: every band fits, a progressive JPEG's coefficients do not.
  for (const auto& [file, opens] : {std::pair{"jpeg-progressive.jpg", false},
                                    std::pair{"jpeg-page.jpg", true}}) {
    // The same budget rule is used for both files, so the different outcomes come from how each
    // JPEG is stored and not from a limit made to suit it.
    const std::vector<std::uint8_t> bytes = fixture(file);
    const auto info = read_info(bytes);
    ASSERT_TRUE(info) << file;
    DecodeOptions options;
    // One byte for each pixel, against four in RGBA: a page of 100 by 100 would get 10000 bytes
    // where its pixels take 40000. One row still fits once the page is at least 4 rows tall.
    options.byte_budget = std::uint64_t{info->size.width} * info->size.height;
    const auto reader = BandReader::open(bytes, options);
    // The refusal must come from open() itself. Left to the first band it would come too late,
    // with the decoder already holding its data.
    EXPECT_EQ(reader.has_value(), opens) << file;
    if (!reader) {
      // The kind tells a budget refusal from damage, so a fixture that merely failed to parse
      // would not pass here.
      EXPECT_EQ(reader.error().kind, CodecErrorKind::TooLarge) << file;
    }
  }
}

// A Netpbm file of samples above 8 bits hands out its rows at 16 bits in its own channels, each
// sample scaled from the file's maximum to 65535; one of 8-bit samples is read as RGBA.
TEST(BandReader, NetpbmSamplesAboveEightBitsComeAtSixteen) {
  using namespace std::string_literals;
  // An empty `raw` marks the 8-bit case, which is expected to have no raw layout at all.
  struct Case {
    std::string file;
    std::uint8_t colour_type;
    std::vector<std::uint8_t> raw;  // none: no raw layout
  };
  // The `s` suffix keeps the zero bytes inside the binary samples, which a plain literal would end
  // at. Scaling is to the nearest: 2048 of 4095 is about 32775.5 and gives 0x8008, and 150 of 300
  // is 32767.5 and gives 0x8000. The P6 file already has the maximum 65535, so its bytes come back
  // unchanged.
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
    // The first two characters, P2 to P7, are enough to tell the cases apart in a failure message.
    SCOPED_TRACE(c.file.substr(0, 2));
    // Copied out as bytes into a vector that outlives the reader, since the reader only refers to
    // them.
    const std::vector<std::uint8_t> bytes(c.file.begin(), c.file.end());
    auto reader = BandReader::open_raw(bytes);
    ASSERT_TRUE(reader) << display(reader.error());
    if (c.raw.empty()) {
      EXPECT_FALSE(reader->raw_layout());
      continue;
    }
    ASSERT_TRUE(reader->raw_layout());
    // Compared as a whole, so that a palette or anything else left in the layout's last two fields
    // fails as well as a wrong depth or colour type.
    EXPECT_EQ(*reader->raw_layout(), (PngLayout{16, c.colour_type, {}, {}}));
    std::vector<std::uint8_t> band;
    // Each of these files has a single row, so one band holds all the samples.
    ASSERT_TRUE(reader->read_raw(1, band));
    EXPECT_EQ(band, c.raw);
  }
}

}  // namespace
}  // namespace velpra::images
