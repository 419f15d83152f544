// Whole page loads: a local file decoded off the awaiting thread, a remote page through the image
// pipeline (its fetch answered by the test) into the image cache, where tall pages' tiles go too.
#include "app/reader/store/page_load.h"

#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <fstream>

#include "app/reader/store/tiles.h"
#include "base/images/png.h"
#include "framework/app/test_app.h"
#include "framework/async/blocking_io.h"
#include "framework/io/asio_bridge.h"
#include "src/archives/local_library.h"
#include "src/archives/local_pages.h"
#include "src/images/image_pipeline.h"
#include "src/sources/network_stack.h"
#include "src/testing/archives/zip_writer.h"
#include "src/testing/storage/test_database.h"

namespace velpra::ui::reader {
namespace {

namespace fs = std::filesystem;

std::string load_test_png(std::uint32_t width, std::uint32_t height) {
  images::RgbaImage image{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
  for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<std::uint8_t>(i * 13);
  for (std::size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 255;
  const auto png = images::encode_png(image, images::PngCompression::Fast);
  return std::string(png->begin(), png->end());
}

class PageLoadTest : public ::testing::Test {
 protected:
  // The hub with a network side that has only an image pipeline, its fetches answered from
  // `bodies` (a missing URL answers HTTP 404).
  start::Services online() {
    auto pipeline = images::make_image_pipeline(
        fw::io::io_context(), fw::io::io_context().get_executor(),
        [this](const url::Url& url, std::uint64_t, asio::cancellation_slot,
               std::function<void(images::ImageFetchResult)> done) {
          ++fetches;
          const auto found = bodies.find(std::string(url.href()));
          if (found == bodies.end()) {
            done(std::unexpected(net::NetworkError{net::NetworkErrorKind::HttpStatus, 404}));
          } else {
            done(found->second);
          }
        },
        images::ImagePipelineConfig{.folder = folder.path() / "images"});
    auto stack = std::make_shared<sources::NetworkStack>();
    stack->io = &fw::io::io_context();
    stack->images = pipeline;
    return start::Services{db, start::SharedNetworkStack(stack), folder.path() / "local",
                           folder.path() / "archives"};
  }

  PageLoadResult load(records::PageImage source, std::optional<start::Services> services,
                      PageLoadOptions options = {}) {
    auto outcome = fw::io::io_runtime()->block_on(load_reader_page(
        PageRequest{0, std::move(source)}, std::move(services), options, fw::blocking_io_executor()));
    EXPECT_TRUE(outcome.has_value());
    return outcome ? *outcome : std::unexpected(std::string("the task ended without a result"));
  }

  // The pages of the archive chapter `cbz` of a local series.
  archives::LocalPagesResult chapter_pages(const fs::path& cbz) {
    const archives::LocalSource source{archives::LocalSource::Series{cbz.parent_path()}};
    return archives::local_chapter_pages(source, cbz.filename().string(), folder.path() / "local");
  }

  static records::PageImage remote(std::string_view address) {
    return records::PageImage{records::PageImage::Remote{*url::parse(address)}};
  }

  storage::testing::TempFolder folder;
  std::shared_ptr<storage::LibraryDatabase> db =
      std::make_shared<storage::LibraryDatabase>(storage::testing::memory_database());
  std::map<std::string, std::string> bodies;
  int fetches = 0;
};

TEST_F(PageLoadTest, LocalPagesAreReadInPlace) {
  const fs::path file = folder.path() / "p.png";
  std::ofstream(file, std::ios::binary) << load_test_png(30, 50);
  const auto page = load(records::PageImage{records::PageImage::Local{file}}, std::nullopt);
  ASSERT_TRUE(page) << page.error();
  EXPECT_EQ(page->file, file);
  EXPECT_EQ(page->size, (std::array<float, 2>{30, 50}));
}

// A local page's file is read from the load's making on, before any task awaits it: the reader
// spawns its load task a turn of the event loop later.
TEST_F(PageLoadTest, ALocalPageIsReadBeforeItsLoadIsAwaited) {
  const fs::path file = folder.path() / "p.png";
  std::ofstream(file, std::ios::binary) << load_test_png(30, 50);
  fw::TestApp t;
  auto task = load_reader_page(PageRequest{0, records::PageImage{records::PageImage::Local{file}}},
                               std::nullopt, {}, t.app().background());
  t.run_until_parked();
  ASSERT_TRUE(task.is_finished());
  const PageLoadResult page = task.get();
  ASSERT_TRUE(page) << page.error();
  EXPECT_EQ(page->size, (std::array<float, 2>{30, 50}));
}

TEST_F(PageLoadTest, ThePagesOfAnArchiveChapterLoadAsSoonAsTheirListAnswers) {
  const fs::path cbz = folder.path() / "Series" / "c1.cbz";
  fs::create_directories(cbz.parent_path());
  archives::testing::write_zip(
      cbz, {{.name = "001.png", .bytes = load_test_png(30, 50), .deflate = false},
            {.name = "002.png", .bytes = load_test_png(31, 50)},
            {.name = "003.png", .bytes = load_test_png(32, 50)}});
  auto pages = chapter_pages(cbz);
  ASSERT_TRUE(pages) << archives::display(pages.error());
  for (std::size_t i : {2u, 0u}) {
    const auto page = load(records::PageImage{records::PageImage::Local{(*pages)[i]}}, std::nullopt);
    ASSERT_TRUE(page) << page.error();
    EXPECT_EQ(page->size, (std::array<float, 2>{30.0f + static_cast<float>(i), 50}));
  }
}

// Started from a link into the reader: the named page is extracted and loaded before the reader
// asks, and the reader's load of that page with those options takes what was done.
TEST_F(PageLoadTest, APageTheProgramWasStartedToReadIsLoadedAheadAndTakenOnce) {
  const fs::path cbz = folder.path() / "Series" / "c1.cbz";
  fs::create_directories(cbz.parent_path());
  archives::testing::write_zip(cbz, {{.name = "001.png", .bytes = load_test_png(30, 50)},
                                     {.name = "002.png", .bytes = load_test_png(31, 50)},
                                     {.name = "003.png", .bytes = load_test_png(32, 50)}});
  const archives::LocalSource source{archives::LocalSource::Series{cbz}};
  auto imported = archives::import_local_source(*db, source, folder.path() / "local", 0);
  ASSERT_TRUE(imported) << archives::display(imported.error());
  const std::string manga = imported->manga.id.text;
  const std::string chapter = imported->chapters.front().id.text;
  const start::Services services{db, std::unexpected(std::string("offline")),
                                 folder.path() / "local", folder.path() / "archives"};

  begin_local_page_head_start(services, manga, chapter, 2, {});
  await_local_page_head_start();
  const archives::LocalSource stored{archives::LocalSource::Series{cbz}};
  auto pages = archives::local_chapter_pages(stored, chapter, folder.path() / "local");
  ASSERT_TRUE(pages) << archives::display(pages.error());
  ASSERT_EQ(pages->size(), 3u);
  // Page 2's file goes: only the head start's result can still answer for it, and only once,
  // and only for the options it was made with.
  const fs::path second = (*pages)[1];
  const std::string bytes = storage::testing::read_file(second);
  fs::remove(second);
  const records::PageImage local{records::PageImage::Local{second}};
  EXPECT_FALSE(load(local, services, {.trim = true}));
  const auto taken = load(local, services);
  ASSERT_TRUE(taken) << taken.error();
  EXPECT_EQ(taken->file, second);
  EXPECT_EQ(taken->size, (std::array<float, 2>{31, 50}));
  EXPECT_FALSE(load(local, services));

  // A link without a page: the saved position of that chapter, else the first page.
  std::ofstream(second, std::ios::binary) << bytes;
  begin_local_page_head_start(services, manga, chapter, std::nullopt, {});
  await_local_page_head_start();
  fs::remove((*pages)[0]);
  EXPECT_TRUE(load(records::PageImage{records::PageImage::Local{(*pages)[0]}}, services));
  // The last page for page 0, and nothing for a series the library does not have.
  begin_local_page_head_start(services, manga, chapter, 0, {});
  await_local_page_head_start();
  fs::remove((*pages)[2]);
  EXPECT_TRUE(load(records::PageImage{records::PageImage::Local{(*pages)[2]}}, services));
  begin_local_page_head_start(services, "none", chapter, 1, {});
  await_local_page_head_start();
  EXPECT_TRUE(load(records::PageImage{records::PageImage::Local{second}}, services));
}

TEST_F(PageLoadTest, RemotePagesComeFromTheImageCacheAndTheirTilesGoBesideThem) {
  bodies["https://img.example.org/strip.png"] = load_test_png(3, 4100);
  const start::Services services = online();
  const auto page = load(remote("https://img.example.org/strip.png"), services);
  ASSERT_TRUE(page) << page.error();
  EXPECT_EQ(page->file.parent_path(), folder.path() / "images");
  ASSERT_EQ(page->tiles.size(), 2u);
  EXPECT_EQ(page->tiles[0].parent_path(), folder.path() / "images");
  // The second load is answered from the cache.
  ASSERT_TRUE(load(remote("https://img.example.org/strip.png"), services));
  EXPECT_EQ(fetches, 1);
}

// The rest of a tall page's cut runs beside the other loads, never ahead of them: a page of
// another chapter opened meanwhile loads while the cut is still writing the tiles below.
TEST_F(PageLoadTest, APageOpenedDuringACutIsNotQueuedBehindIt) {
  const fs::path tall = folder.path() / "tall.png";
  const fs::path other = folder.path() / "other.png";
  std::ofstream(tall, std::ios::binary) << load_test_png(4, 2'000'000);
  std::ofstream(other, std::ios::binary) << load_test_png(30, 50);
  const start::Services services = online();
  fw::TestApp t;
  const auto local = [](const fs::path& file) {
    return PageRequest{0, records::PageImage{records::PageImage::Local{file}}};
  };
  auto cutting = load_reader_page(local(tall), services, {}, t.app().background());
  t.run_until_parked();
  ASSERT_TRUE(cutting.is_finished());
  const PageLoadResult page = cutting.get();
  ASSERT_TRUE(page) << page.error();
  ASSERT_EQ(page->tiles.size(), 489u);

  auto opened = load_reader_page(local(other), services, {}, t.app().background());
  t.run_until_parked();
  ASSERT_TRUE(opened.is_finished());
  const PageLoadResult other_page = opened.get();
  ASSERT_TRUE(other_page) << other_page.error();
  EXPECT_EQ(other_page->size, (std::array<float, 2>{30, 50}));
  EXPECT_FALSE(fs::exists(page->tiles.back())) << "the page waited for the whole cut";

  EXPECT_TRUE(await_tile(page->tiles.back()));
  EXPECT_TRUE(fs::is_regular_file(page->tiles.back()));
}

TEST_F(PageLoadTest, RemoteFailuresNameTheirCause) {
  EXPECT_EQ(load(remote("https://img.example.org/gone.png"), online()).error(),
            "The page could not be loaded: server returned HTTP 404");
  start::Services offline{db, std::unexpected(std::string("Could not start networking: test")),
                          folder.path(), folder.path()};
  EXPECT_EQ(load(remote("https://img.example.org/a.png"), offline).error(),
            "The page could not be loaded: Could not start networking: test");
  EXPECT_TRUE(load(remote("https://img.example.org/a.png"), std::nullopt)
                  .error()
                  .starts_with("The page could not be loaded: "));
}

}  // namespace
}  // namespace velpra::ui::reader
