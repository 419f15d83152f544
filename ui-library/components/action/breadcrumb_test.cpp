/*
 * Checks breadcrumbs in a test window through their accessibility nodes, computed styles and
 * painted primitives. The window takes a function that builds the breadcrumb, since rendering
 * consumes it and a redraw needs a new one. Tests that depend on routing register the recording
 * navigator afterwards and redraw, then read the recorded calls. Items are found by position under
 * the default breadcrumb id.
 */
#include "ui-library/components/action/breadcrumb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "framework/element/text.h"
#include "ui-library/components/action/link.h"
#include "ui-library/components/action/testing/button_window.h"
#include "ui-library/components/action/testing/recording_navigator.h"
#include "ui-library/components/icon_collection.h"
#include "ui-library/components/providers.h"
#include "ui-library/router/links.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

using fw::accessibility::Role;
using testing::ActionWindow;

// Builds the id the same way `render` does, so it finds items only in a breadcrumb that keeps its
// default id.
fw::ElementId crumb(int i) { return fw::child_id(fw::ElementId("breadcrumb"), std::to_string(i)); }

BreadcrumbItem place(std::string label, std::optional<std::string> path = std::nullopt) {
  BreadcrumbItem item;
  item.label = std::move(label);
  if (path) item.to = router::Location{*path, "", ""};
  return item;
}

// Items are move-only, so no initialiser lists.
template <class... I>
std::vector<BreadcrumbItem> trail(I&&... items) {
  // The comma fold runs left to right, so the argument order becomes the item index.
  std::vector<BreadcrumbItem> v;
  (v.push_back(std::forward<I>(items)), ...);
  return v;
}

class BreadcrumbTest : public ::testing::Test {
 protected:
  // The navigator stands at /library, so a last item linking there counts as active and one
  // linking to /elsewhere does not.
  std::shared_ptr<testing::RecordingNavigator> nav =
      std::make_shared<testing::RecordingNavigator>(router::Location{"/library", "", ""});

  void use_navigator(ActionWindow& f) {
    f.t.update([&](fw::App& app) {
      const router::WindowId id = link_window_id(f.window(), app);
      router::register_link_navigator(id, nav, std::vector<router::WindowId>{id}, app);
    });
    // The window was first built without the navigator. This redraw makes `selected` be worked out
    // again with it in place.
    f.refresh();
  }
  int navigations() const {
    int n = 0;
    // Only entries starting with "follow" count, so a preload recorded on hover is not taken for a
    // navigation.
    for (const auto& c : nav->calls) n += c.starts_with("follow") ? 1 : 0;
    return n;
  }
};

TEST_F(BreadcrumbTest, RootIsANamedNavigationWithASeparatorBetweenItems) {
  int separators = 0;
  ActionWindow f([&] {
    return fw::AnyElement(
        Breadcrumb(trail(place("Home", "/"), place("Library", "/library"), place("One")))
            .with_separator_icon("i-lucide-slash")
            .with_separator([&] {
              // Counts across builds of the tree, so the total of 2 checked below stands for one
              // build of three items. Another redraw before the check would add two more.
              ++separators;
              return fw::AnyElement(fw::div().w(fw::px(4)).h(fw::px(4)));
            }));
  });
  const auto* root = f.node("breadcrumb");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->role, Role::Navigation);
  EXPECT_EQ(root->name, "breadcrumb");
  // The callable wins over the icon and is called once per separator.
  EXPECT_EQ(separators, 2);
  // Items sit in order along the row.
  EXPECT_LT(f.win->find(crumb(0))->origin.x, f.win->find(crumb(1))->origin.x);
  EXPECT_LT(f.win->find(crumb(1))->origin.x, f.win->find(crumb(2))->origin.x);
}

TEST_F(BreadcrumbTest, SeparatorsPointAlongTheReadingDirection) {
  for (const bool rtl : {false, true}) {
    ActionWindow f([&] {
      return fw::AnyElement(Breadcrumb(trail(place("Home", "/"), place("Library"), place("One"))));
    });
    f.t.update([](fw::App& app) { install_builtin_icons(app); });
    if (rtl) f.window().set_layout_direction(fw::layout::Direction::Rtl);
    // Icons and direction are set after the window is built, so they show up only with this
    // redraw.
    f.refresh();
    const SharedSvg left =
        f.t.update([](fw::App& app) { return lookup_icon_svg(app, "i-lucide-chevron-left"); });
    const SharedSvg right =
        f.t.update([](fw::App& app) { return lookup_icon_svg(app, "i-lucide-chevron-right"); });
    ASSERT_TRUE(left && right);
    // If both chevrons were the same drawing, the comparison below could not tell the directions
    // apart.
    ASSERT_NE(*left, *right);
    std::vector<std::string> drawn;
    for (const auto& p : f.window().scene().primitives) {
      if (const auto* svg = std::get_if<fw::PaintSvg>(&p.kind))
        drawn.push_back(svg->document.text());
    }
    const std::string& want = rtl ? left->text() : right->text();
    // The items have no icons, so the only drawings in the scene are the two separators between
    // three items.
    EXPECT_EQ(drawn, (std::vector<std::string>{want, want})) << (rtl ? "rtl" : "ltr");
  }
}

TEST_F(BreadcrumbTest, DrawnCurrentAndSelectedAreDifferentFlags) {
  struct Case {
    const char* what;
    // A function and not a stored vector, because the items are move-only and a redraw needs a new
    // trail. Lambdas without captures convert to this pointer.
    std::vector<BreadcrumbItem> (*items)();
    int probe;
    bool drawn_current, selected;
  };
  const Case cases[] = {
      {"one item without a link", [] { return trail(place("Only")); }, 0, true, true},
      {"current on an item before the last",
       [] {
         auto first = place("A", "/a");
         // Only the first item is probed, but B is drawn as current too: it is last and leaves
         // `current` unset. The first is not selected, because only the last item can be.
         first.current = true;
         return trail(std::move(first), place("B"));
       },
       0, true, false},
      {"last item linking elsewhere",
       [] { return trail(place("A", "/a"), place("B", "/elsewhere")); }, 1, true, false},
      {"last item linking to the current location",
       [] { return trail(place("A", "/a"), place("B", "/library")); }, 1, true, true},
      {"current false on the last item",
       [] {
         auto last = place("B");
         // Overrides the position rule, so neither flag is set although the item is last.
         last.current = false;
         return trail(place("A", "/a"), std::move(last));
       },
       1, false, false},
  };
  for (const Case& c : cases) {
    ActionWindow f([&] { return fw::AnyElement(Breadcrumb(c.items())); });
    use_navigator(f);
    const auto* node = f.node(crumb(c.probe));
    ASSERT_NE(node, nullptr) << c.what;
    EXPECT_EQ(node->properties.current, c.drawn_current) << c.what;
    EXPECT_EQ(node->properties.selected, c.selected) << c.what;
    EXPECT_EQ(f.win->style_of(crumb(c.probe))->text.font_weight, c.drawn_current ? 600 : 500)
        << c.what;
  }
}

// Covers the item kinds side by side: a link with the callback, the callback alone, and a disabled
// link. The clicks go to index 1 and then 0, so the recorded order shows that the item's own index
// is passed on.
TEST_F(BreadcrumbTest, ClicksCallBackWithTheIndexThenFollowTheLink) {
  std::vector<std::size_t> selected;
  ActionWindow f([&] {
    auto off = place("Off", "/off");
    off.disabled = true;
    return fw::AnyElement(
        Breadcrumb(trail(place("Home", "/"), place("Plain"), std::move(off), place("Here")))
            .with_on_select([&](std::size_t i, fw::Window&, fw::App&) { selected.push_back(i); }));
  });
  use_navigator(f);
  f.win->click(f.win->center_of(crumb(1)));  // no link: only the callback
  f.win->click(f.win->center_of(crumb(0)));
  EXPECT_EQ(selected, (std::vector<std::size_t>{1, 0}));
  // Two clicks but one navigation, because the item at index 1 has no link to follow.
  EXPECT_EQ(navigations(), 1);
  EXPECT_NE(f.node(crumb(1))->role, Role::Link);

  // The disabled item: faded, not-allowed, a disabled link that neither clicks nor preloads.
  f.win->move_to(f.win->center_of(crumb(2)));
  // Leaves the pointer resting on the item for a while, so that a hover preload would have had
  // time to be recorded.
  f.win->advance_clock(std::chrono::milliseconds(200));
  f.win->click(f.win->center_of(crumb(2)));
  // Still the two earlier selections: the click on the disabled item added none.
  EXPECT_EQ(selected.size(), 2u);
  for (const auto& c : nav->calls) EXPECT_FALSE(c.starts_with("preload /off")) << c;
  const auto style = f.win->style_of(crumb(2));
  EXPECT_FLOAT_EQ(style->opacity, 0.75f);
  EXPECT_EQ(style->cursor, fw::Cursor::NotAllowed);
  EXPECT_EQ(f.node(crumb(2))->role, Role::Link);
  EXPECT_TRUE(f.node(crumb(2))->properties.disabled);
}

// With neither link nor callback, `render` attaches no focus handle, pointer cursor or click
// handler, so Tab finds nothing to focus.
TEST_F(BreadcrumbTest, WithoutLinkOrCallbackAnItemIsNotInteractive) {
  ActionWindow f([&] { return fw::AnyElement(Breadcrumb(trail(place("A"), place("B")))); });
  f.win->keystroke("tab");
  EXPECT_FALSE(f.window().focused_handle().has_value());
  EXPECT_FALSE(f.win->style_of(crumb(0))->cursor.has_value());
}

TEST_F(BreadcrumbTest, TabReachesAnItemAndEnterActivatesItOnce) {
  int selects = 0;
  ActionWindow f([&] {
    return fw::AnyElement(
        Breadcrumb(trail(place("Home", "/"), place("Here")))
            .with_on_select([&](std::size_t, fw::Window&, fw::App&) { ++selects; }));
  });
  use_navigator(f);
  // The last item can take focus as well, through the callback, but Home comes first in the row
  // and is the one that Enter activates.
  f.win->keystroke("tab");
  f.win->keystroke("enter");
  EXPECT_EQ(selects, 1);
  EXPECT_EQ(navigations(), 1);
  EXPECT_EQ(nav->calls.back(), "follow /");
  // The keyboard focus shows the ring in the breadcrumb's colour at a quarter of its alpha.
  const auto style = f.win->style_of(crumb(0));
  ASSERT_EQ(style->box_shadow.size(), 1u);
  EXPECT_FLOAT_EQ(style->box_shadow[0].spread, 3);
}

TEST_F(BreadcrumbTest, OnlyALinkAtRestTakesTheHoverColour) {
  const theme::ResolvedTheme t = theme::resolve_theme(theme::default_theme(), false);
  ActionWindow f([&] {
    auto off = place("Off", "/off");
    off.disabled = true;
    // This link leads away from the navigator's location, yet it is drawn in the primary colour:
    // being drawn as current depends on the position and not on the router.
    auto here = place("Here", "/here");
    return fw::AnyElement(
        Breadcrumb(trail(place("Home", "/"), place("Plain"), std::move(off), std::move(here)))
            .with_on_select([](std::size_t, fw::Window&, fw::App&) {}));
  });
  use_navigator(f);
  struct Case {
    const char* what;
    int probe;
    fw::Hsla rest, hovered;
  };
  const Case cases[] = {
      {"a link", 0, t.text_muted, t.text_body},
      {"no link, only the callback", 1, t.text_muted, t.text_muted},
      {"a disabled link", 2, t.text_muted, t.text_muted},
      {"the current item", 3, t.primary, t.primary},
  };
  // The label as painted, after the hover fade has run its course.
  auto painted_label = [&](int i) -> std::optional<fw::Hsla> {
    f.win->advance_clock(std::chrono::seconds(1));
    const fw::Bounds b = *f.win->find(crumb(i));
    for (const auto& p : f.window().scene().primitives) {
      const auto* text = std::get_if<fw::PaintText>(&p.kind);
      if (text && b.contains(text->bounds.origin)) return text->style.color;
    }
    return std::nullopt;
  };
  // A colour that fades on hover is painted one alpha step off its rest value, by design.
  auto looks_like = [](fw::Hsla painted, fw::Hsla want) {
    fw::Hsla opaque = painted;
    opaque.a = want.a;
    return testing::same_rgba8(opaque, want) && std::abs(painted.a - want.a) <= 1.0f / 255 + 1e-6f;
  };
  for (const Case& c : cases) {
    // Moves the pointer off the trail first; otherwise the item hovered in the previous case would
    // still be under it while the rest colour is read.
    f.win->move_to({470, 230});
    const auto rest = painted_label(c.probe);
    ASSERT_TRUE(rest) << c.what;
    EXPECT_TRUE(looks_like(*rest, c.rest)) << c.what;
    f.win->move_to(f.win->center_of(crumb(c.probe)));
    const auto hovered = painted_label(c.probe);
    ASSERT_TRUE(hovered) << c.what;
    EXPECT_TRUE(looks_like(*hovered, c.hovered)) << c.what;
  }
}

// An icon wins over an avatar; the caller's own content replaces icon, avatar, label and trailing.
TEST_F(BreadcrumbTest, IconWinsOverAvatarAndContentReplacesTheRest) {
  ActionWindow f([&] {
    auto iconic = place("Home");
    iconic.icon = "i-lucide-house";
    iconic.avatar = Avatar{.text = "AV"};
    auto custom = place("Hidden");
    custom.icon = "i-lucide-house";
    custom.avatar = Avatar{.text = "CU"};
    custom.trailing = fw::AnyElement(fw::text("After"));
    custom.content = fw::AnyElement(fw::text("Custom"));
    // The empty separator paints no drawing, so the icon count below covers only what the items
    // paint.
    return fw::AnyElement(Breadcrumb(trail(std::move(iconic), std::move(custom)))
                              .with_separator([] { return fw::AnyElement(fw::div()); }));
  });
  f.t.update([](fw::App& app) { install_builtin_icons(app); });
  f.refresh();
  std::vector<std::string> texts;
  std::size_t icons = 0;
  for (const auto& p : f.window().scene().primitives) {
    if (const auto* text = std::get_if<fw::PaintText>(&p.kind)) texts.push_back(text->text);
    if (std::holds_alternative<fw::PaintSvg>(p.kind)) ++icons;
  }
  // The missing texts matter as much as those found: no "AV" means the avatar gave way to the
  // icon, and no "Hidden", "CU" or "After" means the content replaced them.
  EXPECT_EQ(texts, (std::vector<std::string>{"Home", "Custom"}));
  EXPECT_EQ(icons, 1u);  // the first item's icon; the second draws only its content
}

// The provider asks for Error in both rounds. Without a caller's colour the current item takes it;
// with Neutral set explicitly the item uses the strong text colour instead.
TEST_F(BreadcrumbTest, ACallersColourBeatsTheProviders) {
  const theme::ResolvedTheme t = theme::resolve_theme(theme::default_theme(), false);
  for (bool explicit_colour : {false, true}) {
    ActionWindow f([&] {
      auto entry = std::make_shared<ProviderEntry>();
      entry->defaults.set(BreadcrumbDefaults{std::nullopt, theme::ColorRole::Error});
      Breadcrumb b(trail(place("A", "/a"), place("B")));
      // `with_color` changes `b` in place and returns a reference to it, so the result can be
      // dropped and `b` moved on below.
      if (explicit_colour) (void)std::move(b).with_color(theme::ColorRole::Neutral);
      return with_provider_scope(std::move(entry), nullptr, fw::AnyElement(std::move(b)));
    });
    const fw::Hsla want = explicit_colour ? t.text_strong : t.error;
    // Index 1 is the last item and so the current one, the only item here drawn in the
    // breadcrumb's colour.
    EXPECT_EQ(f.win->style_of(crumb(1))->text.color, want) << explicit_colour;
  }
}

}  // namespace
}  // namespace vorl::components
