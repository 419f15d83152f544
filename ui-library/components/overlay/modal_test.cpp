/*
 * Drives a modal and a slide-over in a test window with simulated keys, presses and time, and
 * checks focus, dismissal, geometry, accessibility and motion. Two small page types hold the
 * harness and build the overlay anew on each draw; a test passes them a callback that adjusts the
 * overlay after its defaults are set. Input goes through the harness window, while results are
 * read back from drawn bounds, focus handles, the accessibility tree and counters raised by the
 * modal's callbacks. Closing has two stages: the close callback comes at once, but the panel stays
 * drawn until time is advanced past its exit.
 */
#include "ui-library/components/overlay/modal.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "framework/accessibility/accessibility.h"
#include "ui-library/components/action/catalog.h"
#include "ui-library/components/controllable.h"
#include "ui-library/components/focus.h"
#include "ui-library/components/overlay/overlay_testing.h"
#include "ui-library/components/overlay/slideover.h"
#include "ui-library/use/back.h"
#include "ui-library/use/signal.h"

namespace vorl::components {
namespace {

using namespace std::chrono_literals;
using overlay_testing::abs_box;
using overlay_testing::full_root;
using overlay_testing::Harness;

// The lookup works because the modal built in draw has the id "m"; the two must change together.
const fw::ElementId kContent = fw::child_id("m", "content");

// A page with two fields A and B and a modal "m" opened by its trigger, holding up to three
// focusable boxes.
struct ModalPage {
  Harness h;
  fw::FocusHandle a, b;
  std::array<fw::FocusHandle, 3> inner;
  int inner_count = 3;
  // Runs on every draw, so what it captures by reference has to live as long as the page is drawn.
  std::function<void(Modal&)> tweak;
  // These count callbacks, not states: closed rises when a dismissal begins, prevented when one is
  // refused, and left when the exit has finished. They keep adding up when a test opens the modal
  // again.
  int closed = 0, prevented = 0, left = 0;

  // Draws nothing of its own until the first `set`, so the modal's state starts from it.
  explicit ModalPage(fw::Size size = {1180, 760}) : h(size) {
    a.tab_stop(true);
    b.tab_stop(true);
    for (auto& f : inner) f.tab_stop(true);
    register_library_actions(h.app());
    register_focus_bindings(h.app());
  }

  // The callbacks built here capture this, as does the one given to the harness in set, so a page
  // must stay at its address once it is set.
  fw::AnyElement draw(fw::Window& w, fw::App& app) {
    fw::Div root = full_root();
    root.child(abs_box("a", 0, 0, 40, 20).track_focus(a));
    root.child(abs_box("b", 50, 0, 40, 20).track_focus(b));
    Modal m{"m"};
    m.trigger = fw::AnyElement(fw::div().w(fw::px(60)).h(fw::px(20)));
    m.title = "Settings";
    // A modal is built for each draw, so the boxes are pushed each time; the focus handles live in
    // the page and keep the focus across draws.
    for (int i = 0; i < inner_count; ++i) {
      m.body.push_back(fw::AnyElement(fw::div()
                                          .id(fw::ElementId("in" + std::to_string(i)))
                                          .w(fw::px(20))
                                          .h(fw::px(20))
                                          .track_focus(inner[i])));
    }
    m.on_close = [this](fw::Window&, fw::App&) { ++closed; };
    m.on_close_prevented = [this](fw::Window&, fw::App&) { ++prevented; };
    m.after_leave = [this](fw::Window&, fw::App&) { ++left; };
    // Comes after the defaults so that a test can override them or append to the body. An empty
    // function is skipped, since calling it would throw.
    if (tweak) tweak(m);
    fw::Div place = abs_box("place", 0, 100, 200, 40);
    root.child(std::move(place).child(std::move(m).render(w, app)));
    return root;
  }
  // Calling this again on the same page changes the modal's settings but keeps its open state,
  // which lets a test alter a modal that is already open.
  void set(std::function<void(Modal&)> t) {
    tweak = std::move(t);
    h.set([this](fw::Window& w, fw::App& app) { return draw(w, app); });
  }
  // Opens by the trigger and lets the opening run to its end.
  void open() {
    h.win->click(h.win->center_of(fw::child_id("m", "trigger")));
    h.advance(200ms);
  }
  // Tells whether the panel is drawn, not whether the modal counts as open: it stays true while
  // the exit runs.
  bool shown() { return h.win->find(kContent).has_value(); }
  // Returns the index of the focused box. A result of -1 means that none of the three has the
  // focus, which may then be on the panel, on a page field or nowhere.
  int focused_inner() {
    for (int i = 0; i < 3; ++i)
      if (inner[i].is_focused(h.window())) return i;
    return -1;
  }
};

TEST(ModalFocus, OpensWithFocusInsideAndTabCyclesWithin) {
  ModalPage p;
  // Without the close button the three boxes are the only Tab stops, so the indexes below follow
  // directly: 0, 1, 2, then 0 again.
  p.set([](Modal& m) { m.close_button = std::nullopt; });
  p.a.focus(p.h.window());
  p.open();
  ASSERT_TRUE(p.shown());
  EXPECT_FALSE(p.a.is_focused(p.h.window()));
  EXPECT_EQ(p.focused_inner(), -1);  // the panel itself

  p.h.win->keystroke("tab");
  EXPECT_EQ(p.focused_inner(), 0);
  p.h.win->keystroke("tab");
  p.h.win->keystroke("tab");
  EXPECT_EQ(p.focused_inner(), 2);
  p.h.win->keystroke("tab");
  EXPECT_EQ(p.focused_inner(), 0);  // wraps, never reaching A or B
  p.h.win->keystroke("shift-tab");
  EXPECT_EQ(p.focused_inner(), 2);
  EXPECT_FALSE(p.a.is_focused(p.h.window()) || p.b.is_focused(p.h.window()));
}

TEST(ModalFocus, APanelWithoutATabStopKeepsTheFocusAndTabReturns) {
  ModalPage p;
  // Must be set before the first draw reads it; with the close button gone as well, nothing inside
  // the panel can take a Tab.
  p.inner_count = 0;
  p.set([](Modal& m) { m.close_button = std::nullopt; });
  p.a.focus(p.h.window());
  p.open();
  p.h.win->keystroke("tab");
  p.h.win->keystroke("shift-tab");
  EXPECT_TRUE(p.shown());
  EXPECT_FALSE(p.a.is_focused(p.h.window()) || p.b.is_focused(p.h.window()));
}

TEST(ModalDismiss, EscapeAndBackdropCloseThroughTheBackClaimAndGiveFocusBack) {
  ModalPage p;
  p.set({});
  // Claimed before the modal opens, so the page's claim is on top until the modal puts its own
  // above it. It is on top again as soon as the dismissal begins, before the exit has ended.
  const use::BackClaim page = use::push_back_claim();
  p.a.focus(p.h.window());
  p.open();
  EXPECT_FALSE(use::back_claim_is_top(page));

  // A press inside the panel does not close it.
  p.h.win->click(p.h.win->center_of("in1"));
  EXPECT_EQ(p.closed, 0);
  EXPECT_TRUE(p.inner[1].is_focused(p.h.window()));

  p.h.win->keystroke("escape");
  p.h.win->draw();
  EXPECT_EQ(p.closed, 1);
  EXPECT_TRUE(use::back_claim_is_top(page));
  EXPECT_TRUE(p.a.is_focused(p.h.window()));
  EXPECT_TRUE(p.shown());  // the exit runs
  EXPECT_EQ(p.left, 0);
  // Passing the exit's time is what removes the panel and raises left; the Escape key alone raised
  // just closed.
  p.h.advance(200ms);
  p.h.win->draw();
  EXPECT_FALSE(p.shown());
  EXPECT_EQ(p.left, 1);

  p.open();
  ASSERT_TRUE(p.shown());
  // The point is beside the panel: 512 px centred in 1180 px spans x from 334 to 846.
  p.h.win->press({5, 700}, fw::MouseButton::Right);  // only the left button dismisses
  p.h.win->release({5, 700}, fw::MouseButton::Right);
  EXPECT_EQ(p.closed, 1);
  p.h.win->click({5, 700});
  p.h.win->draw();
  EXPECT_EQ(p.closed, 2);
  EXPECT_TRUE(use::back_claim_is_top(page));
  EXPECT_TRUE(p.a.is_focused(p.h.window()));
  p.h.advance(200ms);
  EXPECT_EQ(p.left, 2);
  // The claim was made without an app or a page, so it would outlast this test's objects if it
  // were not released here.
  use::release_back_claim(page);
}

// A modal bound to a signal opens and closes when the signal is written from outside, with no
// other redraw asked for; its exit ends as a dismissal's does.
TEST(ModalOpenState, ASignalWrittenFromOutsideOpensAndClosesTheModal) {
  ModalPage p;
  auto open = p.h.t.update([](fw::App& app) { return use::Signal<bool>(false, app); });
  // The signal is captured by copy, so every draw binds the modal to the same shared value that
  // the test writes below.
  p.set([open](Modal& m) { m.open_model = signal_value_callbacks(open); });
  p.h.win->draw();
  EXPECT_FALSE(p.shown());
  p.h.t.update([&](fw::App& app) { open.set(true, app); });
  p.h.win->draw();
  p.h.advance(200ms);
  p.h.win->draw();
  EXPECT_TRUE(p.shown());
  p.h.t.update([&](fw::App& app) { open.set(false, app); });
  p.h.win->draw();
  EXPECT_TRUE(p.shown());  // the exit runs
  p.h.advance(200ms);
  p.h.win->draw();
  EXPECT_FALSE(p.shown());
  EXPECT_EQ(p.left, 1);
}

TEST(ModalDismiss, ANonDismissibleModalRefusesEscapeAndTheBackdropButItsCloseButtonCloses) {
  ModalPage p;
  p.set([](Modal& m) { m.dismissible = false; });
  p.open();
  p.h.win->keystroke("escape");
  p.h.win->click({5, 700});
  // Longer than the exit takes, so a modal that had wrongly begun to close would be gone by the
  // check below.
  p.h.advance(300ms);
  // One refusal for Escape and one for the press on the backdrop.
  EXPECT_EQ(p.prevented, 2);
  EXPECT_EQ(p.closed, 0);
  ASSERT_TRUE(p.shown());
  p.h.win->click(p.h.win->center_of(fw::child_id("m", "close")));
  p.h.advance(300ms);
  EXPECT_EQ(p.closed, 1);
  EXPECT_FALSE(p.shown());
}

TEST(ModalDismiss, WithoutOverlayTheBlockerIgnoresPressesAndWithoutModalAnyOutsidePressCloses) {
  ModalPage p;
  // The modal still blocks the page here: neither press closes it, and the one on B does not reach
  // that field.
  p.set([](Modal& m) { m.overlay = false; });
  p.open();
  p.h.win->click({5, 700});
  p.h.win->click(p.h.win->center_of("b"));
  EXPECT_EQ(p.closed, 0);
  EXPECT_FALSE(p.b.is_focused(p.h.window()));

  // The modal is still open from above. This callback replaces the earlier one, so overlay is back
  // at its default, yet no overlay is drawn for a modal that does not block the page.
  p.set([](Modal& m) { m.modal = false; });
  EXPECT_FALSE(p.h.win->find(fw::child_id("m", "overlay")));
  // Here the right button closes too, and on the press itself, with no release; a blocking modal's
  // backdrop ignores that button.
  p.h.win->press({5, 700}, fw::MouseButton::Right);
  p.h.win->draw();
  EXPECT_EQ(p.closed, 1);
}

TEST(ModalGeometry, PanelWidthAndHeightLimit) {
  // The panel gets the wanted width up to the window's width less 32 px: 400 gives 368, while 700
  // fits into 1180 and stays. A negative width ends at the 2 px of borders, and NaN or infinity
  // falls back to the default of 512, again limited by the window, so 300 gives 268.
  struct Case {
    float window_width, width, expected;
  } const cases[] = {
      {1180, kModalDefaultWidth, 512},
      {400, kModalDefaultWidth, 368},
      {20, kModalDefaultWidth, 2},  // no width left: the two 1 px borders
      {1180, 700, 700},
      {1180, -5, 2},
      {1180, std::numeric_limits<float>::quiet_NaN(), 512},
      {1180, std::numeric_limits<float>::infinity(), 512},
      {300, std::numeric_limits<float>::quiet_NaN(), 268},
  };
  for (const Case& c : cases) {
    // A new page for each case, because default_open matters just when the modal's state is first
    // made.
    ModalPage p({c.window_width, 760});
    p.set([w = c.width](Modal& m) {
      m.width = w;
      m.default_open = true;
    });
    ASSERT_TRUE(p.shown()) << c.window_width << " " << c.width;
    EXPECT_EQ(p.h.win->find(kContent)->size.width, c.expected) << c.window_width << " " << c.width;
  }

  // A tall body is limited to the window less 64 px and the top and bottom insets.
  ModalPage p;
  auto tall = [](Modal& m) {
    m.default_open = true;
    m.body.push_back(fw::AnyElement(fw::div().h(fw::px(2000))));
  };
  p.set(tall);
  EXPECT_EQ(p.h.win->find(kContent)->size.height, 760 - 64);
  // The insets are in the order top, right, bottom, left. The height limit becomes 760 - 64 - 10 -
  // 30 = 656, and the panel starts at x = 40 + 608 / 2 = 344.
  p.h.window().set_content_insets({10, 20, 30, 40}, {});
  p.h.refresh();
  const fw::Bounds panel = *p.h.win->find(kContent);
  EXPECT_EQ(panel.size.height, 760 - 64 - 10 - 30);
  // Centred inside the padded positioner.
  EXPECT_FLOAT_EQ(panel.origin.x, 40 + (1180 - 40 - 20 - 512) / 2.0f);

  // Full screen ignores the width and the limit.
  p.h.window().set_content_insets({}, {});
  p.set([&](Modal& m) {
    tall(m);
    m.fullscreen = true;
  });
  EXPECT_EQ(*p.h.win->find(kContent), (fw::Bounds{{0, 0}, {1180, 760}}));
}

TEST(ModalGeometry, AScrollableModalScrollsTheOverlayAndAPressBesideThePanelDismisses) {
  ModalPage p;
  p.set([](Modal& m) {
    m.default_open = true;
    m.scrollable = true;
    m.body.push_back(fw::AnyElement(fw::div().h(fw::px(2000))));
  });
  const fw::Bounds before = *p.h.win->find(kContent);
  // In this mode the panel takes its content's full height, beyond the 760 px window, where the
  // default mode would stop at 696.
  EXPECT_GT(before.size.height, 2000);
  p.h.win->scroll({590, 400}, fw::ScrollDelta{fw::ScrollDelta::Kind::Pixels, {0, -300}});
  p.h.advance(1s);
  EXPECT_LT(p.h.win->find(kContent)->origin.y, before.origin.y);
  p.h.win->click(p.h.win->center_of(kContent));
  EXPECT_EQ(p.closed, 0);
  // The scrolled overlay still counts as the backdrop to the left of the panel, which begins at x
  // = 334.
  p.h.win->click({5, 400});
  EXPECT_EQ(p.closed, 1);
}

TEST(ModalAccessibility, ADialogNamedByItsTitleWithItsCloseButton) {
  ModalPage p;
  p.set([](Modal& m) { m.default_open = true; });
  const auto& tree = p.h.window().accessibility_tree();
  // Points into the tree's own nodes, so nothing may redraw the window between the loop and the
  // checks.
  const fw::accessibility::Node* dialog = nullptr;
  bool close = false;
  for (const auto& n : tree.nodes) {
    if (n.role == fw::accessibility::Role::Dialog) dialog = &n;
    if (n.role == fw::accessibility::Role::Button && n.name == "Close") close = true;
  }
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->name, "Settings");
  EXPECT_TRUE(dialog->properties.modal);
  EXPECT_TRUE(close);
}

// ---- Slide-over ----

struct SlidePage {
  Harness h;
  std::function<void(Slideover&)> tweak;
  explicit SlidePage(fw::Size size) : h(size) {}
  void show(std::function<void(Slideover&)> t) {
    tweak = std::move(t);
    h.set([this](fw::Window& w, fw::App& app) -> fw::AnyElement {
      Slideover s{"s"};
      s.title = "Reader";
      // Set before the callback runs, so the panel is there after the first draw unless a test
      // turns this off.
      s.default_open = true;
      if (tweak) tweak(s);
      return full_root().child(std::move(s).render(w, app));
    });
  }
  // Dereferences the lookup without a check, so call it just while the panel is drawn.
  fw::Bounds panel() { return *h.win->find(fw::child_id("s", "content")); }
};

TEST(SlideoverGeometry, SidesSizesAndInsets) {
  // A side panel is 448 px wide or as wide as the window allows: on the right of 1200 it starts at
  // 752, and at 600 it fills the width. An inset takes 16 px off each edge, so 600 by 800 leaves
  // 568 by 768. A top panel spans the width and takes its height from its content.
  struct Case {
    fw::Size window;
    OverlaySide side;
    bool inset;
    fw::Bounds expected;
  } const cases[] = {
      {{1200, 800}, OverlaySide::Right, false, {{752, 0}, {448, 800}}},
      {{600, 800}, OverlaySide::Right, false, {{0, 0}, {600, 800}}},
      {{600, 800}, OverlaySide::Right, true, {{16, 16}, {568, 768}}},
      {{1200, 800}, OverlaySide::Left, true, {{16, 16}, {448, 768}}},
      {{1200, 800}, OverlaySide::Top, false, {{0, 0}, {1200, 131}}},  // header, body, borders
  };
  for (const Case& c : cases) {
    SlidePage p(c.window);
    p.show([&](Slideover& s) {
      s.side = c.side;
      s.inset = c.inset;
      s.close_button = std::nullopt;
      s.body.push_back(fw::AnyElement(fw::div().h(fw::px(16))));
    });
    EXPECT_EQ(p.panel(), c.expected) << static_cast<int>(c.side) << " " << c.inset;
  }

  // A bottom inset panel on a 300 px high window is at most 268 px high.
  SlidePage p({800, 300});
  p.show([](Slideover& s) {
    s.side = OverlaySide::Bottom;
    s.inset = true;
    s.body.push_back(fw::AnyElement(fw::div().h(fw::px(2000))));
  });
  EXPECT_EQ(p.panel().size.height, 268);
  EXPECT_EQ(p.panel().origin.y, 16);
}

TEST(SlideoverGeometry, RightToLeftKeepsThePhysicalSideAndMovesTheCloseButton) {
  SlidePage p({1200, 800});
  p.h.window().set_layout_direction(fw::layout::Direction::Rtl);
  p.show({});
  EXPECT_EQ(p.panel(), (fw::Bounds{{752, 0}, {448, 800}}));
  const fw::Bounds close = *p.h.win->find(fw::child_id("s", "close"));
  // The panel spans x from 752 to 1200, so its middle is 976; the button lies left of that when
  // the layout runs right to left.
  EXPECT_LT(close.origin.x, 752 + 448 / 2);
  bool named = false;
  for (const auto& n : p.h.window().accessibility_tree().nodes) {
    if (n.role == fw::accessibility::Role::Button && n.name == "Close") named = true;
  }
  EXPECT_TRUE(named);  // from "slideover.close"
}

TEST(SlideoverMotion, ALeftPanelSlidesOutByItsWidthAtFullOpacity) {
  SlidePage p({1200, 800});
  // Captured by reference and read on each draw. Changing it notifies nobody, so the refresh after
  // the change is what makes the panel start to close.
  bool open = true;
  p.show([&](Slideover& s) {
    s.side = OverlaySide::Left;
    s.default_open = false;
    s.open = open;
  });
  p.h.advance(300ms);
  const float width = p.panel().size.width;
  open = false;
  p.h.refresh();
  p.h.advance(100ms);
  auto mid = p.h.layer_of(fw::child_id("s", "content-motion"));
  ASSERT_TRUE(mid);
  EXPECT_LT(mid->x, 0);
  EXPECT_GT(mid->x, -width);
  EXPECT_EQ(mid->opacity, 1);
  // This makes 199 ms since the close began, late enough for the panel to be within 5% of its
  // width from the end, about 22 px of 448, and early enough for its layer to still exist.
  p.h.advance(99ms);
  auto late = p.h.layer_of(fw::child_id("s", "content-motion"));
  ASSERT_TRUE(late);
  EXPECT_NEAR(late->x, -width, width * 0.05f);
  EXPECT_EQ(late->opacity, 1);
}

}  // namespace
}  // namespace vorl::components
