// A reader's path through the built program on an X server of the test's own: a twelve-page CBZ
// of flat colours (page 6 a double-page picture) imported into a fresh library, opened by a deep
// link; keys and wheel notches turn pages, "q" pairs them, "d" swaps the pair, "l" goes to the
// vertical strip and back, Escape closes; what shows is read as a screen reader does (the "Page N"
// pictures) and from the screen's pixels. After the program quits its database holds the
// position, the history row and the day's reading time. Then paths of their own: chapters read
// one after the other through the end card and closed with one Escape, a page whose picture does
// not decode, the webtoon hint's two buttons, and Tab through the end card's buttons. Skipped with
// a message where Xvfb, xdotool, the AT-SPI bus, pyatspi or GDK's Python bindings are missing.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/notify/deep_link.h"
#include "app/start/testing/real_program.h"
#include "app/start/testing/test_copy_layout.h"
#include "base/images/png.h"
#include "framework/asset/testing/test_pictures.h"
#include "framework/platform/qt/testing/real_window_session.h"
#include "src/archives/cbz_export.h"
#include "src/archives/local_library.h"
#include "src/records/library_records.h"
#include "src/records/time.h"
#include "src/settings/reader_settings.h"
#include "src/storage/database.h"
#include "src/storage/library.h"
#include "src/storage/reading_time.h"
#include "src/storage/series_state.h"

namespace velpra::ui::reader {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::RealProgram;
using testing::SeenNode;
using testing::shell_output;
using testing::eventually;
using testing::file_text;

constexpr std::size_t kRealPages = 12;
constexpr std::size_t kWideIndex = 5;
// Each page's own colour, far apart on every channel pair.
constexpr std::array<std::uint32_t, kRealPages> kPageColours = {
    0xd02020, 0x20a040, 0x2040d0, 0xd0c020, 0x9020c0, 0x20c0c0,
    0xe07010, 0x804020, 0x60d080, 0xc06090, 0x404040, 0x90a0f0};
// White side margins, so that automatic pairing finds nothing that tells the pages apart.
constexpr std::uint32_t kMargin = 40;

using testing::Rgb;
using testing::screen_pixel;

Rgb rgb_of(std::uint32_t colour) {
  return {static_cast<int>(colour >> 16 & 0xff), static_cast<int>(colour >> 8 & 0xff),
          static_cast<int>(colour & 0xff)};
}

bool near_colour(Rgb seen, std::uint32_t expected) {
  const Rgb want = rgb_of(expected);
  return std::abs(seen.r - want.r) <= 6 && std::abs(seen.g - want.g) <= 6 &&
         std::abs(seen.b - want.b) <= 6;
}

fs::path write_page(const fs::path& folder, std::size_t index) {
  images::RgbaImage image;
  image.width = index == kWideIndex ? 1200 : 600;
  image.height = 800;
  image.pixels.resize(std::size_t{image.width} * image.height * 4);
  const Rgb colour = rgb_of(kPageColours[index]);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    for (std::uint32_t x = 0; x < image.width; ++x) {
      const bool margin = x < kMargin || x >= image.width - kMargin;
      std::uint8_t* p = &image.pixels[(std::size_t{y} * image.width + x) * 4];
      p[0] = static_cast<std::uint8_t>(margin ? 255 : colour.r);
      p[1] = static_cast<std::uint8_t>(margin ? 255 : colour.g);
      p[2] = static_cast<std::uint8_t>(margin ? 255 : colour.b);
      p[3] = 255;
    }
  }
  const auto bytes = images::encode_png(image);
  EXPECT_TRUE(bytes.has_value());
  const fs::path path = folder / ("p" + std::to_string(index + 1) + ".png");
  if (bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()),
               static_cast<std::streamsize>(bytes->size()));
  }
  return path;
}

// The centre of what shows of `node` within the screen's 1180 × 760 window at the origin.
std::optional<Rgb> node_colour(const SeenNode& node) {
  const int left = std::max(node.x, 0);
  const int top = std::max(node.y, 0);
  const int right = std::min(node.x + node.w, 1180);
  const int bottom = std::min(node.y + node.h, 760);
  if (right <= left || bottom <= top) return std::nullopt;
  return screen_pixel((left + right) / 2, (top + bottom) / 2);
}

class RealReader {
 public:
  explicit RealReader(RealProgram& program) : program_(program) {}

  // The node named `name`, waiting up to `seconds` for it.
  std::optional<SeenNode> find(const std::string& name, int seconds = 15) {
    bool no_pyatspi = false;
    return program_.seen(name, no_pyatspi, seconds);
  }

  void key(const std::string& name) {
    program_.xdotool("key " + name);
    std::this_thread::sleep_for(150ms);
  }
  // Wheel notches downwards with the pointer at (x, y), `gap_ms` apart.
  void wheel_down(int x, int y, int notches, int gap_ms) {
    program_.xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) +
                     " click --repeat " + std::to_string(notches) + " --delay " +
                     std::to_string(gap_ms) + " 5");
  }

 private:
  RealProgram& program_;
};

std::string reader_deep_link(const std::string& manga, const std::string& chapter) {
  const std::pair<std::string, std::string> pairs[] = {
      {"source", "local"}, {"manga", manga}, {"chapter", chapter}};
  return notify::app_link("/read", pairs);
}

TEST(RealReader, TurnsPairsSwapsScrollsClosesAndKeepsThePlace) {
  fw::testing::RealWindowSession session(
      {.xdotool = true, .screen_reader = true, .windows_in_this_process = false});
  if (!session.skip_reason().empty()) GTEST_SKIP() << session.skip_reason();
  if (!screen_pixel(0, 0)) GTEST_SKIP() << "GDK's Python bindings (python3-gi) are missing";
  RealProgram program(session.display());
  ASSERT_TRUE(program.ready());

  // The archive, imported into the library of the program's data folder.
  const fs::path home = program.data().parent_path().parent_path();
  const fs::path pictures = home / "pictures";
  const fs::path series = home / "comics" / "Tints";
  fs::create_directories(pictures);
  fs::create_directories(series);
  std::vector<fs::path> pages;
  for (std::size_t i = 0; i < kRealPages; ++i) pages.push_back(write_page(pictures, i));
  ASSERT_TRUE(archives::write_cbz(pages, series / "Tints c001.cbz"));
  const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
  std::string manga;
  std::string chapter;
  {
    auto db = storage::open_library_database(program.data() / "velpra.sqlite3");
    ASSERT_TRUE(db);
    const archives::LocalSource source{archives::LocalSource::Series{series}};
    auto imported = archives::import_local_source(*db, source, program.data() / "local", now);
    ASSERT_TRUE(imported) << archives::display(imported.error());
    ASSERT_EQ(imported->chapters.size(), 1u);
    manga = imported->manga.id.text;
    chapter = imported->chapters.front().id.text;
    records::LibraryEntry entry;
    entry.manga = imported->manga;
    entry.added_at_unix = now;
    ASSERT_TRUE(storage::add_to_library(*db, entry));
  }
  // The bars stay, so the page count can be read at any time.
  velpra::settings::ReaderSettings defaults;
  defaults.auto_hide_controls = false;
  std::string text;
  velpra::settings::write_reader_settings_pretty(defaults, text);
  std::ofstream(program.data() / "reader-settings.json") << text;

  const pid_t pid = program.start({reader_deep_link(manga, chapter)});
  ASSERT_GT(pid, 0);
  const auto window = program.wait_window("Velpra$", 30s);
  ASSERT_TRUE(window) << "no window appeared";
  program.xdotool("windowfocus --sync " + *window);
  RealReader reader(program);

  const auto page_shows = [&](std::size_t index) -> ::testing::AssertionResult {
    const auto node = reader.find("Page " + std::to_string(index + 1), 10);
    if (!node) return ::testing::AssertionFailure() << "no picture \"Page " << index + 1 << "\"";
    std::optional<Rgb> seen;
    for (int i = 0; i < 20; ++i) {
      seen = node_colour(*node);
      if (seen && near_colour(*seen, kPageColours[index])) return ::testing::AssertionSuccess();
      std::this_thread::sleep_for(100ms);
    }
    if (!seen) return ::testing::AssertionFailure() << "page " << index + 1 << " is off screen";
    return ::testing::AssertionFailure()
           << "page " << index + 1 << " shows " << seen->r << "," << seen->g << "," << seen->b;
  };

  const auto absent = [&](std::size_t index) {
    return !reader.find("Page " + std::to_string(index + 1), 0);
  };

  // The first page.
  ASSERT_TRUE(reader.find("Page 1", 30)) << "the reader did not open on page 1";
  EXPECT_TRUE(page_shows(0));
  const auto first = reader.find("Page 1");
  ASSERT_TRUE(first);
  const int cx = first->x + first->w / 2;
  const int cy = first->y + first->h / 2;

  reader.key("Right");
  EXPECT_TRUE(page_shows(1)) << "Right turns";
  EXPECT_TRUE(absent(0));

  // Two notches within 0.3 s push past a turn's 140 px; the next pair after the quiet.
  std::this_thread::sleep_for(600ms);
  reader.wheel_down(cx, cy, 2, 60);
  EXPECT_TRUE(page_shows(2)) << "two notches turn";
  EXPECT_TRUE(absent(1));
  std::this_thread::sleep_for(600ms);
  reader.wheel_down(cx, cy, 2, 60);
  EXPECT_TRUE(page_shows(3)) << "two more after 0.5 s";
  EXPECT_TRUE(absent(2));

  reader.key("End");
  EXPECT_TRUE(page_shows(11));
  reader.key("Home");
  EXPECT_TRUE(page_shows(0));
  EXPECT_TRUE(absent(11));

  // Two pages side by side, then the other way round.
  reader.key("q");
  EXPECT_TRUE(page_shows(1)) << "\"q\" pairs the pages";
  EXPECT_TRUE(page_shows(0));
  auto left = reader.find("Page 1");
  auto right = reader.find("Page 2");
  ASSERT_TRUE(left && right);
  EXPECT_LT(left->x, right->x) << "left to right: page 1 on the left";
  reader.key("d");
  std::this_thread::sleep_for(500ms);
  left = reader.find("Page 1");
  right = reader.find("Page 2");
  ASSERT_TRUE(left && right);
  EXPECT_GT(left->x, right->x) << "right to left: page 1 on the right";
  EXPECT_TRUE(page_shows(0));
  EXPECT_TRUE(page_shows(1));

  // The vertical strip: the page under the stage's centre is drawn there in its colour.
  reader.key("l");
  std::this_thread::sleep_for(500ms);
  reader.wheel_down(cx, cy, 6, 80);
  std::this_thread::sleep_for(1500ms);
  std::optional<std::size_t> under;
  for (std::size_t i = 0; i < kRealPages && !under; ++i) {
    const auto node = reader.find("Page " + std::to_string(i + 1), 0);
    if (node && node->x <= cx && cx < node->x + node->w && node->y <= cy && cy < node->y + node->h)
      under = i;
  }
  ASSERT_TRUE(under) << "no page under the stage's centre";
  EXPECT_GT(*under, 0u) << "the wheel scrolled the strip";
  const auto centre = screen_pixel(cx, cy);
  ASSERT_TRUE(centre);
  EXPECT_TRUE(near_colour(*centre, kPageColours[*under]))
      << "page " << *under + 1 << " shows " << centre->r << "," << centre->g << "," << centre->b;

  // Webtoon, then paged again: the spread holding that page.
  reader.key("l");
  reader.key("l");
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(page_shows(*under)) << "back in paged on the same page";

  reader.key("Escape");
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(absent(*under)) << "Escape closes";

  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_EQ(RealProgram::wait_exit(pid, 10s), 0);

  auto db = storage::open_library_database(program.data() / "velpra.sqlite3");
  ASSERT_TRUE(db);
  const records::SeriesRef ref{records::SourceId{"local"}, records::MangaId{manga}};
  const auto progress = storage::get_reading_progress(*db, ref);
  ASSERT_TRUE(progress && *progress);
  EXPECT_EQ((*progress)->chapter_id.text, chapter);
  EXPECT_EQ((*progress)->page_index, *under) << "the page the strip was on";
  const auto history = db->with_connection(
      [&](storage::Connection& c) { return storage::read_history_row(c, ref); });
  ASSERT_TRUE(history && *history);
  EXPECT_EQ((*history)->chapter_id.text, chapter);
  const auto times = storage::list_own_reading_time(*db);
  ASSERT_TRUE(times);
  const std::int64_t today = records::day_number(static_cast<std::int64_t>(std::time(nullptr)));
  bool found = false;
  for (const auto& row : *times) {
    if (row.source != "local" || row.manga != manga || row.day != today) continue;
    found = true;
    EXPECT_GE(row.seconds, 1u);
    EXPECT_GE(row.pages, 5u) << "Right, two wheel turns, End and Home at least";
  }
  EXPECT_TRUE(found) << "no reading time of today";
}


// A series folder of local chapters, each a CBZ of the given page files, imported into the
// library of the program's data folder; the reader's bars stay shown.
struct LocalSeries {
  std::string manga;
  std::vector<std::string> chapters;
};

std::optional<LocalSeries> import_series(RealProgram& program,
                                         const std::vector<std::vector<fs::path>>& chapters) {
  const fs::path series = program.data().parent_path().parent_path() / "comics" / "Tints";
  fs::create_directories(series);
  for (std::size_t c = 0; c < chapters.size(); ++c) {
    const std::string name = "Tints c00" + std::to_string(c + 1) + ".cbz";
    if (!archives::write_cbz(chapters[c], series / name)) return std::nullopt;
  }
  auto db = storage::open_library_database(program.data() / "velpra.sqlite3");
  if (!db) return std::nullopt;
  const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
  const archives::LocalSource source{archives::LocalSource::Series{series}};
  auto imported = archives::import_local_source(*db, source, program.data() / "local", now);
  if (!imported) {
    ADD_FAILURE() << archives::display(imported.error());
    return std::nullopt;
  }
  LocalSeries out{imported->manga.id.text, {}};
  for (const auto& chapter : imported->chapters) out.chapters.push_back(chapter.id.text);
  records::LibraryEntry entry;
  entry.manga = imported->manga;
  entry.added_at_unix = now;
  if (!storage::add_to_library(*db, entry)) return std::nullopt;

  velpra::settings::ReaderSettings defaults;
  defaults.auto_hide_controls = false;
  std::string text;
  velpra::settings::write_reader_settings_pretty(defaults, text);
  std::ofstream(program.data() / "reader-settings.json") << text;
  return out;
}

// Pages of flat colours from `first` on, as PNG files.
std::vector<fs::path> colour_pages(RealProgram& program, std::size_t first, std::size_t count) {
  const fs::path pictures = program.data().parent_path().parent_path() / "pictures";
  fs::create_directories(pictures);
  std::vector<fs::path> pages;
  for (std::size_t i = first; i < first + count; ++i) pages.push_back(write_page(pictures, i));
  return pages;
}

class RealReaderPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    session.emplace(fw::testing::RealWindowNeeds{
        .xdotool = true, .screen_reader = true, .windows_in_this_process = false});
    if (!session->skip_reason().empty()) GTEST_SKIP() << session->skip_reason();
    program.emplace(session->display());
    ASSERT_TRUE(program->ready());
  }

  // Starts the program at `link` and waits for its window and for a screen reader to see
  // `expected` in it.
  void start(const std::string& link, const std::string& expected) {
    pid = program->start({link});
    ASSERT_GT(pid, 0);
    const auto window = program->wait_window("Velpra$", 30s);
    ASSERT_TRUE(window) << "no window appeared";
    program->xdotool("windowfocus --sync " + *window);
    bool no_pyatspi = false;
    const bool shown = program->seen(expected, no_pyatspi, 30).has_value();
    if (no_pyatspi) GTEST_SKIP() << "python3-pyatspi is not installed";
    ASSERT_TRUE(shown) << "the window shows no \"" << expected << "\"";
  }
  void quit() {
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    EXPECT_EQ(RealProgram::wait_exit(pid, 15s), 0);
  }
  std::optional<SeenNode> seen(const std::string& name, int seconds = 15) {
    return program->seen(name, seconds);
  }
  void key(const std::string& name) { program->xdotool("key " + name); }
  // The name of the node that has the keyboard focus.
  std::string focused() {
    const auto node = seen("--focused", 2);
    return node ? node->name : std::string();
  }
  bool focus_reaches(const std::string& name) {
    return eventually([&] { return focused() == name; }, 5s);
  }
  // Whether the picture "Page N" shows in `colour` (the colour is not read without GDK's Python
  // bindings).
  ::testing::AssertionResult page_shows(std::size_t number, std::uint32_t colour) {
    const auto node = seen("Page " + std::to_string(number), 10);
    if (!node) return ::testing::AssertionFailure() << "no picture \"Page " << number << "\"";
    if (!screen_pixel(0, 0)) return ::testing::AssertionSuccess();
    std::optional<Rgb> shown;
    if (eventually(
            [&] {
              shown = node_colour(*node);
              return shown && near_colour(*shown, colour);
            },
            5s))
      return ::testing::AssertionSuccess();
    if (!shown) return ::testing::AssertionFailure() << "page " << number << " is off screen";
    return ::testing::AssertionFailure() << "page " << number << " shows " << shown->r << ","
                                         << shown->g << "," << shown->b;
  }

  std::optional<fw::testing::RealWindowSession> session;
  std::optional<RealProgram> program;
  pid_t pid = 0;
};

std::string series_deep_link(const std::string& manga) {
  const std::pair<std::string, std::string> pairs[] = {{"source", "local"}, {"manga", manga}};
  return notify::app_link("/series", pairs);
}

// Chapter 1 to its end card, Enter into chapter 2, two pages on, Escape: one Escape is back on
// the series page, whose "Continue" reads chapter 2 at page 3, and that is the stored place.
TEST_F(RealReaderPaths, ChaptersReadOneAfterTheOtherCloseWithOneEscape) {
  const auto first = colour_pages(*program, 0, 4);
  const auto second = colour_pages(*program, 4, 4);
  const auto series = import_series(*program, {first, second});
  ASSERT_TRUE(series);
  ASSERT_EQ(series->chapters.size(), 2u);
  {
    auto db = storage::open_library_database(program->data() / "velpra.sqlite3");
    ASSERT_TRUE(db);
    records::ReadingProgress progress{records::SourceId{"local"}, records::MangaId{series->manga},
                                      records::ChapterId{series->chapters[0]}, 0, 4,
                                      static_cast<std::int64_t>(std::time(nullptr))};
    ASSERT_TRUE(storage::upsert_reading_progress(*db, progress));
  }
  start(series_deep_link(series->manga), "Continue Ch. 1, page 1 of 4");
  if (IsSkipped() || HasFatalFailure()) return;

  const auto resume = seen("Continue Ch. 1, page 1 of 4");
  ASSERT_TRUE(resume) << "the series page offers no \"Continue\"";
  program->click_centre(*resume);
  ASSERT_TRUE(page_shows(1, kPageColours[0])) << "Ch. 1 opens at page 1";
  key("End");
  ASSERT_TRUE(page_shows(4, kPageColours[3]));
  key("Right");
  ASSERT_TRUE(seen("Read Ch. 2")) << "no end card";
  key("Return");
  ASSERT_TRUE(page_shows(1, kPageColours[4])) << "Enter opens Ch. 2";
  key("Right");
  ASSERT_TRUE(page_shows(2, kPageColours[5]));
  key("Right");
  ASSERT_TRUE(page_shows(3, kPageColours[6]));
  key("Escape");
  const auto again = seen("Continue Ch. 2, page 3 of 4");
  ASSERT_TRUE(again) << "one Escape is back on the series page, offering Ch. 2";
  EXPECT_FALSE(seen("Page 3", 0)) << "the reader is closed";

  program->click_centre(*again);
  EXPECT_TRUE(page_shows(3, kPageColours[6])) << "\"Continue\" reads Ch. 2 at page 3";
  key("Escape");
  EXPECT_TRUE(seen("Continue Ch. 2, page 3 of 4"));
  quit();

  auto db = storage::open_library_database(program->data() / "velpra.sqlite3");
  ASSERT_TRUE(db);
  const records::SeriesRef ref{records::SourceId{"local"}, records::MangaId{series->manga}};
  const auto progress = storage::get_reading_progress(*db, ref);
  ASSERT_TRUE(progress && *progress);
  EXPECT_EQ((*progress)->chapter_id.text, series->chapters[1]);
  EXPECT_EQ((*progress)->page_index, 2u);
}

// A CBZ whose third page is a JPEG cut short: its header reads, its picture does not. Jumping to
// it shows what went wrong and "Try again", the log says so, and "Try again" loads it again.
TEST_F(RealReaderPaths, APageThatDoesNotDecodeSaysSoAndOffersItsRetry) {
  auto pages = colour_pages(*program, 0, 4);
  const auto jpeg = fw::testing::encode_test_jpeg(fw::testing::busy_page(600, 800));
  ASSERT_GT(jpeg.size(), 10'000u);
  pages[2] = pages[2].parent_path() / "p3.jpg";
  std::ofstream(pages[2], std::ios::binary)
      .write(reinterpret_cast<const char*>(jpeg.data()),
             static_cast<std::streamsize>(jpeg.size() / 2));
  const auto series = import_series(*program, {pages});
  ASSERT_TRUE(series);
  start(reader_deep_link(series->manga, series->chapters.front()), "Page 1");
  if (IsSkipped() || HasFatalFailure()) return;
  ASSERT_TRUE(page_shows(1, kPageColours[0]));

  const fs::path log = program->data() / "logs" / "velpra.log";
  const auto warnings = [&] {
    const std::string text = file_text(log);
    std::size_t count = 0;
    for (std::size_t at = text.find("page failed to load page=2"); at != std::string::npos;
         at = text.find("page failed to load page=2", at + 1))
      ++count;
    return count;
  };
  key("j");
  ASSERT_TRUE(seen("Page number")) << "\"j\" opens no jump dialog";
  ASSERT_TRUE(focus_reaches("Page number"));
  program->xdotool("type --delay 40 3");
  key("Return");
  EXPECT_TRUE(seen("Page 3 didn't load", 5)) << "no failed placeholder";
  const auto again = seen("Try again", 5);
  ASSERT_TRUE(again) << "no \"Try again\"";
  EXPECT_TRUE(eventually([&] { return warnings() == 1; }, 5s)) << file_text(log);
  EXPECT_NE(file_text(log).find("ends too early"), std::string::npos)
      << "the decoder's text is logged";

  // The press reaches the page once the dialog has faded out.
  ASSERT_TRUE(eventually([&] { return !seen("Page number", 0); }, 5s));
  program->click_centre(*again);
  EXPECT_TRUE(eventually([&] { return warnings() == 2; }, 5s)) << "\"Try again\" loads it again";
  EXPECT_TRUE(seen("Page 3 didn't load", 5));
  quit();
}

// A 9000 × 13000 page (cut into tiles, each drawn no larger than it shows) and a GIF of 5,000
// frames of 400 × 400 (refused by its frames before any is decoded, the text naming them) keep
// the program under 400 MiB at its peak, in the strip and page by page.
TEST_F(RealReaderPaths, AHugePageAndAnAnimationOfManyFramesStayWithinMemory) {
  auto pages = colour_pages(*program, 0, 2);
  const fs::path folder = pages[0].parent_path();
  const auto write = [](const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  };
  const Rgb huge_colour = rgb_of(kPageColours[2]);
  write(folder / "huge.jpg",
        fw::testing::solid_jpeg(9000, 13000, static_cast<std::uint8_t>(huge_colour.r),
                                static_cast<std::uint8_t>(huge_colour.g),
                                static_cast<std::uint8_t>(huge_colour.b)));
  write(folder / "frames.gif", fw::testing::many_frame_gif(400, 400, 5000));
  ASSERT_LT(fs::file_size(folder / "frames.gif"), 8u << 20);
  // A chapter for each layout, so that each opens on its first page.
  const std::vector<fs::path> chapter{pages[0], folder / "huge.jpg", folder / "frames.gif",
                                      pages[1]};
  const auto series = import_series(*program, {chapter, chapter});
  ASSERT_TRUE(series);
  ASSERT_EQ(series->chapters.size(), 2u);
  const auto jump_to = [&](int number) {
    key("j");
    if (!seen("Page number") || !focus_reaches("Page number")) return false;
    program->xdotool("type --delay 40 " + std::to_string(number));
    key("Return");
    return eventually([&] { return !seen("Page number", 0); }, 5s);
  };
  for (const auto mode : {settings::ReaderMode::Webtoon, settings::ReaderMode::Paged}) {
    const bool webtoon = mode == settings::ReaderMode::Webtoon;
    SCOPED_TRACE(webtoon ? "webtoon" : "paged");
    velpra::settings::ReaderSettings chosen;
    chosen.auto_hide_controls = false;
    chosen.mode = mode;
    std::string text;
    velpra::settings::write_reader_settings_pretty(chosen, text);
    std::ofstream(program->data() / "reader-settings.json") << text;

    start(reader_deep_link(series->manga, series->chapters[webtoon ? 0 : 1]), "Page 1");
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(jump_to(2)) << "no jump to page 2";
    EXPECT_TRUE(page_shows(2, kPageColours[2])) << "the huge page does not show";
    ASSERT_TRUE(jump_to(3)) << "no jump to page 3";
    EXPECT_TRUE(seen("Page 3 didn't load", 30)) << "the animation is not refused";
    const std::string log = file_text(program->data() / "logs" / "velpra.log");
    EXPECT_NE(log.find("5,000 frames of 400 x 400 pixels need more than the 512 MiB allowed"),
              std::string::npos)
        << "the refusal names the frames";
    testing::expect_peak_below(pid, 400,
                               std::string("the reader (") + (webtoon ? "webtoon" : "paged") + ")");
    quit();
  }
}

// Long strips of one colour each, 200 × 1000, as PNG files.
std::vector<fs::path> strip_pages(RealProgram& program, std::size_t count) {
  const fs::path pictures = program.data().parent_path().parent_path() / "strips";
  fs::create_directories(pictures);
  std::vector<fs::path> pages;
  for (std::size_t i = 0; i < count; ++i) {
    images::RgbaImage image{200, 1000, {}};
    const Rgb colour = rgb_of(kPageColours[i]);
    for (std::uint32_t p = 0; p < image.width * image.height; ++p) {
      image.pixels.insert(image.pixels.end(),
                          {static_cast<std::uint8_t>(colour.r), static_cast<std::uint8_t>(colour.g),
                           static_cast<std::uint8_t>(colour.b), 255});
    }
    const auto bytes = images::encode_png(image);
    EXPECT_TRUE(bytes.has_value());
    pages.push_back(pictures / ("s" + std::to_string(i + 1) + ".png"));
    if (bytes) {
      std::ofstream(pages.back(), std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes->data()),
                 static_cast<std::streamsize>(bytes->size()));
    }
  }
  return pages;
}

// A chapter of long strips opened from the series page in the paged layout offers the webtoon
// layout under the head bar. Read with the pointer resting on it, one click on "Not now" puts the
// offer away and leaves the strips as they were; in the next run one click on "Use webtoon
// layout" lays them out as one column.
TEST_F(RealReaderPaths, TheWebtoonHintActsOnOneClick) {
  const auto series = import_series(*program, {strip_pages(*program, 4)});
  ASSERT_TRUE(series);
  // The controls hide after a pause, as they do by default.
  std::string text;
  velpra::settings::write_reader_settings_pretty(velpra::settings::ReaderSettings{}, text);
  std::ofstream(program->data() / "reader-settings.json") << text;
  const std::string hint = "These pages are long strips*";
  // The strip layout shows the next page right under the first; the paged one shows one page.
  const auto in_strip = [&] {
    const auto first = seen("Page 1", 2);
    const auto second = seen("Page 2", 0);
    return first && second && std::abs(second->y - (first->y + first->h)) <= 2;
  };
  for (const char* button : {"Not now", "Use webtoon layout"}) {
    SCOPED_TRACE(button);
    // As a reader comes to it: from the series page ("Continue" once a place is kept).
    start(series_deep_link(series->manga), "Show in folder");
    if (IsSkipped() || HasFatalFailure()) return;
    const auto read = seen("Start reading", 2) ? seen("Start reading") : seen("Continue*");
    ASSERT_TRUE(read);
    program->click_centre(*read);
    ASSERT_TRUE(seen(hint)) << "no webtoon hint";
    EXPECT_FALSE(in_strip());
    const auto target = seen(button);
    ASSERT_TRUE(target);
    // The pointer rests on the button while the hint is read, longer than the controls stay
    // after the pointer stops (2.2 s); then the click.
    program->xdotool("mousemove " + std::to_string(target->x + target->w / 2) + " " +
                     std::to_string(target->y + target->h / 2));
    std::this_thread::sleep_for(3s);
    ASSERT_TRUE(seen(hint, 0)) << "the hint went away under the pointer";
    program->click_centre(*target);
    EXPECT_TRUE(eventually([&] { return !seen(hint, 0); }, 3s)) << "the hint stayed";
    if (std::string_view(button) == "Not now") {
      EXPECT_FALSE(in_strip()) << "the layout changed";
    } else {
      EXPECT_TRUE(eventually(in_strip, 3s)) << "not the webtoon layout";
    }
    quit();
  }
}

// The head bar at a width of each class in the built program's test copy, which takes the touch
// layout from the environment: from the medium width on the heading, the chapter navigation and
// the actions stand in one row, centred on one line; below it the navigation takes a row of its
// own under the heading, inside the window.
TEST_F(RealReaderPaths, TheHeadBarLaysItsGroupsOutForEachWidthClass) {
  const auto series = import_series(*program, {colour_pages(*program, 0, 2)});
  ASSERT_TRUE(series);
  const std::string test_copy =
      (fs::path(VELPRA_PROGRAM).parent_path() / "velpra-test-copy").string();
  pid = program->start({reader_deep_link(series->manga, series->chapters.front())}, test_copy,
                       {{std::string(start::testing::kTestTouchLayoutVariable), "1"}});
  ASSERT_GT(pid, 0);
  const auto window = program->wait_window("Velpra$", 30s);
  ASSERT_TRUE(window) << "no window appeared";
  bool no_pyatspi = false;
  const bool opened = program->seen("Page 1", no_pyatspi, 30).has_value();
  if (no_pyatspi) GTEST_SKIP() << "python3-pyatspi is not installed";
  ASSERT_TRUE(opened);
  testing::ProgramWindow shown{*program, *window};
  const auto middle = [](const SeenNode& node) { return node.y + node.h / 2; };
  for (const int width : {1180, 900, 700, 420}) {
    SCOPED_TRACE(width);
    program->xdotool("windowsize " + *window + " " + std::to_string(width) + " 760");
    ASSERT_TRUE(eventually([&] { return shown.width() == width; }, 5s));
    const int left = shown.geometry("X");
    // The layout follows the new width in a frame or two, and the bars slide in: the places are
    // read again until they hold together.
    std::optional<SeenNode> close, previous, next, more;
    const auto laid_out = [&] {
      close = seen("Close the reader", 2);
      if (!close) {
        // A resize under the touch layout may put the controls away; a tap on the stage brings
        // them back.
        program->xdotool("mousemove " + std::to_string(left + width / 2) + " " +
                         std::to_string(shown.geometry("Y") + 400) + " click 1");
        return false;
      }
      previous = seen("Previous chapter", 2);
      next = seen("Next chapter", 2);
      more = seen("More", 2);
      if (!previous || !next || !more) return false;
      // The actions stand on the heading's line in either layout.
      if (std::abs(middle(*more) - middle(*close)) > 1) return false;
      if (width >= 768) {
        return std::abs(middle(*previous) - middle(*close)) <= 1 &&
               previous->x > close->x + close->w && next->x + next->w < more->x;
      }
      return previous->y > close->y + close->h && previous->x >= left &&
             next->x + next->w <= left + width;
    };
    EXPECT_TRUE(eventually(laid_out, 15s))
        << "close at " << (close ? close->y : -1) << ", more at " << (more ? more->y : -1)
        << ", previous at " << (previous ? previous->x : -1) << "," << (previous ? previous->y : -1)
        << ", next ends at " << (next ? next->x + next->w : -1);
  }
  quit();
}

// At the end card, Tab and Shift+Tab go through its buttons in reading order, and Enter presses
// the one focused.
TEST_F(RealReaderPaths, TabReachesTheEndCardsButtons) {
  const auto series =
      import_series(*program, {colour_pages(*program, 0, 2), colour_pages(*program, 2, 2)});
  ASSERT_TRUE(series);
  start(reader_deep_link(series->manga, series->chapters.front()), "Page 1");
  if (IsSkipped() || HasFatalFailure()) return;
  ASSERT_TRUE(page_shows(1, kPageColours[0]));
  key("End");
  key("Right");
  ASSERT_TRUE(seen("Read Ch. 2")) << "no end card";

  key("Tab");
  EXPECT_TRUE(focus_reaches("Read Ch. 2")) << "Tab: " << focused();
  key("Tab");
  EXPECT_TRUE(focus_reaches("Series")) << "Tab again: " << focused();
  key("shift+Tab");
  EXPECT_TRUE(focus_reaches("Read Ch. 2")) << "Shift+Tab: " << focused();
  key("Tab");
  ASSERT_TRUE(focus_reaches("Series"));
  key("Return");
  EXPECT_TRUE(seen("Show in folder"))
      << "Enter on \"Series\" goes to the series page";
  quit();
}

}  // namespace
}  // namespace velpra::ui::reader
