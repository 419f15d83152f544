// File previews as tiles, rows and cards of a picture, a text file and a folder, light and dark,
// at 560 × 420, against the committed pictures tests/data/render/file-previews-{light,dark}.png;
// VELPRA_UPDATE_RENDER_REFERENCES writes them instead (check them by eye then).

#include <gtest/gtest.h>

#include "base/images/png.h"
#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/platform/qt/scene_renderer.h"
#include "framework/platform/qt/testing/offscreen.h"
#include "framework/platform/qt/testing/reference_picture.h"
#include "framework/window/testing/test_window.h"
#include "ui-library/components/files/file_preview.h"
#include "ui-library/components/files/testing/fake_file_system.h"
#include "ui-library/components/icon_collection.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

// A cover-like picture: a sky gradient over a dark band with a light disc.
std::string preview_render_cover_png(std::uint32_t w, std::uint32_t h) {
  // Casting `w` first makes the product a `std::size_t`, so it is not worked out in 32 bits.
  velpra::images::RgbaImage image{w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 4)};
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* p = &image.pixels[(std::size_t(y) * w + x) * 4];
      // The disc's centre lies at 65 % of the width and 30 % of the height, with a radius of 18 %
      // of the width: for 300 × 450 that is (195, 135) and 54. Squared distances are compared, so
      // no root is taken.
      const float dx = x - w * 0.65f, dy = y - h * 0.3f;
      const bool disc = dx * dx + dy * dy < (w * 0.18f) * (w * 0.18f);
      const bool band = y > h * 0.7f;
      // The disc wins over the band and the band over the sky. The gradient is integer arithmetic:
      // halfway down a 450 px picture, red is 60 + 120 * 225 / 450 = 120. Its sums stay below 256,
      // so the narrowing loses nothing.
      p[0] = disc ? 250 : band ? 40 : static_cast<std::uint8_t>(60 + 120 * y / h);
      p[1] = disc ? 220 : band ? 50 : static_cast<std::uint8_t>(110 + 80 * y / h);
      p[2] = disc ? 120 : band ? 70 : 220;
      p[3] = 255;
    }
  }
  const auto bytes = *velpra::images::encode_png(image);
  return std::string(bytes.begin(), bytes.end());
}

// Builds by hand the entry a listing would give. The time is fixed at 0, so asking again for an
// unchanged file gives an equal entry.
DirEntry preview_render_entry(const testing::FakeFileSystem& fs, const std::filesystem::path& p) {
  DirEntry e;
  e.path = p;
  e.name = p.filename().native();
  e.kind = fs.is_dir(p) ? EntryKind::Dir : EntryKind::File;
  e.size = fs.content(p) ? fs.content(p)->size() : 0;
  e.modified_ns = 0;
  return e;
}

TEST(FilePreviewRender, TilesRowsAndCardsMatchTheReferences) {
  // The same text system serves the window and the renderer below, in both passes.
  static std::shared_ptr<fw::TextSystem> text = fw::testing::bundled_text_system();
  // Each theme gets its own app, fake file system and window, so nothing loaded in the light pass
  // carries over to the dark one.
  for (const bool dark : {false, true}) {
    fw::TestApp t;
    auto fake = std::make_shared<testing::FakeFileSystem>(t.app().background());
    fake->add_file("/c/cover.png", preview_render_cover_png(300, 450));
    fake->add_file("/c/notes.txt", "Volume 3 is missing chapter 12.\n\nAsk the shop\r\nabout it.\n");
    fake->add_dir("/c/Kestrel Bay");
    // Icons and theme go in before the window exists, because its builder reads the current theme.
    t.update([&](fw::App& app) {
      install_builtin_icons(app);
      theme::swap_resolved_theme(app, theme::resolve_theme(theme::default_theme(), dark));
    });
    const std::vector<DirEntry> entries = {preview_render_entry(*fake, "/c/cover.png"),
                                           preview_render_entry(*fake, "/c/notes.txt"),
                                           preview_render_entry(*fake, "/c/Kestrel Bay")};
    // The builder runs again for each frame and captures by reference, so the entries and the fake
    // are declared before the window and outlive it.
    fw::testing::TestWindow win(
        t, fw::Size{560, 420},
        [&](fw::Window& w, fw::App& app) {
          const auto& theme = theme::current_resolved_theme(app);
          auto preview = [&](const DirEntry& e, FilePreviewLayout layout, std::int64_t n,
                             bool selected) {
            FilePreview p;
            p.entry = e;
            // Tiles take the numbers 0 to 2, rows 10 to 12 and cards 20 to 22, so the three
            // previews of one entry never share an id.
            p.id = fw::format_element_id("preview", n);
            p.fs = fake;
            p.layout = layout;
            p.selected = selected;
            return std::move(p).render(w, app);
          };
          fw::Div tiles = fw::div().flex().gap(fw::px(12));
          fw::Div rows = fw::div().flex().flex_col().gap(fw::px(6)).w(fw::px(220));
          fw::Div cards = fw::div().flex().gap(fw::px(12));
          for (std::size_t i = 0; i < entries.size(); ++i) {
            const auto n = static_cast<std::int64_t>(i);
            // The picture's tile and the text file's row are drawn selected and the others not, so
            // the reference holds both looks.
            tiles.child(preview(entries[i], FilePreviewLayout::Tile, n, i == 0));
            rows.child(preview(entries[i], FilePreviewLayout::Row, 10 + n, i == 1));
            cards.child(preview(entries[i], FilePreviewLayout::Card, 20 + n, false));
          }
          return fw::AnyElement(fw::div()
                                    .size_full()
                                    .p(fw::px(16))
                                    .flex()
                                    .flex_col()
                                    .gap(fw::px(16))
                                    .bg(theme.surface)
                                    .text_color(theme.text_body)
                                    .child(fw::AnyElement(fw::div().flex().gap(fw::px(16)).child(
                                        fw::AnyElement(std::move(tiles))).child(
                                        fw::AnyElement(std::move(rows)))))
                                    .child(fw::AnyElement(std::move(cards))));
        },
        1, text);
    // A frame starts the reads it needs and `run_until_parked` lets them finish, so the next frame
    // can show them or start what follows. The refresh after the loop draws what the last round
    // brought in.
    for (int i = 0; i < 4; ++i) {
      win.refresh();
      t.run_until_parked();
    }
    win.refresh();
    fw::platform::SceneRenderer renderer(text);
    auto img = fw::platform::render_window(win.window(), renderer);
    ASSERT_TRUE(img);
    fw::testing::expect_matches_reference(*img, std::string("file-previews-") +
                                                    (dark ? "dark" : "light"));
  }
}

}  // namespace
}  // namespace vorl::components
