// The band in a test window on the virtual clock: none at rest, its slide either way, reduced
// motion, the button, and a narrow window.
#include "app/shell/incognito_band.h"

#include <gtest/gtest.h>

#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/window/testing/test_window.h"
#include "framework/window/window_host.h"
#include "ui-library/components/motion/tween.h"

namespace velpra::ui::shell {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kDescription = "What you read isn't recorded or synced";

// Hosts the band above a page that fills the rest of the column, so the page's top edge shows how
// much room the band takes. The order of the members matters: the signal is made from `t`'s app,
// and the window's render function uses the signal. That function captures `this`, so the object
// has to stay where it was built.
struct BandWindow {
  fw::TestApp t;
  vorl::use::Signal<bool> incognito{false, t.app()};
  std::optional<fw::testing::TestWindow> win;

  explicit BandWindow(float width = 900) {
    win.emplace(t, fw::Size{width, 300}, [this](fw::Window& window, fw::App& app) {
      return fw::AnyElement(fw::div()
                                .id("main-column")
                                .flex()
                                .flex_col()
                                .size_full()
                                .child(render_incognito_band(incognito, window, app))
                                .child(fw::AnyElement(fw::div().id("page").flex_1())));
    });
  }
  // Draws straight after the change, so a test sees the first frame of the motion with no time
  // elapsed.
  void set(bool on) {
    t.update([&](fw::App& app) { incognito.set(on, app); });
    win->draw();
  }
  // The band's height as drawn; none when there is no band.
  std::optional<float> height() {
    // Looks for the clip, not the row inside it, because the clip's height is what the motion
    // changes.
    auto clip = win->find("incognito-band-motion");
    if (!clip) return std::nullopt;
    return clip->size.height;
  }
  void advance(fw::Duration d) {
    win->advance_clock(d);
    win->draw();
  }
};

// The band's height part-way through its 200 ms motion from `from` to `to`.
float height_at(float from, float to, fw::Duration elapsed) {
  // Samples the band's own kind of tween, so the expected height follows its easing and the tests
  // need no copied numbers. The result is a share from 0 to 1, multiplied by the full 32 px.
  const vorl::motion::Tween tween{{from}, {to}, 200ms, fw::Instant{}};
  return vorl::motion::sample_tween(tween, fw::Instant{} + elapsed).values.front() * 32;
}

TEST(IncognitoBand, AtRestWithIncognitoOffThereIsNoBand) {
  BandWindow w;
  EXPECT_FALSE(w.win->find("incognito-band-motion"));
  EXPECT_FALSE(w.win->find("incognito-band"));
  EXPECT_FLOAT_EQ(w.win->find("page")->origin.y, 0);
}

TEST(IncognitoBand, SlidesOpenAndShutOverTwoHundredMilliseconds) {
  BandWindow w;
  w.set(true);
  // At the start of the motion both a missing band and one of zero height are accepted.
  EXPECT_EQ(w.height().value_or(0), 0);
  w.advance(100ms);
  ASSERT_TRUE(w.height());
  EXPECT_NEAR(*w.height(), height_at(0, 1, 100ms), 0.01);
  EXPECT_GT(*w.height(), 0);
  EXPECT_LT(*w.height(), 32);
  w.advance(100ms);
  EXPECT_EQ(w.height(), 32);
  EXPECT_FLOAT_EQ(w.win->find("page")->origin.y, 32);
  // Off through the band's own button.
  w.win->click(w.win->center_of("incognito-band-off"));
  // The click has written the setting; this draw gives the tween its new target.
  w.win->draw();
  EXPECT_FALSE(w.incognito.get_untracked(w.t.app()));
  // No time has passed since the change, so the band is still fully open although the setting is
  // already off.
  EXPECT_EQ(w.height(), 32);
  w.advance(100ms);
  // The fallback of -1 makes a missing band fail here, since no expected height is negative.
  EXPECT_NEAR(w.height().value_or(-1), height_at(1, 0, 100ms), 0.01);
  w.advance(100ms);
  EXPECT_FALSE(w.height()) << "no band once shut";
  // Off from elsewhere (the sidebar's switch writes the same setting): the same motion.
  w.set(true);
  w.advance(200ms);
  w.set(false);
  w.advance(100ms);
  EXPECT_NEAR(w.height().value_or(-1), height_at(1, 0, 100ms), 0.01);
  w.advance(100ms);
  EXPECT_FALSE(w.height());
}

TEST(IncognitoBand, ReducedMotionOpensAndShutsAtOnce) {
  BandWindow w;
  // Set before the first change, so that neither direction gets a motion. The clock is not
  // advanced anywhere in this test.
  w.t.update([](fw::App& app) { fw::set_reduced_motion(app, true); });
  w.set(true);
  EXPECT_TRUE(w.win->find("incognito-band"));
  w.win->draw();  // the first frame measures the band
  EXPECT_EQ(w.height(), 32);
  w.set(false);
  EXPECT_FALSE(w.height());
}

// Compares an open band at two window widths, then checks that the button still ends inside the
// band at the smaller one.
TEST(IncognitoBand, ANarrowWindowCutsTheDescriptionFirst) {
  auto widths = [](float window_width) {
    BandWindow w(window_width);
    w.set(true);
    w.advance(200ms);
    std::vector<float> out;
    for (const char* id : {"incognito-band-label", "incognito-band-off", "incognito-band-text"})
      out.push_back(w.win->find(id)->size.width);
    const fw::PaintText* description = nullptr;
    // The painted text still holds the whole sentence, so it can be found by equality. That it may
    // be cut shows only in its truncation style.
    for (const auto& p : w.win->window().scene().primitives) {
      if (const auto* t = std::get_if<fw::PaintText>(&p.kind); t && t->text == kDescription)
        description = t;
    }
    EXPECT_NE(description, nullptr);
    if (description) { EXPECT_EQ(description->style.truncation, std::optional<std::string>("…")); }
    return out;
  };
  // Both lists are in the order of the ids above: label, button, description.
  const auto wide = widths(1000);
  const auto narrow = widths(360);
  EXPECT_FLOAT_EQ(narrow[0], wide[0]) << "\"Incognito\" keeps its width";
  EXPECT_FLOAT_EQ(narrow[1], wide[1]) << "\"Turn off\" keeps its width";
  EXPECT_LT(narrow[2], wide[2]);
  BandWindow w(360);
  w.set(true);
  w.advance(200ms);
  const auto band = w.win->find("incognito-band");
  const auto button = w.win->find("incognito-band-off");
  EXPECT_LE(button->origin.x + button->size.width, band->origin.x + band->size.width);
}

}  // namespace
}  // namespace velpra::ui::shell
