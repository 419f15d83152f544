/*
 * Drives the key handlers on a reader opened at a location and checks the Reader's state, its
 * settings and the router's location afterwards. In most tests press calls handle_reader_key
 * directly and lets pending work finish before look reads the result, so the tests see settled
 * state. Two tests go further out: one sends keys through the window to the reader's root, the
 * other uses a fake platform window so that full screen has a real mode to change. Page numbers in
 * locations start at 1, while current_page starts at 0.
 */
#include "app/reader/keys.h"

#include <gtest/gtest.h>

#include "app/reader/testing/reader_fixture.h"
#include "app/settings/persisted.h"
#include "framework/testing/fake_platform_window.h"
#include "framework/window/window_host.h"
#include "ui-library/components/layout/breakpoints.h"
#include "ui-library/router/router.h"

namespace velpra::ui::reader {
namespace {

using namespace std::chrono_literals;
using velpra::settings::PageFit;
using velpra::settings::ReaderMode;
using velpra::settings::SpreadMode;

// Without produced text, key_char stays empty and table_key must go by the key name and shift;
// pass it to imitate a platform that reports the typed character.
fw::KeyDownEvent key_down(std::string key, fw::Modifiers mods = {}, bool held = false,
                          std::optional<std::string> produced = std::nullopt) {
  return fw::KeyDownEvent{.keystroke = {.modifiers = mods, .key = std::move(key), .key_char = std::move(produced)},
                          .is_held = held};
}

constexpr fw::Modifiers kCtrl{.control = true};
constexpr fw::Modifiers kShift{.shift = true};

// Adds key presses and state reads to the fixture that opens readers; the router, the series data
// and the test window come from that base.
class ReaderKeysTest : public ::testing::Test, protected testing::OpenReaderFixture {
 protected:
  // The return value is what the handler said at once, while the work it queued runs before press
  // returns. Without run_until_parked, a following check could read state from before that work.
  bool press(const fw::Entity<Reader>& reader, const fw::KeyDownEvent& event) {
    const bool handled = with(reader, [&](Reader& r, fw::Context<Reader>& cx) {
      return handle_reader_key(r, event, f.win.window(), cx);
    });
    f.t.run_until_parked();
    return handled;
  }
  // Runs the body inside an update of the reader and passes on its result, so it can change state
  // as well as read it.
  template <class F>
  auto look(const fw::Entity<Reader>& reader, F&& body) {
    return with(reader, [&](Reader& r, fw::Context<Reader>& cx) { return body(r, cx); });
  }
};

TEST(ReaderZoomSteps, StepsFromTheUpperNeighbourAndStayWithinTheList) {
  struct Case {
    float zoom;
    int delta;
    float expected;
  };
  // Exact comparison works because stepped_zoom returns entries of kZoomSteps unchanged. The list
  // covers zooms on a step, between two, outside both ends, and 0.995, which lies within the gap
  // below 1.0 and so counts as 1.0.
  const Case cases[] = {{3.0f, 1, 3.0f},  {0.5f, -1, 0.5f}, {1.1f, 1, 1.5f},  {1.1f, -1, 1.0f},
                        {1.0f, 1, 1.25f}, {1.0f, -1, 0.9f}, {9.0f, -1, 2.0f}, {0.1f, 1, 0.67f},
                        {0.995f, -1, 0.9f}, {0.995f, 1, 1.25f}};
  for (const Case& c : cases) EXPECT_EQ(stepped_zoom(c.zoom, c.delta), c.expected) << c.zoom;
}

TEST_F(ReaderKeysTest, ZoomKeysAndModifiers) {
  auto reader = open_at("/read?source=mangadex&manga=m1&chapter=c1&page=1");
  // Ctrl leads straight to zoom_key, which takes the plain "=" as zooming in: 1.0 to 1.25.
  EXPECT_TRUE(press(reader, key_down("=", kCtrl)));
  EXPECT_EQ(look(reader, [](Reader& r, auto&) { return r.zoom.zoom; }), 1.25f);
  EXPECT_TRUE(press(reader, key_down("=", kShift, false, "+"))) << "shift + \"=\" is \"+\"";
  EXPECT_EQ(look(reader, [](Reader& r, auto&) { return r.zoom.zoom; }), 1.5f);
  EXPECT_TRUE(press(reader, key_down("0")));
  EXPECT_EQ(look(reader, [](Reader& r, auto&) { return r.zoom.zoom; }), 1.0f);
  // "x" alone would shift double pages; with Ctrl the handler tries zoom_key and nothing else.
  EXPECT_FALSE(press(reader, key_down("x", kCtrl))) << "Ctrl+x is not the reader's";
  EXPECT_FALSE(press(reader, key_down("/"))) << "\"/\" without shift";
  EXPECT_TRUE(press(reader, key_down("/", kShift)));
  EXPECT_TRUE(look(reader, [](Reader& r, fw::Context<Reader>& cx) {
    return r.shortcuts_open.get_untracked(cx);
  }));
  // The "?" above left the shortcuts overlay open, which is what makes this key refused.
  EXPECT_FALSE(press(reader, key_down("right"))) << "an overlay is open: the key goes to it";
  EXPECT_EQ(look(reader, [](Reader& r, auto&) { return r.current_page; }), 0u);
}

TEST_F(ReaderKeysTest, AnOpenOverlayTakesEveryKeyAndTheReaderChangesNothing) {
  auto reader = open_at("/read?source=mangadex&manga=m1&chapter=c1&page=2");
  const std::string before = vorl::router::fmt_location(router->location());
  // Every overlay gets its own round, with exactly one flag set, so a flag missing from the
  // handler's check shows up by its index.
  for (std::size_t i = 0; i < 8; ++i) {
    // Looks the flag up anew from the Reader on each use, so no pointer is kept between updates.
    const auto flag = [i](Reader& r) { return overlay_flags(r)[i]; };
    look(reader, [&](Reader& r, fw::Context<Reader>& cx) {
      flag(r)->set(true, cx);
      return 0;
    });
    // These would each leave a visible trace if they got through: the jump opens, the reader
    // closes, the page turns, everything hides, the settings open.
    for (const char* key : {"j", "escape", "right", "h", "o"}) {
      EXPECT_FALSE(press(reader, key_down(key))) << "flag " << i << ", key " << key;
    }
    // Modified keys take an earlier branch than the others, so this pins that the overlay check
    // comes before that branch.
    EXPECT_FALSE(press(reader, key_down("=", kCtrl))) << "flag " << i;
    look(reader, [&](Reader& r, fw::Context<Reader>& cx) {
      EXPECT_FALSE(r.hide_everything) << "flag " << i;
      EXPECT_EQ(r.current_page, 1u) << "flag " << i;
      EXPECT_FLOAT_EQ(r.zoom.zoom, 1.0f) << "flag " << i;
      for (std::size_t j = 0; j < 8; ++j) {
        // Besides the flag set by this round, none may be on; that catches "j" or "o" having
        // opened something.
        EXPECT_EQ(overlay_flags(r)[j]->get_untracked(cx), i == j) << "flag " << i << ", " << j;
      }
      // Shuts the overlay again so that the next round, and the last check, start with none open.
      flag(r)->set(false, cx);
      return 0;
    });
    EXPECT_EQ(vorl::router::fmt_location(router->location()), before) << "flag " << i;
  }
  EXPECT_TRUE(press(reader, key_down("right"))) << "with every overlay shut the keys work again";
}

TEST_F(ReaderKeysTest, HideEverythingLeavesOnlyH) {
  auto reader = open_at("/read?source=mangadex&manga=m1&chapter=c1&page=1");
  EXPECT_TRUE(press(reader, key_down("h")));
  // With controls hidden, Escape must not close the reader; it is left for other handlers.
  EXPECT_FALSE(press(reader, key_down("escape"))) << "escape propagates";
  EXPECT_FALSE(press(reader, key_down("right")));
  EXPECT_TRUE(press(reader, key_down("h")));
  EXPECT_FALSE(look(reader, [](Reader& r, auto&) { return r.hide_everything; }));
}

TEST_F(ReaderKeysTest, HeldArrowsTurnAtMostOncePerGap) {
  auto reader = open_at("/read?source=mangadex&manga=m1&chapter=c1&page=1");
  // This turn starts the gap. The swallowed repeats below must not restart it, or the turn at 260
  // ms would not happen.
  EXPECT_TRUE(press(reader, key_down("right")));
  for (int i = 0; i < 5; ++i) {
    f.t.advance_clock(50ms);
    EXPECT_TRUE(press(reader, key_down("right", {}, true))) << "a repeat is still handled";
  }
  EXPECT_EQ(look(reader, [](Reader& r, auto&) { return r.current_page; }), 1u) << "250 ms";
  // 5 × 50 + 10 = 260 ms, exactly the gap. The handler compares with a strict "less than", so this
  // repeat turns.
  f.t.advance_clock(10ms);
  press(reader, key_down("right", {}, true));
  EXPECT_EQ(look(reader, [](Reader& r, auto&) { return r.current_page; }), 2u) << "260 ms";
  // The fixture's chapter has 20 pages, so the last index is 19. End and Home are not held back by
  // the gap.
  EXPECT_TRUE(press(reader, key_down("end")));
  EXPECT_EQ(look(reader, [](Reader& r, auto&) { return r.current_page; }), 19u);
  EXPECT_TRUE(press(reader, key_down("home")));
  EXPECT_EQ(look(reader, [](Reader& r, auto&) { return r.current_page; }), 0u);
}

TEST_F(ReaderKeysTest, AutoScrollOnlyInAStripThenSpacePausesAndEscapeStops) {
  auto reader = open_at("/read?source=mangadex&manga=m1&chapter=c1&page=1");
  EXPECT_FALSE(press(reader, key_down("a"))) << "paged";
  // Leaves paged mode for the vertical strip, which auto-scroll needs.
  EXPECT_TRUE(press(reader, key_down("l")));
  EXPECT_EQ(look(reader, [](Reader& r, fw::Context<Reader>& cx) {
    return r.settings.get_untracked(cx).mode;
  }), ReaderMode::Vertical);
  EXPECT_TRUE(press(reader, key_down("a")));
  // The three values seen in this test are 0 running, 1 paused and 2 stopped.
  EXPECT_EQ(look(reader, [](Reader& r, auto&) { return r.auto_scroll; }), 0);
  EXPECT_TRUE(press(reader, key_down("space")));
  EXPECT_EQ(look(reader, [](Reader& r, auto&) { return r.auto_scroll; }), 1) << "paused";
  // A repeat must not resume what the first press paused.
  EXPECT_TRUE(press(reader, key_down("space", {}, true)));
  EXPECT_EQ(look(reader, [](Reader& r, auto&) { return r.auto_scroll; }), 1) << "a repeat";
  EXPECT_TRUE(press(reader, key_down("down")));
  // Reads both settings, since the new speed has to reach the reader's own and the defaults.
  EXPECT_EQ(look(reader, [](Reader& r, fw::Context<Reader>& cx) {
    return std::pair(r.settings.get_untracked(cx).auto_scroll_speed,
                     r.default_settings.get_untracked(cx).auto_scroll_speed);
  }), (std::pair<std::uint16_t, std::uint16_t>{150, 150})) << "faster: 120 × 1.25";
  // Auto-scroll is paused, not running, and Escape still stops it before anything else.
  EXPECT_TRUE(press(reader, key_down("escape")));
  EXPECT_EQ(look(reader, [](Reader& r, auto&) { return r.auto_scroll; }), 2);
  EXPECT_EQ(vorl::router::fmt_location(router->location()),
            "/read?source=mangadex&manga=m1&chapter=c1&page=1")
      << "the first escape only stops auto-scroll";
  EXPECT_TRUE(press(reader, key_down("z")));
  EXPECT_TRUE(press(reader, key_down("escape")));
  EXPECT_FALSE(look(reader, [](Reader& r, auto&) { return r.distraction_free; }));
  EXPECT_TRUE(press(reader, key_down("escape")));
  EXPECT_EQ(vorl::router::fmt_location(router->location()), "/series?source=mangadex&manga=m1")
      << "then it closes the reader";
}

TEST_F(ReaderKeysTest, TogglesCycleTheirSettings) {
  auto reader = open_at("/read?source=mangadex&manga=m1&chapter=c1&page=1");
  // Reads the settings afresh on each call; a kept copy would miss the change made by the key
  // before.
  auto settings = [&] {
    return look(reader, [](Reader& r, fw::Context<Reader>& cx) { return r.settings.get_untracked(cx); });
  };
  press(reader, key_down("q"));
  EXPECT_EQ(settings().spread, SpreadMode::Auto);
  press(reader, key_down("q"));
  EXPECT_EQ(settings().spread, SpreadMode::Double);
  // Shifting is tried from Double, the state the second "q" left, and gives its offset form.
  press(reader, key_down("x"));
  EXPECT_EQ(settings().spread, SpreadMode::DoubleOffset);
  // Taken before "f" so that the start of the cycle is pinned together with its next value.
  const PageFit fit = settings().fit;
  press(reader, key_down("f"));
  EXPECT_EQ(fit, PageFit::LimitAll);
  EXPECT_EQ(settings().fit, PageFit::StretchWidth);
  press(reader, key_down("d"));
  EXPECT_EQ(settings().direction, velpra::settings::ReadingDirection::RightToLeft);
  press(reader, key_down("j"));
  look(reader, [&](Reader& r, fw::Context<Reader>& cx) {
    EXPECT_TRUE(r.jump_open.get_untracked(cx));
    EXPECT_TRUE(r.jump_input.read(cx).focus_handle.is_focused(f.win.window()))
        << "the focus moves into the jump field";
    return 0;
  });
}

}  // namespace
}  // namespace velpra::ui::reader

namespace velpra::ui::reader {
namespace {

// "[" in the first chapter of the list has nowhere to go, and no outer binding gets the key.
TEST_F(ReaderKeysTest, BracketOpensThePreviousChapterAndIsTakenInTheFirst) {
  auto reader = open_at("/read?source=mangadex&manga=m1&chapter=c1&page=4");
  // The handler returns true whether or not there is a chapter to open, and the page in the
  // location stays as it was.
  EXPECT_TRUE(press(reader, key_down("[")));
  EXPECT_EQ(vorl::router::fmt_location(router->location()),
            "/read?source=mangadex&manga=m1&chapter=c1&page=4");
  reader = open_at("/read?source=mangadex&manga=m1&chapter=c3&page=2");
  EXPECT_TRUE(press(reader, key_down("[")));
  EXPECT_EQ(vorl::router::fmt_location(router->location()),
            "/read?source=mangadex&manga=m1&chapter=c2&page=1")
      << "the chapter before, at its start";
}

TEST_F(ReaderKeysTest, CommaAndPeriodOpenThePreviousAndNextVolume) {
  // Must be set before the reader opens. The first two chapters form volume 1 and the next two
  // volume 2.
  series.manifest.chapters[0].volume = "1";
  series.manifest.chapters[1].volume = "1";
  series.manifest.chapters[2].volume = "2";
  series.manifest.chapters[3].volume = "2";
  auto reader = open_at("/read?source=mangadex&manga=m1&chapter=c2&page=3");
  // Starts from the second chapter of volume 1, so a key that wrongly went to the start of its own
  // volume would show as c1.
  EXPECT_TRUE(press(reader, key_down(",")));
  EXPECT_EQ(vorl::router::fmt_location(router->location()),
            "/read?source=mangadex&manga=m1&chapter=c2&page=3")
      << "no volume before the first: nothing, the key still taken";
  EXPECT_TRUE(press(reader, key_down(".")));
  EXPECT_EQ(vorl::router::fmt_location(router->location()),
            "/read?source=mangadex&manga=m1&chapter=c3&page=1");
  render(reader);
  EXPECT_TRUE(press(reader, key_down(".")));
  EXPECT_EQ(vorl::router::fmt_location(router->location()),
            "/read?source=mangadex&manga=m1&chapter=c3&page=1")
      << "the last volume";
  // Coming from c3, the chapter just before is c2; c1 shows that the whole volume is stepped over.
  EXPECT_TRUE(press(reader, key_down(",")));
  EXPECT_EQ(vorl::router::fmt_location(router->location()),
            "/read?source=mangadex&manga=m1&chapter=c1&page=1")
      << "the first chapter of the previous volume, not the one just before";
}

TEST_F(ReaderKeysTest, TheReadersRootTakesItsKeysInTheWindow) {
  auto reader = open_at("/read?source=mangadex&manga=m1&chapter=c1&page=1");
  // Makes the reader the window's root view and draws it, so the keys below travel through the
  // window's own dispatch instead of a direct call to the handler.
  f.shown = fw::AnyView(reader);
  f.win.refresh();
  EXPECT_TRUE(f.win.key_down("right"));
  f.t.run_until_parked();
  EXPECT_EQ(look(reader, [](Reader& r, auto&) { return r.current_page; }), 1u);
  // The clock has not moved since the turn, so the repeat falls within the gap; it still counts as
  // handled for the window.
  EXPECT_TRUE(f.win.key_down("right", true)) << "a repeat within 0.26 s is swallowed";
  f.t.run_until_parked();
  EXPECT_EQ(look(reader, [](Reader& r, auto&) { return r.current_page; }), 1u);
  EXPECT_TRUE(f.win.key_down("shift-/"));
  f.t.run_until_parked();
  EXPECT_TRUE(look(reader, [](Reader& r, fw::Context<Reader>& cx) {
    return r.shortcuts_open.get_untracked(cx);
  }));
}

}  // namespace
}  // namespace velpra::ui::reader

namespace velpra::ui::reader {
namespace {

// The least a window needs as its root view; the reader under test is not drawn in it.
struct EmptyView {
  fw::AnyElement render(fw::Window&, fw::Context<EmptyView>&) { return fw::AnyElement(fw::div()); }
};

TEST_F(ReaderKeysTest, EscapeLeavesFullScreenFirstUnlessTheTouchLayoutIsOnNow) {
  // The fakes go in before the window opens, so that last() is the native side of that very
  // window.
  auto platform = fw::testing::install_fake_windows(f.t.app());
  auto window = fw::open_window(f.t.app(), {}, [](fw::Window&, fw::App& app) {
    return fw::AnyView(app.new_entity<EmptyView>(EmptyView{}));
  });
  ASSERT_TRUE(window);
  fw::testing::FakePlatformWindow* native = platform->last();
  // Like press, but hands the handler the window backed by the fake. The result leaves through a
  // captured variable because the nested updates' own results are dropped.
  auto escape = [&](const fw::Entity<Reader>& reader) {
    bool handled = false;
    f.t.update([&](fw::App& app) {
      static_cast<void>(
          fw::update_window(app, *window, [&](fw::Window& w, fw::PlatformWindow&, fw::App& app) {
            static_cast<void>(reader.update(app, [&](Reader& r, fw::Context<Reader>& cx) {
              handled = handle_reader_key(r, key_down("escape"), w, cx);
            }));
          }));
    });
    // Leaving full screen is deferred by the handler, so the mode changes here and not inside the
    // update above.
    f.t.run_until_parked();
    return handled;
  };
  struct Case {
    bool touch_at_escape;
    const char* first_escape_leads_to;
  };
  const Case cases[] = {{false, "/read?source=mangadex&manga=m1&chapter=c1&page=1"},
                        {true, "/series?source=mangadex&manga=m1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.touch_at_escape ? "touch layout switched on after opening" : "no touch layout");
    // The reader opens with the touch layout off in both cases and the value is set afterwards, so
    // a value remembered from opening would fail the second case.
    f.t.update([](fw::App& app) { app.set_global(vorl::components::ResponsiveLayout{0}); });
    auto reader = open_at("/read?source=mangadex&manga=m1&chapter=c1&page=1");
    f.t.update([&](fw::App& app) {
      app.set_global(vorl::components::ResponsiveLayout{std::uint8_t{c.touch_at_escape}});
    });
    // The native window is shared by both rounds and the first leaves it windowed. Toggling
    // without this check could start a round outside full screen.
    if (native->mode() != fw::WindowMode::Fullscreen) native->toggle_fullscreen();
    EXPECT_TRUE(escape(reader));
    EXPECT_EQ(vorl::router::fmt_location(router->location()), c.first_escape_leads_to);
    // In the touch layout the first Escape has already closed the reader, so there is no second
    // one to try.
    if (c.touch_at_escape) continue;
    EXPECT_EQ(native->mode(), fw::WindowMode::Windowed);
    EXPECT_TRUE(escape(reader));
    EXPECT_EQ(vorl::router::fmt_location(router->location()), "/series?source=mangadex&manga=m1")
        << "the second escape closes the reader";
  }
}

}  // namespace
}  // namespace velpra::ui::reader
