/*
 * Drives the page-jump and key-release handlers through a rendered reader. The dialog case counts
 * renders to show that opening or cancelling twice draws nothing new. The key case plants a
 * held-key spring by hand, sends a key-up through the window and looks whether the hold start
 * survived.
 */
#include "app/reader/view/handlers.h"

#include <gtest/gtest.h>

#include "app/reader/view/testing/view_fixture.h"
#include "ui-library/components/input/state.h"
#include "ui-library/components/scroll_spring.h"

namespace velpra::ui::testing {
namespace {

namespace vc = vorl::components;

class ReaderHandlers : public ::testing::Test, protected ReaderViewFixture {
 protected:
  std::uint64_t renders() { return f.win.window().render_count(shown_reader->id()); }
  // Reads the signal untracked, so the check itself adds no dependency that could change the
  // render count.
  bool jump_open() {
    return with(*shown_reader,
                [](Reader& r, fw::Context<Reader>& cx) { return r.jump_open.get_untracked(cx); });
  }
  // A held-key spring on the stage (or, with `other`, on a handle elsewhere on the page).
  void hold_spring(bool other = false) {
    with(*shown_reader, [&](Reader& r, fw::Context<Reader>& cx) {
      // `emplace` replaces a spring left by the case before, so each case starts with a fresh
      // hold.
      auto& spring = vc::scroll_animations(cx.app()).spring.emplace();
      spring.handle = r.scroll;
      spring.handle_bounds = r.scroll.bounds();
      // The handle stays the stage's; only the shifted bounds make this spring another one's.
      if (other) spring.handle_bounds.origin.x += 500;
      spring.hold_start = cx.app().now();
    });
  }
  // False both without a spring and with a spring whose hold start was cleared.
  bool hold_timed() {
    return f.t.update([](fw::App& app) {
      const auto& spring = vc::scroll_animations(app).spring;
      return spring && spring->hold_start.has_value();
    });
  }
};

TEST_F(ReaderHandlers, OpeningWhileOpenAndCancellingWhileClosedDrawNothing) {
  show("/read?source=mangadex&manga=m1&chapter=c3&page=2");
  // This first cancel makes sure the dialog is closed, so the count taken next is a baseline for
  // the second.
  change([](Reader& r, fw::Context<Reader>& cx) { reader::cancel_page_jump(r, cx); });
  const auto closed = renders();
  change([](Reader& r, fw::Context<Reader>& cx) { reader::cancel_page_jump(r, cx); });
  EXPECT_EQ(renders(), closed);

  change([&](Reader& r, fw::Context<Reader>& cx) {
    reader::open_page_jump(r, f.win.window(), cx);
    EXPECT_FALSE(r.jump_input.read(cx).focus_handle.is_focused(f.win.window()))
        << "the click only opens the dialog; it leaves the page field alone";
  });
  ASSERT_TRUE(jump_open());
  EXPECT_GT(renders(), closed);
  f.win.click(f.win.center_of(fw::ElementId("reader-jump-input")));
  f.win.type_text("4");
  settle();
  // Counted after the typing, which may draw by itself, so only the repeated opening is measured.
  const auto open = renders();
  change([&](Reader& r, fw::Context<Reader>& cx) { reader::open_page_jump(r, f.win.window(), cx); });
  EXPECT_EQ(renders(), open);

  change([](Reader& r, fw::Context<Reader>& cx) { reader::cancel_page_jump(r, cx); });
  EXPECT_FALSE(jump_open());
  EXPECT_EQ(with(*shown_reader, [](Reader& r, fw::Context<Reader>& cx) {
              return vc::display_text_for(r.jump_input.read(cx));
            }),
            "4");
}

TEST_F(ReaderHandlers, LettingGoOfAScrollKeyRestartsTheStageSpringsTiming) {
  show("/read?source=mangadex&manga=m1&chapter=c3&page=2");
  struct Case {
    const char* keystroke;
    bool resets;
  };
  const Case cases[] = {
      {"pagedown", true}, {"pageup", true}, {"space", true},  {"up", true},
      {"down", true},     {"left", true},   {"right", true},  {"ctrl-down", true},
      {"home", false},    {"end", false},   {"enter", false}, {"a", false},
  };
  for (const Case& c : cases) {
    hold_spring();
    f.win.key_up(c.keystroke);
    EXPECT_EQ(hold_timed(), !c.resets) << c.keystroke;
  }
  // Names are compared as they are: another case is another key.
  EXPECT_FALSE(reader::ends_held_scroll("PageDown"));
  EXPECT_FALSE(reader::ends_held_scroll("Down"));
  // A spring on another handle is not the stage's.
  hold_spring(true);
  f.win.key_up("pagedown");
  EXPECT_TRUE(hold_timed());
}

}  // namespace
}  // namespace velpra::ui::testing
