// The library page of the built program as a user meets it, on an X server and a session bus of
// the test's own, in fresh folders: "Add files" → "A library folder…" → the in-app folder dialog
// (no portal answers on the private bus) → a folder of CBZs; after the scan a screen reader finds
// one card per series, and the screen shows each card's cover in its first page's colour, not
// the placeholder. Then select mode removes two of them. Skipped with a message where Xvfb,
// xdotool, the AT-SPI bus, pyatspi or xwd is missing.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/start/testing/real_program.h"
#include "base/images/png.h"
#include "framework/asset/testing/test_pictures.h"
#include "framework/platform/qt/testing/real_window_session.h"
#include "src/testing/archives/zip_writer.h"

namespace velpra::ui::pages::library {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ui::testing::file_text;
using ui::testing::RealProgram;
using ui::testing::SeenNode;
using ui::testing::shell_output;

bool have(const char* program) {
  return std::system(("command -v " + std::string(program) + " > /dev/null 2>&1").c_str()) == 0;
}

struct Rgb {
  int r = 0, g = 0, b = 0;
};

// A CBZ of two pages of one solid colour and, with a series, a ComicInfo.xml naming it.
void write_coloured_cbz(const fs::path& path, Rgb colour, const std::string& series) {
  images::RgbaImage page{60, 90, {}};
  for (std::uint32_t i = 0; i < page.width * page.height; ++i) {
    page.pixels.insert(page.pixels.end(), {static_cast<std::uint8_t>(colour.r),
                                           static_cast<std::uint8_t>(colour.g),
                                           static_cast<std::uint8_t>(colour.b), 255});
  }
  const auto png = images::encode_png(page);
  ASSERT_TRUE(png);
  const std::string bytes(png->begin(), png->end());
  std::vector<archives::testing::ZipEntry> entries{{.name = "001.png", .bytes = bytes},
                                                   {.name = "002.png", .bytes = bytes}};
  if (!series.empty()) {
    entries.push_back({.name = "ComicInfo.xml",
                       .bytes = "<ComicInfo><Series>" + series + "</Series></ComicInfo>"});
  }
  archives::testing::write_zip(path, entries);
}

// The screen as xwd writes it (ZPixmap, 24 or 32 bits a pixel), read by its masks.
class Screen {
 public:
  static std::optional<Screen> grab(const std::string& display, const fs::path& file) {
    shell_output("DISPLAY=" + display + " xwd -root -silent -out '" + file.native() + "'");
    Screen s;
    s.bytes_ = file_text(file);
    if (s.bytes_.size() < 100) return std::nullopt;
    const auto field = [&](int i) { return s.word(static_cast<std::size_t>(i) * 4); };
    const std::uint32_t header = field(0);
    s.format_ = field(2);
    s.width_ = field(4);
    s.height_ = field(5);
    s.lsb_first_ = field(7) == 0;
    s.bits_ = field(11);
    s.line_ = field(12);
    s.masks_ = {field(14), field(15), field(16)};
    const std::uint32_t colours = field(19);
    s.data_ = header + colours * 12;
    if (s.format_ != 2 || (s.bits_ != 32 && s.bits_ != 24) ||
        s.data_ + std::size_t{s.line_} * s.height_ > s.bytes_.size()) {
      return std::nullopt;
    }
    return s;
  }

  Rgb at(int x, int y) const {
    const std::size_t at = data_ + std::size_t{line_} * static_cast<std::size_t>(y) +
                           static_cast<std::size_t>(x) * (bits_ / 8);
    std::uint32_t v = 0;
    for (std::uint32_t k = 0; k < bits_ / 8; ++k) {
      const auto byte = static_cast<std::uint8_t>(bytes_[at + k]);
      v = lsb_first_ ? v | std::uint32_t{byte} << (8 * k) : (v << 8) | byte;
    }
    return {channel(v, masks_[0]), channel(v, masks_[1]), channel(v, masks_[2])};
  }
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }

 private:
  std::uint32_t word(std::size_t at) const {
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v = (v << 8) | static_cast<std::uint8_t>(bytes_[at + k]);
    return v;
  }
  static int channel(std::uint32_t v, std::uint32_t mask) {
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1) == 0) ++shift;
    return static_cast<int>((v & mask) >> shift);
  }
  std::string bytes_;
  std::uint32_t format_ = 0, width_ = 0, height_ = 0, bits_ = 0, line_ = 0, data_ = 0;
  bool lsb_first_ = true;
  std::array<std::uint32_t, 3> masks_{};
};

bool close_to(Rgb a, Rgb b) {
  return std::abs(a.r - b.r) <= 16 && std::abs(a.g - b.g) <= 16 && std::abs(a.b - b.b) <= 16;
}

std::string text_of(Rgb c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

// Whether `done` holds within `limit`, looked at every 200 ms.
template <class F>
bool eventually(F done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(200ms);
  }
  return true;
}

struct Series {
  std::string title;
  Rgb colour;
};

// Starts the program, goes to the library and adds `folder` as a library folder through the
// in-app folder dialog; the program's id, or 0 (with a failure said, or `skip` set) when it
// could not.
pid_t add_library_folder(RealProgram& program, const fs::path& folder, std::string& skip) {
  const pid_t pid = program.start({});
  EXPECT_GT(pid, 0);
  if (pid <= 0) return 0;
  const auto window = program.wait_window("^Home · Velpra$", 30s);
  EXPECT_TRUE(window) << "no window titled \"Home · Velpra\" appeared";
  if (!window) return 0;
  program.xdotool("windowmove " + *window + " 0 0");
  program.xdotool("windowsize " + *window + " 1270 1000");
  bool no_pyatspi = false;
  const auto library_link = program.seen("Library", no_pyatspi);
  if (no_pyatspi) {
    skip = "python3-pyatspi is not installed";
    return 0;
  }
  EXPECT_TRUE(library_link) << "a screen reader finds no \"Library\"";
  if (!library_link) return 0;
  program.click_centre(*library_link);
  EXPECT_TRUE(program.wait_window("^Library · Velpra$", 5s));
  const auto click = [&](const std::string& name) {
    const auto node = program.seen(name, no_pyatspi);
    if (!node) return false;
    return program.click_centre(*node);
  };
  if (!click("Add series from your files") || !click("A library folder\u2026") ||
      !click("Location")) {
    ADD_FAILURE() << "no way to add a library folder";
    return 0;
  }
  std::this_thread::sleep_for(300ms);
  program.xdotool("key ctrl+a");
  program.xdotool("type --delay 15 '" + folder.native() + "/'");
  std::this_thread::sleep_for(800ms);
  if (!click("Add as a library folder")) {
    ADD_FAILURE() << "no \"Add as a library folder\" button";
    return 0;
  }
  return pid;
}

TEST(RealLibraryPage, ALibraryFolderShowsItsSeriesWithCoversAndSelectModeRemovesTwo) {
  if (!have("xwd")) GTEST_SKIP() << "xwd (x11-apps) is not installed";
  fw::testing::RealWindowSession session({.xdotool = true, .screen_reader = true});
  if (!session.skip_reason().empty()) GTEST_SKIP() << session.skip_reason();
  RealProgram program(session.display());
  ASSERT_TRUE(program.ready());
  const fs::path home = program.data().parent_path().parent_path();

  // Ten CBZs naming five series, two chapters each, and two without ComicInfo, which are series
  // of their own under their file names.
  const fs::path comics = home / "Comics";
  fs::create_directories(comics);
  const std::vector<Series> series{
      {"Amber Coast", {200, 40, 40}},  {"Blue Hour", {40, 60, 210}},
      {"Cedar Road", {30, 160, 60}},   {"Dune Song", {220, 180, 30}},
      {"Ember Tide", {150, 40, 170}},  {"Stray Tales", {20, 170, 170}},
      {"Night Market", {240, 120, 20}}};
  for (std::size_t s = 0; s < 5; ++s) {
    for (int chapter = 1; chapter <= 2; ++chapter) {
      write_coloured_cbz(comics / (series[s].title + " " + std::to_string(chapter) + ".cbz"),
                         series[s].colour, series[s].title);
    }
  }
  write_coloured_cbz(comics / "Stray Tales.cbz", series[5].colour, "");
  write_coloured_cbz(comics / "Night Market.cbz", series[6].colour, "");

  std::string skip;
  const pid_t pid = add_library_folder(program, comics, skip);
  if (!skip.empty()) GTEST_SKIP() << skip;
  if (HasFailure()) return;
  bool no_pyatspi = false;
  const auto click = [&](const std::string& name) {
    const auto node = program.seen(name, no_pyatspi);
    if (!node) return false;
    return program.click_centre(*node);
  };

  // One card per series once the scan is done.
  std::vector<SeenNode> cards;
  for (const auto& s : series) {
    const auto card = program.seen(s.title, no_pyatspi, 30);
    ASSERT_TRUE(card) << "a screen reader finds no card \"" << s.title << "\"";
    cards.push_back(*card);
  }

  // Each cover shows its first page's colour once the covers are drawn: the middle of the
  // cover's upper half (the cover is the card's width wide and 1.5 times as tall).
  program.xdotool("mousemove 5 995");
  const fs::path shot = home / "screen.xwd";
  std::vector<std::string> wrong;
  const bool covers_shown = eventually(
      [&] {
        const auto screen = Screen::grab(session.display(), shot);
        if (!screen) return false;
        wrong.clear();
        for (std::size_t i = 0; i < series.size(); ++i) {
          const int x = cards[i].x + cards[i].w / 2, y = cards[i].y + cards[i].w / 2;
          if (x < 0 || y < 0 || x >= static_cast<int>(screen->width()) ||
              y >= static_cast<int>(screen->height())) {
            wrong.push_back(series[i].title + " is off the screen");
            continue;
          }
          const Rgb seen = screen->at(x, y);
          if (!close_to(seen, series[i].colour)) {
            wrong.push_back(series[i].title + " shows " + text_of(seen) + ", not " +
                            text_of(series[i].colour));
          }
        }
        return wrong.empty();
      },
      // The covers are decoded off the UI thread, which the whole suite in parallel slows.
      60s);
  ASSERT_TRUE(covers_shown) << ::testing::PrintToString(wrong);

  // The keyboard: every Tab stop on the way to the cards is a named node that a screen reader hears
  // focused, and the arrows move from card to card.
  const auto focused = [&] { return program.seen("--focused", no_pyatspi, 5); };
  const auto is_series = [&](const std::string& name) {
    return std::ranges::any_of(series, [&](const Series& s) { return s.title == name; });
  };
  std::vector<std::string> unnamed;
  std::string before = "(start)";
  // One Tab; the node it focused, once the focus left `before` (it moves on the next frame).
  const auto tab = [&]() -> std::optional<SeenNode> {
    program.xdotool("key Tab");
    std::optional<SeenNode> now;
    const bool moved = eventually(
        [&] {
          now = focused();
          return now && (now->name + "/" + now->role) != before;
        },
        5s);
    if (!moved || !now || now->name.empty()) unnamed.push_back("after " + before);
    if (now) before = now->name + "/" + now->role;
    return moved ? now : std::nullopt;
  };
  std::optional<SeenNode> on_card;
  for (int i = 0; i < 80 && !on_card; ++i) {
    if (auto now = tab(); now && is_series(now->name)) on_card = now;
  }
  ASSERT_TRUE(on_card) << "Tab never reached a card";
  EXPECT_EQ(on_card->role, "link");
  program.xdotool("key Right");
  std::optional<SeenNode> next_card;
  EXPECT_TRUE(eventually(
      [&] {
        next_card = focused();
        return next_card && is_series(next_card->name) && next_card->name != on_card->name;
      },
      5s))
      << "the right arrow did not move to the next card";
  // Round the whole page once, back to the card: no stop on the way is invisible to the reader.
  if (next_card) before = next_card->name + "/" + next_card->role;
  bool round = false;
  for (int i = 0; i < 120 && !round; ++i) {
    const auto now = tab();
    round = now && next_card && now->name == next_card->name;
  }
  EXPECT_TRUE(round) << "Tab did not come back to the card";
  EXPECT_TRUE(unnamed.empty()) << ::testing::PrintToString(unnamed);

  // Select mode: pick two, remove them, confirm.
  // The toolbar scrolls sideways where it is wider than the page; with the sidebar collapsed
  // the whole of it fits on this screen.
  ASSERT_TRUE(click("Collapse sidebar"));
  std::this_thread::sleep_for(800ms);
  ASSERT_TRUE(click("Select series")) << "no \"Select\" button";
  // In select mode each card is a check box named for its series.
  ASSERT_TRUE(click("Select " + series[0].title)) << "select mode did not start";
  ASSERT_TRUE(click("Select " + series[6].title));
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(click("Remove")) << "no \"Remove\" button";
  ASSERT_TRUE(program.seen("Remove 2 series from the library?", no_pyatspi, 10))
      << "no removal question";
  ASSERT_TRUE(click("Remove from library")) << "no \"Remove from library\" button";
  // Select mode stays on after the removal; "Done" leaves it.
  EXPECT_TRUE(eventually(
      [&] {
        return !program.seen("Select " + series[0].title, no_pyatspi, 0) &&
               !program.seen("Select " + series[6].title, no_pyatspi, 0);
      },
      15s))
      << "the removed series still show";
  ASSERT_TRUE(click("Done"));
  for (std::size_t i = 1; i < 6; ++i) {
    EXPECT_TRUE(program.seen(series[i].title, no_pyatspi, 5))
        << "\"" << series[i].title << "\" went too";
  }
  EXPECT_FALSE(program.seen(series[0].title, no_pyatspi, 0));
  EXPECT_FALSE(program.seen(series[6].title, no_pyatspi, 0));

  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_EQ(RealProgram::wait_exit(pid, 10s), 0);
}

// A library folder of hostile archives: six 8000 × 8000 pages, a first page of 5,000 frames, a
// JPEG header claiming 60000 × 60000 and a 3620 × 3620 page. Their covers are decoded no larger
// than drawn (or refused before any pixel), so the scan and the covers keep the program under
// 400 MiB at its peak, and the pictures that do decode show their colour.
TEST(RealLibraryPage, HostileArchivesScanAndShowTheirCoversWithinMemory) {
  if (!have("xwd")) GTEST_SKIP() << "xwd (x11-apps) is not installed";
  fw::testing::RealWindowSession session({.xdotool = true, .screen_reader = true});
  if (!session.skip_reason().empty()) GTEST_SKIP() << session.skip_reason();
  RealProgram program(session.display());
  ASSERT_TRUE(program.ready());
  const fs::path comics = program.data().parent_path().parent_path() / "Comics";
  fs::create_directories(comics);
  const auto text_of_bytes = [](const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
  };
  const Rgb big{200, 40, 40}, grey{120, 120, 120};
  {
    const std::string page = text_of_bytes(fw::testing::solid_png(8000, 8000, 200, 40, 40));
    ASSERT_FALSE(page.empty());
    std::vector<archives::testing::ZipEntry> entries;
    for (int i = 1; i <= 6; ++i) entries.push_back({.name = fmt::format("{:03}.png", i), .bytes = page});
    archives::testing::write_zip(comics / "Big Pages.cbz", entries);
  }
  archives::testing::write_zip(
      comics / "Many Frames.cbz",
      {{.name = "001.gif", .bytes = text_of_bytes(fw::testing::many_frame_gif(400, 400, 5000))}});
  archives::testing::write_zip(
      comics / "Huge Header.cbz",
      {{.name = "001.jpg",
        .bytes = text_of_bytes(fw::testing::jpeg_header_claiming(60000, 60000))}});
  archives::testing::write_zip(
      comics / "Square Page.cbz",
      {{.name = "001.png", .bytes = text_of_bytes(fw::testing::solid_png(3620, 3620, 120, 120, 120))}});

  std::string skip;
  const pid_t pid = add_library_folder(program, comics, skip);
  if (!skip.empty()) GTEST_SKIP() << skip;
  if (HasFailure()) return;
  const std::vector<Series> series{{"Big Pages", big}, {"Many Frames", {}}, {"Huge Header", {}},
                                   {"Square Page", grey}};
  std::vector<SeenNode> cards;
  bool no_pyatspi = false;
  for (const auto& s : series) {
    const auto card = program.seen(s.title, no_pyatspi, 30);
    ASSERT_TRUE(card) << "a screen reader finds no card \"" << s.title << "\"";
    cards.push_back(*card);
  }
  program.xdotool("mousemove 5 995");
  const fs::path shot = program.data().parent_path().parent_path() / "screen.xwd";
  const auto cover_shows = [&](std::size_t i) {
    const auto screen = Screen::grab(session.display(), shot);
    if (!screen) return false;
    const int x = cards[i].x + cards[i].w / 2, y = cards[i].y + cards[i].w / 2;
    if (x < 0 || y < 0 || x >= static_cast<int>(screen->width()) ||
        y >= static_cast<int>(screen->height())) {
      return false;
    }
    return close_to(screen->at(x, y), series[i].colour);
  };
  EXPECT_TRUE(eventually([&] { return cover_shows(0) && cover_shows(3); }, 60s))
      << "the covers that decode do not show";
  ui::testing::expect_peak_below(pid, 400, "the scan");
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_EQ(RealProgram::wait_exit(pid, 10s), 0);
}

// A library of some hundreds of series, as a user reaching its end meets it: the page body shows
// its scrollbar (the thumb at the top, then at the bottom), and after a click between two cards
// Page Down and Space move by a page, Page Up back, End reaches the last series and Home the first;
// after a click on the header End does too.
TEST(RealLibraryPage, ALongLibraryHasAScrollbarAndTheScrollKeysAfterAClickInTheGrid) {
  if (!have("xwd")) GTEST_SKIP() << "xwd (x11-apps) is not installed";
  fw::testing::RealWindowSession session({.xdotool = true, .screen_reader = true});
  if (!session.skip_reason().empty()) GTEST_SKIP() << session.skip_reason();
  RealProgram program(session.display());
  ASSERT_TRUE(program.ready());
  const fs::path home = program.data().parent_path().parent_path();
  const fs::path comics = home / "Comics";
  fs::create_directories(comics);
  constexpr int kSeries = 240;
  const auto title = [](int i) { return fmt::format("Series {:03}", i); };
  for (int i = 1; i <= kSeries; ++i) {
    write_coloured_cbz(comics / (title(i) + ".cbz"), {40, 60, 210}, title(i));
  }
  std::string skip;
  const pid_t pid = add_library_folder(program, comics, skip);
  if (!skip.empty()) GTEST_SKIP() << skip;
  if (HasFailure()) return;
  ASSERT_TRUE(program.seen(title(kSeries), 60)) << "the scan did not show every series";
  const auto click = [&](const std::string& name) {
    const auto node = program.seen(name);
    return node && program.click_centre(*node);
  };
  ASSERT_TRUE(click("Sort by")) << "no sort select";
  ASSERT_TRUE(click("Title")) << "no sort by title";

  const auto where = [&](const std::string& name) { return program.seen(name, 5); };
  std::optional<SeenNode> first = where(title(1));
  ASSERT_TRUE(first);
  EXPECT_TRUE(eventually(
      [&] {
        first = where(title(1));
        const auto second = where(title(2));
        return first && second && second->x > first->x && second->y == first->y;
      },
      10s))
      << "the series are not in title order";
  const int top = first->y;
  const auto last_in_view = [&] {
    const auto last = where(title(kSeries));
    return last && last->y >= 0 && last->y + last->h <= 1000;
  };
  ASSERT_FALSE(last_in_view()) << "the library fits the window: nothing to scroll";

  // The thumb of the body's scrollbar: the longest run of rows, from the top of the first card as
  // the page opened, where the column by the page's right edge is a grey darker than the page
  // beside it, once the pointer is over the page.
  const fs::path shot = home / "screen.xwd";
  // First and last row, or -1 for both without a thumb.
  const auto thumb = [&]() -> std::pair<int, int> {
    const auto screen = Screen::grab(session.display(), shot);
    if (!screen) return {-1, -1};
    const auto grey_thumb = [&](int y) {
      const Rgb bar = screen->at(1264, y), page = screen->at(1250, y);
      return std::abs(bar.r - bar.g) < 12 && std::abs(bar.g - bar.b) < 12 &&
             bar.r + bar.g + bar.b + 60 < page.r + page.g + page.b;
    };
    std::pair<int, int> longest{-1, -1};
    int start = -1;
    for (int y = top; y < 1000; ++y) {
      if (!grey_thumb(y)) {
        start = -1;
        continue;
      }
      if (start < 0) start = y;
      if (longest.first < 0 || y - start > longest.second - longest.first) longest = {start, y};
    }
    if (longest.second - longest.first < 20) return {-1, -1};
    return longest;
  };
  const int gap_x = first->x + first->w + 8, gap_y = first->y + first->h / 2;
  program.xdotool(fmt::format("mousemove {} {}", gap_x, gap_y));
  std::pair<int, int> at_top;
  EXPECT_TRUE(eventually(
      [&] {
        at_top = thumb();
        return at_top.first == top;
      },
      10s))
      << "no scrollbar thumb at the top of the page's right edge";

  // Between two cards: nothing there takes the focus, so the page's scroll area does.
  program.xdotool("click 1");
  const auto moved_to = [&](int y) {
    return eventually(
        [&] {
          const auto now = where(title(1));
          return now && std::abs(now->y - y) <= 2;
        },
        10s);
  };
  const auto first_y = [&] {
    const auto now = where(title(1));
    return now ? now->y : top;
  };
  program.xdotool("key Next");
  EXPECT_TRUE(eventually([&] { return first_y() < top - 300; }, 10s)) << "Page Down did nothing";
  // Settled: two looks a moment apart agree.
  int paged = first_y();
  EXPECT_TRUE(eventually(
      [&] {
        const int now = first_y();
        return std::exchange(paged, now) == now;
      },
      10s));
  const int page = top - paged;
  EXPECT_LT(page, 1000) << "Page Down moved more than the window";
  program.xdotool("key space");
  EXPECT_TRUE(moved_to(top - 2 * page)) << "Space did not move by a page";
  program.xdotool("key Prior");
  EXPECT_TRUE(moved_to(top - page)) << "Page Up did not move back by a page";
  program.xdotool("key End");
  EXPECT_TRUE(eventually(last_in_view, 10s)) << "End did not reach the last series";
  std::pair<int, int> at_end;
  EXPECT_TRUE(eventually(
      [&] {
        at_end = thumb();
        return at_top.first >= 0 && at_end.first > at_top.second && at_end.second > 960;
      },
      10s))
      << "the thumb did not go down to the end";
  program.xdotool("key Home");
  EXPECT_TRUE(moved_to(top)) << "Home did not go back to the first series";

  // From the filter field, which keeps End to itself, to the page's navbar well left of its
  // "Add files": that takes no focus either, and the keys are the page's again.
  ASSERT_TRUE(click("Filter the library")) << "no filter field";
  const auto add = where("Add series from your files");
  ASSERT_TRUE(add) << "no \"Add files\" in the navbar";
  program.xdotool(fmt::format("mousemove {} {} click 1", add->x - 250, add->y + add->h / 2));
  program.xdotool("key End");
  EXPECT_TRUE(eventually(last_in_view, 10s)) << "End after a click on the header";

  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_EQ(RealProgram::wait_exit(pid, 10s), 0);
}

}  // namespace
}  // namespace velpra::ui::pages::library
