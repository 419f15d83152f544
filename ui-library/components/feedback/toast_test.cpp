/*
 * Checks the avatar text helpers as plain functions, and the toast card by drawing it in a test
 * window and then looking at element bounds, styles, painted text and the accessibility tree. The
 * card tests share a fixture that rebuilds the card on each render, so a test changes a captured
 * variable, refreshes, and looks again. Closing is observed through a log of callback calls; the
 * card itself stays on screen, because nothing here takes it away.
 */
#include "ui-library/components/feedback/toast.h"

#include <gtest/gtest.h>

#include <chrono>

#include "ui-library/components/overlay/overlay_testing.h"

namespace vorl::components {
namespace {

using namespace std::chrono_literals;
using overlay_testing::full_root;
using overlay_testing::Harness;

TEST(ToastInitials, TakesTheFirstTwoPiecesOrTheWholeShortText) {
  // Leading and doubled spaces give no empty pieces, so "  ab  cd" yields "AC". "abc" has three
  // characters and one piece, hence "A", while "ab" is short enough to be kept whole. The accented
  // names show that a whole character is taken and upper-cased, not its first byte.
  const std::pair<const char*, const char*> cases[] = {
      {"ada lovelace", "AL"}, {"x-ray_vision.app", "XR"},
      {"  ab  cd", "AC"},     {"abc", "A"},
      {"ab", "AB"},           {"", ""},
      {"émile zola", "ÉZ"},   {"é", "É"},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(toast_initials(name), want) << name;
  EXPECT_TRUE(toast_avatar_is_url("https://example.org/a.png"));
  // The prefix test is case-sensitive, so an upper-case scheme is treated as a name.
  EXPECT_FALSE(toast_avatar_is_url("HTTPS://example.org/a.png"));
}

// One card in a 400 px wide box, with a recorded close callback.
struct CardFixture {
  Harness h{{600, 400}};
  std::vector<std::string> log;
  std::function<ToastCard()> make;
  explicit CardFixture(std::function<ToastCard()> m) : make(std::move(m)) {
    h.set([this](fw::Window& w, fw::App& a) -> fw::AnyElement {
      ToastCard card = make();
      card.on_close = std::make_shared<const ToastCloseCallback>(
          [this](const std::string& id, fw::Window&, fw::App&) { log.push_back("close " + id); });
      return full_root().child(fw::div().w(fw::px(400)).child(std::move(card).render(w, a)));
    });
  }
};

// Both a missing fraction and 0 leave the bar out of the tree altogether.
TEST(ToastCard, TimeLeftBarOnlyForAPositiveFraction) {
  std::optional<float> fraction;
  CardFixture f([&] { return ToastCard{toast_titled("t", "Saved"), fraction}; });
  EXPECT_FALSE(f.h.win->find("progress"));
  fraction = 0;
  f.h.refresh();
  EXPECT_FALSE(f.h.win->find("progress"));
  fraction = 0.5f;
  f.h.refresh();
  // The fill eases to a new fraction, so its width is compared after the animation has had time to
  // end: half of the track for 0.5.
  f.h.advance(300ms);
  ASSERT_TRUE(f.h.win->find("indicator"));
  EXPECT_NEAR(f.h.win->find("indicator")->size.width, f.h.win->find("track")->size.width / 2, 0.5);
}

TEST(ToastCard, EscapeClosesAFocusedCardOnlyWithAHandle) {
  fw::FocusHandle handle;
  bool with_handle = true;
  CardFixture f([&] {
    ToastCard c{toast_titled("t", "Saved")};
    if (with_handle) c.focus_handle = handle;
    return c;
  });
  // The card takes up the handle when it is drawn, so the refresh after focusing comes before the
  // key press.
  handle.focus(f.h.window());
  f.h.refresh();
  f.h.win->keystroke("escape");
  EXPECT_EQ(f.log, std::vector<std::string>{"close t"});

  // The same handle keeps its focus, but the card no longer carries it, so a second Escape must
  // leave the log at its one entry.
  with_handle = false;
  f.h.refresh();
  f.h.win->keystroke("escape");
  EXPECT_EQ(f.log.size(), 1u);
}

// The same focused card is drawn twice and differs just in the kind of the last input. The shadow
// count tells the two apart: 2 + 1 plain ring = 3, then 2 + 2 focus rings = 4.
TEST(ToastCard, KeyboardFocusRingOnlyAfterKeyboardInput) {
  fw::FocusHandle handle;
  CardFixture f([&] {
    ToastCard c{toast_titled("t", "Saved")};
    c.focus_handle = handle;
    return c;
  });
  f.h.win->click(f.h.win->center_of("t"));  // focus by the pointer
  handle.focus(f.h.window());
  f.h.refresh();
  EXPECT_EQ(f.h.win->style_of("t")->box_shadow.size(), 3u);  // two shadows and the plain ring
  // The letter has no meaning to the card; it makes the keyboard the last input kind before the
  // next draw.
  f.h.win->keystroke("a");
  f.h.refresh();
  EXPECT_EQ(f.h.win->style_of("t")->box_shadow.size(), 4u);  // the two focus rings
}

TEST(ToastCard, ActionRunsItsCallbackThenClosesAndTheCloseButtonCloses) {
  // The callbacks need the log of a fixture that is still being constructed when the lambda is
  // written. They follow this pointer at click time, after it has been set below.
  CardFixture* fixture = nullptr;
  CardFixture f([&] {
    ToastAction keep, go;
    keep.label = "Keep";
    keep.close_toast = false;
    keep.on_click = std::make_shared<const ToastActionClick>(
        [&](fw::Window&, fw::App&) { fixture->log.push_back("keep"); });
    go.label = "Open";
    go.on_click = std::make_shared<const ToastActionClick>(
        [&](fw::Window&, fw::App&) { fixture->log.push_back("open"); });
    return ToastCard{toast_with_actions(toast_titled("t", "Saved"), {keep, go})};
  });
  fixture = &f;
  f.h.refresh();
  f.h.win->click(f.h.win->center_of("action-0"));
  f.h.win->click(f.h.win->center_of("action-1"));
  f.h.win->click(f.h.win->center_of("close"));
  // "keep" stands without a close because of close_toast = false. "open" comes before its "close
  // t", which pins the order of callback and dismissal, and the last entry is the close button's.
  EXPECT_EQ(f.log, (std::vector<std::string>{"keep", "open", "close t", "close t"}));
}

// Vertical puts the actions under the text, horizontal beside it, before the close button.
TEST(ToastCard, OrientationPlacesTheActionsUnderOrBesideTheText) {
  struct Case {
    Orientation orientation;
    bool close;
  } cases[] = {{Orientation::Vertical, true},
               {Orientation::Vertical, false},
               {Orientation::Horizontal, true},
               {Orientation::Horizontal, false}};
  for (const Case& c : cases) {
    CardFixture f([&] {
      ToastAction undo;
      undo.label = "Undo";
      Toast t = toast_with_actions(toast_titled("t", "Removed"), {undo});
      t.orientation = c.orientation;
      if (!c.close) t.close.reset();
      return ToastCard{std::move(t)};
    });
    // Names the failing case in the output, for example "0+" for horizontal with a close button.
    const std::string name = std::to_string(static_cast<int>(c.orientation)) + (c.close ? "+" : "");
    const fw::Bounds title = *f.h.win->find("title");
    const fw::Bounds action = *f.h.win->find("action-0");
    EXPECT_EQ(f.h.win->find("close").has_value(), c.close) << name;
    if (c.orientation == Orientation::Vertical) {
      // Stacked under the text, the action keeps at least 10 px distance and shares the title's
      // left edge.
      EXPECT_GE(action.origin.y, title.bottom() + 10) << name;
      EXPECT_EQ(action.origin.x, title.origin.x) << name;
    } else {
      EXPECT_GE(action.origin.x, title.right()) << name;
      if (c.close) {
        EXPECT_LT(action.right(), f.h.win->find("close")->origin.x) << name;
      }
    }
  }
}

// An empty title counts as none, so the description becomes the accessible name. The description
// property must then be empty, or the same words would be announced twice.
TEST(ToastCard, AccessibleLabelFallsBackToTheDescription) {
  CardFixture f(
      [] { return ToastCard{toast_with_description(toast_titled("t", ""), "Only this")}; });
  for (const auto& n : f.h.window().accessibility_tree().nodes) {
    if (n.role != fw::accessibility::Role::Status) continue;
    EXPECT_EQ(n.name, "Only this");
    EXPECT_EQ(n.properties.description, "");
  }
}

// A rich title is one run of text: plain segments keep the title's style, a coloured or bold
// one is marked over its own bytes (neutral as the strongest text), and the label is the text.
TEST(ToastCard, RichTitleMarksOnlyItsStyledSegments) {
  CardFixture f([] {
    Toast toast = toast_titled("t", "");
    toast.title = ToastText(std::vector<ToastTextSegment>{
        {"Moved ", std::nullopt, false},
        {"Harbour", theme::ColorRole::Neutral, true},
        {" to ", std::nullopt, false},
        {"Café", theme::ColorRole::Error, false}});
    return ToastCard{std::move(toast)};
  });
  const theme::ResolvedTheme& t = theme::current_resolved_theme(f.h.app());
  std::optional<fw::PaintText> title;
  for (const auto& p : f.h.window().scene().primitives) {
    const auto* text = std::get_if<fw::PaintText>(&p.kind);
    // Matching on the joined text also proves that the segments were painted as one run; separate
    // pieces would leave `title` unset.
    if (text && text->text == "Moved Harbour to Café") title = *text;
  }
  ASSERT_TRUE(title);
  ASSERT_EQ(title->runs.size(), 2u);
  // Offsets count UTF-8 bytes: "Moved " is 6, "Harbour" 7 and " to " 4, so the marks begin at 6
  // and 17. "Café" takes 5 bytes for its 4 characters and ends at 22.
  EXPECT_EQ(title->runs[0], (fw::HighlightRun{
                                .begin = 6, .end = 13, .color = t.text_strong, .font_weight = 700}));
  EXPECT_EQ(title->runs[1], (fw::HighlightRun{.begin = 17, .end = 22, .color = t.error}));
  // The title's own weight stays 500; bold is set by the run over "Harbour" alone.
  EXPECT_EQ(title->style.font_weight, 500);
  for (const auto& n : f.h.window().accessibility_tree().nodes) {
    if (n.role != fw::accessibility::Role::Status) continue;
    EXPECT_EQ(n.name, "Moved Harbour to Café");
  }
}

}  // namespace
}  // namespace vorl::components
