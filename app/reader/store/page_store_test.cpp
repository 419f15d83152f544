#include "app/reader/store/page_store.h"

#include <fmt/format.h>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <thread>

#include "app/reader/store/page_file.h"
#include "app/reader/store/tiles.h"
#include "base/images/bands.h"
#include "base/images/decode.h"
#include "base/images/decode_counts.h"
#include "base/images/png.h"
#include "base/testing/testdata_dir.h"
#include "framework/asset/testing/test_pictures.h"
#include "src/crypto/sha256.h"
#include "src/testing/storage/test_database.h"

namespace velpra::ui::reader {
namespace {

namespace fs = std::filesystem;
using storage::testing::TempFolder;

// A coloured picture whose every row differs, so a tile cut from the wrong rows shows.
images::RgbaImage store_test_picture(std::uint32_t width, std::uint32_t height) {
  images::RgbaImage image{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* p = &image.pixels[(std::size_t{y} * width + x) * 4];
      p[0] = static_cast<std::uint8_t>(y * 7 + x);
      p[1] = static_cast<std::uint8_t>(y >> 4);
      p[2] = static_cast<std::uint8_t>(y >> 8);
      p[3] = 255;
    }
  }
  return image;
}

void store_write_bytes(const fs::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

fs::path store_write_png(const fs::path& path, const images::RgbaImage& image) {
  const auto png = images::encode_png(image, images::PngCompression::Fast);
  EXPECT_TRUE(png);
  store_write_bytes(path, *png);
  return path;
}

images::RgbaImage store_decode_file(const fs::path& path) {
  const auto bytes = read_page_file(path);
  EXPECT_TRUE(bytes) << path;
  auto decoded = images::decode(*bytes);
  EXPECT_TRUE(decoded) << path;
  return decoded ? decoded->frames[0].image : images::RgbaImage{};
}

images::RgbaImage store_crop(const images::RgbaImage& image, std::uint32_t top, std::uint32_t rows) {
  const std::size_t row_bytes = std::size_t{image.width} * 4;
  images::RgbaImage crop{image.width, rows, {}};
  crop.pixels.assign(image.pixels.begin() + static_cast<std::ptrdiff_t>(top * row_bytes),
                     image.pixels.begin() + static_cast<std::ptrdiff_t>((top + rows) * row_bytes));
  return crop;
}

std::string store_file_text(const fs::path& path) { return storage::testing::read_file(path); }

TEST(DecodePage, ReadsOnlyTheHeaderWithoutOptions) {
  TempFolder folder;
  const fs::path file = store_write_png(folder.path() / "p.png", store_test_picture(1500, 2200));
  const std::uint64_t decodes = analysis_decode_count();
  const auto page = decode_page(file, folder.path() / "tiles", {});
  ASSERT_TRUE(page) << page.error();
  EXPECT_EQ(analysis_decode_count(), decodes);
  EXPECT_EQ(page->size, (std::array<float, 2>{1500, 2200}));
  EXPECT_EQ(page->trim, (std::array<float, 4>{0, 0, 1, 1}));
  EXPECT_TRUE(page->tiles.empty());
  EXPECT_FALSE(page->edges);
  EXPECT_FALSE(fs::exists(folder.path() / "tiles"));  // nothing written for a short page
}

// The header's size equals the decoded picture's for every format a page may come in, also under
// a cache file's name that says nothing about the format.
TEST(DecodePage, HeaderSizesMatchTheDecodedPictures) {
  TempFolder folder;
  for (const char* name :
       {"jpeg-page.jpg", "jpeg-progressive.jpg", "jpeg-cmyk.jpg", "jpeg-grey.jpg", "png-rgba.png",
        "png-rgb16.png", "png-palette.png", "png-grey2.png", "png-interlaced.png",
        "webp-lossy.webp", "webp-lossless.webp", "gif-anim.gif", "tiff-rgb.tif",
        "bmp-rgb24.bmp"}) {
    SCOPED_TRACE(name);
    const fs::path source = fs::path(VELPRA_TESTDATA_DIR) / "images" / name;
    const fs::path cached = folder.path() / (crypto::sha256_hex(name) + ".image");
    fs::copy_file(source, cached);
    const images::RgbaImage decoded = store_decode_file(source);
    for (const fs::path& file : {source, cached}) {
      const auto page = decode_page(file, folder.path(), {});
      ASSERT_TRUE(page) << page.error();
      EXPECT_EQ(page->size, (std::array<float, 2>{static_cast<float>(decoded.width),
                                                  static_cast<float>(decoded.height)}));
    }
  }
}

TEST(CutPageIntoTiles, CutsTallPagesIntoTilesOfTheSourceRows) {
  TempFolder folder;
  struct Row {
    std::uint32_t height;
    std::vector<std::uint32_t> tile_rows;
  };
  for (const Row& row : {Row{4096, {}}, Row{4097, {4096, 1}}, Row{12288, {4096, 4096, 4096}}}) {
    SCOPED_TRACE(row.height);
    const images::RgbaImage image = store_test_picture(6, row.height);
    const fs::path file = store_write_png(folder.path() / fmt::format("p{}.png", row.height), image);
    const fs::path tiles_folder = folder.path() / "images";
    const auto page = decode_page(file, tiles_folder, {});
    ASSERT_TRUE(page) << page.error();
    ASSERT_EQ(page->tiles.size(), row.tile_rows.size());
    EXPECT_EQ(page->size, (std::array<float, 2>{6, static_cast<float>(row.height)}));

    // The key, computed here from the file's own metadata.
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    std::string input = "lossless tiles" + file.string();
    const auto size = static_cast<std::uint64_t>(info.st_size);
    for (int i = 0; i < 8; ++i) input += static_cast<char>(size >> (8 * i));
    const unsigned __int128 nanos =
        static_cast<unsigned __int128>(info.st_mtim.tv_sec) * 1000000000u + info.st_mtim.tv_nsec;
    for (int i = 0; i < 16; ++i) input += static_cast<char>(static_cast<std::uint8_t>(nanos >> (8 * i)));
    const std::string key = crypto::sha256_hex(input);

    std::uint32_t top = 0;
    for (std::size_t i = 0; i < page->tiles.size(); ++i) {
      EXPECT_EQ(page->tiles[i], tiles_folder / fmt::format("{}.tile{}.image", key, i));
      EXPECT_EQ(store_decode_file(page->tiles[i]), store_crop(image, top, row.tile_rows[i]));
      top += row.tile_rows[i];
    }
  }
  for (const auto& entry : fs::directory_iterator(folder.path() / "images")) {
    EXPECT_EQ(entry.path().extension(), ".image") << "left behind: " << entry.path();
  }
}

// Tiles keep the page's own colour type, whatever its pixels happen to hold: a grey page stays
// grey, a colour page of grey pixels stays colour, an alpha channel stays though all is opaque.
TEST(CutPageIntoTiles, TilesAreWrittenInThePagesOwnColourType) {
  struct Case {
    images::PngGrey grey;
    images::PngAlpha alpha;
    bool translucent;
    std::uint8_t type;  // IHDR colour type of the page and of its tiles
  };
  for (const Case c : {Case{images::PngGrey::WhenAllGrey, images::PngAlpha::WhenNeeded, false, 0},
                       Case{images::PngGrey::AsColour, images::PngAlpha::WhenNeeded, false, 2},
                       Case{images::PngGrey::WhenAllGrey, images::PngAlpha::Always, false, 4},
                       Case{images::PngGrey::AsColour, images::PngAlpha::Always, false, 6},
                       Case{images::PngGrey::AsColour, images::PngAlpha::WhenNeeded, true, 6}}) {
    SCOPED_TRACE(static_cast<int>(c.type));
    TempFolder folder;
    images::RgbaImage image = store_test_picture(5, 4100);
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
      image.pixels[i + 1] = image.pixels[i + 2] = image.pixels[i];
      if (c.translucent && i == 4) image.pixels[i + 3] = 7;
    }
    const auto page = images::encode_png(image, images::PngCompression::Fast, c.grey, c.alpha);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->at(25), c.type);
    const fs::path file = folder.path() / "page.png";
    store_write_bytes(file, *page);
    const auto tiles = cut_page_into_tiles(file, 4100, folder.path() / "images");
    ASSERT_TRUE(tiles);
    for (const auto& tile : *tiles) EXPECT_EQ(read_page_file(tile)->at(25), c.type);
    EXPECT_EQ(store_decode_file(tiles->front()), store_crop(image, 0, 4096));
    EXPECT_EQ(store_decode_file(tiles->back()), store_crop(image, 4096, 4));
  }
}

// Raw rows `row_bytes` long that all differ, holding only values a row of `layout` may hold
// (palette indices 0 to 3; packed grey with its bits past the width clear).
std::vector<std::uint8_t> store_raw_rows(const images::PngLayout& layout, std::uint32_t width,
                                         std::uint32_t height) {
  const std::size_t row_bytes = layout.row_bytes(width);
  std::vector<std::uint8_t> raw(row_bytes * height);
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const std::size_t y = i / row_bytes;
    raw[i] = layout.colour_type == 3 ? static_cast<std::uint8_t>((y + i) % 4)
                                     : static_cast<std::uint8_t>(y * 7 + i);
  }
  if (layout.bit_depth == 4) {
    for (std::size_t y = 0; y < height; ++y) raw[y * row_bytes + row_bytes - 1] &= 0xF0;
  }
  return raw;
}

// A page of 16 bits a sample, of palette indices or of grey under 8 bits, whether a PNG, a PNM
// or a BMP, is tiled in that same layout, its palette and transparency included: each tile's
// raw rows are the page's own, whether the tiles are all written at once or tile 0 first from
// its rows held in memory.
TEST(CutPageIntoTiles, TilesOfSixteenBitAndPalettePagesKeepTheirLayout) {
  constexpr std::uint32_t kWidth = 5;
  constexpr std::uint32_t kHeight = 4100;
  const auto png_page = [&](const images::PngLayout& layout) {
    const std::vector<std::uint8_t> raw = store_raw_rows(layout, kWidth, kHeight);
    auto writer =
        images::PngRowWriter::start({kWidth, kHeight}, images::PngCompression::Fast, layout);
    EXPECT_TRUE(writer && writer->write_raw_rows(raw.data(), kHeight));
    auto page = writer->finish();
    EXPECT_TRUE(page);
    return page ? *page : std::vector<std::uint8_t>{};
  };
  // A P5 page of 16-bit grey, its samples the rows of a 16-bit grey PNG.
  const auto pnm_page = [&] {
    const std::string header = fmt::format("P5 {} {} 65535\n", kWidth, kHeight);
    std::vector<std::uint8_t> page(header.begin(), header.end());
    const std::vector<std::uint8_t> raw = store_raw_rows({16, 0, {}, {}}, kWidth, kHeight);
    page.insert(page.end(), raw.begin(), raw.end());
    return page;
  };
  // An 8-bit palette BMP stored from the bottom row up, four colours.
  const auto bmp_page = [&] {
    constexpr std::uint32_t kStride = (kWidth + 3) / 4 * 4;
    const std::uint8_t colours[] = {0, 0, 250, 0, 10, 250, 10, 0, 250, 10, 10, 0, 7, 7, 7, 0};
    std::vector<std::uint8_t> page = {'B', 'M'};
    const auto put = [&page](std::uint32_t v, int bytes) {
      for (int b = 0; b < bytes; ++b) page.push_back(static_cast<std::uint8_t>(v >> (8 * b)));
    };
    const std::uint32_t pixels_at = 14 + 40 + sizeof colours;
    put(pixels_at + kStride * kHeight, 4);
    put(0, 4);
    put(pixels_at, 4);
    put(40, 4);
    put(kWidth, 4);
    put(kHeight, 4);
    put(1, 2);
    put(8, 2);
    put(0, 4);
    put(0, 4);
    put(0, 4);
    put(0, 4);
    put(4, 4);  // colours used
    put(0, 4);
    page.insert(page.end(), std::begin(colours), std::end(colours));
    const std::vector<std::uint8_t> raw = store_raw_rows({8, 3, {}, {}}, kWidth, kHeight);
    for (std::uint32_t stored = 0; stored < kHeight; ++stored) {
      const auto row = raw.begin() + (kHeight - 1 - stored) * kWidth;
      page.insert(page.end(), row, row + kWidth);
      page.resize(page.size() + kStride - kWidth, 0);
    }
    return page;
  };
  struct Case {
    const char* name;
    std::vector<std::uint8_t> page;
    const char* file;
    std::uint8_t bit_depth;
    std::uint8_t colour_type;
  };
  const Case cases[] = {
      {"rgba16", png_page({16, 6, {}, {}}), "page.png", 16, 6},
      {"grey16", png_page({16, 0, {}, {0x12, 0x34}}), "page.png", 16, 0},
      {"palette", png_page({8, 3, {0, 0, 0, 250, 10, 10, 10, 250, 10, 10, 10, 250}, {255, 128, 0}}),
       "page.png", 8, 3},
      {"grey4", png_page({4, 0, {}, {0, 3}}), "page.png", 4, 0},
      {"pnm grey16", pnm_page(), "page.pgm", 16, 0},
      {"bmp palette", bmp_page(), "page.bmp", 8, 3},
  };
  for (const Case& c : cases) {
    // The page's own rows and layout, as its reader gives them.
    auto page_reader = images::BandReader::open_raw(c.page);
    ASSERT_TRUE(page_reader);
    ASSERT_TRUE(page_reader->raw_layout());
    const images::PngLayout layout = *page_reader->raw_layout();
    EXPECT_EQ(layout.bit_depth, c.bit_depth);
    EXPECT_EQ(layout.colour_type, c.colour_type);
    std::vector<std::uint8_t> raw;
    ASSERT_TRUE(page_reader->read_raw(kHeight, raw));
    const std::size_t row_bytes = layout.row_bytes(kWidth);
    for (const bool zero_first : {false, true}) {
      SCOPED_TRACE(fmt::format("{}{}", c.name, zero_first ? ", tile 0 first" : ""));
      TempFolder folder;
      const fs::path file = folder.path() / c.file;
      store_write_bytes(file, c.page);
      const fs::path tiles_folder = folder.path() / "images";
      std::vector<std::function<void()>> held;
      const TileWriting later{.later = [&held](std::function<void()> work) {
        held.push_back(std::move(work));
      }};
      const auto tiles = zero_first ? cut_page_tile_zero_first(file, kHeight, tiles_folder, later)
                                    : cut_page_into_tiles(file, kHeight, tiles_folder);
      ASSERT_TRUE(tiles);
      for (auto& work : held) work();
      ASSERT_EQ(tiles->size(), 2u);
      const images::RgbaImage whole = store_decode_file(file);
      std::uint32_t top = 0;
      for (const auto& tile : *tiles) {
        const auto bytes = read_page_file(tile);
        ASSERT_TRUE(bytes);
        auto reader = images::BandReader::open_raw(*bytes);
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->raw_layout(), layout);
        const std::uint32_t rows = reader->size().height;
        std::vector<std::uint8_t> band;
        ASSERT_TRUE(reader->read_raw(rows, band));
        EXPECT_TRUE(std::equal(band.begin(), band.end(), raw.begin() + top * row_bytes))
            << "rows from " << top;
        // The page's own decoder may round 16-bit samples down to 8 where the PNG one cuts.
        if (layout.bit_depth != 16 || file.extension() == ".png") {
          EXPECT_EQ(store_decode_file(tile), store_crop(whole, top, rows));
        }
        top += rows;
      }
      EXPECT_EQ(top, kHeight);
    }
  }
}

TEST(CutPageIntoTiles, FindsItsTilesAgainUntilTheFileOrATileChanges) {
  TempFolder folder;
  const images::RgbaImage image = store_test_picture(4, 3 * 4096);
  const fs::path file = store_write_png(folder.path() / "strip.png", image);
  const fs::path tiles_folder = folder.path() / "images";
  const auto first = cut_page_into_tiles(file, image.height, tiles_folder);
  ASSERT_TRUE(first);
  ASSERT_EQ(first->size(), 3u);

  // A marked tile that stays marked proves the second load wrote (and decoded) nothing.
  const auto mark = [](const fs::path& tile) {
    std::ofstream(tile, std::ios::binary) << "marked";
  };
  mark((*first)[1]);
  EXPECT_EQ(cut_page_into_tiles(file, image.height, tiles_folder), first);
  EXPECT_EQ(store_file_text((*first)[1]), "marked");

  // One tile missing: all three are written again.
  mark((*first)[0]);
  fs::remove((*first)[2]);
  EXPECT_EQ(cut_page_into_tiles(file, image.height, tiles_folder), first);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(store_decode_file((*first)[i]), store_crop(image, 4096 * i, 4096));
  }

  // A tile that is a link to a good tile counts as missing too; the link is replaced by a file.
  fs::remove((*first)[1]);
  fs::create_symlink((*first)[0], (*first)[1]);
  EXPECT_EQ(cut_page_into_tiles(file, image.height, tiles_folder), first);
  EXPECT_FALSE(fs::is_symlink((*first)[1]));
  EXPECT_EQ(store_decode_file((*first)[1]), store_crop(image, 4096, 4096));

  // So does an empty folder in a tile's place; it is replaced by the tile.
  fs::remove((*first)[2]);
  fs::create_directory((*first)[2]);
  EXPECT_EQ(cut_page_into_tiles(file, image.height, tiles_folder), first);
  EXPECT_EQ(store_decode_file((*first)[2]), store_crop(image, 8192, 4096));

  // A touched file gets tiles under a new key.
  fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(5));
  const auto touched = cut_page_into_tiles(file, image.height, tiles_folder);
  ASSERT_TRUE(touched);
  EXPECT_NE((*touched)[0], (*first)[0]);
  EXPECT_EQ(store_decode_file((*touched)[2]), store_crop(image, 8192, 4096));
}

TEST(CutPageIntoTiles, AFailedTileFailsTheCutAndLeavesNoTemporaryFiles) {
  TempFolder folder;
  const images::RgbaImage image = store_test_picture(4, 3 * 4096);
  const fs::path file = store_write_png(folder.path() / "strip.png", image);
  const fs::path tiles_folder = folder.path() / "images";
  const auto first = cut_page_into_tiles(file, image.height, tiles_folder);
  ASSERT_TRUE(first);
  // A folder with something in it where tile 1 belongs cannot be replaced.
  fs::remove((*first)[1]);
  fs::create_directories((*first)[1] / "kept");
  const auto page = decode_page(file, tiles_folder, {});
  ASSERT_FALSE(page);
  EXPECT_TRUE(page.error().starts_with("The page could not be cut into tiles: ")) << page.error();
  for (const auto& entry : fs::directory_iterator(tiles_folder)) {
    EXPECT_NE(entry.path().extension(), ".part") << entry.path();
  }
  EXPECT_TRUE(fs::exists((*first)[1] / "kept"));
}

// A tile is written as "<key>.tile<i>.<pid>.part" and moved over its name: a half-written one
// that an earlier writer with this process id left behind is taken over, not left beside it.
TEST(CutPageIntoTiles, TakesOverTheTemporaryTileOfItsProcessId) {
  TempFolder folder;
  const images::RgbaImage image = store_test_picture(4, 4096 + 10);
  const fs::path file = store_write_png(folder.path() / "strip.png", image);
  const fs::path tiles_folder = folder.path() / "images";
  fs::create_directories(tiles_folder);
  const auto key = tile_key(file);
  ASSERT_TRUE(key);
  const fs::path stale = tiles_folder / fmt::format("{}.tile1.{}.part", *key, ::getpid());
  std::ofstream(stale) << "half a tile";
  const auto tiles = cut_page_into_tiles(file, image.height, tiles_folder);
  ASSERT_TRUE(tiles);
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_EQ(store_decode_file((*tiles)[1]), store_crop(image, 4096, 10));
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(tiles_folder)) ++files;
  EXPECT_EQ(files, 2u);
}

// Tile 0's rows are decoded before the load answers; its file and the others come from the work it
// hands on, which a second load of the page joins instead of cutting again. Once all are written the image cache is
// brought back under its limit, oldest files first.
TEST(CutPageTileZeroFirst, AnswersWithTileZeroInPlaceAndWritesTheRestLater) {
  TempFolder folder;
  const images::RgbaImage image = store_test_picture(8, 2 * 4096 + 100);
  const fs::path file = store_write_png(folder.path() / "strip.png", image);
  const fs::path tiles_folder = folder.path() / "images";
  fs::create_directories(tiles_folder);
  const fs::path old = tiles_folder / "old.image";
  store_write_bytes(old, std::vector<std::uint8_t>(6'000'000, 7));
  fs::last_write_time(old, fs::last_write_time(old) - std::chrono::hours(24));
  std::vector<std::function<void()>> held;
  const TileWriting later{.later = [&held](std::function<void()> work) {
                            held.push_back(std::move(work));
                          },
                          .cache_limit = 5'000'000};

  const auto page = decode_page(file, tiles_folder, {}, later);
  ASSERT_TRUE(page) << page.error();
  ASSERT_EQ(page->tiles.size(), 3u);
  // Tile 0 is shown from the rows just decoded while its file is still to be compressed.
  const auto fresh = fresh_tile(page->tiles[0]);
  ASSERT_TRUE(fresh);
  const auto shown = images::decode(*fresh);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->frames[0].image, store_crop(image, 0, 4096));
  EXPECT_FALSE(fresh_tile(page->tiles[1]));
  EXPECT_FALSE(fs::exists(page->tiles[0]));
  EXPECT_FALSE(fs::exists(page->tiles[1]));
  EXPECT_FALSE(fs::exists(page->tiles[2]));
  ASSERT_FALSE(held.empty());

  std::vector<std::function<void()>> second;
  const TileWriting again{.later = [&second](std::function<void()> work) {
    second.push_back(std::move(work));
  }};
  EXPECT_EQ(cut_page_tile_zero_first(file, image.height, tiles_folder, again), page->tiles);
  EXPECT_TRUE(second.empty()) << "the running cut is joined";
  EXPECT_TRUE(fs::exists(old));

  for (auto& work : held) work();
  EXPECT_FALSE(fresh_tile(page->tiles[0])) << "let go once its file is written";
  EXPECT_FALSE(fs::exists(old)) << "pruned once the tiles are written";
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(await_tile(page->tiles[i]));
    EXPECT_EQ(store_decode_file(page->tiles[i]),
              store_crop(image, 4096 * static_cast<std::uint32_t>(i), i < 2 ? 4096 : 100));
  }
  for (const auto& entry : fs::directory_iterator(tiles_folder)) {
    EXPECT_EQ(entry.path().extension(), ".image") << "left behind: " << entry.path();
  }
}

// A tall page is decoded once, top to bottom, whichever way its tiles are written: a cut that
// went back to the top for each tile would decode about 489 × 2,000,000 / 2 rows here. Grey and
// colour pages alike, whose tiles' colour type is settled only by their last row.
TEST(CutPageIntoTiles, ATallPageIsDecodedOnceGoingDown) {
  TempFolder folder;
  constexpr std::uint32_t kHeight = 2'000'000;
  images::RgbaImage colour = store_test_picture(4, kHeight);
  images::RgbaImage grey = colour;
  for (std::size_t i = 0; i < grey.pixels.size(); i += 4) {
    grey.pixels[i + 1] = grey.pixels[i + 2] = grey.pixels[i];
  }
  for (const auto* image : {&colour, &grey}) {
    const bool is_grey = image == &grey;
    SCOPED_TRACE(is_grey ? "grey" : "colour");
    // A grey page stored as grey: its tiles are grey too.
    const auto page = images::encode_png(
        *image, images::PngCompression::Fast,
        is_grey ? images::PngGrey::WhenAllGrey : images::PngGrey::AsColour);
    ASSERT_TRUE(page);
    const fs::path file = folder.path() / (is_grey ? "grey.png" : "colour.png");
    store_write_bytes(file, *page);
    for (const bool answers_early : {false, true}) {
      SCOPED_TRACE(answers_early ? "answering at tile 0" : "every tile at once");
      const fs::path tiles_folder = folder.path() / (answers_early ? "early" : "whole");
      std::vector<std::function<void()>> held;
      const TileWriting later{.later = [&held](std::function<void()> work) {
        held.push_back(std::move(work));
      }};
      const std::uint64_t before = images::band_rows_decoded();
      const auto tiles = answers_early
                             ? cut_page_tile_zero_first(file, kHeight, tiles_folder, later)
                             : cut_page_into_tiles(file, kHeight, tiles_folder);
      ASSERT_TRUE(tiles);
      for (auto& work : held) work();
      // Answering early, tile 0's file is compressed from its stored copy in memory, read back
      // once more.
      EXPECT_EQ(images::band_rows_decoded() - before, kHeight + (answers_early ? 4096 : 0));
      ASSERT_EQ(tiles->size(), 489u);
      for (const std::size_t i : {std::size_t{0}, std::size_t{244}, std::size_t{488}}) {
        const std::uint32_t top = 4096 * static_cast<std::uint32_t>(i);
        EXPECT_EQ(store_decode_file((*tiles)[i]),
                  store_crop(*image, top, std::min<std::uint32_t>(4096, kHeight - top)))
            << "tile " << i;
      }
      const auto png = read_page_file((*tiles)[244]);
      EXPECT_EQ(png->at(25), is_grey ? 0 : 2);  // IHDR colour type
    }
  }
}

// A later tile that cannot be written is missing (its picture fails); the next load of the page
// waits for every tile, so the failure reaches the page, until a cut succeeds again.
TEST(CutPageTileZeroFirst, ALaterTileThatFailsReachesTheNextLoad) {
  TempFolder folder;
  const images::RgbaImage image = store_test_picture(4, 3 * 4096);
  const fs::path file = store_write_png(folder.path() / "strip.png", image);
  const fs::path tiles_folder = folder.path() / "images";
  const auto first = cut_page_into_tiles(file, image.height, tiles_folder);
  ASSERT_TRUE(first);
  fs::remove((*first)[0]);
  fs::remove((*first)[2]);
  fs::create_directories((*first)[2] / "kept");

  std::vector<std::function<void()>> held;
  const TileWriting later{.later = [&held](std::function<void()> work) {
    held.push_back(std::move(work));
  }};
  const auto page = decode_page(file, tiles_folder, {}, later);
  ASSERT_TRUE(page) << page.error();
  for (auto& work : held) work();
  EXPECT_TRUE(fs::is_regular_file((*first)[0]));
  EXPECT_FALSE(fs::is_regular_file((*first)[2]));

  const auto reloaded = decode_page(file, tiles_folder, {}, later);
  ASSERT_FALSE(reloaded);
  EXPECT_TRUE(reloaded.error().starts_with("The page could not be cut into tiles: "))
      << reloaded.error();

  fs::remove_all((*first)[2]);
  EXPECT_TRUE(decode_page(file, tiles_folder, {}, later));
  EXPECT_EQ(store_decode_file((*first)[2]), store_crop(image, 8192, 4096));
}

// Writers of one page at once (two readers, a preload beside a load, a reload after a toggle)
// never leave mixed bytes under a tile's name.
TEST(CutPageIntoTiles, ConcurrentWritersOfOnePageLeaveWholeTiles) {
  TempFolder folder;
  const images::RgbaImage image = store_test_picture(96, 2 * 4096 + 50);
  const fs::path file = store_write_png(folder.path() / "busy.png", image);
  const fs::path tiles_folder = folder.path() / "images";
  for (int round = 0; round < 2; ++round) {
    fs::remove_all(tiles_folder);
    std::vector<std::thread> writers;
    // One byte each: the bits of a vector<bool> written from eight threads would race.
    std::vector<char> ok(8, 0);
    for (int t = 0; t < 8; ++t) {
      writers.emplace_back([&, t] { ok[t] = cut_page_into_tiles(file, image.height, tiles_folder).has_value(); });
    }
    for (auto& writer : writers) writer.join();
    for (int t = 0; t < 8; ++t) EXPECT_TRUE(ok[t] != 0) << "writer " << t;
    const auto tiles = cut_page_into_tiles(file, image.height, tiles_folder);
    ASSERT_TRUE(tiles);
    for (std::size_t i = 0; i < tiles->size(); ++i) {
      const std::uint32_t top = 4096 * static_cast<std::uint32_t>(i);
      EXPECT_EQ(store_decode_file((*tiles)[i]),
                store_crop(image, top, std::min<std::uint32_t>(4096, image.height - top)));
    }
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(tiles_folder)) ++files;
    EXPECT_EQ(files, tiles->size()) << "temporary files left behind";
  }
}

// A line of /proc/self/status ("VmRSS:", "VmHWM:") in KiB.
long store_status_kib(std::string_view field) {
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word) {
    if (word == field) {
      long kib = 0;
      status >> kib;
      return kib;
    }
  }
  return -1;
}

// A cut holds one band and one tile of pixels, never the page: an 800 × 30,000 JPEG (96 MB of
// pixels) is cut in a child process, whose peak memory is its own; its tiles are the rows of the
// whole decode.
TEST(CutPageIntoTiles, ATallJpegIsCutWithinOneBandAndOneTileOfMemory) {
  TempFolder folder;
  const fs::path file = folder.path() / "strip.jpg";
  store_write_bytes(file, fw::testing::encode_test_jpeg(fw::testing::busy_page(800, 30000), 85));
  const fs::path tiles_folder = folder.path() / "images";
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(report[0]);
    std::ofstream("/proc/self/clear_refs") << "5";  // the high-water mark starts again from here
    const long before = store_status_kib("VmRSS:");
    const bool cut = cut_page_into_tiles(file, 30000, tiles_folder).has_value();
    const std::string line =
        fmt::format("{} {}", cut ? 1 : 0, store_status_kib("VmHWM:") - before);
    [[maybe_unused]] const auto sent = ::write(report[1], line.data(), line.size());
    ::_exit(0);
  }
  ::close(report[1]);
  std::string line(64, '\0');
  const auto got = ::read(report[0], line.data(), line.size());
  ::close(report[0]);
  ::waitpid(child, nullptr, 0);
  ASSERT_GT(got, 0) << "the child reported nothing";
  int cut = 0;
  long extra_kib = 0;
  ASSERT_EQ(std::sscanf(line.c_str(), "%d %ld", &cut, &extra_kib), 2);
  ASSERT_EQ(cut, 1);

  const auto tiles = cut_page_into_tiles(file, 30000, tiles_folder);
  ASSERT_TRUE(tiles);
  ASSERT_EQ(tiles->size(), 8u);
  std::uintmax_t largest_tile = 0;
  for (const fs::path& tile : *tiles) largest_tile = std::max(largest_tile, fs::file_size(tile));
  // A band and a tile of pixels, the file, the encoded tile twice (the encoder's and ours) and a
  // little for the libraries.
  const std::uint64_t band = 800ull * 4096 * 4;
  const std::uint64_t bound = 2 * band + fs::file_size(file) + 2 * largest_tile + (4u << 20);
  EXPECT_LE(static_cast<std::uint64_t>(extra_kib) * 1024, bound)
      << "the whole page alone holds " << 800ull * 30000 * 4 << " bytes";

  const images::RgbaImage whole = store_decode_file(file);
  for (std::size_t i = 0; i < tiles->size(); ++i) {
    const std::uint32_t top = 4096 * static_cast<std::uint32_t>(i);
    EXPECT_EQ(store_decode_file((*tiles)[i]),
              store_crop(whole, top, std::min<std::uint32_t>(4096, 30000 - top)))
        << "tile " << i;
  }
}

// A PNG whose header claims the given size, with a correct IHDR checksum and no pixel data.
std::vector<std::uint8_t> store_png_header(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13};
  std::vector<std::uint8_t> chunk{'I', 'H', 'D', 'R'};
  for (std::uint32_t v : {width, height}) {
    for (int s = 24; s >= 0; s -= 8) chunk.push_back(static_cast<std::uint8_t>(v >> s));
  }
  chunk.insert(chunk.end(), {8, 6, 0, 0, 0});
  std::uint32_t crc = 0xffffffffu;
  for (std::uint8_t byte : chunk) {
    crc ^= byte;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  crc ^= 0xffffffffu;
  out.insert(out.end(), chunk.begin(), chunk.end());
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(crc >> s));
  return out;
}

TEST(DecodePage, FailuresNameTheirCause) {
  TempFolder folder;
  std::ofstream(folder.path() / "notes.jpg") << "these are not pixels";
  const std::vector<std::uint8_t> huge = store_png_header(100000, 100000);
  store_write_bytes(folder.path() / "huge.png", huge);
  const fs::path tall = store_write_png(folder.path() / "tall.png", store_test_picture(2, 5000));
  std::ofstream(folder.path() / "a-file") << "x";
  struct Row {
    fs::path file;
    std::optional<fs::path> tiles;
    std::string prefix;
    std::string rest;
  };
  for (const Row& row : {
           Row{folder.path() / "missing.jpg", folder.path(),
               "The page could not be read: ", "No such file or directory"},
           Row{folder.path() / "notes.jpg", folder.path(),
               "The page is not an image Velpra can show: ",
               "The image format could not be determined"},
           // Too large to decode: a tall page fails where it is cut, another as a picture.
           Row{folder.path() / "huge.png", folder.path(), "The page could not be cut into tiles: ",
               "image data is corrupt or unsupported: The image is too large to decode: "},
           Row{folder.path() / "huge.png", std::nullopt,
               "The page is not an image Velpra can show: ", "The image is too large to decode: "},
           Row{tall, folder.path() / "a-file" / "images",
               "The page could not be cut into tiles: ", "Not a directory"},
       }) {
    SCOPED_TRACE(row.file);
    const auto page = decode_page(row.file, row.tiles, {.trim = true, .edges = true});
    ASSERT_FALSE(page);
    EXPECT_TRUE(page.error().starts_with(row.prefix)) << page.error();
    EXPECT_NE(page.error().find(row.rest), std::string::npos) << page.error();
  }
}

TEST(DecodePage, TrimsAnalysedPagesAndNeverAnalysesCutOnes) {
  TempFolder folder;
  // A dark picture inside wide white margins.
  images::RgbaImage page_image{400, 600, std::vector<std::uint8_t>(400 * 600 * 4, 255)};
  for (std::uint32_t y = 100; y < 500; ++y) {
    for (std::uint32_t x = 80; x < 320; ++x) {
      std::uint8_t* p = &page_image.pixels[(std::size_t{y} * 400 + x) * 4];
      p[0] = static_cast<std::uint8_t>(x ^ y);
      p[1] = p[2] = 20;
    }
  }
  const fs::path file = store_write_png(folder.path() / "margins.png", page_image);
  const auto trimmed = decode_page(file, folder.path(), {.trim = true});
  ASSERT_TRUE(trimmed) << trimmed.error();
  const auto& t = trimmed->trim;
  EXPECT_GT(t[0], 0.1f);
  EXPECT_LT(t[2], 0.9f);
  EXPECT_FLOAT_EQ(trimmed->size[0], 400.0f * (t[2] - t[0]));
  EXPECT_FLOAT_EQ(trimmed->size[1], 600.0f * (t[3] - t[1]));
  EXPECT_FALSE(trimmed->edges);  // not asked for

  const auto edges_only = decode_page(file, folder.path(), {.edges = true});
  ASSERT_TRUE(edges_only);
  EXPECT_EQ(edges_only->trim, (std::array<float, 4>{0, 0, 1, 1}));
  EXPECT_TRUE(edges_only->edges);

  const fs::path tall = store_write_png(folder.path() / "tall.png", store_test_picture(40, 4100));
  const std::uint64_t decodes = analysis_decode_count();
  const auto cut = decode_page(tall, folder.path(), {.trim = true, .edges = true});
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->tiles.size(), 2u);
  EXPECT_EQ(cut->trim, (std::array<float, 4>{0, 0, 1, 1}));
  EXPECT_FALSE(cut->edges);
  EXPECT_EQ(analysis_decode_count(), decodes);

  // Without a tile folder a tall page is not cut, and is analysed like any other.
  const auto uncut = decode_page(tall, std::nullopt, {.edges = true});
  ASSERT_TRUE(uncut);
  EXPECT_TRUE(uncut->tiles.empty());
  EXPECT_TRUE(uncut->edges);
}

records::PageImage store_source(int i) {
  return records::PageImage{records::PageImage::Local{fmt::format("/pages/{}.jpg", i)}};
}

TEST(PagesToRequest, FollowsTheWantedOrderWithinTheLimit) {
  const std::vector<PageSlot> slots{
      {PageSlot::NotLoaded{}}, {PageSlot::Loading{}},     {PageSlot::Ready{}},
      {PageSlot::Failed{"x"}}, {PageSlot::NotLoaded{}},   {PageSlot::Ready{}}};
  std::vector<records::ReaderPage> pages;
  for (int i = 0; i < 6; ++i) pages.push_back({store_source(i)});
  const std::vector<bool> reload{false, false, true, false, false, true};
  const std::vector<std::uint32_t> wanted{9, 4, 5, 3, 2, 1, 0};
  const std::vector<std::uint32_t> running{5};
  struct Row {
    std::size_t limit;
    std::vector<std::uint32_t> expected;
  };
  for (const Row& row : {Row{0, {}}, Row{1, {4}}, Row{2, {4, 2}}, Row{4, {4, 2, 0}}}) {
    SCOPED_TRACE(row.limit);
    std::vector<std::uint32_t> got;
    for (const PageRequest& request : pages_to_request(wanted, slots, pages, reload, running, row.limit)) {
      EXPECT_EQ(request.source, pages[request.index].image);
      got.push_back(request.index);
    }
    EXPECT_EQ(got, row.expected);
  }
}

TEST(PageLoadSummary, CountsSettledPagesAndTheLastFailure) {
  const std::vector<PageSlot> slots{{PageSlot::Ready{}}, {PageSlot::Failed{"a"}},
                                    {PageSlot::Loading{}}, {PageSlot::Failed{"b"}},
                                    {PageSlot::NotLoaded{}}};
  EXPECT_EQ(page_load_summary(std::vector<std::uint32_t>{0, 1, 2, 3}, slots),
            (PageLoadSummary{3, 1, "b"}));
  EXPECT_EQ(page_load_summary(std::vector<std::uint32_t>{4, 2}, slots), (PageLoadSummary{0, 0, {}}));
  EXPECT_EQ(page_load_summary({}, slots), std::nullopt);
}

}  // namespace
}  // namespace velpra::ui::reader
