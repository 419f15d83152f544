// The card builders in a test window: their links and where they lead, the roving stop, focus
// rings, and a frame that links outside.
#include "app/widgets/cards.h"

#include <gtest/gtest.h>

#include "app/routes/route_query.h"
#include "framework/testing/fake_url_opener.h"
#include "ui-library/components/action/link.h"
#include "ui-library/components/action/testing/button_window.h"
#include "ui-library/components/action/testing/recording_navigator.h"
#include "ui-library/router/links.h"
#include "ui-library/theme/design.h"

namespace velpra::ui::widgets {
namespace {

using fw::accessibility::Role;
using vorl::components::testing::ActionWindow;
using vorl::components::testing::RecordingNavigator;

// No cover is set, so the cards under test have no picture to load. The title and the resume label
// both matter: each is checked as part of a link's accessible name.
const SeriesLinkData kSeries{.source_id = "mangadex", .series_id = "m1", .title = "Kestrel Bay",
                             .resume_label = "Chapter 3"};

// Puts a recorder in place as the window's link navigator and hands it back, so a test can read
// which links were followed. It needs the finished window and app, so a test calls it after the
// window is built. The recorder starts at "/library", away from the series and reader routes that
// the clicks lead to.
std::shared_ptr<RecordingNavigator> navigate_in(ActionWindow& w) {
  auto nav = std::make_shared<RecordingNavigator>(vorl::router::Location{"/library", "", ""});
  const auto id = vorl::components::link_window_id(w.window(), w.app());
  vorl::router::register_link_navigator(id, nav, std::span(&id, 1), w.app());
  return nav;
}

// The ids of the window's link nodes, in the order the accessibility tree lists them, so a
// comparison checks both which links exist and their order. An id whose last part is not text
// becomes "?", so such a link still counts and upsets an expected list rather than going unseen.
std::vector<std::string> link_names(ActionWindow& w) {
  std::vector<std::string> out;
  for (const auto& n : w.window().accessibility_tree().nodes) {
    if (n.role != Role::Link || n.key.id.path.empty()) continue;
    const auto* text = std::get_if<fw::ElementId::Text>(&n.key.id.path.back().value());
    out.push_back(text ? std::string(text->view()) : "?");
  }
  return out;
}

// The entry the recorder is expected to hold after a link to `to` is followed. The whole string is
// compared, so the kind of call is checked along with the address.
std::string followed(const vorl::router::Location& to) {
  return "follow " + vorl::router::fmt_location(to);
}

TEST(SeriesCard, WithoutAResumePointTheCardIsOneLinkToTheSeries) {
  ActionWindow* self = nullptr;
  // The render function needs the window it is drawn in, but `w` is still being built here. `self`
  // stays null until the constructor has returned, and a draw before that gives an empty element;
  // the later refresh draws the real card.
  ActionWindow w([&] {
    if (self == nullptr) return fw::AnyElement(fw::div());
    return render_series_card(kSeries, std::nullopt, {.card_width = 120}, self->window(),
                              self->app());
  });
  self = &w;
  auto nav = navigate_in(w);
  w.refresh();
  EXPECT_EQ(link_names(w), std::vector<std::string>{"series-card"});
  const auto* node = w.node("series-card");
  ASSERT_NE(node, nullptr);
  // With no resume point the link is named after the series alone; the resume label plays no part.
  EXPECT_EQ(node->name, "Kestrel Bay");
  const auto card = w.win->find("series-card");
  ASSERT_TRUE(card);
  EXPECT_FLOAT_EQ(card->size.width, 120);
  w.win->click(w.win->center_of("series-card"));
  ASSERT_FALSE(nav->calls.empty());
  EXPECT_EQ(nav->calls.back(), followed(series_route_path("mangadex", "m1")));
}

TEST(SeriesCard, WithAResumePointThreeLinksAndTheResumeOneOpensTheReader) {
  const auto reader = reader_route_path("mangadex", "m1", "ch-3", 7);
  ActionWindow* self = nullptr;
  ActionWindow w(
      [&] {
        if (self == nullptr) return fw::AnyElement(fw::div());
        return render_series_card(kSeries, reader,
                                  {.card_width = 120, .show_progress = true, .progress = 1.7f},
                                  self->window(), self->app());
      },
      {480, 400});
  self = &w;
  auto nav = navigate_in(w);
  w.refresh();
  EXPECT_EQ(link_names(w),
            (std::vector<std::string>{"series-card-cover", "series-card-resume",
                                      "series-card-open"}));
  const auto* resume = w.node("series-card-resume");
  ASSERT_NE(resume, nullptr);
  EXPECT_EQ(resume->name, "Continue Chapter 3");
  // The progress fill is clamped to the bar.
  const auto bar = w.win->find("series-card-progress");
  ASSERT_TRUE(bar);
  // The progress of 1.7 is taken as 1, so the fill is 120 * 1 = 120 wide; without the clamp it
  // would be 204 and run past the cover.
  EXPECT_FLOAT_EQ(bar->size.width, 120);
  EXPECT_FLOAT_EQ(bar->size.height, 3);
  const auto series = followed(series_route_path("mangadex", "m1"));
  const struct {
    const char* link;
    std::string call;
  } cases[] = {{"series-card-resume", followed(reader)},
               {"series-card-cover", series},
               {"series-card-open", series}};
  for (const auto& c : cases) {
    // The cover and the open link lead to the same series, so an entry left by the first would let
    // the second pass even if its click did nothing. Clearing before each click ties the last
    // entry to this link.
    nav->calls.clear();
    w.win->click(w.win->center_of(c.link));
    ASSERT_FALSE(nav->calls.empty()) << c.link;
    EXPECT_EQ(nav->calls.back(), c.call) << c.link;
  }
}

// A row of cards that share one roving group. `group`, `count` and `self` are declared before `w`
// because the window's render function reads them and may run while `w` is being built; members
// are initialised in the order of declaration.
struct RovingCards {
  std::optional<vorl::components::RovingFocus> group;
  std::size_t count = 2;
  ActionWindow* self = nullptr;
  ActionWindow w{[this] {
    auto row = fw::div().flex().flex_row().gap(fw::px(16));
    // Testing `group` here also guards `self`: the constructor sets both before it refreshes, and
    // until then the row is drawn empty. `count` is read again on each draw, so a test can add
    // cards and refresh.
    for (std::size_t i = 0; group && i < count; ++i) {
      row.child(roving_focus_card(
          *group, i, count, fw::AnyElement(fw::div().size(fw::px(40)).bg(fw::rgba(0x888888ff))),
          "Card " + std::to_string(i), vorl::router::LinkTarget(series_route_path("local", "card")),
          self->window(), self->app()));
    }
    return fw::AnyElement(std::move(row));
  }};
  RovingCards() {
    // The active index is a signal that lives in the app, so the group can't be made before `w`
    // exists. It starts at 0, which makes the first card the tab stop.
    group.emplace(vorl::components::RovingFocus{
        .active = vorl::use::Signal<std::size_t>(std::size_t{0}, w.app())});
    self = &w;
    w.refresh();
  }
  // One flag for each card, in order. The loop stops at the shorter of the handle list and
  // `count`, so a card without a handle makes the result shorter and a comparison with the full
  // list fails.
  std::vector<bool> tab_stops() {
    std::vector<bool> out;
    for (std::size_t i = 0; i < group->handles->size() && i < count; ++i)
      out.push_back((*group->handles)[i].is_tab_stop());
    return out;
  }
  fw::ElementId card(std::int64_t i) { return fw::ElementId("roving-card", i); }
};

TEST(RovingCard, ALeftPressMakesTheCardTheOnlyTabStop) {
  RovingCards r;
  EXPECT_EQ(r.tab_stops(), (std::vector<bool>{true, false}));
  // A right press and release must leave the active card alone. It comes first, while card 0 is
  // active, so that a change to 1 would show.
  r.w.win->press(r.w.win->center_of(r.card(1)), fw::MouseButton::Right);
  r.w.win->release(r.w.win->center_of(r.card(1)), fw::MouseButton::Right);
  r.w.refresh();
  EXPECT_EQ(r.group->active.get_untracked(r.w.app()), 0u);
  r.w.win->click(r.w.win->center_of(r.card(1)));
  r.w.refresh();
  EXPECT_EQ(r.group->active.get_untracked(r.w.app()), 1u);
  EXPECT_EQ(r.tab_stops(), (std::vector<bool>{false, true}));
}

// The focus sits on the card's frame, so the frame is what a screen reader hears focused.
TEST(RovingCard, TheFocusedCardIsItsNamedLink) {
  // The focus is given through the card's handle and not by a click, so the result doesn't depend
  // on what a press does. The refresh then rebuilds the tree that the loop searches.
  RovingCards r;
  (*r.group->handles)[1].focus(r.w.window());
  r.w.refresh();
  const fw::accessibility::Node* focused = nullptr;
  for (const auto& node : r.w.window().accessibility_tree().nodes) {
    if (node.focused) focused = &node;
  }
  ASSERT_NE(focused, nullptr);
  EXPECT_EQ(focused->role, Role::Link);
  EXPECT_EQ(focused->name, "Card 1");
}

TEST(RovingCard, AnActiveIndexPastTheEndStopsAtTheLastItem) {
  RovingCards r;
  r.count = 3;
  // With three cards the last index is 2, so an active index of 7 has to end up there. Three flags
  // in the result also show that the added card got a handle of its own.
  r.w.t.update([&](fw::App& app) { r.group->active.set(7, app); });
  r.w.refresh();
  EXPECT_EQ(r.tab_stops(), (std::vector<bool>{false, false, true}));
}

TEST(RovingCard, FocusShowsASolidRingInsideAFainterOne) {
  RovingCards r;
  // Before the focus arrives the frame has no shadow, so the ring found below comes from the focus
  // and is not a fixed decoration.
  EXPECT_FALSE(r.w.win->style_of(r.card(0))->box_shadow.size());
  (*r.group->handles)[0].focus(r.w.window());
  r.w.refresh();
  const fw::Hsla ring = vorl::theme::current_resolved_theme(r.w.app()).primary;
  const auto outer = r.w.win->style_of(r.card(0));
  ASSERT_TRUE(outer);
  ASSERT_EQ(outer->box_shadow.size(), 1u);
  EXPECT_EQ(outer->box_shadow[0].spread, 3);
  EXPECT_EQ(outer->box_shadow[0].blur, 0);
  // The outer ring reaches 3 out at half the primary colour's opacity; the inner one reaches 2 at
  // full colour, so the fainter edge shows beyond it.
  EXPECT_FLOAT_EQ(outer->box_shadow[0].color.a, ring.a * 0.5f);
  bool inner_ring = false;
  // The frame's own style holds just the outer shadow, as the size check above shows, so the inner
  // ring is looked for among the shadows the window painted.
  for (const auto& p : r.w.window().scene().primitives) {
    if (const auto* s = std::get_if<fw::PaintShadow>(&p.kind))
      inner_ring |= s->shadow.spread == 2 && s->shadow.color == ring;
  }
  EXPECT_TRUE(inner_ring);
}

TEST(ClickableCardFrame, FollowsItsLinkInTheAppOrOutside) {
  fw::testing::FakeUrlOpener opener;
  // The render function captures `target` by reference, so assigning a new one and refreshing
  // turns the same frame from an outside link into an inside one.
  vorl::router::LinkTarget target = vorl::router::External("https://example.org/a");
  ActionWindow* self = nullptr;
  ActionWindow w([&] {
    if (self == nullptr) return fw::AnyElement(fw::div());
    std::vector<fw::AnyElement> children;
    children.emplace_back(fw::div().size(fw::px(60)));
    return clickable_card_frame("frame", target, std::move(children), "Open the site",
                                self->window(), self->app());
  });
  self = &w;
  vorl::router::set_url_opener(opener.opener(), w.app());
  w.refresh();
  const auto* node = w.node("frame");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->role, Role::Link);
  EXPECT_EQ(node->name, "Open the site");
  // Outside: the platform opens it (no navigator of the frame's own).
  w.win->click(w.win->center_of("frame"));
  EXPECT_EQ(opener.opened(), std::vector<std::string>{"https://example.org/a"});
  // Inside: the window's navigator follows it, and nothing goes outside.
  auto nav = navigate_in(w);
  target = series_route_path("local", "x");
  w.refresh();
  w.win->click(w.win->center_of("frame"));
  ASSERT_FALSE(nav->calls.empty());
  EXPECT_EQ(nav->calls.back(), followed(series_route_path("local", "x")));
  // The count is still the one from the first click, so the second click was not sent to the
  // opener as well.
  EXPECT_EQ(opener.opened().size(), 1u);
}

TEST(SizedImage, FillsItsParentWhenAsked) {
  const vorl::components::ImageOrigin origin = vorl::components::AssetName{"cover.png"};
  // The image asks for 30 by 40 inside a box of 90 by 130. The two sizes differ in shape as well
  // as scale, so a match with the box can't come from the image's own size.
  ActionWindow w([&] {
    return fw::AnyElement(fw::div().id("box").w(fw::px(90)).h(fw::px(130)).child(
        sized_image_element(origin, {.width = 30, .height = 40, .fill_parent = true})));
  });
  const auto box = w.win->find("box");
  // Rebuilds the id the image element gets from its origin. The mask clears the top bit of the
  // hash, so the cast to a signed number can't turn negative; the id must be formed the same way
  // in both places or the lookup finds nothing.
  const auto id = fw::ElementId(
      "image", static_cast<std::int64_t>(vorl::components::origin_hash(origin) &
                                         0x7fffffffffffffffull));
  const auto image = w.win->find(id);
  ASSERT_TRUE(box && image);
  EXPECT_EQ(image->size, box->size);
}

}  // namespace
}  // namespace velpra::ui::widgets
