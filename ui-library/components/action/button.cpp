/*
 * Turns a button description into one frame's element and carries out its clicks. Rendering
 * consumes the description: with a tooltip it first hands itself to the installed builder,
 * otherwise it settles defaults, loading and active state, colours, children, accessibility and
 * listeners, in that order. What a click needs is moved into a shared record, which activation
 * reads later. The keyed loading flag joins the two halves: activation sets it around an
 * asynchronous run, and a render with automatic loading reads it to draw the button loading and
 * disabled. Pressed and focus looks come from a per-thread cache.
 */
#include "ui-library/components/action/button.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <utility>

#include "framework/diag/panic.h"
#include "framework/element/div.h"
#include "framework/element/element_pool.h"
#include "framework/element/text.h"
#include "ui-library/components/action/link.h"
#include "ui-library/components/action/tint.h"
#include "ui-library/components/icon.h"
#include "ui-library/components/icon_names.h"
#include "ui-library/components/providers.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

// A type of its own, because the app's globals are looked up by type. An empty `build` counts as
// no builder at all.
struct ButtonTooltips {
  ButtonTooltipBuilder build;
};

// Columns follow the fields of `ButtonMetrics`. In each row the height equals twice the vertical
// padding plus the line height, as in md: 2 * 6 + 20 = 32. `render` works the height out from
// those parts instead of reading the first column, so a changed row has to keep the sum.
constexpr ButtonMetrics kButtonMetrics[] = {
    {24, 4, 8, 4, 12, 16, 16, 0},   // xs
    {28, 6, 10, 6, 12, 16, 16, 0},  // sm
    {32, 6, 10, 6, 14, 20, 20, 1},  // md
    {36, 8, 12, 8, 14, 20, 20, 1},  // lg
    {40, 8, 12, 8, 16, 24, 24, 2},  // xl
};

// Scales the alpha it finds instead of setting one, so a translucent colour keeps its proportion
// (0.4 by 0.75 gives 0.3) and a transparent one stays transparent.
fw::Hsla faded_by(fw::Hsla c, float factor) {
  c.a *= factor;
  return c;
}

// The dimmed look of a disabled button: `c` over the painted background over the page,
// three quarters of the way from the page's colour.
fw::Hsla dimmed_text(fw::Hsla c, fw::Hsla background, fw::Hsla page) {
  // The background may be translucent, so it is laid over the page first; the text is then blended
  // with what really shows beneath it.
  const fw::Hsla under = fw::composite_over(background, page);
  return theme::mix_hsla(page, fw::composite_over(c, under), 0.75f);
}

bool sets_colors(const fw::StyleRefinement* s) {
  return s != nullptr && (s->background || s->text.color);
}

// Lists the properties that can change how tall the button comes out, the flex direction included
// because a column stacks the children. If one is set, `render` leaves out its fixed height. Null
// means no style.
bool sets_height(const fw::StyleRefinement* s) {
  return s != nullptr && (s->height || s->min_height || s->max_height || s->padding.top ||
                          s->padding.bottom || s->border_widths.top || s->border_widths.bottom ||
                          s->text.font_size || s->text.line_height || s->flex_direction);
}

// A theme may have no colour for a role; the strong text colour stands in.
fw::Hsla leading_role_color(const theme::ResolvedTheme& t, theme::ColorRole role) {
  return theme::role_color(t, role).value_or(t.text_strong);
}

// Empties the slot: the element can be drawn once, and copies of a `Button` share the same slot
// through the pointer. The caller checks the pointer for null first.
fw::AnyElement take_slot(const std::shared_ptr<fw::AnyElement>& slot) { return std::move(*slot); }

// The pressed and keyboard-focus looks of one set of colours, shared by every button drawn in them
// and kept from frame to frame: each button built both refinements, and a list of shadows, anew.
struct PressFocusLooks {
  // The colours both looks were made from, compared on each lookup to notice a theme change.
  theme::VariantColors colors;
  std::shared_ptr<const fw::StyleRefinement> pressed, focused;
};

// The returned reference points into the map. Adding other keys leaves it valid, but a later call
// for the same slot with other colours overwrites what it refers to, so use it at once.
const PressFocusLooks& press_focus_looks(theme::ColorRole role, theme::ColorVariant variant,
                                         const theme::VariantColors& colors, bool pointer) {
  // UI thread only; a slot per role, variant and cursor preference, made again when the theme
  // gives that slot other colours.
  thread_local std::unordered_map<std::uint32_t, PressFocusLooks> kept;
  // Bit 0 holds the cursor preference, bits 1 to 8 the variant and the bits from 9 up the role:
  // role 2, variant 3 with the pointer on gives 1024 + 6 + 1 = 1031. A variant value of 256 or
  // more would run into the role's bits.
  const auto key = static_cast<std::uint32_t>(static_cast<unsigned>(role) << 9 |
                                              static_cast<unsigned>(variant) << 1 | pointer);
  PressFocusLooks& looks = kept[key];
  // A slot just created by the lookup has null pointers, so the first test keeps its default
  // colours from passing for a match.
  if (looks.pressed && looks.colors == colors) return looks;
  fw::StyleRefinement pressed;
  pressed.background = fw::Fill(colors.hover_background);
  pressed.text.color = colors.hover_foreground;
  // A pressed button dims unless the pointing hand already shows that it is clickable.
  pressed.opacity = pointer ? 1.0f : 0.79f;
  fw::StyleRefinement focused;
  std::vector<fw::BoxShadow> shadows;
  // The ring is optional and lies inside the edge; the outline below is added in either case and
  // lies outside it. Both are unblurred shadows, so neither takes up layout space.
  if (colors.focus_ring) {
    shadows.push_back(fw::BoxShadow{
        .offset = {0, 0}, .blur = 0, .spread = 1, .color = *colors.focus_ring, .inset = true});
  }
  shadows.push_back(fw::BoxShadow{
      .offset = {0, 0}, .blur = 0, .spread = 3, .color = colors.focus_outline, .inset = false});
  focused.box_shadow = std::move(shadows);
  // New objects replace the old pointers instead of being written through them, so an element
  // still holding the former looks keeps them unchanged.
  looks = PressFocusLooks{colors, std::make_shared<const fw::StyleRefinement>(std::move(pressed)),
                          std::make_shared<const fw::StyleRefinement>(std::move(focused))};
  return looks;
}

}  // namespace

ButtonMetrics button_metrics(ButtonSize size) {
  // A value past the last step gets the xl row instead of reading beyond the table. The 4 is the
  // index of that row and has to grow with the table.
  return kButtonMetrics[std::min<std::size_t>(static_cast<std::size_t>(size), 4)];
}

Button new_button(fw::ElementId id, std::string label) {
  Button b{.id = std::move(id)};
  b.label = std::move(label);
  return b;
}

Button button_on_click(Button button, ButtonClick callback) {
  button.on_click = std::make_shared<const ButtonClick>(std::move(callback));
  return button;
}

void set_button_tooltip_builder(fw::App& app, ButtonTooltipBuilder builder) {
  app.set_global(ButtonTooltips{std::move(builder)});
}

// The asynchronous callback is started but not awaited, so the submit target and the link are
// handled without waiting for its task to end.
void activate_button(const ButtonClickRecord& record, const fw::ClickEvent& event,
                     fw::Window& window, fw::App& app) {
  if (record.on_click) (*record.on_click)(event, window, app);
  if (record.on_click_async) {
    fw::Task<void> task = (*record.on_click_async)(event, window, app);
    if (record.loading_auto) {
      // The flag exists from the first render on: failing to set it is a broken invariant.
      const auto set = record.loading_flag.update(app, [](bool& on, fw::Context<bool>& cx) {
        // Notifying is what gets the button drawn again with its spinner. While the flag is set
        // and `loading_auto` stays on, `render` attaches no click listener, so a second run cannot
        // be started from the redrawn button.
        on = true;
        cx.notify();
      });
      if (!set) fw::diag::panic("a button's loading flag is gone");
      // The flag is held weakly, so a long run does not keep the state of a removed button alive.
      // By the time the task ends the flag may be gone, which is why the failed update is ignored
      // here while the one above panics.
      app.spawn([task = std::move(task),
                 flag = record.loading_flag](fw::AsyncApp cx) mutable -> fw::Task<void> {
           (void)co_await std::move(task).join();  // its failure is the callback's business
           (void)flag.update(cx, [](bool& on, fw::Context<bool>& c) {
             on = false;
             c.notify();
           });
         })
          .detach();
    } else if (task.valid()) {
      // A callback may return an empty task, which is skipped. A real one is detached so that it
      // can go on after this function returns.
      app.foreground().spawn(std::move(task)).detach();
    }
  }
  if (record.submit_target) record.submit_target->submit(window, app);
  if (record.link_target)
    follow_link_click(*record.link_target, record.navigator, event, window, app);
}

// Callable on an rvalue only, since it moves the button's parts out along the way. Anything read
// late, such as the id, the label and the styles, must therefore stay unmoved until its last use.
fw::AnyElement Button::render(fw::Window& window, fw::App& app) && {
  // The tooltip wraps the button, which renders again as its trigger; this pass touches no state.
  if (tooltip) {
    // Clearing the tooltip ends the recursion: the trigger built from this same button would
    // otherwise wrap itself again on its own render.
    std::string text = *std::exchange(tooltip, std::nullopt);
    // A button without a label takes its tooltip as its accessible name, ahead of the bare icon
    // name used further down.
    if (!accessible_label && label.empty()) accessible_label = text;
    std::vector<std::string> keys = std::exchange(tooltip_keys, {});
    if (const auto* tooltips = app.try_global<ButtonTooltips>(); tooltips && tooltips->build) {
      // Made before the call because the arguments are evaluated in no fixed order, and one of
      // them moves the whole button, id included.
      fw::ElementId tooltip_id = fw::child_id(id, "tooltip");
      return tooltips->build(std::move(tooltip_id), std::move(text), std::move(keys),
                             fw::AnyElement(std::move(*this)), window, app);
    }
  }

  if (!color_set || !variant_set || !size_set) {
    std::optional<theme::ColorRole> given_color;
    std::optional<theme::ColorVariant> given_variant;
    std::optional<ButtonSize> given_size;
    // Each property is settled by itself, and the first visited provider that gives it wins. If
    // the first gives a colour and the second a colour and a size, the button takes the first
    // one's colour and the second one's size.
    visit_component_defaults<ButtonDefaults>(app, [&](const ButtonDefaults& d) {
      if (!given_color) given_color = d.color;
      if (!given_variant) given_variant = d.variant;
      if (!given_size) given_size = d.size;
    });
    if (!color_set && given_color) color = *given_color;
    if (!variant_set && given_variant) variant = *given_variant;
    if (!size_set && given_size) size = *given_size;
  }

  const theme::ResolvedTheme& t = theme::current_resolved_theme(app);
  // Every button keeps the flag from its first render on, so a run started while `loading_auto`
  // was on still shows when a later frame turns it back on.
  const fw::Entity<bool> loading_flag =
      window.with_keyed_state<bool>(fw::child_id(id, "loading-auto"), app, false);

  const bool busy = submit_target && submit_target->is_busy(app);
  // A busy submit target shows as loading only with `loading_auto`; a plain `loading` needs no
  // such permission. Either way loading also disables the button.
  const bool is_loading = loading || (loading_auto && (busy || loading_flag.read(app)));
  const bool is_disabled = disabled || is_loading;
  const bool enabled = !is_disabled;
  // The zero id is a filler for buttons without a link: both uses below are reached only with a
  // link target.
  const router::WindowId window_id =
      link_target ? link_window_id(window, app) : router::WindowId{0};
  // An explicit `with_active` beats the match against the current location, even when it says
  // false.
  const bool is_active = link_target && !active_set
                             ? link_is_active(*link_target, exact, navigator, window_id, app)
                             : active;
  const theme::ColorRole role = is_active && active_color ? *active_color : color;
  const theme::ColorVariant look = is_active && active_variant ? *active_variant : variant;
  // A button with neither label nor trailing slot becomes square unasked; a trailing icon alone
  // does not prevent that.
  const bool is_square = square || (label.empty() && !trailing_slot);
  const ButtonMetrics m = button_metrics(effective_size(size, app));

  const theme::VariantColors colors = theme::resolve_variant_colors(t, role, look);
  // Moved: the names are not read again, and a long one was copied for every button.
  const ComponentIcons icons = resolve_component_icons(
      ComponentIconsInput{std::move(icon), std::move(leading_icon), std::move(trailing_icon),
                          std::move(loading_icon), is_loading, leading, trailing});

  std::shared_ptr<router::IntentState> intent;
  if (enabled && link_target) {
    intent = use_link_intent(id, *link_target, preload, navigator, window_id, window, app);
  }

  // The button's own focus handle sits with its hover flag; a given handle or a link's is used
  // instead.
  const bool own_focus = enabled && !focus_handle && !intent;
  HoverRecord hover = use_hover_flag(id, enabled, own_focus, window, app);
  // Both transitions have to begin before `hover.transitions` is moved into the tint at the end.
  fw::Hsla background =
      begin_color_transition(hover.transitions, colors.background, colors.hover_background);
  fw::Hsla text =
      begin_color_transition(hover.transitions, colors.foreground, colors.hover_foreground);
  std::optional<fw::Hsla> ring = colors.ring;
  std::optional<fw::Hsla> leading_color;
  if (leading_icon_color) leading_color = leading_role_color(t, *leading_icon_color);

  // These pointers look into the button's own optionals and are used after everything else is
  // built, so the styles must not be moved out before then.
  const fw::StyleRefinement* state_style = is_active
                                               ? (active_style ? &*active_style : nullptr)
                                               : (inactive_style ? &*inactive_style : nullptr);
  const fw::StyleRefinement* caller_style = style ? &*style : nullptr;
  const bool has_slots = leading_slot || trailing_slot;
  bool dim_element = false;
  float avatar_opacity = 1;
  if (is_disabled) {
    // Colours chosen here can be dimmed one by one. Caller content or caller colours are out of
    // reach of that, so then the whole element gets an opacity instead; doing both would dim
    // twice.
    if (!has_slots && !sets_colors(caller_style) && !sets_colors(state_style)) {
      // Kept because the next line fades `background`, while the text has to be dimmed against the
      // colour as it was before.
      const fw::Hsla painted_background = background;
      background = faded_by(painted_background, 0.75f);
      text = dimmed_text(text, painted_background, t.surface);
      if (leading_color) leading_color = dimmed_text(*leading_color, painted_background, t.surface);
      if (ring) ring = faded_by(*ring, 0.75f);
      avatar_opacity = 0.75f;
    } else {
      dim_element = true;
    }
  }

  // Children.
  fw::Div root;
  root.id(id);
  if (leading_slot) {
    root.child(take_slot(leading_slot));
  } else if (icons.leading_name) {
    Icon glyph = Icon(*icons.leading_name).size(m.icon_size).color(leading_color.value_or(text));
    // A keyed id lets the spin carry on from frame to frame, although the icon is built anew each
    // time.
    if (is_loading) (void)std::move(glyph).spin_key(fw::child_id(id, "loading-indicator"));
    root.child(fw::AnyElement(std::move(glyph)));
  } else if (avatar) {
    // A copy, so the scale's size can be filled in where the caller gave none.
    Avatar a = *avatar;
    if (!a.size) a.size = m.avatar_size;
    auto holder = fw::div().flex_none().child(fw::AnyElement(std::move(a)));
    // An avatar does not follow the button's text colour, so it is faded through its holder. When
    // the whole root is dimmed this opacity stays 1.
    if (avatar_opacity < 1) (void)std::move(holder).opacity(avatar_opacity);
    root.child(fw::AnyElement(std::move(holder)));
  }
  const bool has_trailing = trailing_slot || icons.trailing_name;
  if (!label.empty()) {
    // The zero minimum width lets the label shrink below its text's width in the row; without it
    // the text would push the button wider instead of being cut off.
    auto box = fw::div().min_w(fw::px(0)).overflow_hidden().truncate().child(fw::text(label));
    // A given minimum width comes before the stretching of a block button. Without one, the label
    // of a block button with a trailing part takes up the free space and so moves that part to the
    // far edge.
    if (label_min_width) {
      (void)std::move(box)
          .min_w(fw::px(*label_min_width))
          .flex_none()
          .text_align(fw::TextAlign::Center);
    } else if (block && has_trailing) {
      (void)std::move(box).flex_1();
    }
    root.child(fw::AnyElement(std::move(box)));
  }
  if (trailing_slot) {
    root.child(take_slot(trailing_slot));
  } else if (icons.trailing_name) {
    Icon glyph = Icon(*icons.trailing_name)
                     .size(m.icon_size)
                     .color(text)
                     .rotation(trailing_turn)
                     .rotation_key(fw::child_id(id, "trailing-turn"));
    if (is_loading && !icons.is_leading) {
      (void)std::move(glyph).spin_key(fw::child_id(id, "loading-indicator"));
    }
    root.child(fw::AnyElement(fw::div().flex_none().child(fw::AnyElement(std::move(glyph)))));
  }

  // Root layout and paint.
  const float padding_x = is_square ? m.padding_y : m.padding_x;
  (void)std::move(root)
      .flex()
      .flex_row()
      .items_center()
      .gap(fw::px(m.gap))
      .flex_none()
      .max_w(fw::percent(100))
      .pt(fw::px(m.padding_y))
      .pb(fw::px(m.padding_y))
      .pl(fw::px(padding_x))
      .pr(fw::px(padding_x))
      .font_family(t.sans_font)
      .text_size(fw::px(m.font_size))
      .line_height({fw::LineHeight::Unit::Px, theme::theme_line_height(m.font_size)})
      .font_weight(500)
      .bg(background)
      .text_color(text);
  if (!has_slots && !sets_height(caller_style) && !sets_height(state_style)) {
    // An md button gets 2 * 6 + max(20, 20) = 32. A square one uses the same padding on all sides
    // and the icon size as content, which gives 32 by 32 around a single icon.
    const float content = is_square ? m.icon_size : std::max(m.icon_size, m.line_height);
    (void)std::move(root).h(fw::px(2 * m.padding_y + content));
  }
  root.style().corner_radii = group_corner_radii(t.radius_px, group_orientation, group_position);
  if (ring) {
    (void)std::move(root).shadow(
        {fw::BoxShadow{.offset = {0, 0}, .blur = 0, .spread = 1, .color = *ring, .inset = true}});
  }
  if (block) (void)std::move(root).w_full().justify_center();
  if (dim_element) (void)std::move(root).opacity(0.75f);

  // Accessibility.
  fw::accessibility::Properties& props = root.accessibility_in_place();
  props.role = link_target ? fw::accessibility::Role::Link : fw::accessibility::Role::Button;
  // The name falls back from the explicit one to the label, then to the leading and trailing icon
  // names. With caller slots alone none of these applies and the name is left unset.
  if (accessible_label) {
    props.name = *accessible_label;
  } else if (!label.empty()) {
    props.name = label;
  } else if (icons.leading_name) {
    props.name = *icons.leading_name;
  } else if (icons.trailing_name) {
    props.name = *icons.trailing_name;
  }
  props.disabled = is_disabled;
  props.selected = selected || (link_target && is_active);
  props.expanded = expanded;
  // Read here because the link target is moved into the click record below.
  if (link_target) props.value = router::fmt_link_target(*link_target);

  // Interaction.
  if (is_disabled) {
    (void)std::move(root).cursor(fw::Cursor::NotAllowed);
  } else {
    // These cases mirror `own_focus`: the last branch dereferences `hover.focus`, which was asked
    // for under exactly that condition, so change both together. `tab_stop` affects the button's
    // own handle only; a link's is made a tab stop regardless.
    if (focus_handle) {
      (void)std::move(root).track_focus(*focus_handle);
    } else if (intent) {
      (void)std::move(root).track_focus(intent->focus_handle.tab_stop(true));
    } else {
      (void)std::move(root).track_focus(hover.focus->tab_stop(tab_stop));
    }
    const bool pointer_cursor = theme::pointer_cursor_enabled(app);
    const bool pointing = link_target || pointer_cursor;
    (void)std::move(root).cursor(pointing ? fw::Cursor::PointingHand : fw::Cursor::Arrow);

    const PressFocusLooks& looks = press_focus_looks(role, look, colors, pointer_cursor);
    (void)std::move(root).active(looks.pressed).focus_visible(looks.focused);

    fw::HoverHandler on_hover = hover_flag_listener(hover.flag);
    if (intent) {
      // Two parties follow a link's hover, the flag behind the colour fade and the link intent, so
      // one handler calls both, the flag first.
      on_hover = [flag = std::move(on_hover), report = link_intent_hover(intent)](
                     bool hovered, fw::Window& w, fw::App& a) mutable {
        flag(hovered, w, a);
        report(hovered, w, a);
      };
    }
    (void)std::move(root).on_hover(std::move(on_hover));

    // From the element pool, and held by one pointer the listener keeps in itself: the record
    // by value made the listener allocate its own block for every button on every frame. The
    // button's own parts are not read again: they move in.
    const bool links = link_target.has_value();
    // The loading flag goes in as a weak handle, so a listener that outlives the button's state
    // does not hold on to it.
    auto record = std::allocate_shared<const ButtonClickRecord>(
        fw::PooledAllocator<ButtonClickRecord>(),
        ButtonClickRecord{std::move(on_click), std::move(on_click_async), std::move(submit_target),
                          loading_auto,
                          loading_flag.downgrade(),
                          std::move(link_target), std::move(navigator)});
    // A click of another mouse button follows the link through the same record: a copy of the
    // target and the navigator was one more block for every link button drawn.
    if (links) {
      (void)std::move(root).on_aux_click(
          [record](const fw::ClickEvent& e, fw::Window& w, fw::App& a) {
            // Follows the link and nothing else: the callbacks and the submit target belong to the
            // main click. This listener copies the record pointer, so it has to be attached before
            // the next one moves the pointer away.
            follow_link_click(*record->link_target, record->navigator, e, w, a);
          });
    }
    (void)std::move(root).on_click(
        [record = std::move(record)](const fw::ClickEvent& e, fw::Window& w, fw::App& a) {
          activate_button(*record, e, w, a);
        });
    if (!default_on_press) {
      // Caught in the capture phase, so the default is prevented before the press reaches the
      // button's children.
      for (auto b : {fw::MouseButton::Left, fw::MouseButton::Right, fw::MouseButton::Middle,
                     fw::MouseButton::Back, fw::MouseButton::Forward}) {
        (void)std::move(root).capture_mouse_down(
            b, [](const fw::MouseDownEvent&, fw::Window& w, fw::App&) { w.prevent_default(); });
      }
    }
  }

  // Applied after the button's own layout and paint so that the caller's values replace them. The
  // active or inactive style comes last and wins where both set a property.
  if (caller_style) root.refine_style(*caller_style);
  if (state_style) root.refine_style(*state_style);
  ColorTransitions tint = std::move(hover.transitions);
  tint.active = hover.hovered;
  tint.rests_without_state = true;
  return with_press_tint(tint, fw::AnyElement(std::move(root)), app);
}

}  // namespace vorl::components
