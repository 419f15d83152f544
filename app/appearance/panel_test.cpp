/*
 * Drives two appearance panels in one test window, one with the settings page's prefix and four
 * font columns, one with the menu's prefix and two, both showing the look of the same app. The
 * tests act by pointer, by key or through the appearance service, then check styles, the
 * accessibility tree, the current look or the stored file. Styles and nodes belong to the last
 * drawn frame, so a change made through the service needs a refresh before it can be seen.
 */
#include "app/appearance/panel.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <fstream>
#include <iterator>

#include "app/appearance/look_service.h"
#include "base/json/json.h"
#include "framework/accessibility/accessibility.h"
#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/window/testing/test_window.h"
#include "ui-library/testing/scratch.h"
#include "ui-library/theme/design.h"
#include "ui-library/use/storage.h"

namespace velpra::ui::appearance {
namespace {

using velpra::settings::Look;

// The members, the window included, are built before the constructor's body runs, so the window
// exists before the appearance is installed. The tests therefore refresh before they look for an
// element.
class AppearancePanelTest : public ::testing::Test {
 protected:
  AppearancePanelTest() {
    vorl::use::set_storage_folder(t.app(), folder.path());
    t.update([](fw::App& app) { install_appearance(app); });
  }
  // An element that was not drawn gives nullopt, which equals no colour, so an EXPECT_EQ with a
  // theme colour also proves that the element is there.
  std::optional<fw::Hsla> border_of(const char* id) {
    const auto style = win.style_of(id);
    if (!style) return std::nullopt;
    return style->border_color;
  }
  // Finds the first node with exactly this name, case included. Both panels use the same names, so
  // the node may belong to either. The pointer leads into the window's tree; use it before the
  // next draw.
  const fw::accessibility::Node* node_named(std::string_view name) {
    for (const auto& node : win.window().accessibility_tree().nodes)
      if (node.name == name) return &node;
    return nullptr;
  }

  // Declared first, so it outlives the app and the window. `win` takes `t` and must stay after it.
  vorl::testing::ScratchFolder folder;
  fw::TestApp t;
  fw::testing::TestWindow win{t, {900, 900}, [](fw::Window& window, fw::App& app) {
                                return fw::AnyElement(
                                    fw::div()
                                        .flex()
                                        .flex_col()
                                        .child(appearance_panel("settings-theme", 4, window, app))
                                        .child(appearance_panel("theme-menu", 2, window, app)));
                              }};
};

TEST_F(AppearancePanelTest, BothPanelsCarryTheirPrefixedIds) {
  win.refresh();
  for (const char* prefix : {"settings-theme", "theme-menu"}) {
    for (const char* name : {"mode", "primary-black", "primary-red", "primary-red-tip",
                             "neutral-slate", "font-Plus Jakarta Sans", "reset"}) {
      // The control's name goes into the id unchanged, so a font's id keeps its spaces.
      const std::string id = std::string(prefix) + "-" + name;
      EXPECT_TRUE(win.find(fw::ElementId(id))) << id;
    }
  }
}

TEST_F(AppearancePanelTest, TheCurrentChoicesAreRingedAndMarked) {
  win.refresh();
  const auto& theme = vorl::theme::current_resolved_theme(win.app());
  // With nothing stored yet the look is sky, zinc and Titillium Web. A chosen swatch is ringed in
  // the strong text colour, a chosen font in the primary colour.
  EXPECT_EQ(border_of("settings-theme-primary-sky"), theme.text_strong);
  EXPECT_EQ(border_of("settings-theme-neutral-zinc"), theme.text_strong);
  EXPECT_NE(border_of("settings-theme-primary-red"), theme.text_strong);
  EXPECT_EQ(border_of("settings-theme-font-Titillium Web"), theme.primary);
  ASSERT_TRUE(node_named("Inter font"));

  // "slate" is a neutral palette and not among kPrimaryPalettes. As the primary colour it matches
  // no swatch, so the ring must leave sky and appear on no other, black included.
  t.update([](fw::App& app) { set_primary_color(app, "slate"); });
  win.refresh();
  // Read again, because the change of primary colour may have replaced the resolved theme.
  const auto& now = vorl::theme::current_resolved_theme(win.app());
  for (const auto name : kPrimaryPalettes) {
    const std::string id = "settings-theme-primary-" + std::string(name);
    EXPECT_NE(border_of(id.c_str()), now.text_strong) << id;
  }
  EXPECT_NE(border_of("settings-theme-primary-black"), now.text_strong);
}

TEST_F(AppearancePanelTest, AClickChangesTheThemeAndTheFileFollows) {
  win.refresh();
  win.click(win.center_of("settings-theme-primary-red"));
  EXPECT_EQ(t.update([](fw::App& app) { return current_look(app); }).primary, "red");
  // The file is not expected at once: the clock is moved on and the waiting work run before it is
  // read.
  t.advance_clock(std::chrono::milliseconds(250));
  t.run_until_parked();
  std::ifstream in(folder.path() / "theme.json");
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The whole text is compared, which fixes the order of the keys, the indent of two spaces and
  // the missing final newline. Values that were never changed are written as well.
  EXPECT_EQ(text,
            "{\n  \"color_mode\": \"system\",\n  \"primary\": \"red\",\n  \"neutral\": \"zinc\",\n"
            "  \"font\": \"Titillium Web\"\n}");

  // Dark chosen in the menu's tabs shows in the page's tabs in the next frame.
  win.click(win.center_of(fw::child_id(fw::ElementId("theme-menu-mode"), "2")));
  win.refresh();
  EXPECT_EQ(t.update([](fw::App& app) { return current_look(app); }).color_mode,
            velpra::settings::ColorMode::Dark);
  // Each panel has its own Dark tab, so two selected nodes mean both follow the one look; a count
  // of 1 would mean a panel kept its old state.
  std::size_t dark_selected = 0;
  for (const auto& node : win.window().accessibility_tree().nodes) {
    if (node.name == "Dark" && node.properties.selected) ++dark_selected;
  }
  EXPECT_EQ(dark_selected, 2u) << "both panels show the mode";

  // The reset puts back the colours and the font, never the mode.
  win.click(win.center_of("settings-theme-reset"));
  const Look after = t.update([](fw::App& app) { return current_look(app); });
  EXPECT_EQ(after.color_mode, velpra::settings::ColorMode::Dark);
  EXPECT_EQ(after.primary, "sky");
}

// Under the pointer a font option takes the muted background: the neutral palette's 50 shade in
// the light appearance, its 800 shade in the dark one.
TEST_F(AppearancePanelTest, AFontOptionUnderThePointerTakesTheMutedBackground) {
  const auto zinc = vorl::theme::tailwind_palette("zinc");
  ASSERT_TRUE(zinc);
  const struct {
    velpra::settings::ColorMode mode;
    // Index into the palette's shades, which run 50, 100, 200 and so on: 0 is the 50 shade, 8 the
    // 800 shade.
    std::size_t shade;
  } cases[] = {{velpra::settings::ColorMode::Light, 0}, {velpra::settings::ColorMode::Dark, 8}};
  const fw::ElementId inter("settings-theme-font-Inter");
  for (const auto& c : cases) {
    t.update([&](fw::App& app) { set_color_mode(app, c.mode); });
    win.refresh();
    // The refresh before gives the option's place, the one after draws it as hovered. Inter is not
    // the chosen font here, so the background comes from the pointer alone.
    win.move_to(win.center_of(inter));
    win.refresh();
    const auto style = win.style_of(inter);
    ASSERT_TRUE(style);
    EXPECT_EQ(style->background, fw::Fill(zinc->shades[c.shade])) << c.shade;
  }
}

// The swatches are named as "Black" is, capitalised: a screen reader reads one style.
TEST_F(AppearancePanelTest, TheSwatchesAreNamedInOneCaseStyle) {
  win.refresh();
  for (const char* name : {"Black", "Red", "Sky", "Rose", "Slate", "Stone"}) {
    EXPECT_NE(node_named(name), nullptr) << name;
  }
  for (const char* name : {"red", "sky", "slate"}) EXPECT_EQ(node_named(name), nullptr) << name;
}

// A palette swatch's tooltip shows the palette's own name, as the palettes are called.
TEST_F(AppearancePanelTest, ASwatchTooltipShowsThePalettesName) {
  win.refresh();
  // Matches whole texts only, and draws first so that the answer is about the present state.
  const auto texts_with = [&](std::string_view text) {
    win.refresh();
    const auto& texts = win.window().accessibility_tree().texts;
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  };
  // Checked before the pointer moves: the text found later can then only come from the tooltip.
  EXPECT_FALSE(texts_with("slate"));
  win.move_to(win.center_of(fw::ElementId("settings-theme-neutral-slate")));
  // Long enough for the tooltip's delay to pass on the test clock.
  win.advance_clock(std::chrono::milliseconds(800));
  EXPECT_TRUE(texts_with("slate"));
}

// The colours are reached by Tab and chosen with Enter or Space, as the fonts are.
TEST_F(AppearancePanelTest, TheKeyboardChoosesAColour) {
  win.refresh();
  // Tab is pressed until something has the focus; the limit of 60 ends the loop if nothing ever
  // takes it.
  for (int i = 0; i < 60 && !win.window().focused_handle(); ++i) win.keystroke("tab");
  bool on_red = false;
  for (int i = 0; i < 60 && !on_red; ++i) {
    const auto& nodes = win.window().accessibility_tree().nodes;
    on_red = std::any_of(nodes.begin(), nodes.end(),
                         [](const auto& n) { return n.focused && n.name == "Red"; });
    // No Tab once Red has the focus, or Enter would choose its neighbour.
    if (!on_red) win.keystroke("tab");
  }
  ASSERT_TRUE(on_red);
  win.keystroke("enter");
  EXPECT_EQ(t.update([](fw::App& app) { return current_look(app); }).primary, "red");
  // Orange follows red in kPrimaryPalettes, so a single Tab reaches it.
  win.keystroke("tab");
  win.keystroke("space");
  EXPECT_EQ(t.update([](fw::App& app) { return current_look(app); }).primary, "orange");
}

}  // namespace
}  // namespace velpra::ui::appearance
