// The reader's bottom bar, auto-scroll bar, retry card (fetching), webtoon hint and both end cards,
// light and dark, drawn by the reader's own view over flat-colour pages, against the committed
// pictures tests/data/render/reader-*-{light,dark}.png; VELPRA_UPDATE_RENDER_REFERENCES writes them
// instead (check them by eye then). The app stays light: the dark pictures come through the
// reader's own theme, as a dark reader in a light app draws. The seam of a tall page's tiles is
// checked against the page's own rows.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "app/assets/icons.h"
#include "app/reader/store/tiles.h"
#include "app/reader/view/slot.h"
#include "app/reader/view/testing/view_fixture.h"
#include "app/services/covers.h"
#include "app/start/services.h"
#include "base/url/file_url.h"
#include "framework/platform/qt/scene_renderer.h"
#include "framework/platform/qt/testing/offscreen.h"
#include "framework/platform/qt/testing/reference_picture.h"
#include "framework/window/window_host.h"
#include "ui-library/components/icon_collection.h"
#include "ui-library/theme/design.h"

namespace velpra::ui::testing {
namespace {

using reader::PageSlot;
using reader::PageSlotView;
using reader::ReaderSettings;
using velpra::settings::ReaderBackground;
using velpra::settings::ReaderMode;

// 2026-12-01 12:00 UTC: relative times are counted from here.
constexpr std::int64_t kRenderNow = 1'796'126'400;

std::shared_ptr<fw::TextSystem> render_text() {
  static std::shared_ptr<fw::TextSystem> text = fw::testing::bundled_text_system();
  return text;
}

using SceneSetup = std::function<void(Reader&, fw::Context<Reader>&)>;

class ReaderRender : public ::testing::Test, protected ReaderViewFixture {
 protected:
  ReaderRender() : ReaderViewFixture({800, 600}, render_text()) {
    f.t.set_wall_clock(fw::WallTime(std::chrono::seconds(kRenderNow)));
    f.t.update([](fw::App& app) {
      static_cast<void>(
          vorl::components::register_icon_collection(app, assets::app_icon_collection()));
      fw::set_reduced_motion(app, true);
      vorl::theme::swap_resolved_theme(
          app, vorl::theme::resolve_theme(vorl::theme::default_theme(), false));
      services::install_covers(app);
    });
  }

  // Opens `location` in the reader's own view, light or dark, with every page a `w` × `h`
  // picture in one flat colour, then lets `setup` arrange the scene.
  void open(std::string_view location, bool dark, float w, float h, const SceneSetup& setup) {
    const auto file = picture(dark ? "page-dark" : "page-light", static_cast<std::uint32_t>(w),
                              static_cast<std::uint32_t>(h), dark ? 0x5b4a6e : 0xd9c7a3);
    show(location);
    change([&](Reader& r, fw::Context<Reader>& cx) {
      for (auto& slot : pages(r).slots) slot = {PageSlot::Ready{ready_page(file, w, h)}};
      r.settings.update(cx, [&](ReaderSettings& s) {
        s.background = dark ? ReaderBackground::Dark : ReaderBackground::Light;
      });
      setup(r, cx);
      cx.notify();
    });
    // Pictures decode off the UI thread; motions end at once under reduced motion.
    for (int i = 0; i < 4; ++i) {
      settle();
      f.win.advance_clock(std::chrono::milliseconds(50));
    }
  }

  fw::RgbaImage frame() {
    fw::platform::SceneRenderer renderer(render_text());
    auto img = fw::platform::render_window(f.win.window(), renderer);
    EXPECT_TRUE(img);
    return img ? std::move(*img) : fw::RgbaImage{};
  }

  // The window's picture around element `id`, grown by `margin`, against `name`-light or -dark.
  void expect_picture(const char* id, float margin, const std::string& name, bool dark) {
    const auto bounds = f.win.find(fw::ElementId(id));
    ASSERT_TRUE(bounds) << id;
    fw::testing::expect_matches_reference(fw::testing::crop_to(frame(), *bounds, margin),
                                          name + (dark ? "-dark" : "-light"));
  }

  // Twenty chapters of three pages each, the fourth titled, the series with a cover.
  void twenty_chapters_with_cover() {
    series.manifest.chapters.clear();
    for (int i = 1; i <= 20; ++i)
      series.manifest.chapters.push_back(chapter_of("c" + std::to_string(i), std::to_string(i),
                                                    {{"Team " + std::to_string(i % 2), 3}}));
    series.manifest.chapters[3].title = "Dawn over the fjord";
    series.manifest.chapters[3].published_at_unix = kRenderNow - 2 * 86'400;
    const auto folder =
        f.t.update([](fw::App& app) { return start::app_services(app).local_folder; });
    std::filesystem::create_directories(folder);
    // A cover given as a file is drawn only from inside the library's own folder.
    const auto cover = picture("cover", 120, 180, 0x3f7fbf);
    const auto in_folder = folder / "cover.png";
    std::filesystem::copy_file(cover, in_folder, std::filesystem::copy_options::overwrite_existing);
    series.manifest.manga.cover = url::file_url_from_path(in_folder.string());
  }
};

constexpr std::string_view kPageSeven = "/read?source=mangadex&manga=m1&chapter=c1&page=7";

TEST_F(ReaderRender, BottomBar) {
  for (const bool dark : {false, true}) {
    open(kPageSeven, dark, 800, 1200, [](Reader&, fw::Context<Reader>&) {});
    expect_picture("reader-bottom-zone", 0, "reader-bottom-bar", dark);
  }
}

TEST_F(ReaderRender, AutoScrollBar) {
  for (const bool dark : {false, true}) {
    open(kPageSeven, dark, 800, 1200, [](Reader& r, fw::Context<Reader>& cx) {
      r.settings.update(cx, [](ReaderSettings& s) {
        s.mode = ReaderMode::Webtoon;
        s.auto_scroll_speed = 120;
      });
      r.auto_scroll = 0;
    });
    expect_picture("reader-auto-scroll", 12, "reader-auto-scroll", dark);
  }
}

TEST_F(ReaderRender, RetryCardFetching) {
  for (const bool dark : {false, true}) {
    // A batch of five: two back, two failed again, one still loading.
    open(kPageSeven, dark, 800, 1200, [](Reader& r, fw::Context<Reader>&) {
      auto& list = pages(r);
      list.slots[1] = {PageSlot::Failed{"timed out"}};
      list.slots[2] = {PageSlot::Failed{"timed out"}};
      list.slots[3] = {PageSlot::Loading{}};
      list.retry = {1, 2, 3, 4, 5};
    });
    expect_picture("reader-retry-card", 12, "reader-retry-card-fetching", dark);
  }
}

TEST_F(ReaderRender, WebtoonHint) {
  for (const bool dark : {false, true}) {
    open(kPageSeven, dark, 800, 4000, [](Reader&, fw::Context<Reader>&) {});
    expect_picture("reader-webtoon-hint", 12, "reader-webtoon-hint", dark);
    // The strip stands in the middle of the stage; the hint looks the same over it as beside it.
    const auto hint = *f.win.find(fw::ElementId("reader-webtoon-hint"));
    const auto image = frame();
    const auto y = static_cast<std::uint32_t>(hint.top() + 6);
    auto at = [&](float x) {
      const std::size_t i = (std::size_t{y} * image.width + static_cast<std::uint32_t>(x)) * 4;
      return std::array{image.pixels[i], image.pixels[i + 1], image.pixels[i + 2]};
    };
    EXPECT_EQ(at(400), at(hint.left() + 40)) << "dark " << dark;
  }
}

TEST_F(ReaderRender, EndCardBothVariants) {
  struct Case {
    const char* location;
    const char* name;
  };
  twenty_chapters_with_cover();
  for (const Case& c :
       {Case{"/read?source=mangadex&manga=m1&chapter=c3&page=3", "reader-end-card-next"},
        Case{"/read?source=mangadex&manga=m1&chapter=c20&page=3", "reader-end-card-caught-up"}}) {
    for (const bool dark : {false, true}) {
      open(c.location, dark, 800, 1200,
           [](Reader& r, fw::Context<Reader>&) { r.at_chapter_end = true; });
      expect_picture("end-card", 16, c.name, dark);
    }
  }
}

// A tall page cut into tiles of 4096 rows draws its rows across the seam as one picture would: no
// gap, no row twice, no line blended with what lies behind. Red climbs 4 a row around row 4096,
// so each drawn row tells which rows of the page it shows.
TEST_F(ReaderRender, TheTilesOfATallPageMeetWithoutASeam) {
  constexpr std::uint32_t kWidth = 200, kHeight = 10'000;
  const auto red_at = [](float row) {
    return std::clamp(128.0f + 4.0f * (row - static_cast<float>(reader::kTileRows)), 0.0f, 255.0f);
  };
  images::RgbaImage source;
  source.width = kWidth;
  source.height = kHeight;
  source.pixels.resize(std::size_t{kWidth} * kHeight * 4);
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      std::uint8_t* px = &source.pixels[(std::size_t{y} * kWidth + x) * 4];
      px[0] = static_cast<std::uint8_t>(red_at(static_cast<float>(y)));
      px[1] = 90;
      px[2] = 200;
      px[3] = 255;
    }
  }
  const auto png = images::encode_png(source);
  ASSERT_TRUE(png);
  const auto file = f.folder.path() / "tall.png";
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
  const auto tiles = reader::cut_page_into_tiles(file, kHeight, f.folder.path() / "tiles");
  ASSERT_TRUE(tiles);
  ASSERT_EQ(tiles->size(), 3u);

  // Where a drawn row's centre falls in the page, in its rows: tile i shows the page's rows from
  // 4096 × i in the drawn rows from round(H × 4096 × i ÷ A) on, A the page's rows, H its drawn
  // height.
  const auto page_row = [](float drawn, float H) {
    const float A = kHeight;
    const auto edge = [&](std::uint32_t i) {
      return std::round(H * std::min(A, static_cast<float>(reader::kTileRows * i)) / A);
    };
    std::uint32_t i = 0;
    while (i + 1 < 3 && drawn >= edge(i + 1)) ++i;
    const float first = static_cast<float>(reader::kTileRows * i);
    const float rows = std::min(A, first + reader::kTileRows) - first;
    return first + (drawn - edge(i)) * rows / (edge(i + 1) - edge(i)) - 0.5f;
  };
  struct Case {
    float scale;
    float shift;  // of the page's top from a whole pixel
  };
  // At the page's size; at a quarter (the tiles 1024 rows each); at a size whose tile heights are
  // rounded, the page's top half a pixel above the window's.
  for (const Case c : {Case{1, 0}, Case{0.25f, 0}, Case{0.305f, 0.5f}}) {
    const float H = kHeight * c.scale;
    const float seam = std::round(H * reader::kTileRows / kHeight);
    const float top = 300 - seam + c.shift;
    const PageSlotView view{.index = 0, .width = kWidth * c.scale, .height = H};
    show("/read?source=mangadex&manga=m1&chapter=c1&page=1",
         [&](Reader& r, const ReaderSettings& settings, fw::Window&, fw::Context<Reader>& cx) {
           return fw::AnyElement(fw::div().relative().size_full().child(
               fw::div()
                   .absolute()
                   .top(fw::px(top))
                   .left(fw::px(100))
                   .child(reader::render_page_loading(r, cx.weak_entity(), view, settings, cx))));
         });
    change([&](Reader& r, fw::Context<Reader>& cx) {
      reader::DecodedPage page = ready_page(file, kWidth, kHeight);
      page.tiles = *tiles;
      pages(r).slots[0] = {PageSlot::Ready{page}};
      cx.notify();
    });
    for (int i = 0; i < 10; ++i) {
      settle();
      f.win.advance_clock(std::chrono::milliseconds(50));
    }
    ASSERT_FALSE(f.win.find(fw::ElementId("page-decoding", 1))) << "the tiles are drawn";
    const auto image = frame();
    const auto at = [&](std::uint32_t y) {
      const std::size_t i = (std::size_t{y} * image.width + 100 + kWidth / 8) * 4;
      return std::array<int, 4>{image.pixels[i], image.pixels[i + 1], image.pixels[i + 2],
                                image.pixels[i + 3]};
    };
    // Red's step from a drawn row to the next; half a row of place is left to the snapping of a
    // page that is off the pixels.
    const float step = 4 / c.scale;
    const float slack = c.shift != 0 ? step / 2 : 0;
    for (std::uint32_t y = 296; y <= 304; ++y) {
      const auto shown = at(y);
      const std::string where = "scale " + std::to_string(c.scale) + ", row " + std::to_string(y);
      EXPECT_EQ(shown[3], 255) << where << ": nothing behind the page shows";
      EXPECT_NEAR(shown[1], 90, 2) << where;
      EXPECT_NEAR(shown[2], 200, 2) << where;
      EXPECT_NEAR(shown[0], red_at(page_row(static_cast<float>(y) + 0.5f - top, H)), 2 + slack)
          << where;
      if (y < 304) {
        EXPECT_NEAR(at(y + 1)[0] - shown[0], step, 4) << where << ": no row lost or twice";
      }
    }
  }
}

// A tall page shows as soon as its first tile's rows are decoded: the load answers with them in
// memory, and the view draws them while no tile file exists yet.
TEST_F(ReaderRender, ATallPageIsDrawnFromItsFirstTileBeforeTheLaterTilesExist) {
  constexpr std::uint32_t kWidth = 200, kHeight = 12'000;
  images::RgbaImage source{kWidth, kHeight, std::vector<std::uint8_t>(std::size_t{kWidth} * kHeight * 4)};
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    const bool first = y < reader::kTileRows;
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      std::uint8_t* px = &source.pixels[(std::size_t{y} * kWidth + x) * 4];
      px[0] = first ? 30 : 220;
      px[1] = first ? 170 : 40;
      px[2] = 90;
      px[3] = 255;
    }
  }
  const auto png = images::encode_png(source, images::PngCompression::Fast);
  ASSERT_TRUE(png);
  const auto file = f.folder.path() / "strip.png";
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));

  // The tiles after the first are held until the end of the test.
  std::vector<std::function<void()>> held;
  const reader::TileWriting later{.later = [&held](std::function<void()> work) {
    held.push_back(std::move(work));
  }};
  const auto page = reader::decode_page(file, f.folder.path() / "tiles", {}, later);
  ASSERT_TRUE(page) << page.error();
  ASSERT_EQ(page->tiles.size(), 3u);
  ASSERT_TRUE(reader::fresh_tile(page->tiles[0]));

  const PageSlotView view{.index = 0, .width = kWidth, .height = kHeight,
                          .band = reader::TileBand{0, 600}};
  show("/read?source=mangadex&manga=m1&chapter=c1&page=1",
       [&](Reader& r, const ReaderSettings& settings, fw::Window&, fw::Context<Reader>& cx) {
         return fw::AnyElement(fw::div().relative().size_full().child(
             fw::div().absolute().top(fw::px(0)).left(fw::px(100)).child(
                 reader::render_page_loading(r, cx.weak_entity(), view, settings, cx))));
       });
  change([&](Reader& r, fw::Context<Reader>& cx) {
    pages(r).slots[0] = {PageSlot::Ready{*page}};
    cx.notify();
  });
  for (int i = 0; i < 10; ++i) {
    settle();
    f.win.advance_clock(std::chrono::milliseconds(50));
  }
  EXPECT_FALSE(f.win.find(fw::ElementId("page-decoding", 1))) << "tile 0 is drawn";
  const auto image = frame();
  for (const std::uint32_t y : {10u, 300u, 590u}) {
    const std::size_t i = (std::size_t{y} * image.width + 100 + kWidth / 2) * 4;
    EXPECT_NEAR(image.pixels[i], 30, 2) << "row " << y;
    EXPECT_NEAR(image.pixels[i + 1], 170, 2) << "row " << y;
    EXPECT_NEAR(image.pixels[i + 2], 90, 2) << "row " << y;
  }
  for (const auto& tile : page->tiles) EXPECT_FALSE(std::filesystem::exists(tile)) << tile;

  for (auto& work : held) work();
  for (const auto& tile : page->tiles) {
    EXPECT_TRUE(reader::await_tile(tile));
    EXPECT_TRUE(std::filesystem::exists(tile)) << tile;
  }
}

}  // namespace
}  // namespace velpra::ui::testing
