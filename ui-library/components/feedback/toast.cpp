/*
 * Turns the data of one toast into a card. Small builders fill in a Toast, text helpers flatten
 * its text for accessibility or style it for display, and `render` lays out a leading picture, a
 * text column, a side column and a countdown bar. The close button, the action buttons and the
 * escape key close the toast through one shared callback that passes its id. Action buttons are
 * built once and moved into a single row, whose place depends on the orientation.
 */
#include "ui-library/components/feedback/toast.h"

#include <algorithm>
#include <utility>

#include "base/text/case_mapping.h"
#include "base/text/white_space.h"
#include "framework/element/div.h"
#include "framework/element/text.h"
#include "framework/text/text_system.h"
#include "ui-library/components/action/button.h"
#include "ui-library/components/feedback/close_button.h"
#include "ui-library/components/feedback/progress.h"
#include "ui-library/components/icon.h"
#include "ui-library/components/image_loader.h"

namespace vorl::components {

namespace {

// In px. Remote pictures use the same size, so the text column starts at the same place for either
// kind of avatar.
constexpr float kInitialsCircle = 44;

// The accent of a role; neutral is the strongest text.
fw::Hsla toast_accent(const theme::ResolvedTheme& t, theme::ColorRole role) {
  return theme::role_color(t, role).value_or(t.text_strong);
}

// Differs from `toast_accent` just in the fallback: a role without a colour gets the inverse
// surface for its ring.
fw::Hsla toast_focus_ring(const theme::ResolvedTheme& t, theme::ColorRole role) {
  return theme::role_color(t, role).value_or(t.surface_inverse);
}

bool toast_initials_separator(char32_t c) {
  return c == U'-' || c == U'_' || c == U'.' || velpra::text::is_white_space(c);
}

// Joins the segments into one string and marks the styled ones by byte range. A plain "Saved "
// followed by a bold "file" gives the text "Saved file" with one run from 6 to 10; a segment with
// neither colour nor weight gets no run and keeps the element's own style.
fw::Text toast_text_element(const ToastText& text, const theme::ResolvedTheme& t) {
  if (const auto* plain = std::get_if<std::string>(&text)) return fw::text(*plain);
  std::string all;
  std::vector<fw::HighlightRun> runs;
  for (const ToastTextSegment& s : std::get<std::vector<ToastTextSegment>>(text)) {
    // Taken before the append, so the run begins where this segment does.
    const std::size_t begin = all.size();
    all += s.text;
    if (!s.color && !s.bold) continue;
    fw::HighlightRun run;
    run.begin = begin;
    run.end = all.size();
    if (s.color) run.color = toast_accent(t, *s.color);
    if (s.bold) run.font_weight = 700;
    runs.push_back(run);
  }
  return fw::styled_text(std::move(all), std::move(runs));
}

}  // namespace

// Joins the segments in the same order as the styled text, so the accessible name matches what is
// displayed.
std::string toast_plain_text(const ToastText& text) {
  if (const auto* plain = std::get_if<std::string>(&text)) return *plain;
  std::string all;
  for (const ToastTextSegment& s : std::get<std::vector<ToastTextSegment>>(text)) all += s.text;
  return all;
}

// ---- Builders ----

Toast toast_titled(std::string_view id, std::string_view title) {
  return toast_titled_owned(id, std::string(title));
}

Toast toast_titled_owned(std::string_view id, std::string title) {
  Toast toast;
  toast.id = std::string(id);
  // An empty title stays unset rather than becoming empty text, so the card makes no title line
  // and names itself by the description.
  if (!title.empty()) toast.title = ToastText(std::move(title));
  return toast;
}

Toast toast_with_description(Toast toast, std::string_view text) {
  return toast_with_description_owned(std::move(toast), std::string(text));
}

Toast toast_with_description_owned(Toast toast, std::string text) {
  // Empty text removes a description set earlier, so the builder can also clear one.
  if (text.empty()) {
    toast.description.reset();
  } else {
    toast.description = ToastText(std::move(text));
  }
  return toast;
}

// Appends after the actions already there and keeps both orders; it does not replace them.
Toast toast_with_actions(Toast toast, std::vector<ToastAction> actions) {
  toast.actions.reserve(toast.actions.size() + actions.size());
  std::ranges::move(actions, std::back_inserter(toast.actions));
  return toast;
}

// ---- The card ----

std::string toast_initials(std::string_view name) {
  // Counting code points instead of bytes keeps a two-letter name with multi-byte letters on the
  // short path below.
  std::vector<std::pair<std::size_t, std::size_t>> scalars;  // (byte offset, length)
  for (std::size_t at = 0; at < name.size();) {
    const fw::Utf8Step step = fw::decode_utf8(name, at);
    scalars.emplace_back(at, step.length);
    at += step.length;
  }
  // Short names are used whole, separators included: "jo" gives "JO" and "a-" gives "A-".
  if (scalars.size() < 3) return velpra::text::uppercase(name);
  std::string initials;
  int pieces = 0;
  bool in_piece = false;
  // Takes the first code point of the first two pieces: "red-blue green" gives "RB" and never
  // reaches the third piece. Runs of separators count as one break, and a name made of three or
  // more separators gives an empty string.
  for (const auto& [at, length] : scalars) {
    const char32_t c = fw::decode_utf8(name, at).code_point;
    if (toast_initials_separator(c)) {
      in_piece = false;
      continue;
    }
    if (in_piece) continue;
    in_piece = true;
    // Copies the code point's full byte length, so a multi-byte letter is not cut.
    initials += name.substr(at, length);
    if (++pieces == 2) break;
  }
  return velpra::text::uppercase(initials);
}

// The prefix is matched in lower case; any other string is treated as a name and drawn as
// initials.
bool toast_avatar_is_url(std::string_view avatar) {
  return avatar.starts_with("http://") || avatar.starts_with("https://");
}

fw::AnyElement ToastCard::render(fw::Window& window, fw::App& app) && {
  const theme::ResolvedTheme& t = theme::current_resolved_theme(app);
  const Toast& d = toast;
  const fw::Hsla accent = toast_accent(t, d.color);
  const fw::Hsla ring_colour = toast_focus_ring(t, d.color);
  const std::string id_text = d.id;

  // With both texts the title is the name and the description adds to it. A description on its own
  // becomes the name and `description` stays empty, so the same words are not exposed twice.
  std::string label, description;
  if (d.title) {
    label = toast_plain_text(*d.title);
    if (d.description) description = toast_plain_text(*d.description);
  } else if (d.description) {
    label = toast_plain_text(*d.description);
  }

  // Leading avatar or icon.
  std::optional<fw::AnyElement> leading;
  // An avatar wins over an icon: a picture for a URL, initials for other text, and the icon just
  // when no avatar is set.
  if (d.avatar && toast_avatar_is_url(*d.avatar)) {
    leading = fw::AnyElement(fw::div().flex_none().child(
        image_element_sized(RemoteUri{*d.avatar}, kInitialsCircle, kInitialsCircle)));
  } else if (d.avatar) {
    leading = fw::AnyElement(fw::div()
                                 .id("avatar")
                                 .flex()
                                 .items_center()
                                 .justify_center()
                                 .flex_none()
                                 .w(fw::px(kInitialsCircle))
                                 .h(fw::px(kInitialsCircle))
                                 .rounded(9999)
                                 .bg(t.surface_raised)
                                 .text_size(fw::px(22))
                                 .line_height(fw::relative_line_height(1))
                                 .font_weight(500)
                                 .text_color(t.text_muted)
                                 .child(fw::text(toast_initials(*d.avatar))));
  } else if (d.icon) {
    leading = fw::AnyElement(
        fw::div().flex_none().child(fw::AnyElement(Icon(*d.icon).size(20).color(accent))));
  }

  // Holds copies of the callback and the id, because the handlers run after `render` has returned
  // and the card's data may be gone.
  const auto close_with = [on_close = on_close, id_text](fw::Window& w, fw::App& a) {
    if (on_close && *on_close) (*on_close)(id_text, w, a);
  };

  // Action buttons.
  std::vector<fw::AnyElement> action_buttons;
  for (std::size_t i = 0; i < d.actions.size(); ++i) {
    const ToastAction& action = d.actions[i];
    // The index in the id keeps the buttons of one card apart.
    Button b = new_button(fw::format_element_id("action", static_cast<std::int64_t>(i)),
                          action.label.value_or(""));
    // Beside a label the icon leads the text; without one it becomes the button's whole content.
    if (action.icon) {
      if (action.label) {
        b.leading_icon = action.icon;
      } else {
        b.icon = action.icon;
      }
    }
    b.size = ButtonSize::Xs;
    b.color = action.color.value_or(d.color);
    b.variant = action.variant;
    // Marks colour, variant and size as chosen here, so provider defaults do not replace them.
    b.color_set = b.variant_set = b.size_set = true;
    b = button_on_click(std::move(b),
                        [click = action.on_click, closes = action.close_toast, close_with](
                            const fw::ClickEvent&, fw::Window& w, fw::App& a) {
                          // Stops the click first, so it does not also count as a click on
                          // whatever lies around the button.
                          w.stop_propagation();
                          // The action runs before the close, while its toast has not yet been
                          // asked to go.
                          if (click && *click) (*click)(w, a);
                          if (closes) close_with(w, a);
                        });
    action_buttons.push_back(fw::AnyElement(std::move(b)));
  }
  // Moves the buttons out and empties the list, so it can fill a row just once. The orientation
  // guarantees that: a vertical card calls it in the text column, a horizontal one in the side
  // column.
  const auto action_row = [&](bool side) {
    fw::Div row = fw::div().flex().flex_wrap().flex_none().gap(fw::rems(0.375f));
    if (side) {
      row.items_center();
    } else {
      row.items_start().mt(fw::px(10));
    }
    for (auto& b : action_buttons) row.child(std::move(b));
    action_buttons.clear();
    return row;
  };

  // Text column.
  fw::Div content =
      fw::div().w(fw::px(0)).flex_1().min_w(fw::px(0)).flex().flex_col().opacity(content_opacity);
  if (d.title) {
    content.child(fw::div()
                      .id("title")
                      .text_size(fw::rems(0.875f))
                      .line_height({fw::LineHeight::Unit::Rem, 1.25f})
                      .font_weight(500)
                      .text_color(t.text_strong)
                      .child(toast_text_element(*d.title, t)));
  }
  if (d.description) {
    fw::Div line = fw::div()
                       .id("description")
                       .text_size(fw::rems(0.875f))
                       .line_height({fw::LineHeight::Unit::Rem, 1.25f})
                       .text_color(t.text_muted);
    // The gap belongs to the pair; a description without a title sits at the top of the column.
    if (d.title) line.mt(fw::rems(0.25f));
    content.child(std::move(line).child(toast_text_element(*d.description, t)));
  }
  const bool horizontal = d.orientation == Orientation::Horizontal;
  if (!horizontal && !d.actions.empty()) content.child(action_row(false));

  // Side column: horizontal actions, then the close button.
  std::optional<fw::Div> side;
  // Left out when it would be empty, since an empty column would still cost the card one flex gap.
  if (d.close || (horizontal && !d.actions.empty())) {
    side =
        fw::div().flex().flex_none().gap(fw::rems(0.375f)).items_center().opacity(content_opacity);
    if (horizontal && !d.actions.empty()) side->child(action_row(true));
    if (d.close) {
      CloseButton close;
      close.id = "close";
      close.icon = d.close_icon.value_or("i-lucide-x");
      close.label = {"toast.close", true};
      close.color = d.close->color;
      close.variant = d.close->variant;
      close.round = d.close->round;
      close.size = ButtonSize::Md;
      close.flush = true;
      // Stops the event before closing, as the action buttons do.
      close.on_click = std::make_shared<const CloseClick>(
          [close_with](const fw::ClickEvent&, fw::Window& w, fw::App& a) {
            w.stop_propagation();
            close_with(w, a);
          });
      side->child(fw::AnyElement(std::move(close)));
    }
  }

  // The card.
  const bool keyboard_focus = focus_handle && focus_handle->is_focused(window) &&
                              window.last_input_kind() == fw::InputKind::Keyboard;
  // Two soft drop shadows, then an outline added below as a shadow with no offset or blur. Drawn
  // this way, the outline takes no layout space, so gaining focus does not shift the content.
  std::vector<fw::BoxShadow> shadows = {
      {{0, 10}, 15, -3, fw::with_alpha(fw::rgb(0x000000), 0.1f), false},
      {{0, 4}, 6, -4, fw::with_alpha(fw::rgb(0x000000), 0.1f), false},
  };
  if (keyboard_focus) {
    shadows.push_back({{0, 0}, 0, 1, ring_colour, false});
    // The wider halo has a quarter of the ring colour's own alpha, so a translucent ring stays in
    // proportion.
    shadows.push_back({{0, 0}, 0, 3, fw::with_alpha(ring_colour, ring_colour.a * 0.25f), false});
  } else {
    shadows.push_back({{0, 0}, 0, 1, t.line, false});
  }
  // `relative` makes the card the frame for the absolutely placed bar at its bottom, and the
  // hidden overflow clips that bar to the rounded corners. A theme radius of 6 px gives corners of
  // 8 px.
  fw::Div card = fw::div()
                     .id(fw::ElementId(d.id))
                     .relative()
                     .w(fw::layout::percent(100))
                     .overflow_hidden()
                     .bg(t.surface)
                     .rounded(t.radius_px * 4 / 3)
                     .shadow(std::move(shadows))
                     .p(fw::rems(1))
                     .flex()
                     .flex_row()
                     .gap(fw::px(10))
                     .role(fw::accessibility::Role::Status)
                     .accessible_name(label);
  // The move here is a cast for a setter called on an rvalue. `card` is used again below, so such
  // setters must change it in place.
  if (!description.empty()) std::move(card).accessible_description(description);
  if (horizontal) {
    card.items_center();
  } else {
    card.items_start();
  }
  // Escape closes the card only when it has a focus handle; other keys pass through untouched.
  if (focus_handle) {
    std::move(card)
        .track_focus(*focus_handle)
        .on_key_down([close_with](const fw::KeyDownEvent& e, fw::Window& w, fw::App& a) {
          if (e.keystroke.key != "escape") return;
          w.stop_propagation();
          close_with(w, a);
        });
  }
  // The content opacity is set on the parts one by one and not on the card, so the text can fade
  // while the surface and its shadow stay solid.
  if (leading)
    card.child(fw::div().flex_none().opacity(content_opacity).child(std::move(*leading)));
  card.child(std::move(content));
  if (side) card.child(std::move(*side));
  // No bar is drawn without a fraction or once it has reached 0.
  if (remaining_fraction && *remaining_fraction > 0) {
    Progress bar("progress");
    // The fraction becomes a percentage: 0.4 fills 40 percent of the bar.
    bar.value = *remaining_fraction * 100;
    bar.max = 100.0f;
    bar.color = d.progress_color.value_or(d.color);
    bar.size = 2;
    bar.color_set = bar.size_set = true;
    // With a time set, the bar slides out by itself from the current fill: at 0.4 with two seconds
    // left, the 40 percent fill runs out over those two seconds without new values from here.
    bar.duration = remaining_time;
    // Placed absolutely on the bottom edge, so it takes no room in the row and ignores the card's
    // padding.
    card.child(fw::div()
                   .absolute()
                   .left(fw::px(0))
                   .right(fw::px(0))
                   .bottom(fw::px(0))
                   .opacity(content_opacity)
                   .child(fw::AnyElement(std::move(bar))));
  }
  return card;
}

}  // namespace vorl::components
