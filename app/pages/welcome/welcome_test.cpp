/*
 * Tests the select values as plain functions, then drives a live panel in the fixture's window.
 * Text is put straight into the search field, buttons are clicked by element id, and the outcome
 * is read back from the router's location or the stored settings. Work started by a click is
 * settled before its outcome is read.
 */
#include "app/pages/welcome/welcome.h"

#include <gtest/gtest.h>

#include "app/pages/explore/open_search.h"
#include "app/pages/testing/routed_page_fixture.h"
#include "app/settings/persisted.h"
#include "framework/app/test_app.h"
#include "ui-library/testing/scratch.h"
#include "ui-library/use/storage.h"

namespace velpra::ui::pages::welcome {
namespace {

using velpra::settings::ReaderMode;
using velpra::settings::ReadingDirection;

TEST(WelcomeChoices, ValuesReadAndShowAsTheSelectsCarryThem) {
  EXPECT_EQ(layout_choice_value(ReaderMode::Paged), "0");
  EXPECT_EQ(layout_choice_value(ReaderMode::Vertical), "1");
  EXPECT_EQ(layout_choice_value(ReaderMode::Webtoon), "2");
  EXPECT_EQ(direction_choice_value(ReadingDirection::RightToLeft), "0");
  EXPECT_EQ(direction_choice_value(ReadingDirection::LeftToRight), "1");
  struct Case {
    std::string_view value;
    unsigned max;
    std::optional<unsigned> choice;
  };
  // The bound belongs to the select: "2" reads as 2 under a maximum of 2 and as nothing under 1. A
  // leading zero is accepted, so "01" gives 1, while a minus sign or a trailing letter spoils the
  // whole value.
  const Case cases[] = {{"2", 2, 2u}, {"+1", 2, 1u}, {"3", 2, std::nullopt},
                        {"2", 1, std::nullopt}, {"-1", 2, std::nullopt}, {"", 2, std::nullopt},
                        {"1a", 2, std::nullopt}, {"01", 1, 1u}};
  for (const auto& c : cases) EXPECT_EQ(read_choice(c.value, c.max), c.choice) << c.value;
}

TEST(WelcomeDoneDeathTest, WithoutTheServicesTheFlagStopsTheProgramEvenWhenOneIsStored) {
  // The threadsafe style runs the statement in a freshly started copy of the test program, so
  // threads left by earlier tests cannot upset it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        vorl::testing::ScratchFolder folder;
        vorl::testing::write_file(folder / "welcome-done.json", "true");
        fw::TestApp t;
        t.update([&](fw::App& app) {
          vorl::use::set_storage_folder(app, folder.path());
          static_cast<void>(ui::settings::persisted_welcome_done(app));
        });
      },
      "no global of type .*Services");
}

class WelcomeTest : public ::testing::Test {
 protected:
  // The panel needs the fixture's router, and it must be the window's view before the refresh,
  // since the tests then click its elements by id.
  WelcomeTest() {
    panel.emplace(f.t.update([&](fw::App& app) { return new_welcome(f.router, app); }));
    f.shown = fw::AnyView(*panel);
    f.win.refresh();
  }
  void type(std::string_view text) {
    f.t.update([&](fw::App& app) {
      vorl::components::update_input_text(panel->read(app).search, app, std::string(text));
    });
  }
  std::string location() {
    const auto at = f.router->location();
    return at.query.empty() ? at.path : at.path + "?" + at.query;
  }
  // Declared before the panel: members are destroyed in reverse order, so the panel's handle is
  // released while the app still exists.
  ui::testing::RoutedPageFixture f;
  std::optional<fw::Entity<Welcome>> panel;
};

TEST_F(WelcomeTest, SearchOpensExploreWithTheTrimmedTextAndBlanksDoNothing) {
  type("   ");
  f.win.click(f.win.center_of(fw::ElementId("welcome-search-go")));
  f.settle();
  EXPECT_EQ(location(), "/");
  type("  one piece ");
  // The click puts the focus in the field so that Enter reaches it; the blank case above used the
  // button instead.
  f.win.click(f.win.center_of(fw::ElementId("welcome-search")));
  f.win.keystroke("enter");
  f.settle();
  EXPECT_EQ(location(), "/explore?q=one+piece");
  EXPECT_EQ(*panel->read(f.t.app()).search.read(f.t.app()).text, "  one piece ")
      << "the panel keeps its text";
}

// A bare "&" would end the "q" pair early, so it has to travel as %26, with the inner spaces as
// "+".
TEST_F(WelcomeTest, SearchTextWithAnAmpersandArrivesWhole) {
  type("  a & b  ");
  f.win.click(f.win.center_of(fw::ElementId("welcome-search-go")));
  f.settle();
  EXPECT_EQ(location(), "/explore?q=a+%26+b");
}

TEST_F(WelcomeTest, TheHandOffOpensExploreWithoutASearchForABlankText) {
  // The panel does nothing on a blank search; the hand-off itself opens the page without "q".
  EXPECT_TRUE(f.t.update([&](fw::App& app) {
    return explore::open_explore_with_search(*f.router, " \t ", app);
  }));
  f.settle();
  EXPECT_EQ(location(), "/explore");
  f.t.update([&](fw::App& app) { explore::open_explore_with_search(*f.router, " x ", app); });
  f.settle();
  EXPECT_EQ(location(), "/explore?q=x");
}

TEST_F(WelcomeTest, ChoicesWriteOnlyTheirOwnReaderSetting) {
  auto stored = [&] {
    return f.t.update([](fw::App& app) {
      return ui::settings::reader_settings_setting(app).get_untracked(app);
    });
  };
  // The starting mode and direction differ from the ones chosen below, and the flipped flag would
  // expose a write that put the other fields back to their defaults.
  auto before = stored();
  before.mode = ReaderMode::Webtoon;
  before.direction = ReadingDirection::RightToLeft;
  before.auto_hide_controls = !before.auto_hide_controls;
  f.t.update([&](fw::App& app) { ui::settings::reader_settings_setting(app).set(before, app); });

  f.t.update([](fw::App& app) { choose_layout("0", app); });
  auto expected = before;
  expected.mode = ReaderMode::Paged;
  EXPECT_EQ(stored(), expected);
  f.t.update([](fw::App& app) { choose_direction("1", app); });
  expected.direction = ReadingDirection::LeftToRight;
  EXPECT_EQ(stored(), expected);
  // "7" is above the layout select's maximum of 2 and "x" is no number, so neither call may write.
  f.t.update([](fw::App& app) {
    choose_layout("7", app);
    choose_direction("x", app);
  });
  EXPECT_EQ(stored(), expected);
}

TEST_F(WelcomeTest, TheBackupSwitchKeepsTheLastBackupTimeAndDoneIsRemembered) {
  f.t.update([](fw::App& app) {
    ui::settings::persisted_backup_prefs(app).set({true, 1234}, app);
  });
  // The panel reads the settings when it renders, so the switch is drawn from the stored true
  // before the click turns it off.
  f.win.refresh();
  f.win.click(f.win.center_of(fw::ElementId("welcome-backup")));
  f.settle();
  const auto prefs = f.t.update(
      [](fw::App& app) { return ui::settings::persisted_backup_prefs(app).get_untracked(app); });
  EXPECT_FALSE(prefs.automatic);
  EXPECT_EQ(prefs.last_at, 1234);

  f.win.refresh();
  f.win.click(f.win.center_of(fw::ElementId("welcome-close")));
  f.settle();
  EXPECT_TRUE(f.t.update(
      [](fw::App& app) { return ui::settings::persisted_welcome_done(app).get_untracked(app); }));
}

}  // namespace
}  // namespace velpra::ui::pages::welcome
