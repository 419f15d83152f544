// The command palette with a term typed, light and dark, against the committed pictures
// tests/data/render/command-palette-light.png and command-palette-dark.png;
// VELPRA_UPDATE_RENDER_REFERENCES writes them instead (check them by eye then).

#include <gtest/gtest.h>

#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/platform/qt/scene_renderer.h"
#include "framework/platform/qt/testing/offscreen.h"
#include "framework/platform/qt/testing/reference_picture.h"
#include "framework/window/view.h"
#include "ui-library/components/icon_collection.h"
#include "ui-library/components/menu/palette.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

// Draws a page holding one command palette and compares the rendered window with a stored picture,
// once per theme. The five items differ on purpose: between them they carry an icon with key
// hints, an icon with a suffix, a chip with children, a loading and disabled state, and an avatar,
// so one picture covers many branches of the row drawing. The test makes the input entity and puts
// the term in it; PalettePicture holds that entity and builds the palette afresh from it whenever
// it is rendered.
CommandPaletteItem palette_picture_item(std::string label, std::string value) {
  CommandPaletteItem item;
  item.label = std::move(label);
  item.value = std::move(value);
  return item;
}

struct PalettePicture {
  fw::Entity<InputState> input;

  fw::AnyElement render(fw::Window&, fw::Context<PalettePicture>& cx) {
    const theme::ResolvedTheme& th = theme::current_resolved_theme(cx);
    CommandPaletteItem library = palette_picture_item("Library", "library");
    library.icon = "i-lucide-layers";
    library.kbds = {"ctrl", "l"};
    library.description = "Series you keep, with their shelves";
    CommandPaletteItem settings = palette_picture_item("Settings", "settings");
    settings.icon = "i-lucide-settings";
    settings.suffix = "appearance and sources";
    CommandPaletteItem shelves = palette_picture_item("Series shelves", "shelves");
    shelves.chip = theme::ColorRole::Success;
    shelves.children = {palette_picture_item("Reading", "reading")};
    CommandPaletteItem sync = palette_picture_item("Sync settings", "sync");
    sync.loading = true;
    sync.disabled = true;
    CommandPaletteItem search = palette_picture_item("Search sources", "search");
    search.avatar = "SS";
    CommandPaletteGroup go;
    go.label = "Go to";
    go.items = {library, settings, shelves};
    CommandPaletteGroup actions;
    actions.label = "Actions";
    actions.items = {sync, search};

    CommandPalette palette("picture-palette");
    palette.groups = {go, actions};
    palette.input_state = input;
    palette.default_value = {"settings"};
    // Without this flag palette_match_snippet returns nothing and the rows show their labels with
    // no characters marked.
    palette.search_options.highlight = true;
    palette.autofocus = false;
    palette.close = PaletteButtonSettings{"i-lucide-x", theme::ColorRole::Neutral,
                                          theme::ColorVariant::Ghost};
    fw::Div page = fw::div().size_full().bg(th.surface).text_color(th.text_body).p(fw::px(24));
    page.child(fw::div()
                   .w(fw::px(460))
                   .h(fw::px(360))
                   .flex()
                   .flex_col()
                   .rounded(th.radius_px)
                   .border(1)
                   .border_color(th.line)
                   .child(fw::AnyElement(std::move(palette))));
    return fw::AnyElement(std::move(page));
  }
};

TEST(CommandPaletteRender, ATermWithMatchesMatchesTheReferences) {
  for (const bool dark : {false, true}) {
    // Static, so the bundled text system is made on the first pass and shared by both; the window
    // and the scene renderer are given the same one.
    static std::shared_ptr<fw::TextSystem> text = fw::testing::bundled_text_system();
    fw::TestApp t;
    // The width of 1100 lies above the 1024 that render_palette_row asks for before it draws key
    // hints.
    fw::Window w(t.app(), fw::WindowOptions{{1100, 420}, 16, 1, fw::layout::Direction::Ltr, text});
    auto page = t.update([&](fw::App& app) {
      install_builtin_icons(app);
      theme::swap_resolved_theme(app, theme::resolve_theme(theme::default_theme(), dark));
      fw::Entity<InputState> input = new_input_state_with_str(app);
      // Two characters are the fewest that palette_match_snippet marks; a one-letter term would
      // find rows but leave them unmarked.
      update_input_text(input, app, "se");
      return app.new_entity<PalettePicture>(PalettePicture{input});
    });
    w.set_root(fw::AnyView(page));
    t.update([&](fw::App& app) { w.draw(app); });
    t.update([&](fw::App& app) { w.draw(app); });
    fw::platform::SceneRenderer renderer(text);
    auto img = fw::platform::render_window(w, renderer);
    // Stops the test here when no image came back, since the next line dereferences it.
    ASSERT_TRUE(img);
    fw::testing::expect_matches_reference(*img, dark ? "command-palette-dark" : "command-palette-light");
  }
}

}  // namespace
}  // namespace vorl::components
