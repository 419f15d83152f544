// The reader's bottom bar, auto-scroll bar, retry card (fetching), webtoon hint and both end cards,
// light and dark, drawn by the reader's own view over flat-colour pages, against the committed
// pictures tests/data/render/reader-*-{light,dark}.png; VELPRA_UPDATE_RENDER_REFERENCES writes them
// instead (check them by eye then). The app stays light: the dark pictures come through the
// reader's own theme, as a dark reader in a light app draws.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "app/assets/icons.h"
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

}  // namespace
}  // namespace velpra::ui::testing
