/*
 * Checks the colours and geometry of the close button and of the alert that can carry one. The
 * colour tests call the resolving functions on a resolved default theme and compare whole structs,
 * with no window involved. The render tests mount a builder callback in a Harness and read styles,
 * bounds and accessibility nodes back by element id. Where a callback captures locals by
 * reference, the test changes a local and calls refresh() to see the new look.
 */
#include "ui-library/components/feedback/close_button.h"

#include <gtest/gtest.h>

#include "ui-library/components/feedback/alert.h"
#include "ui-library/components/overlay/overlay_testing.h"
#include "ui-library/components/providers.h"

namespace vorl::components {
namespace {

using overlay_testing::full_root;
using overlay_testing::Harness;
using theme::ColorRole;
using theme::ColorVariant;

// Scales the alpha the colour already has instead of replacing it: alpha 0.8 with f 0.5 ends at
// 0.4.
fw::Hsla at(fw::Hsla c, float f) { return fw::with_alpha(c, c.a * f); }

TEST(CloseButtonColors, EveryRoleAndVariant) {
  const theme::ResolvedTheme t = theme::resolve_theme(theme::default_theme(), false);
  for (ColorRole role : {ColorRole::Primary, ColorRole::Secondary, ColorRole::Success,
                         ColorRole::Warning, ColorRole::Error, ColorRole::Info}) {
    const fw::Hsla c = *theme::role_color(t, role);
    // The row number is the numeric value of ColorVariant, so reordering the enum means reordering
    // both this table and the neutral one. Each entry is the role's colour at some alpha or the
    // inverse text colour, which is why one table serves all six roles.
    const StateColors want[] = {
        {c, t.text_inverse, c, at(c, 0.75f), t.text_inverse, at(c, 0.75f), at(c, 0.25f)},
        {at(c, 0), c, at(c, 0.5f), at(c, 0.1f), c, c, at(c, 0.25f)},
        {at(c, 0.1f), c, at(c, 0), at(c, 0.15f), c, at(c, 0), at(c, 0.25f)},
        {at(c, 0.1f), c, at(c, 0.25f), at(c, 0.15f), c, at(c, 0.25f), at(c, 0.25f)},
        {at(c, 0), c, at(c, 0), at(c, 0.1f), c, at(c, 0), at(c, 0.25f)},
        {at(c, 0), c, at(c, 0), at(c, 0), at(c, 0.75f), at(c, 0), at(c, 0.25f)},
    };
    for (int v = 0; v < 6; ++v) {
      EXPECT_EQ(resolve_state_colors(t, role, ColorVariant(v)), want[v]) << int(role) << " " << v;
    }
  }
  const fw::Hsla clear = fw::with_alpha(t.text_strong, 0);
  const fw::Hsla inv = t.surface_inverse;
  // Neutral has no single colour to scale, so its rows mix surface, text and line colours of the
  // theme. The last column is 25% of surface_inverse for every variant.
  const StateColors neutral[] = {
      {inv, t.text_inverse, inv, at(inv, 0.9f), t.text_inverse, at(inv, 0.9f), at(inv, 0.25f)},
      {t.surface, t.text_body, t.line_strong, t.surface_raised, t.text_strong, t.line_strong,
       at(inv, 0.25f)},
      {t.surface_raised, t.text_body, clear, at(t.surface_emphasis, 0.75f), t.text_strong, clear,
       at(inv, 0.25f)},
      {t.surface_raised, t.text_body, t.line_strong, at(t.surface_emphasis, 0.75f), t.text_strong,
       t.line_strong, at(inv, 0.25f)},
      {clear, t.text_body, clear, t.surface_raised, t.text_strong, clear, at(inv, 0.25f)},
      {clear, t.text_muted, clear, clear, t.text_body, clear, at(inv, 0.25f)},
  };
  for (int v = 0; v < 6; ++v) {
    EXPECT_EQ(resolve_state_colors(t, ColorRole::Neutral, ColorVariant(v)), neutral[v]) << v;
  }
}

// The icon override counts at rest, but in the active state the variant's own active text colour
// wins until a hover background is set as well.
TEST(CloseButtonColors, OverridesAtRestAndActive) {
  const theme::ResolvedTheme t = theme::resolve_theme(theme::default_theme(), false);
  CloseButton b;
  b.variant = ColorVariant::Soft;
  b.color = ColorRole::Primary;
  b.color_override = fw::rgb(0x123456);
  const StateColors s = resolve_state_colors(t, b.color, b.variant);
  EXPECT_EQ(close_button_colors(b, s, {}).icon, *b.color_override);
  EXPECT_EQ(close_button_colors(b, s, {true, false}).icon, s.active_text);
  b.hover_background = fw::rgb(0xffeedd);
  EXPECT_EQ(close_button_colors(b, s, {true, false}).icon, *b.color_override);
  EXPECT_EQ(close_button_colors(b, s, {false, true}).background, *b.hover_background);
  b.variant = ColorVariant::Link;
  // Link dims the override to 75% when active, the same factor its active text has in the role
  // table. s still holds the Soft colours, so this value has to come from the override and
  // b.variant.
  EXPECT_EQ(close_button_colors(b, s, {true, false}).icon, at(*b.color_override, 0.75f));
}

TEST(CloseButtonRender, AlertsButtonFollowsThePointerAndSizes) {
  Harness h{{400, 300}};
  ButtonSize size = ButtonSize::Md;
  ColorVariant variant = ColorVariant::Link;
  bool flush = true, round = false;
  h.set([&](fw::Window& w, fw::App& a) -> fw::AnyElement {
    CloseButton b = *alert_with_close_button(Alert("alert", "Title"), true).close;
    b.variant = variant;
    b.size = size;
    b.flush = flush;
    b.round = round;
    return full_root().child(
        fw::div().flex().items_start().p(fw::px(40)).child(std::move(b).render(w, a)));
  });
  const theme::ResolvedTheme& t = theme::current_resolved_theme(h.app());
  const fw::ElementId id = fw::child_id("alert", "close");
  auto bg = [&] { return std::get<fw::Hsla>(*h.win->style_of(id)->background); };
  EXPECT_EQ(bg().a, 0);
  EXPECT_EQ(h.win->find(id)->size.width, 20);  // md icon, no padding
  EXPECT_EQ(h.win->style_of(id)->corner_radii.top_left, t.radius_px);

  const fw::Point c = h.win->center_of(id);
  h.win->move_to(c);
  EXPECT_EQ(bg().a, 0);  // link: stays transparent when hovered
  // Pressed and dragged off: leaving clears the press too, so the rest colours come back.
  variant = ColorVariant::Ghost;
  // Without a new render the mounted button would still be the Link one, whose background stays
  // clear when it is pressed.
  h.refresh();
  h.win->press(c);
  EXPECT_EQ(bg(), t.surface_raised);
  // The point (5, 5) falls in the wrapper's 40 px padding and so off the button. The left button
  // is reported as held, which makes this a drag and not a plain hover exit.
  h.win->move_to({5, 5}, [] {
    fw::HeldButtons held;
    held.set(fw::MouseButton::Left, true);
    return held;
  }());
  EXPECT_EQ(bg().a, 0);
  h.win->release({5, 5});

  size = ButtonSize::Xl;
  flush = false;
  round = true;
  h.refresh();
  // Without flush the padding is back, which makes the Xl button a 40 px square, and round
  // replaces the theme's radius with 9999.
  EXPECT_EQ(h.win->find(id)->size.width, 40);
  EXPECT_EQ(h.win->find(id)->size.height, 40);
  EXPECT_EQ(h.win->style_of(id)->corner_radii.top_left, 9999);
}

TEST(AlertColorsTable, RolesAndNeutral) {
  const theme::ResolvedTheme t = theme::resolve_theme(theme::default_theme(), false);
  const AlertColors warning = alert_colors(t, ColorRole::Warning, AlertVariant::Subtle);
  EXPECT_EQ(warning, (AlertColors{at(t.warning, 0.1f), t.warning, at(t.warning, 0.25f)}));
  EXPECT_EQ(alert_colors(t, ColorRole::Neutral, AlertVariant::Outline),
            (AlertColors{t.surface, t.text_strong, t.line}));
  EXPECT_FALSE(alert_colors(t, ColorRole::Neutral, AlertVariant::Solid).ring);
  EXPECT_EQ(alert_accessible_label("Offline", std::string("Only downloaded chapters")),
            "Offline: Only downloaded chapters");
  // An empty title drops the separator too, so the label does not start with a colon.
  EXPECT_EQ(alert_accessible_label("", std::string("Only downloaded chapters")),
            "Only downloaded chapters");
  EXPECT_EQ(alert_accessible_label("Offline", std::nullopt), "Offline");
}

TEST(AlertRender, CloseBuilderIconSizeAndSideColumn) {
  // The flag sets the final state: a second call with false takes away the button the first one
  // added, and a second call with true leaves it there.
  EXPECT_FALSE(
      alert_with_close_button(alert_with_close_button(Alert("a", "T"), true), false).close);
  EXPECT_TRUE(alert_with_close_button(alert_with_close_button(Alert("a", "T"), true), true).close);

  Harness h{{500, 300}};
  int closed = 0;
  Orientation orientation = Orientation::Horizontal;
  bool with_close = false;
  h.set([&](fw::Window& w, fw::App& a) -> fw::AnyElement {
    // The close button is added before with_on_close attaches the handler, so the click at the end
    // also shows that the button reaches a handler set later.
    Alert alert = alert_with_close_button(Alert("alert", "Source in trouble")
                                              .with_description("Updates may fail.")
                                              .with_icon("i-lucide-triangle-alert")
                                              .with_orientation(orientation)
                                              .with_action(new_button("retry", "Retry")),
                                          with_close)
                      .with_on_close([&](fw::Window&, fw::App&) { ++closed; });
    alert.icon_size = 0;
    return full_root().child(std::move(alert).render(w, a));
  });
  const auto retry = h.win->find("retry");
  const auto description = h.win->find("description");
  ASSERT_TRUE(retry && description);
  EXPECT_GT(retry->origin.x, description->origin.x);  // beside the text
  for (const auto& n : h.window().accessibility_tree().nodes) {
    if (n.role == fw::accessibility::Role::Alert) {
      EXPECT_EQ(n.name, "Source in trouble: Updates may fail.");
    }
  }
  with_close = true;
  h.refresh();
  h.win->click(h.win->center_of(fw::child_id("alert", "close")));
  EXPECT_EQ(closed, 1);
}

TEST(AlertRender, LeadingIconIsAtLeastOnePixelAndAnAvatarTakesItsPlace) {
  struct Case {
    float icon_size;
    bool avatar;
    float leading;
  };
  // The title offsets come to 16 + 20 + 10 = 46, 16 + 1 + 10 = 27 and 16 + 30 + 10 = 56. In the
  // last case the icon name and size are set as well, so 56 shows that the avatar replaces the
  // icon and does not sit beside it.
  for (const Case& c : {Case{20, false, 20}, Case{0, false, 1}, Case{20, true, 30}}) {
    Harness h{{500, 300}};
    h.set([&](fw::Window& w, fw::App& a) -> fw::AnyElement {
      Alert alert =
          Alert("alert", "Offline").with_icon("i-lucide-info").with_icon_size(c.icon_size);
      if (c.avatar) alert.avatar = std::make_shared<fw::AnyElement>(fw::div().size(fw::px(30)));
      return full_root().child(std::move(alert).render(w, a));
    });
    // Padding 1 rem, then the leading element, then the 0.625 rem gap before the title.
    const float title_x = h.win->find("title")->origin.x - h.win->find("alert")->origin.x;
    EXPECT_FLOAT_EQ(title_x, 16 + c.leading + 10) << c.icon_size << " " << c.avatar;
  }
}

TEST(AlertRender, ProviderDefaultsFillOnlyWhatTheCallerLeftUnset) {
  const theme::ResolvedTheme t = theme::resolve_theme(theme::default_theme(), false);
  Harness h{{500, 300}};
  h.set([&](fw::Window&, fw::App&) -> fw::AnyElement {
    auto entry = std::make_shared<ProviderEntry>();
    entry->defaults.set(AlertDefaults{ColorRole::Error, AlertVariant::Soft});
    fw::Div column = fw::div().flex().flex_col();
    column.child(fw::AnyElement(Alert("plain", "A")));
    column.child(fw::AnyElement(Alert("own", "B").with_color(ColorRole::Info)));
    column.child(fw::AnyElement(
        Alert("both", "C").with_color(ColorRole::Info).with_variant(AlertVariant::Solid)));
    return full_root().child(with_provider_scope(std::move(entry), nullptr,
                                                 fw::AnyElement(std::move(column))));
  });
  auto background = [&](const char* id) {
    return std::get<fw::Hsla>(*h.win->style_of(fw::ElementId(id))->background);
  };
  EXPECT_EQ(background("plain"), at(t.error, 0.1f));
  // Each field falls back on its own: the caller's Info stays, while the provider's Soft supplies
  // the 10% tint.
  EXPECT_EQ(background("own"), at(t.info, 0.1f));
  EXPECT_EQ(background("both"), t.info);
}

}  // namespace
}  // namespace vorl::components
