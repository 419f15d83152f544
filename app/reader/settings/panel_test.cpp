/*
 * Draws the settings panel in a test window and checks it from outside, through the accessibility
 * tree and the element ids. The fixture owns two signals, the edited record and the defaults, and
 * hands them to the panel on each render. A test calls show first, since the other window helpers
 * use the window it creates. It then changes the record with write or presses a control with
 * click, both of which redraw, and reads the result from the tree or from the signals through now.
 */
#include "app/reader/settings/panel.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "framework/accessibility/accessibility.h"
#include "framework/app/test_app.h"
#include "framework/window/testing/test_window.h"
#include "ui-library/components/layout/breakpoints.h"

namespace velpra::ui::reader {
namespace {

using fw::accessibility::Role;
using velpra::settings::PageFit;
using velpra::settings::ReaderMode;
using velpra::settings::ReaderSettings;
using Settings = vorl::use::Signal<ReaderSettings>;

class SettingsPanel : public ::testing::Test {
 protected:
  // Both records start as equal default-built settings, so the footer begins in its "follows the
  // default settings" state.
  SettingsPanel()
      : edited(t.update([](fw::App& app) { return Settings(ReaderSettings{}, app); })),
        defaults(t.update([](fw::App& app) { return Settings(ReaderSettings{}, app); })) {}

  // One flag picks both the layout and whether defaults are passed. Calling it again replaces the
  // window but keeps both records, so earlier edits carry over.
  void show(bool in_reader) {
    win.emplace(t, fw::Size{520, 4000}, [this, in_reader](fw::Window& window, fw::App& app) {
      return render_reader_settings_panel(edited, in_reader ? std::optional(defaults) : std::nullopt,
                                          in_reader, window, app);
    });
    win->draw();
  }
  void write(const std::function<void(ReaderSettings&)>& change) {
    t.update([&](fw::App& app) { edited.update(app, change); });
    win->draw();
  }
  // The pointer leads into the tree of the last draw, so use it at once and don't keep it across a
  // redraw.
  const fw::accessibility::Node* node(Role role, std::string_view name) {
    for (const auto& n : win->window().accessibility_tree().nodes)
      if (n.role == role && n.name == name) return &n;
    return nullptr;
  }
  // Headings come in tree order, which lets a test check the order of the groups as well as their
  // presence.
  std::vector<std::string> headings() {
    std::vector<std::string> out;
    for (const auto& n : win->window().accessibility_tree().nodes)
      if (n.role == Role::Heading) out.push_back(fw::accessibility::joined_text(win->window().accessibility_tree(), n));
    return out;
  }
  std::string value_text(const char* id) {
    const auto* n = node(Role::Group, id);
    return n ? fw::accessibility::joined_text(win->window().accessibility_tree(), *n) : "";
  }
  // Whether the control named `name` is drawn disabled.
  bool disabled(std::string_view name) {
    // The role is not checked, and false is also the answer when no node has the name, so only
    // true proves that the control is there.
    for (const auto& n : win->window().accessibility_tree().nodes)
      if (n.name == name && n.properties.disabled) return true;
    return false;
  }
  void click(const char* id) {
    win->click(win->center_of(fw::ElementId(id)));
    win->draw();
  }
  ReaderSettings now(const Settings& s) {
    return t.update([&](fw::App& app) { return s.get_untracked(app); });
  }
  bool shows(std::string_view text) {
    // Matches a whole text, not a part of one: "10%" does not find "+10%". The loop's t hides the
    // fixture's app.
    for (const auto& t : win->window().accessibility_tree().texts)
      if (t == text) return true;
    return false;
  }

  // Must stay the first member: the constructor builds both signals through it, and members are
  // initialized in declaration order. The window, declared last, is destroyed first.
  fw::TestApp t;
  Settings edited;
  Settings defaults;
  std::optional<fw::testing::TestWindow> win;
};

TEST_F(SettingsPanel, GroupsInTheReaderAndOnTheSettingsPage) {
  show(true);
  EXPECT_EQ(headings(), (std::vector<std::string>{"Layout", "Display", "Comfort", "Turning pages"}));
  show(false);
  EXPECT_EQ(headings(), (std::vector<std::string>{"Layout", "Display", "Turning pages", "Comfort"}));
  EXPECT_FALSE(win->find(fw::ElementId("reader-make-default")).has_value());
}

TEST_F(SettingsPanel, ControlsTurnOffWhereTheyDoNothing) {
  struct Case {
    ReaderMode mode;
    PageFit fit;
    bool spread_off, gap_off, width_off;
  };
  show(true);
  // In these rows pages per view is on only in Paged and the gap only in Vertical. Maximum width
  // depends on the fit: off for Original and the two height fits, on for LimitAll and
  // StretchWidth.
  for (const Case& c : std::vector<Case>{
           {ReaderMode::Paged, PageFit::LimitAll, false, true, false},
           {ReaderMode::Vertical, PageFit::Original, true, false, true},
           {ReaderMode::Webtoon, PageFit::LimitHeight, true, true, true},
           {ReaderMode::Paged, PageFit::StretchHeight, false, true, true},
           {ReaderMode::Paged, PageFit::StretchWidth, false, true, false}}) {
    write([&](ReaderSettings& s) {
      s.mode = c.mode;
      s.fit = c.fit;
    });
    // Marks a failing row by number, mode in the tens and fit in the units: mode 1 with fit 2
    // gives 12.
    SCOPED_TRACE(static_cast<int>(c.mode) * 10 + static_cast<int>(c.fit));
    EXPECT_EQ(disabled("Pages per view"), c.spread_off);
    EXPECT_EQ(disabled("Gap between pages"), c.gap_off);
    EXPECT_EQ(disabled("Maximum width"), c.width_off);
  }
}

TEST_F(SettingsPanel, ValueTexts) {
  show(true);
  EXPECT_TRUE(shows("Off"));
  EXPECT_TRUE(shows("Normal"));
  // Dim is an amount and shows no sign, while brightness and contrast are offsets around zero and
  // show one: 35 gives "35%", 10 gives "+10%".
  write([](ReaderSettings& s) {
    s.dim = 35;
    s.filter.brightness = 10;
    s.filter.contrast = -10;
  });
  EXPECT_TRUE(shows("35%"));
  EXPECT_TRUE(shows("+10%"));
  EXPECT_TRUE(shows("-10%"));
  EXPECT_EQ(dim_label(0), "Off");
}

TEST_F(SettingsPanel, FooterComparesWithTheDefaults) {
  show(true);
  EXPECT_TRUE(shows("This title follows the default settings until you change one."));
  EXPECT_TRUE(disabled("Use the default settings"));
  EXPECT_TRUE(disabled("Use for every title"));
  write([](ReaderSettings& s) { s.page_gap = 8; });
  EXPECT_TRUE(shows("This title remembers its own settings."));
  EXPECT_FALSE(disabled("Use the default settings"));
  // Copies the title's settings into the defaults, which makes the records equal again and turns
  // both buttons off.
  click("reader-make-default");
  EXPECT_EQ(now(defaults).page_gap, 8);
  EXPECT_TRUE(disabled("Use for every title"));
  EXPECT_TRUE(disabled("Use the default settings"));

  // The defaults now hold a gap of 8, so going from 30 back to 8 shows that reset reads the
  // defaults signal and not a freshly built record.
  write([](ReaderSettings& s) { s.page_gap = 30; });
  click("reader-reset");
  EXPECT_EQ(now(edited).page_gap, 8);
}

TEST_F(SettingsPanel, ResetFiltersTouchesOnlyTheFilters) {
  show(true);
  EXPECT_TRUE(disabled("Reset filters"));
  write([](ReaderSettings& s) {
    s.dim = 40;
    s.warmth = 10;
    s.filter.sepia = true;
    s.filter.contrast = 20;
    s.mode = ReaderMode::Vertical;
    s.wheel_step = 200;
  });
  click("reader-reset-filters");
  // Comparing the whole record covers both sides: dim, warmth and the filter return to their
  // initial values, while mode and wheel step keep what was written.
  ReaderSettings expected;
  expected.mode = ReaderMode::Vertical;
  expected.wheel_step = 200;
  EXPECT_EQ(now(edited), expected);
}

TEST_F(SettingsPanel, TouchLayoutSaysTapAndOffersPairingWhenWide) {
  show(true);
  EXPECT_NE(node(Role::Switch, "Click the sides to turn"), nullptr);
  EXPECT_FALSE(win->find(fw::ElementId("reader-spread-when-wide")).has_value());
  // The layout is an app global and not part of either record, so it is set on the app and the
  // window refreshed instead of going through write.
  t.update([](fw::App& app) { app.set_global(vorl::components::ResponsiveLayout{1}); });
  win->refresh();
  EXPECT_NE(node(Role::Switch, "Tap the sides to turn"), nullptr);
  EXPECT_TRUE(win->find(fw::ElementId("reader-spread-when-wide")).has_value());
}

TEST_F(SettingsPanel, ControlsAreNamedByTheirLabels) {
  show(true);
  for (const char* name : {"Layout", "Direction", "Pages per view", "Page size", "Color mode"})
    EXPECT_NE(node(Role::Group, name), nullptr) << name;
  for (const char* name : {"Maximum width", "Dim", "Brightness", "Pages loaded ahead"})
    EXPECT_NE(node(Role::Slider, name), nullptr) << name;
  for (const char* name : {"Trim margins", "Grayscale", "Page rail"})
    EXPECT_NE(node(Role::Switch, name), nullptr) << name;
}

TEST_F(SettingsPanel, SwitchesWriteTheirField) {
  show(true);
  click("reader-trim");
  EXPECT_TRUE(now(edited).trim_margins);
}

TEST(SettingsPanelValues, ChoicesAndSlidersReadStrictly) {
  EXPECT_EQ(choice_index("+2"), 2u);
  EXPECT_EQ(choice_index("2"), 2u);
  EXPECT_EQ(choice_index("x"), std::nullopt);
  EXPECT_EQ(choice_index("+"), std::nullopt);
  EXPECT_EQ(choice_index("-1"), std::nullopt);
  EXPECT_EQ(choice_index(" 2"), std::nullopt);
  // 35.9 is in range and is cut to 35, where rounding would give 36; -3.7 likewise becomes -3. 900
  // is clamped to 255 first.
  EXPECT_EQ(slider_field_value(35.9, 0, 255), 35);
  EXPECT_EQ(slider_field_value(-3.7, -128, 127), -3);
  EXPECT_EQ(slider_field_value(900, 0, 255), 255);
  EXPECT_EQ(slider_field_value(-900, -128, 127), -128);
}

// With no defaults given, reset goes back to a default-built record and is disabled while the
// stored one equals it.
TEST(SettingsPanelPage, ResetIsOffAtTheDefaultRecord) {
  fw::TestApp t;
  auto stored = t.update([](fw::App& app) { return Settings(ReaderSettings{}, app); });
  fw::testing::TestWindow win(t, {520, 4000}, [&](fw::Window& window, fw::App& app) {
    return render_reader_settings_panel(stored, std::nullopt, false, window, app);
  });
  const auto reset = *win.find(fw::ElementId("reader-reset"));
  bool off = false;
  for (const auto& n : win.window().accessibility_tree().nodes)
    if (n.name == "Reset reader settings" && n.properties.disabled) off = true;
  EXPECT_TRUE(off);
  // Any field that differs enables the button, which the click below needs.
  t.update([&](fw::App& app) { stored.update(app, [](ReaderSettings& s) { s.dim = 5; }); });
  win.draw();
  win.click(win.center_of(fw::ElementId("reader-reset")));
  EXPECT_EQ(t.update([&](fw::App& app) { return stored.get_untracked(app); }), ReaderSettings{});
  static_cast<void>(reset);
}

}  // namespace
}  // namespace velpra::ui::reader
