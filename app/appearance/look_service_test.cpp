/*
 * Runs the look service in a test app with a settings folder of its own, and checks the look the
 * theme shows, the text of theme.json and the values the summary signal passes on. A test writes a
 * stored look if it needs one, calls install, changes the look through the service or the theme
 * global, then reads shown() or stored(). stored() moves the test clock, so it gives a pending
 * write time to reach the file.
 */
#include "app/appearance/look_service.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "app/settings/appearance.h"
#include "app/settings/persisted.h"
#include "base/json/json.h"
#include "framework/app/test_app.h"
#include "ui-library/testing/scratch.h"
#include "ui-library/theme/design.h"
#include "ui-library/use/effect.h"
#include "ui-library/use/storage.h"

namespace velpra::ui::appearance {
namespace {

using velpra::settings::ColorMode;
using velpra::settings::Look;

// One app with one settings folder. write_stored has to come before install for its text to be the
// look found at launch.
struct LookHarness {
  void write_stored(std::string_view text) {
    std::filesystem::create_directories(folder.path());
    std::ofstream(folder.path() / "theme.json") << text;
  }
  void install() {
    vorl::use::set_storage_folder(t.app(), folder.path());
    t.update([](fw::App& app) { install_appearance(app); });
  }
  // The settings file after the store's delay.
  std::string stored() {
    t.advance_clock(std::chrono::milliseconds(250));
    t.run_until_parked();
    // A file that does not exist reads as an empty string.
    std::ifstream in(folder.path() / "theme.json");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  Look shown() {
    return t.update([](fw::App& app) { return current_look(app); });
  }

  // Declared before t and so destroyed after it: the folder outlives the app that writes into it.
  vorl::testing::ScratchFolder folder;
  fw::TestApp t;
};

class LookServiceTest : public ::testing::Test, protected LookHarness {};

TEST_F(LookServiceTest, StoredLooksShowAsTheirKnownNames) {
  struct Case {
    std::string_view stored;  // empty: no file
    Look shown;
  };
  // Fields missing from the JSON take the defaults of Look, and the array form gives the fields in
  // order: mode, primary, neutral, font. A palette is not tied to one role, so "red" is kept as a
  // neutral and "slate" as a primary.
  const Case cases[] = {
      {"", Look{}},
      {R"({"color_mode":"dark"})", Look{.color_mode = ColorMode::Dark}},
      {R"(["light","red","stone","Inter"])",
       Look{.color_mode = ColorMode::Light, .primary = "red", .neutral = "stone", .font = "Inter"}},
      {R"({"primary":"Sky"})", Look{}},
      {R"({"primary":"slate","neutral":"red"})", Look{.primary = "slate", .neutral = "red"}},
      {R"({"primary":"black"})", Look{.primary = "black"}},
  };
  for (const auto& c : cases) {
    // Each case has its own app and folder, so neither a file nor a theme carries over from the
    // case before.
    LookHarness fresh;
    if (!c.stored.empty()) fresh.write_stored(c.stored);
    fresh.install();
    EXPECT_EQ(fresh.shown(), c.shown) << c.stored;
  }
}

TEST_F(LookServiceTest, AnUnknownFontStaysStoredUntilTheNextChange) {
  const std::string comic = json::write_indented(Look{.font = "Comic Sans"});
  write_stored(comic);
  install();
  EXPECT_EQ(shown().font, "Titillium Web");
  // stored() waits out the delay first, so a write set off by the launch would show here.
  EXPECT_EQ(stored(), comic);
  t.update([](fw::App& app) { set_color_mode(app, ColorMode::Light); });
  // The look is written whole: changing only the mode also replaces "Comic Sans" with the font
  // really shown.
  EXPECT_EQ(stored(), json::write_indented(Look{.color_mode = ColorMode::Light}));
}

TEST_F(LookServiceTest, TheSettersChangeOnlyTheirOwnPart) {
  // Primary, neutral and font all differ from their defaults, so the reset has to change each of
  // them, while "dark" shows that the mode is kept.
  write_stored(R"({"color_mode":"dark","primary":"red","neutral":"stone","font":"Inter"})");
  install();
  t.update([](fw::App& app) { reset_look(app); });
  EXPECT_EQ(shown(), Look{.color_mode = ColorMode::Dark});
  t.update([](fw::App& app) {
    set_primary_color(app, "rose");
    set_color_mode(app, ColorMode::Light);
  });
  EXPECT_EQ(shown(), (Look{.color_mode = ColorMode::Light, .primary = "rose"}));
  t.update([](fw::App& app) { set_primary_black(app); });
  EXPECT_EQ(shown().primary, "black");
  EXPECT_EQ(t.update([](fw::App& app) { return appearance_summary(app); }).primary, "black");
  EXPECT_EQ(t.update([](fw::App& app) { return look_json_from_theme(app); }),
            R"({"color_mode":"light","primary":"black","neutral":"zinc","font":"Titillium Web"})");
}

TEST_F(LookServiceTest, ARestoredLookThatDoesNotReadChangesNothing) {
  install();
  t.update([](fw::App& app) { apply_restored_look(app, "not json"); });
  EXPECT_EQ(shown(), Look{});
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "theme.json"));
  // The text names two fields; primary and neutral come out at their defaults.
  t.update([](fw::App& app) { apply_restored_look(app, R"({"color_mode":"dark","font":"Lexend"})"); });
  EXPECT_EQ(shown(), (Look{.color_mode = ColorMode::Dark, .font = "Lexend"}));
  EXPECT_EQ(stored(), json::write_indented(Look{.color_mode = ColorMode::Dark, .font = "Lexend"}));
}

// Whatever changes the theme, and in whatever order, the file ends as the theme shows it.
TEST_F(LookServiceTest, TheFileFollowsEveryThemeChange) {
  install();
  // The fixed seed gives the same 200 steps on each run, so a failure can be repeated.
  std::mt19937 random(53);
  // "nope" is no Tailwind palette, so the setters are also given a name that cannot be resolved.
  const std::array<std::string_view, 5> palettes = {"red", "sky", "zinc", "stone", "nope"};
  for (int i = 0; i < 200; ++i) {
    const auto pick = random() % 6;
    const std::string name(palettes[random() % palettes.size()]);
    t.update([&](fw::App& app) {
      switch (pick) {
        case 0: set_primary_color(app, name); break;
        case 1: set_neutral_color(app, name); break;
        case 2: set_look_font(app, random() % 2 ? "Inter" : "Comic Sans"); break;
        case 3: set_color_mode(app, ColorMode(random() % 3)); break;
        case 4: reset_look(app); break;
        default: {
          // Not through the service: the theme global itself.
          auto theme = vorl::theme::current_theme(app);
          // A monochrome primary reads as "black" in the look, so this flip alters the look
          // without any setter of the service.
          theme.monochrome_primary = !theme.monochrome_primary;
          vorl::theme::install_theme_settings(app, theme);
        }
      }
    });
    // About one step in four lets time pass, so changes come both in bursts and spaced out.
    if (random() % 4 == 0) t.advance_clock(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(stored(), json::write_indented(shown()));
}

// The summary signal wakes its readers only when what it holds changes: a theme notice that
// leaves the names and the dark flag alone tells nobody.
TEST_F(LookServiceTest, TheSummarySignalChangesOnlyWithTheSummary) {
  EXPECT_FALSE(t.update([](fw::App& app) { return appearance_summary_signal(app); }));
  install();
  std::vector<AppearanceSummary> writes;
  auto disposer = t.update([&](fw::App& app) {
    return vorl::use::watch(
        *appearance_summary_signal(app),
        [&writes](const AppearanceSummary& summary, fw::App&) { writes.push_back(summary); }, app);
  });
  t.update([](fw::App& app) { set_primary_color(app, "rose"); });
  // The same name again makes an equal summary, so the watcher is not called.
  t.update([](fw::App& app) { set_primary_color(app, "rose"); });
  t.update([](fw::App& app) {
    auto theme = vorl::theme::current_theme(app);
    // The summary does not hold this setting: the theme changes, the summary stays equal.
    theme.pointer_cursor = !theme.pointer_cursor;
    vorl::theme::install_theme_settings(app, theme);
  });
  t.update([](fw::App& app) { set_color_mode(app, ColorMode::Dark); });
  t.update([](fw::App& app) { set_color_mode(app, ColorMode::Dark); });
  t.run_until_parked();
  // Five changes give two entries, from the first "rose" and the first Dark. The summary held when
  // watch was called is not reported.
  EXPECT_EQ(writes, (std::vector<AppearanceSummary>{{"rose", "zinc", "Titillium Web", false},
                                                    {"rose", "zinc", "Titillium Web", true}}));
}

}  // namespace
}  // namespace velpra::ui::appearance
