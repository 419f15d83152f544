/*
 * Checks the update's texts by calling their functions directly, and its views by drawing them in
 * a test window. The window tests share a fixture that installs the update service and draws the
 * sidebar entry, the settings section and the dialog together. Tests write the service's `state`
 * and `dialog_open` themselves through `show`, so no real check or download is needed to reach a
 * state. What was drawn is then read back by element id, accessible name or text, and clicks are
 * judged by the state, the flag and the stored prefs they leave behind.
 */
#include "app/app_update/update_views.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/settings/persisted.h"
#include "app/shell/sidebar_open.h"
#include "app/app_update/app_update.h"
#include "app/app_update/testing/release_files.h"
#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/window/testing/test_window.h"
#include "framework/window/view.h"
#include "src/testing/storage/test_database.h"
#include "ui-library/use/storage.h"

namespace velpra::ui::app_update {
namespace {

using Kind = UpdateState::Kind;
// A fixed "now" handed to the text functions, so that relative times come out the same on every
// run.
constexpr std::int64_t kViewsNow = 1'800'000'000;

// Without a build size `builds` stays empty, which is the "no build for your system" case. Each
// call makes a new object, so two calls with the same arguments give equal releases behind
// different pointers; the render-count test depends on that.
SharedRelease release_with(std::string date, std::optional<std::uint64_t> build_size) {
  Release r{.version = "0.4.0", .date = std::move(date)};
  if (build_size) {
    r.builds.emplace("linux-x64", Build{*url::parse("https://r.example/velpra"), *build_size, "s"});
  }
  return std::make_shared<const Release>(std::move(r));
}

// The last row shows the precedence: without a feed the line is `kNoFeedText` even though the
// state is Available. A negative last check counts as no check, just as 0 does, and 7,200 seconds
// read as 2 hours. A failure shows its own message and needs no release.
TEST(UpdateStatusLine, SaysWhatTheUpdaterIsDoing) {
  const auto r = release_with("", 10);
  struct Case {
    UpdateState state;
    bool feed;
    std::int64_t last_check;
    std::string_view line;
  };
  const Case cases[] = {
      {UpdateState::of(Kind::Idle), true, 0, "Not checked yet."},
      {UpdateState::of(Kind::Idle), true, -5, "Not checked yet."},
      {UpdateState::of(Kind::Idle), true, kViewsNow - 7'200, "Last checked 2 hours ago."},
      {UpdateState::of(Kind::UpToDate), true, 0, "You're up to date. Last checked never."},
      {UpdateState::of(Kind::Checking), true, 0, "Looking for updates\u2026"},
      {UpdateState::of(Kind::Available, r), true, 0, "Velpra 0.4.0 is available."},
      {UpdateState::downloading(r, 1, 10), true, 0, "Downloading the update\u2026"},
      {UpdateState::of(Kind::ReadyToRestart, r), true, 0, "Velpra 0.4.0 starts when you restart."},
      {UpdateState::of(Kind::JustUpdated, r), true, 0, "Just updated."},
      {UpdateState::failed("The release feed couldn't be reached.", nullptr), true, 0,
       "The release feed couldn't be reached."},
      {UpdateState::of(Kind::Available, r), false, 0, kNoFeedText},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(update_status_line(c.state, c.feed, c.last_check, kViewsNow), c.line);
  }
}

// For the minimum, now minus last check would be 2^63 + 1,800,000,000, past the largest int64, and
// signed overflow is undefined behaviour. The wording for that input is left open; it just has to
// be some text.
TEST(LastCheckText, NeverOrHowLongAgoWithoutOverflow) {
  EXPECT_EQ(last_check_text(0, kViewsNow), "never");
  EXPECT_EQ(last_check_text(kViewsNow - 7'200, kViewsNow), "2 hours ago");
  // A hand-edited minimum must not overflow the subtraction.
  EXPECT_FALSE(last_check_text(std::numeric_limits<std::int64_t>::min(), kViewsNow).empty());
}

// Sizes are in units of 1,048,576 bytes: 12,582,912 gives 12 MB, and 1,572,864, which is 1.5,
// gives 2 MB, so the size is rounded and not cut off. An empty date or a missing build drops its
// part together with the separator, and JustUpdated with neither leaves the line empty.
TEST(UpdateDialogTexts, TitleAndMetaLineFollowTheState) {
  struct Case {
    UpdateState state;
    std::string_view title, meta;
  };
  const Case cases[] = {
      {UpdateState::of(Kind::Available, release_with("2025-07-01", 12'582'912)),
       "Velpra 0.4.0 is here", "You have 0.3.1 \u00b7 Released 2025-07-01 \u00b7 12 MB"},
      {UpdateState::of(Kind::Available, release_with("", std::nullopt)), "Velpra 0.4.0 is here",
       "You have 0.3.1"},
      {UpdateState::of(Kind::JustUpdated, release_with("", std::nullopt)),
       "What's new in Velpra 0.4.0", ""},
      {UpdateState::failed("x", release_with("d", 1'572'864)), "Velpra 0.4.0 is here",
       "You have 0.3.1 \u00b7 Released d \u00b7 2 MB"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(update_dialog_title(c.state), c.title);
    EXPECT_EQ(update_meta_line(c.state, "0.3.1"), c.meta);
  }
}

TEST(SetAutomaticChecks, ChangesOnlyThatField) {
  // Declared before the app, so it is destroyed after it and the folder outlives whatever the app
  // still holds in it.
  storage::testing::TempFolder folder;
  fw::TestApp t;
  vorl::use::set_storage_folder(t.app(), folder.path());
  // Every field gets a recognisable value, so a handler that rebuilt the prefs from defaults would
  // show up in the comparison of the whole struct.
  const settings::UpdatePrefs before{.automatic = true,
                                     .last_check = 42,
                                     .skipped = "0.3.9",
                                     .installed = velpra::settings::Installed{"0.3.1", "d", "n"}};
  t.update([&](fw::App& app) {
    settings::persisted_app_update_prefs(app).set(before, app);
    set_automatic_checks(false, app);
  });
  auto after = t.update(
      [](fw::App& app) { return settings::persisted_app_update_prefs(app).get_untracked(app); });
  auto expected = before;
  expected.automatic = false;
  EXPECT_EQ(after, expected);
  // Switching back must give exactly `before`, which shows that the first write lost nothing on
  // its way through storage.
  t.update([](fw::App& app) { set_automatic_checks(true, app); });
  EXPECT_EQ(t.update([](fw::App& app) {
    return settings::persisted_app_update_prefs(app).get_untracked(app);
  }),
            before);
}

// The sidebar's entry above the settings section, as one view.
struct UpdateSurfaces {
  // A plain field, not an observed one: whoever changes it must call `cx.notify()` for the view to
  // be drawn again.
  bool collapsed = false;
  fw::AnyElement render(fw::Window& window, fw::Context<UpdateSurfaces>& cx) {
    auto column = fw::div().flex().flex_col().items_start().gap(fw::px(12)).w(fw::px(860));
    // With no entry the column simply holds the settings section alone, so a missing
    // "sidebar-update" element means that the function returned nothing.
    if (auto entry = sidebar_update_entry(collapsed, window, cx.app())) column.child(std::move(*entry));
    column.child(app_update_settings_section(window, cx.app()));
    return fw::AnyElement(std::move(column));
  }
};

// The dialog in the test window: what each state draws and offers.
class UpdateDialogWindow : public ::testing::Test {
 protected:
  // The members, the window among them, already exist when this body runs, so the service and
  // `surfaces` arrive after the window was made. The storage folder is set first, ahead of the
  // service that works with the stored prefs. Without `with_feed` the back end gets a running
  // version and no feed.
  explicit UpdateDialogWindow(bool with_feed = false) {
    vorl::use::set_storage_folder(t.app(), folder.path());
    t.update([&](fw::App& app) {
      AppUpdateBackEnd back_end;
      back_end.running_version = "0.3.1";
      if (with_feed) {
        std::string key = testing::minisign_file("test.pub.line");
        key.pop_back();
        // Never asked: the tests set the states themselves.
        back_end.feed = release_feed_from("https://releases.example.org/latest.json", key);
      }
      install_app_update(app, false, std::move(back_end));
      surfaces = app.new_entity<UpdateSurfaces>(
          [](fw::Context<UpdateSurfaces>&) { return UpdateSurfaces{}; });
    });
  }
  // The body runs before the members are destroyed, so the app quits while the window and the
  // entity handle still exist.
  ~UpdateDialogWindow() override { t.quit(); }
  // The second on the test clock gives timed work started by the click, such as a closing
  // animation, room to finish before a test looks at the window.
  void click(const fw::ElementId& id) {
    win.click(win.center_of(id));
    win.advance_clock(std::chrono::seconds(1));
  }
  void click(const char* id) { click(fw::ElementId(id)); }
  UpdateState state() {
    return t.update([](fw::App& app) { return global_update(app)->read(app).state.get_untracked(app); });
  }
  // Returns a copy, so prefs taken before a click can be compared with those taken after it.
  settings::UpdatePrefs prefs() {
    return t.update([](fw::App& app) { return settings::persisted_app_update_prefs(app).get_untracked(app); });
  }

  // Both values are written in one update, ahead of the redraw, so the window is drawn with the
  // new state and the new flag together. Pass false for `dialog` when the test is about the
  // sidebar or the settings section, which would otherwise lie under the open dialog.
  void show(UpdateState state, bool dialog = true) {
    t.update([&](fw::App& app) {
      auto& update = global_update(app)->read(app);
      update.state.set(std::move(state), app);
      update.dialog_open.set(dialog, app);
    });
    win.refresh();
    win.advance_clock(std::chrono::seconds(1));
  }
  bool showing(const char* id) { return win.find(fw::ElementId(id)).has_value(); }
  bool showing_child(const char* id, const char* child) {
    return win.find(fw::child_id(fw::ElementId(id), child)).has_value();
  }
  // Returns the first node with exactly this name, or null. The pointer leads into the window's
  // own tree, so use it before the window draws again.
  const fw::accessibility::Node* node_named(std::string_view name) {
    for (const auto& node : win.window().accessibility_tree().nodes) {
      if (node.name == name) return &node;
    }
    return nullptr;
  }
  // The footer's buttons, in order of their ids' list.
  std::vector<std::string> buttons() {
    std::vector<std::string> out;
    // The result follows this list and not the layout on screen, so a test's expected buttons must
    // be written in this order: "update-skip" before "update-later", and "update-later" before
    // "update-install".
    for (const char* id : {"update-hide", "update-skip", "update-later", "update-restart",
                           "update-close", "update-install"}) {
      if (showing(id)) out.emplace_back(id);
    }
    return out;
  }
  // Looks for the whole text, not a part of it, first among the accessible names and then among
  // the plain texts. A button's label is therefore found even where it is drawn as an icon.
  bool drawn(std::string_view text) {
    const auto& tree = win.window().accessibility_tree();
    for (const auto& node : tree.nodes) {
      if (node.name == text) return true;
    }
    return std::ranges::find(tree.texts, text) != tree.texts.end();
  }
  // The flag alone. It can be false while the dialog is still on screen, so the closing tests also
  // check `showing`.
  bool dialog_open() {
    return t.update([](fw::App& app) { return global_update(app)->read(app).dialog_open.get_untracked(app); });
  }

  // The order of these members matters: they are destroyed in reverse, so the window goes first,
  // then the entity handle, the app and last the folder. The window's initialiser also needs `t`
  // to exist already.
  storage::testing::TempFolder folder;
  fw::TestApp t;
  std::optional<fw::Entity<UpdateSurfaces>> surfaces;
  // The sidebar's entry and the settings section above, the dialog over them.
  fw::testing::TestWindow win{t, {900, 700}, [this](fw::Window&, fw::App& app) {
                                auto root = fw::div().size_full().p(fw::px(16));
                                // The window can be asked to draw before the constructor's body
                                // has installed the service and made `surfaces`; until both are
                                // there the root stays empty.
                                if (auto update = global_update(app); update && surfaces) {
                                  root.child(fw::AnyView(*surfaces));
                                  root.child(fw::AnyView(*update));
                                }
                                return fw::AnyElement(std::move(root));
                              }};
};

// `TEST_F` builds its fixture without arguments, so the variant with a feed needs a class of its
// own.
class UpdateSectionWindow : public UpdateDialogWindow {
 protected:
  UpdateSectionWindow() : UpdateDialogWindow(true) {}
};

// The prefs are compared as a whole, so a write by the switch would be noticed whichever field it
// touched.
TEST_F(UpdateDialogWindow, WithoutAFeedTheSectionSaysSoAndItsControlsDoNothing) {
  win.refresh();
  EXPECT_TRUE(drawn("No release feed yet"));
  const auto before = prefs();
  click("update-check");
  click("update-automatic");
  EXPECT_EQ(state().kind, Kind::Idle);
  EXPECT_EQ(prefs(), before);
}

TEST_F(UpdateSectionWindow, TheSectionOffersTheReleaseOrAFreshCheckAndTheSwitchWritesItsField) {
  win.refresh();
  EXPECT_FALSE(drawn("No release feed yet"));
  const auto before = prefs();
  click("update-automatic");
  auto expected = before;
  expected.automatic = !before.automatic;
  EXPECT_EQ(prefs(), expected);

  // The dialog stays closed here and below, so that after the click on "update-open" an open
  // dialog can have come from the click alone.
  show(UpdateState::failed("x", release_with("", std::nullopt)), false);
  EXPECT_TRUE(showing("update-check")) << "a failure offers a fresh check";
  EXPECT_FALSE(showing("update-open"));
  show(UpdateState::of(Kind::Available, release_with("2025-07-01", 10'485'760)), false);
  EXPECT_FALSE(showing("update-check"));
  click("update-open");
  EXPECT_TRUE(dialog_open());
  EXPECT_TRUE(showing("app-update"));
}

// Each row names the exact set of footer buttons, so an extra button fails as well as a missing
// one. The progress text uses the same unit as the meta line: 5,242,880 of 10,485,760 bytes is 5
// of 10 MB. A release without a build keeps its three buttons; that its install button is dead is
// checked in the next test.
TEST_F(UpdateDialogWindow, EachStateDrawsItsPartsAndOffersItsButtons) {
  using Strings = std::vector<std::string>;
  const auto with_build = release_with("2025-07-01", 10'485'760);
  struct Case {
    UpdateState state;
    Strings buttons;
    const char* part;      // an element only this state draws
    std::string_view text;  // a text it draws
  };
  const Case cases[] = {
      {UpdateState::of(Kind::Available, with_build), {"update-skip", "update-later", "update-install"},
       "update-notes", "Update now"},
      {UpdateState::of(Kind::Available, release_with("", std::nullopt)),
       {"update-skip", "update-later", "update-install"}, "update-no-build",
       "This release has no build for your system."},
      {UpdateState::downloading(with_build, 5'242'880, 10'485'760), {"update-hide"},
       "update-progress", "Downloading\u2026 5 of 10 MB"},
      {UpdateState::of(Kind::ReadyToRestart, with_build), {"update-later", "update-restart"},
       "update-installed", "Ready to go"},
      {UpdateState::failed("the download broke", with_build),
       {"update-skip", "update-later", "update-install"}, "update-failed", "Try again"},
      {UpdateState::of(Kind::JustUpdated, release_with("", std::nullopt)), {"update-close"},
       "update-notes", "What's new in Velpra 0.4.0"},
  };
  for (const auto& c : cases) {
    show(c.state);
    // Printed with each failure to tell which row it came from.
    const auto kind = static_cast<int>(c.state.kind);
    EXPECT_EQ(buttons(), c.buttons) << kind;
    EXPECT_TRUE(showing(c.part)) << kind << " " << c.part;
    EXPECT_TRUE(drawn(c.text)) << kind << " " << c.text;
  }
  // Notes of nothing but white space read as the usual line; others go through the markdown view.
  Release blank{.version = "0.4.0", .notes = " \n\n  "};
  show(UpdateState::of(Kind::Available, std::make_shared<const Release>(blank)));
  EXPECT_TRUE(drawn("Fixes and improvements."));
  // The markdown view's id carries the version, while the "update-notes" part around it is there
  // for blank notes too.
  EXPECT_FALSE(showing("update-notes-0.4.0"));
  Release noted{.version = "0.4.0", .notes = "Pages open sooner."};
  show(UpdateState::of(Kind::Available, std::make_shared<const Release>(noted)));
  EXPECT_FALSE(drawn("Fixes and improvements."));
  EXPECT_TRUE(showing("update-notes-0.4.0"));
  // Without a release the open dialog draws nothing.
  for (const Kind kind : {Kind::Idle, Kind::Checking, Kind::UpToDate}) {
    // `show` sets `dialog_open` to true here as well, so it is the missing release that keeps the
    // dialog away, not the flag.
    show(UpdateState::of(kind));
    EXPECT_FALSE(showing("app-update")) << static_cast<int>(kind);
  }
}

// The click on the disabled install button must leave both the state and the dialog alone. "Later"
// then closes the dialog, which shows that clicks do reach the footer.
TEST_F(UpdateDialogWindow, NoBuildDisablesUpdateNowAndLaterCloses) {
  show(UpdateState::of(Kind::Available, release_with("", std::nullopt)));
  win.click(win.center_of(fw::ElementId("update-install")));
  win.advance_clock(std::chrono::seconds(1));
  EXPECT_EQ(t.update([](fw::App& app) { return global_update(app)->read(app).state.get_untracked(app).kind; }),
            Kind::Available);
  EXPECT_TRUE(dialog_open());
  win.click(win.center_of(fw::ElementId("update-later")));
  win.advance_clock(std::chrono::seconds(1));
  EXPECT_FALSE(dialog_open());
  EXPECT_FALSE(showing("update-notes"));
}

// The dialog closes however it is closed: its own close button as "Later" does, and a write of
// `dialog_open` from outside the dialog (a skip, another window).
TEST_F(UpdateDialogWindow, TheDialogLeavesTheScreenByItsCloseButtonAndFromOutside) {
  const auto release = release_with("2025-07-01", 10'485'760);
  show(UpdateState::of(Kind::Available, release));
  ASSERT_TRUE(showing("update-notes"));
  click(fw::child_id("app-update", "close"));
  EXPECT_FALSE(dialog_open());
  EXPECT_FALSE(showing("update-notes"));
  // Closing changes the flag and not the state, so the update is still on offer afterwards.
  EXPECT_EQ(state().kind, Kind::Available);

  show(UpdateState::of(Kind::Available, release));
  ASSERT_TRUE(showing("update-notes"));
  t.update([](fw::App& app) {
    global_update(app)->update(
        app, [](AppUpdate& u, fw::Context<AppUpdate>& cx) { u.close_dialog(cx.app()); });
  });
  // No `refresh()` here: the write to `dialog_open` must itself cause the view to be drawn again
  // without the dialog.
  win.draw();
  win.advance_clock(std::chrono::seconds(1));
  EXPECT_FALSE(showing("update-notes"));
}

// Equality of states is by value: a new release object with the same contents and counts must not
// cause a render. Moving from 5 to 6 of 10 must render both views, as both read the state.
TEST_F(UpdateDialogWindow, AnEqualStateSetAgainDrawsNeitherView) {
  show(UpdateState::downloading(release_with("2025-07-01", 10'485'760), 5, 10));
  const auto update_id = t.update([](fw::App& app) { return global_update(app)->id(); });
  const auto renders = [&] {
    return std::pair{win.window().render_count(surfaces->id()), win.window().render_count(update_id)};
  };
  // Written as the service writes it, then whatever the window draws next.
  const auto set = [&](UpdateState next) {
    t.update([&](fw::App& app) { global_update(app)->read(app).state.set(std::move(next), app); });
    // A plain draw renders a view again just when something marked it as changed, which is what
    // makes the counts meaningful.
    win.draw();
    win.advance_clock(std::chrono::milliseconds(100));
  };
  // Taken after `show`, so the renders that its refresh causes are not counted.
  const auto before = renders();
  // The same release and counts in new objects.
  set(UpdateState::downloading(release_with("2025-07-01", 10'485'760), 5, 10));
  EXPECT_EQ(renders(), before);
  set(UpdateState::downloading(release_with("2025-07-01", 10'485'760), 6, 10));
  EXPECT_GT(renders().first, before.first);
  EXPECT_GT(renders().second, before.second);
}

// Uses the fixture with a feed, because without one a click on this button does nothing in any
// case and the test would prove little.
TEST_F(UpdateSectionWindow, WhileCheckingTheButtonKeepsItsLabelAndTakesNoClick) {
  show(UpdateState::of(Kind::Checking), false);
  const auto* button = node_named("Check for updates");
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->properties.disabled);
  EXPECT_TRUE(showing_child("update-check", "loading-indicator"));
  EXPECT_TRUE(drawn("Looking for updates\u2026"));
  click("update-check");
  EXPECT_EQ(state().kind, Kind::Checking);
  EXPECT_FALSE(dialog_open());
}

// Carrying a release isn't enough for an entry: JustUpdated and a failure both have one here and
// still show none.
TEST_F(UpdateDialogWindow, TheSidebarEntryIsThereOnlyWhileAnUpdateNeedsTheUser) {
  const auto r = release_with("", 10);
  struct Case {
    UpdateState state;
    const char* text;  // none: no entry
  };
  const Case cases[] = {
      {UpdateState::of(Kind::Idle), nullptr},
      {UpdateState::of(Kind::Checking), nullptr},
      {UpdateState::of(Kind::UpToDate), nullptr},
      {UpdateState::of(Kind::Available, r), "Update to 0.4.0"},
      {UpdateState::downloading(r, 1, 10), "Updating\u2026"},
      {UpdateState::of(Kind::ReadyToRestart, r), "Restart to update"},
      {UpdateState::of(Kind::JustUpdated, r), nullptr},
      {UpdateState::failed("x", r), nullptr},
  };
  for (const Case& c : cases) {
    show(c.state, false);
    const auto kind = static_cast<int>(c.state.kind);
    EXPECT_EQ(showing("sidebar-update"), c.text != nullptr) << kind;
    if (c.text) { EXPECT_TRUE(drawn(c.text)) << kind; }
  }
}

TEST_F(UpdateDialogWindow, TheCollapsedSidebarShowsASquareIconButtonThatOpensTheDialog) {
  t.update([&](fw::App& app) {
    surfaces->update(app, [](UpdateSurfaces& s, fw::Context<UpdateSurfaces>& cx) {
      s.collapsed = true;
      // Needed because `collapsed` is a plain field; without it the view could keep its expanded
      // drawing.
      cx.notify();
    });
    // Opened first, so that the check after the click can see the entry close the drawer.
    shell::sidebar_open(app).set(true, app);
  });
  show(UpdateState::of(Kind::Available, release_with("", 10)), false);
  const auto bounds = win.find(fw::ElementId("sidebar-update"));
  ASSERT_TRUE(bounds);
  EXPECT_FLOAT_EQ(bounds->size.width, bounds->size.height);
  EXPECT_NE(node_named("Update to 0.4.0"), nullptr);
  win.move_to(bounds->center());
  win.advance_clock(std::chrono::seconds(2));
  EXPECT_TRUE(drawn("Update to 0.4.0")) << "the tooltip";
  click("sidebar-update");
  EXPECT_TRUE(dialog_open());
  EXPECT_FALSE(t.update([](fw::App& app) { return shell::sidebar_open(app).get_untracked(app); }));
  // Outside the three states that need the user there is no entry.
  show(UpdateState::of(Kind::UpToDate), false);
  EXPECT_FALSE(showing("sidebar-update"));
}

}  // namespace
}  // namespace velpra::ui::app_update
