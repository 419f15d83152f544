/*
 * Builds the cards of the page grids and the frames that make them clickable or focusable.
 * render_series_card stacks a cover from cover_block over a caption from text_block in a
 * card_column, and wraps the pieces in links through card_link. The two roving functions differ in
 * the keys they answer and in the accessibility node, and share roving_card_frame for focus,
 * presses and the ring. Event handlers run after the builder has returned, so they hold their own
 * copies of targets and window ids instead of references to the builder's arguments.
 */
#include "app/widgets/cards.h"

#include <algorithm>
#include <utility>

#include "app/routes/route_query.h"
#include "framework/accessibility/accessibility.h"
#include "framework/element/div.h"
#include "framework/element/text.h"
#include "framework/window/window.h"
#include "ui-library/components/action/link.h"
#include "ui-library/components/icon.h"
#include "ui-library/components/image_loader.h"
#include "ui-library/router/links.h"
#include "ui-library/theme/design.h"

namespace velpra::ui::widgets {
namespace {

using fw::px;
using fw::layout::percent;
using fw::layout::rems;

constexpr float kCardRadius = 6;  // 0.375 rem
// Ties card_column, which declares the group, to the play overlay in cover_block, which reacts to
// it. Both must use the same name, or the overlay stays at opacity 0.
constexpr std::string_view kCardHoverGroup = "series-card-hover";

// Scales the alpha instead of replacing it, so a colour that is already translucent stays so in
// proportion: alpha 0.5 with a share of 0.6 gives 0.3. The colour is a copy, so the theme's own
// value is untouched.
fw::Hsla faded(fw::Hsla colour, float share) {
  colour.a *= share;
  return colour;
}

fw::AnyElement card_link(fw::ElementId id, fw::AnyElement child, vorl::router::LinkTarget target,
                         std::string label, fw::Window& window, fw::App& app) {
  return vorl::components::LinkBase(std::move(id), std::move(child))
      .with_target(std::move(target))
      .with_label(std::move(label))
      .render(window, app);
}

// Stacks the cover in layers: picture or placeholder, outline, play button, progress bar. Child
// order matters, since later children are painted over earlier ones. The play button depends on
// `resumable` and the bar on the layout alone, so a card can have either without the other.
fw::AnyElement cover_block(const SeriesLinkData& series, bool resumable, const CardLayout& layout,
                           const vorl::theme::ResolvedTheme& theme, fw::Window& window,
                           fw::App& app) {
  const float width = layout.card_width;
  // The box has a fixed 2:3 shape whatever the picture's own shape is: a card 160 px wide gets a
  // cover 240 px high, so cards of one width keep covers of one height.
  auto cover = fw::div()
                   .w(px(width))
                   .h(px(width * 1.5f))
                   .rounded(kCardRadius)
                   .overflow_hidden()
                   .bg(theme.surface_subtle)
                   .flex()
                   .items_center()
                   .justify_center();
  if (series.cover) {
    // The size leaves the fit at its default, Contain, so a picture of another shape is shown
    // whole and the box's background fills the rest.
    cover.child(sized_image_element(
        *series.cover, {.width = width, .height = width * 1.5f, .fill_parent = true}));
  } else {
    // The icon takes a quarter of the card's width within limits: a 104 px card gets 26 px, while
    // a 160 px card would get 40 and is held at 32.
    cover.child(vorl::components::Icon("i-lucide-book-image")
                                       .size(std::clamp(width / 4, 14.0f, 32.0f))
                                       .color(theme.text_muted)
                                       .render(window, app));
  }
  // `relative` makes this block the reference for the absolute layers below; without it they would
  // be placed against some outer element. The outline is a layer of its own, so it lies over the
  // picture and takes no room from it.
  auto block = fw::div()
                   .relative()
                   .rounded(kCardRadius)
                   .overflow_hidden()
                   .child(fw::AnyElement(std::move(cover)))
                   .child(fw::AnyElement(fw::div()
                                             .absolute()
                                             .inset(px(0))
                                             .rounded(kCardRadius)
                                             .border(1)
                                             .border_color(faded(theme.line, 0.6f))));
  if (resumable) {
    // The overlay is built with opacity 0 and stays in the tree; hovering any part of the card's
    // column, the caption included, applies this refinement and makes it visible.
    fw::StyleRefinement shown;
    shown.opacity = 1.0f;
    auto play = fw::div()
                    .size(rems(2.5f))
                    .rounded(9999)
                    .bg(theme.primary)
                    .flex()
                    .items_center()
                    .justify_center()
                    .child(vorl::components::Icon("i-lucide-play")
                               .size(18)
                               .color(theme.text_inverse)
                               .render(window, app));
    block.child(fw::AnyElement(fw::div()
                                   .id(fw::ElementId(fw::StaticText("series-card-play")))
                                   .absolute()
                                   .inset(px(0))
                                   .flex()
                                   .items_center()
                                   .justify_center()
                                   .opacity(0)
                                   .group_hover(std::string(kCardHoverGroup), std::move(shown))
                                   .child(fw::AnyElement(std::move(play)))));
  }
  if (layout.show_progress) {
    // Out-of-range progress cannot draw past the track: 1.2 fills it and -1 leaves it empty, while
    // 0.35 fills 35 percent. A progress of 0 still shows the bare track, because `show_progress`
    // alone decides whether the bar exists.
    const float fraction = std::clamp(layout.progress, 0.0f, 1.0f);
    block.child(
        fw::AnyElement(fw::div()
                           .id(fw::ElementId(fw::StaticText("series-card-progress")))
                           .absolute()
                           .left(px(0))
                           .right(px(0))
                           .bottom(px(0))
                           .h(px(3))
                           .bg(faded(theme.line, 0.6f))
                           .child(fw::AnyElement(
                               fw::div().h_full().w(percent(fraction * 100)).bg(theme.primary)))));
  }
  return fw::AnyElement(std::move(block));
}

// Builds the caption: a title of at most two lines and, when the layout has one, a subtitle cut to
// a single line. The zero minimum width lets the column become narrower than its text, which long
// titles need in order to be cut instead of widening the card.
fw::AnyElement text_block(const SeriesLinkData& series, bool resumable, const CardLayout& layout,
                          const vorl::theme::ResolvedTheme& theme) {
  auto title = fw::div()
                   .text_size(rems(0.875f))
                   .line_height(fw::LineHeight{fw::LineHeight::Unit::Rem, 1.25f})
                   .font_weight(500)
                   .line_clamp(2)
                   .overflow_hidden()
                   .child(fw::AnyElement(fw::text(series.title)));
  if (resumable) title.id(fw::ElementId(fw::StaticText("series-card-title")));
  auto block = fw::div().flex().flex_col().gap(rems(0.125f)).min_w(px(0)).child(
      fw::AnyElement(std::move(title)));
  if (layout.subtitle) {
    block.child(fw::AnyElement(fw::div()
                                                      .text_size(rems(0.75f))
                                                      .line_height(fw::LineHeight{fw::LineHeight::Unit::Rem, 1})
                                                      .text_color(theme.text_muted)
                                                      .truncate()
                                                      .child(fw::AnyElement(
                                                          fw::text(*layout.subtitle)))));
  }
  return fw::AnyElement(std::move(block));
}

// Both forms of the series card start from this column, so their width, spacing and hover group
// agree. It returns the Div itself, so that the caller can go on adding children.
fw::Div card_column(float width) {
  return fw::div().flex().flex_col().w(px(width)).gap(rems(0.5f)).group(
      std::string(kCardHoverGroup));
}

}  // namespace

// The form depends on `continue_route`. Without it the whole column is a single link. With it the
// resume line leads somewhere else than the rest, so the column itself is no link and its three
// parts are wrapped one by one, cover and caption sharing the series route.
fw::AnyElement render_series_card(const SeriesLinkData& series,
                                  const std::optional<vorl::router::Location>& continue_route,
                                  const CardLayout& layout, fw::Window& window, fw::App& app) {
  const auto& theme = vorl::theme::current_resolved_theme(app);
  const auto series_route = series_route_path(series.source_id, series.series_id);
  const bool resumable = continue_route.has_value();
  if (!resumable) {
    auto column = card_column(layout.card_width)
                      .child(cover_block(series, false, layout, theme, window, app))
                      .child(text_block(series, false, layout, theme));
    return card_link(fw::ElementId(fw::StaticText("series-card")),
                     fw::AnyElement(std::move(column)), series_route, series.title, window, app);
  }
  // One string serves as both the visible text and the link's label, so the two cannot drift
  // apart. A resume label of "Chapter 12" gives "Continue Chapter 12".
  const std::string resume_text = "Continue " + series.resume_label;
  auto resume = fw::div()
                    .text_size(rems(0.75f))
                    .line_height(fw::LineHeight{fw::LineHeight::Unit::Rem, 1})
                    .text_color(theme.primary)
                    .font_weight(500)
                    .truncate()
                    .child(fw::AnyElement(fw::text(resume_text)));
  auto column = card_column(layout.card_width)
                    .child(card_link(fw::ElementId(fw::StaticText("series-card-cover")),
                                     cover_block(series, true, layout, theme, window, app),
                                     series_route, series.title, window, app))
                    .child(card_link(fw::ElementId(fw::StaticText("series-card-resume")),
                                     fw::AnyElement(std::move(resume)), *continue_route,
                                     resume_text, window, app))
                    .child(card_link(fw::ElementId(fw::StaticText("series-card-open")),
                                     text_block(series, true, layout, theme), series_route,
                                     series.title, window, app));
  return fw::AnyElement(std::move(column));
}

namespace {

// The roving frame of a card; `keys` hears the keys that reach the focused frame.
fw::AnyElement roving_card_frame(const vorl::components::RovingFocus& group, std::size_t index,
                                 std::size_t count, fw::AnyElement card,
                                 fw::accessibility::Properties node,
                                 fw::EventHandler<fw::KeyDownEvent> keys, fw::Window& window,
                                 fw::App& app) {
  const fw::FocusHandle handle = vorl::components::roving_item_handle(group, index, count, app);
  const fw::Hsla ring = vorl::theme::current_resolved_theme(app).primary;
  // Focus is read while the frame is built, so the ring shows the state at this render.
  const bool focused = handle.is_focused(window);
  auto inner = fw::div().rounded(kCardRadius).child(std::move(card));
  auto outer =
      fw::div()
          .id(fw::ElementId(fw::StaticText("roving-card"), static_cast<std::int64_t>(index)))
          .rounded(kCardRadius)
          .track_focus(handle)
          .accessibility(std::move(node))
          .on_key_down(std::move(keys))
          .on_mouse_down(fw::MouseButton::Left,
                         [group, index](const fw::MouseDownEvent&, fw::Window&, fw::App& app) {
                           if (group.active.get_untracked(app) != index)
                             group.active.set(index, app);
                         });
  // Two nested frames carry one shadow each. The inner one covers the first 2 px of the outer one,
  // so 1 px of the fainter colour remains visible around it. Shadows take no part in layout, so
  // the card does not move when it gains focus.
  if (focused) {
    inner.shadow({fw::BoxShadow{.spread = 2, .color = ring}});
    outer.shadow({fw::BoxShadow{.spread = 3, .color = faded(ring, 0.5f)}});
  }
  return fw::AnyElement(std::move(outer).child(fw::AnyElement(std::move(inner))));
}

}  // namespace

fw::AnyElement roving_focus_card(const vorl::components::RovingFocus& group, std::size_t index,
                                 std::size_t count, fw::AnyElement card, std::string label,
                                 vorl::router::LinkTarget opens, fw::Window& window, fw::App& app) {
  fw::accessibility::Properties node;
  node.role = fw::accessibility::Role::Link;
  node.name = std::move(label);
  fw::EventHandler<fw::KeyDownEvent> keys =
      [target = std::move(opens), window_id = vorl::components::link_window_id(window, app)](
          const fw::KeyDownEvent& event, fw::Window& w, fw::App& a) {
        // Modifiers must match exactly: Ctrl+Enter, for example, returns here without stopping
        // propagation, so handlers further out can still use it. A plain Enter is consumed after
        // the link is followed, which keeps an enclosing frame from acting on it too.
        if (event.keystroke.key != "enter" || event.keystroke.modifiers != fw::Modifiers{}) return;
        vorl::router::activate_link_target(target, nullptr, window_id, a);
        w.stop_propagation();
      };
  return roving_card_frame(group, index, count, std::move(card), std::move(node), std::move(keys),
                           window, app);
}

// Takes a complete node from the caller instead of a label, since a check box has a state to
// report as well as a name. That state must be current each time the card is built, because
// nothing here updates it after a toggle.
fw::AnyElement roving_toggle_card(const vorl::components::RovingFocus& group, std::size_t index,
                                  std::size_t count, fw::AnyElement card,
                                  fw::accessibility::Properties node,
                                  std::function<void(fw::App&)> toggle, fw::Window& window,
                                  fw::App& app) {
  fw::EventHandler<fw::KeyDownEvent> keys =
      [toggle = std::move(toggle)](const fw::KeyDownEvent& event, fw::Window& w, fw::App& a) {
        const std::string& key = event.keystroke.key;
        if ((key != "space" && key != "enter") || event.keystroke.modifiers != fw::Modifiers{}) {
          return;
        }
        if (!event.is_held) toggle(a);  // a held key toggles once
        // Repeats of a held key skip the toggle but are consumed all the same, so holding Space
        // does not reach handlers further out.
        w.stop_propagation();
      };
  return roving_card_frame(group, index, count, std::move(card), std::move(node), std::move(keys),
                           window, app);
}

// Handles clicks only: it takes no focus and listens to no keys. Keyboard use comes from a frame
// such as roving_focus_card around it, which should be given the same target so that Enter and a
// click lead to the same place.
fw::AnyElement clickable_card_frame(fw::ElementId id, vorl::router::LinkTarget location,
                                    std::vector<fw::AnyElement> children,
                                    std::optional<std::string> label, fw::Window& window,
                                    fw::App& app) {
  auto frame = fw::div().cursor(fw::Cursor::PointingHand);
  for (auto& child : children) frame.child(std::move(child));
  // Inside a roving frame, which already is the link's node, pass no label; otherwise the same
  // card would be announced as two nested links.
  if (label) {
    fw::accessibility::Properties node;
    node.role = fw::accessibility::Role::Link;
    node.name = std::move(*label);
    frame = fw::Div(std::move(frame).accessibility(std::move(node)));
  }
  const auto window_id = vorl::components::link_window_id(window, app);
  return fw::AnyElement(std::move(frame)
                            .id(std::move(id))
                            .on_click([location = std::move(location), window_id](
                                          const fw::ClickEvent&, fw::Window&, fw::App& app) {
                              vorl::router::activate_link_target(location, nullptr, window_id,
                                                                 app);
                            }));
}

fw::AnyElement page_frame_with_child(fw::AnyElement view, fw::AnyElement content) {
  return fw::AnyElement(fw::div().w_full().h_full().child(std::move(view)).child(
      std::move(content)));
}

// `flex_none` keeps a flex parent from squeezing the row, while the zero minimum width stops wide
// content from forcing the row wider than its parent.
fw::AnyElement wrap_element(fw::AnyElement element) {
  return fw::AnyElement(fw::div().flex().w_full().min_w(px(0)).flex_none().child(
      std::move(element)));
}

fw::AnyElement sized_image_element(vorl::components::ImageOrigin source, ImageSize size,
                                   std::optional<fw::ColorMatrix> matrix) {
  // The values go in by position, with the matrix before the fit. Width and height are both
  // floats, so swapping them would still compile.
  return fw::AnyElement(vorl::components::SizedImageView{
      std::move(source), size.width, size.height, size.fill_parent, matrix, size.fit});
}

}  // namespace velpra::ui::widgets
