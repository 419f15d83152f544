/*
 * Turns an accordion description into an element tree on each render, along with the listeners
 * that act on it later. Render first settles the open list, then walks the items once, building a
 * trigger for each and an animated body where there is content. Clicks share one constant record
 * of the rendered open list and mode; a click computes the next list with `toggle_open_index` and
 * hands it to `commit_accordion_value`. Keys go to a single listener on the root, which reads the
 * focus handles and disabled flags gathered during the walk. Dragging is wired only when a reorder
 * callback is present.
 */
#include "ui-library/components/forms/accordion.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>

#include "framework/element/div.h"
#include "ui-library/components/forms/enabled_index.h"
#include "ui-library/components/icon.h"
#include "ui-library/components/layout/helpers.h"
#include "ui-library/components/motion/tween.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

using namespace std::chrono_literals;

constexpr float kAccordionTextSize = 14;
constexpr auto kAccordionOpenDuration = 200ms;

// What every trigger's click needs from the render that built it.
struct AccordionPress {
  ControllableSetter<AccordionIndices> setter;  // `rendered` is the list the press toggles from
  bool multiple = false;
  bool collapsible = false;
};

// What the root's key listener needs: the triggers' handles and which items are disabled.
struct AccordionKeys {
  // Both lists are parallel: entry `i` of each belongs to item `i`. `accordion_key_down` ignores
  // the key when their lengths differ.
  std::vector<fw::FocusHandle> triggers;
  std::vector<bool> disabled;
};

// A linear search, so the list may be unsorted or hold duplicates; an index beyond the last item
// simply matches nothing.
bool accordion_holds(const AccordionIndices& open, std::size_t index) {
  return std::find(open.begin(), open.end(), index) != open.end();
}

// Part `focus-` with index 2 gives a child named `focus-2`. The part keeps an item's focus handle
// and its content section under separate ids.
fw::ElementId accordion_child(const fw::ElementId& id, std::string_view part, std::size_t index) {
  return fw::child_id(id, std::string(part) + std::to_string(index));
}

fw::LineHeight accordion_line_height(float size) {
  return {fw::LineHeight::Unit::Px, line_height_for_text_size(size)};
}

// The renderer of the item's whole content: its named slot, else the accordion's.
AccordionRenderer whole_content_renderer(const Accordion& accordion, const AccordionItem& item) {
  // The first entry with the item's slot name wins, even if its renderer is null. A name that
  // matches nothing falls through to the accordion's own renderer, which may be null too.
  if (item.slot) {
    for (const auto& [name, renderer] : accordion.slots) {
      if (name == *item.slot) return renderer;
    }
  }
  return accordion.content;
}

}  // namespace

// With {0, 2} open in multiple mode, pressing 1 gives {0, 1, 2} and pressing 2 gives {0}. In
// single mode with {0} open, pressing 1 gives {1}.
std::optional<AccordionIndices> toggle_open_index(const AccordionIndices& open, std::size_t index,
                                                  bool multiple, bool collapsible) {
  if (!accordion_holds(open, index)) {
    // Single mode replaces the whole list, so several indices supplied by a caller shrink to one
    // here.
    if (!multiple) return AccordionIndices{index};
    AccordionIndices next = open;
    next.push_back(index);
    // Sorts the whole list, so indices that arrived unordered are put in order as well; removal
    // below leaves the order as it was.
    std::sort(next.begin(), next.end());
    return next;
  }
  if (multiple) {
    AccordionIndices next = open;
    // Erases by value: it removes entries equal to `index`, not the entry at that position.
    std::erase(next, index);
    return next;
  }
  // An empty list is a real change that gets committed, while `nullopt` tells the click listener
  // to commit nothing.
  if (collapsible) return AccordionIndices{};
  return std::nullopt;
}

void commit_accordion_value(const ControllableSetter<AccordionIndices>& setter,
                            AccordionIndices value, fw::Window& window, fw::App& app) {
  set_controllable_value(setter, std::move(value), window, app);
}

fw::AnyElement accordion_item_element(const AccordionBodyRequest& request, fw::App& app) {
  // A content renderer takes over completely: the text, the body renderer and the padded box below
  // are all skipped.
  if (request.content_slot) return (*request.content_slot)(request.index, request.item, app);
  // The content text is only a view in the request, so it is copied into a string that the element
  // can keep after this call.
  fw::AnyElement child = request.body_slot
                             ? (*request.body_slot)(request.index, request.item, app)
                             : fw::AnyElement(std::string(request.content));
  return fw::AnyElement(fw::div()
                            .pb(fw::px(14))
                            .text_size(fw::px(request.text_size))
                            .line_height(accordion_line_height(request.text_size))
                            .child(std::move(child)));
}

void accordion_key_down(std::span<const fw::FocusHandle> triggers,
                        const std::vector<bool>& disabled, const fw::KeyDownEvent& event,
                        fw::Window& window) {
  const std::string& key = event.keystroke.key;
  // Up and Down use the relative mode with a step of -1 or 1; Home and End change the mode and
  // leave the step at 0.
  EnabledIndexMode mode = EnabledIndexMode::Relative;
  int step = 0;
  if (key == "up") {
    step = -1;
  } else if (key == "down") {
    step = 1;
  } else if (key == "home") {
    mode = EnabledIndexMode::First;
  } else if (key == "end") {
    mode = EnabledIndexMode::Last;
  } else {
    return;
  }
  const auto focused = std::find_if(triggers.begin(), triggers.end(),
                                    [&](const fw::FocusHandle& h) { return h.is_focused(window); });
  if (focused == triggers.end()) return;
  const auto current = static_cast<std::size_t>(focused - triggers.begin());
  // The position found in `triggers` is used as a position in `disabled`, which only makes sense
  // when both describe the same items.
  if (disabled.size() != triggers.size()) return;
  // With three items and the middle one disabled, Down from item 0 goes to item 2, and Down again
  // wraps to item 0.
  const std::optional<std::size_t> target =
      next_enabled_index(disabled, current, mode, step, true);
  if (!target) return;
  // Stopped only once a target is known, so a key that moves nothing still reaches outer
  // listeners.
  window.stop_propagation();
  triggers[*target].focus(window);
}

fw::AnyElement AccordionDragPreview::render(fw::Window&, fw::Context<AccordionDragPreview>& cx) {
  return accordion_drag_preview(*this, cx.app());
}

fw::AnyElement accordion_drag_preview(const AccordionDragPreview& preview, fw::App& app) {
  const theme::ResolvedTheme& th = theme::current_resolved_theme(app);
  const fw::Hsla shade = fw::rgba(0x0000001a);
  fw::Div card = fw::div()
                     .flex()
                     .flex_row()
                     .items_center()
                     .gap(fw::rems(0.375f))
                     .px_(fw::rems(0.75f))
                     .py(fw::rems(0.5f))
                     .border(1)
                     .border_color(th.line)
                     .rounded(th.radius_px)
                     .bg(th.surface)
                     .shadow({fw::BoxShadow{.offset = {0, 10}, .blur = 15, .spread = -3, .color = shade},
                              fw::BoxShadow{.offset = {0, 4}, .blur = 6, .spread = -4, .color = shade}})
                     .opacity(0.9f)
                     .text_size(fw::rems(0.875f))
                     .line_height({fw::LineHeight::Unit::Rem, 1.25f})
                     .font_weight(500)
                     .text_color(th.text_body);
  // Icon and label are both optional; the card keeps its padding and border whichever is absent.
  if (preview.icon) card.child(fw::AnyElement(Icon(*preview.icon).size(20).color(th.text_body)));
  if (!preview.label.empty()) card.child(fw::AnyElement(preview.label));
  return fw::AnyElement(std::move(card));
}

fw::AnyView new_accordion_drag_preview(const AccordionDragPayload& payload,
                                       std::optional<std::string> icon, fw::App& app) {
  return fw::AnyView(
      app.new_entity<AccordionDragPreview>(AccordionDragPreview{payload.label, std::move(icon)}));
}

// Render consumes the description, so the listeners built here capture copies and shared pointers
// rather than `this`, which may be gone when they run.
fw::AnyElement Accordion::render(fw::Window& window, fw::App& app) && {
  const theme::ResolvedTheme& th = theme::current_resolved_theme(app);

  // The open list: the model's when it has one, else the caller's, else our own; a model is
  // written before the caller hears of the change.
  std::optional<AccordionIndices> given = model ? (*model->read)(app) : value;
  std::shared_ptr<const AccordionOnChange> tell = on_change;
  if (model) {
    // Folds the model's setter and the caller's callback into one, so the code below has a single
    // callback to pass on. The lambda holds both by shared pointer, and `on_change` may be null.
    tell = std::make_shared<const AccordionOnChange>(
        [write = model->write, then = on_change](const AccordionIndices& v, fw::Window& w,
                                                 fw::App& a) {
          (*write)(v, a);
          if (then) (*then)(v, w, a);
        });
  }
  // `open` decides what this render draws, while `setter` is what later presses write through.
  // When `given` is empty the accordion uses its own list, seeded from `default_value`.
  auto [open, setter] = resolve_controllable_value<AccordionIndices>(
      id, std::nullopt, given, default_value, std::move(tell), window, app);
  // Takes over `setter`, which must not be used after this. All click listeners share this one
  // constant record.
  auto press = std::make_shared<const AccordionPress>(
      AccordionPress{std::move(setter), multiple, collapsible});

  const std::size_t n = items.size();
  // Shared with the key listener, which outlives this call; the item loop fills it before the
  // listener is attached.
  auto keys = std::make_shared<AccordionKeys>();
  keys->triggers.reserve(n);
  keys->disabled.resize(n);

  const float label_px = label_size.value_or(kAccordionTextSize);
  const float body_px = body_size.value_or(kAccordionTextSize);
  const bool rtl = window.layout_direction() == fw::layout::Direction::Rtl;
  const bool pointing = theme::pointer_cursor_enabled(app);
  fw::StyleRefinement ring;
  // A shadow with no blur and a spread of 3 draws a solid ring without taking layout space. The
  // theme's own alpha is scaled, not replaced: 0.8 becomes 0.2.
  ring.box_shadow = std::vector<fw::BoxShadow>{fw::BoxShadow{
      .offset = {0, 0}, .blur = 0, .spread = 3, .color = fw::with_alpha(th.primary, th.primary.a * 0.25f)}};

  // Drags carry the accordion's whole id, so a drag from another accordion never counts.
  fw::GlobalElementId self;
  const AccordionDragPayload* dragged = nullptr;
  if (on_reorder) {
    // This full id goes into the payload and is compared again on hover and on drop, so all three
    // must use the same value.
    self = window.current_global_id();
    self.path.push_back(id);
    dragged = window.drag_payload<AccordionDragPayload>();
  }

  fw::Div root = fw::div().id(id).w_full().flex().flex_col();
  for (std::size_t i = 0; i < n; ++i) {
    const AccordionItem& item = items[i];
    const bool off = disabled || item.disabled;
    const bool is_open = accordion_holds(open, i);

    // Disabled items get a handle too; skipping them would shift the positions that the key
    // listener relies on.
    fw::FocusHandle handle = use_keyed_focus_handle(accordion_child(id, "focus-", i), window, app);
    // Set on every render, because an item can be enabled or disabled between renders while its
    // keyed handle stays.
    handle.tab_stop(!off);
    keys->triggers.push_back(handle);
    keys->disabled[i] = off;

    fw::Div trigger = fw::div()
                          .id(static_cast<std::int64_t>(i))
                          .flex_1()
                          .flex()
                          .flex_row()
                          .items_center()
                          .gap(fw::rems(0.375f))
                          .min_w(fw::px(0))
                          .py(fw::px(14))
                          .rounded(th.radius_px)
                          .text_size(fw::px(label_px))
                          .line_height(accordion_line_height(label_px))
                          .font_weight(500)
                          .text_color(th.text_body);
    // Filled in through a reference into `trigger`, so this has to happen before the trigger is
    // moved into its row. Disabled items report their role and state as well.
    fw::accessibility::Properties& props = trigger.accessibility_in_place();
    props.role = fw::accessibility::Role::Button;
    props.name = item.label;
    props.expanded = is_open;
    props.disabled = off;
    // Leaving out the click listener and focus tracking is what makes a disabled trigger inert;
    // the cursor and opacity only show it. The moves here just reach the chained setters, and
    // `trigger` stays in use below.
    if (off) {
      (void)std::move(trigger).cursor(fw::Cursor::NotAllowed).opacity(0.75f);
    } else {
      (void)std::move(trigger)
                    .track_focus(handle)
                    .cursor(pointing ? fw::Cursor::PointingHand : fw::Cursor::Arrow)
                    .focus_visible(ring)
                    .on_click([press, i](const fw::ClickEvent&, fw::Window& w, fw::App& a) {
                      // Starts from the list as rendered, not from a fresh read, so the result
                      // matches what the user saw when pressing.
                      std::optional<AccordionIndices> next = toggle_open_index(
                          press->setter.rendered, i, press->multiple, press->collapsible);
                      if (next) commit_accordion_value(press->setter, std::move(*next), w, a);
                    });
    }
    if (item.icon) {
      trigger.child(fw::AnyElement(Icon(*item.icon).size(20).color(th.text_body)));
    }
    // The label sits at the reading start, right-aligned in right-to-left layouts. Its zero
    // minimum width lets a long label shrink within the row instead of widening it.
    if (!item.label.empty()) {
      trigger.child(fw::AnyElement(fw::div()
                                       .min_w(fw::px(0))
                                       .text_align(rtl ? fw::TextAlign::Right : fw::TextAlign::Left)
                                       .child(item.label)));
    }
    const std::string& chevron = item.trailing_icon ? *item.trailing_icon : trailing_icon;
    // The automatic start margin takes up the free space and pushes the chevron to the far end in
    // either direction. The rotation key includes the index, so each chevron has its own.
    trigger.child(fw::AnyElement(
        fw::div()
            .margin_start(fw::layout::auto_length())
            .flex_shrink(0)
            .child(Icon(chevron)
                       .size(20)
                       .color(th.text_body)
                       .rotation(is_open ? 0.5f : 0.0f)
                       .rotation_key(fw::format_element_id("chevron", static_cast<std::int64_t>(i))))));

    fw::Div element = fw::div()
                          .id(fw::format_element_id("item", static_cast<std::int64_t>(i)))
                          .flex()
                          .flex_col();
    // Draws lines between items only: with three items, 0 and 1 get a border and 2 does not.
    if (i + 1 < n) (void)std::move(element).border_b(1).border_color(th.line);
    element.child(fw::AnyElement(fw::div().flex().flex_row().child(std::move(trigger))));

    const AccordionRenderer whole = whole_content_renderer(*this, item);
    // An item with no renderer and no text gets no content section and no tween, though its
    // trigger still toggles.
    if (whole || body || !item.content.empty()) {
      const fw::ElementId section = accordion_child(id, "content-", i);
      const float target = is_open ? 1.0f : 0.0f;
      // Runs on every render, open or closed, so the tween sees the target change. While closing,
      // the target is already 0 but the progress is still falling, and the body must stay until it
      // gets there.
      const float progress = motion::use_tween(fw::child_id(section, "progress"),
                                               std::span(&target, 1), kAccordionOpenDuration,
                                               window, app)
                                 .front();
      fw::AnyElement shown;
      // Three outcomes: above 0 the body is clipped to the progress; at 0 it is either not built
      // at all or, when `unmount_on_hide` is off, built and hidden.
      if (progress > 0 || !unmount_on_hide) {
        fw::AnyElement built = accordion_item_element(
            AccordionBodyRequest{i, item, item.content, body_px, whole, body}, app);
        if (progress > 0) {
          // The inner box may not shrink, so the content keeps its full height and is cut off by
          // the clip rather than squeezed.
          shown = motion::collapsible_clip(
              section, progress, fw::AnyElement(fw::div().flex_shrink(0).child(std::move(built))),
              window, app);
        } else {
          shown = fw::AnyElement(fw::div().hidden().child(std::move(built)));
        }
      }
      // `shown` is still empty when the body was dropped, and then no wrapper is added either.
      if (shown) {
        element.child(fw::AnyElement(
            fw::div().text_color(content_color.value_or(th.text_body)).child(std::move(shown))));
      }
    }

    if (on_reorder) {
      // Held by shared pointer so that every copy of the callback below finds the same cached
      // view.
      auto preview = std::make_shared<std::optional<fw::AnyView>>();
      (void)std::move(element).on_drag<AccordionDragPayload>(
          AccordionDragPayload{self, item.label, i},
          [icon = item.icon, preview](const AccordionDragPayload& p, fw::Window&, fw::App& a) {
            // Made once when the drag starts; it keeps its label and icon for the whole drag.
            if (!*preview) *preview = new_accordion_drag_preview(p, icon, a);
            // Hands out a copy of the view handle and keeps the cached one for the next call.
            return fw::AnyElement(fw::AnyView(**preview));
          });
      // The framework tints by payload type only, so whether this drag counts is decided here.
      if (dragged && dragged->accordion == self && dragged->index != i) {
        fw::StyleRefinement tint;
        tint.background = fw::Fill(fw::with_alpha(th.primary, th.primary.a * 0.1f));
        (void)std::move(element).drag_over<AccordionDragPayload>(std::move(tint));
      }
      (void)std::move(element).on_drop<AccordionDragPayload>(
          [self, i, reorder = on_reorder](const AccordionDragPayload& p, fw::Window& w,
                                          fw::App& a) {
            // Checked again here because any accordion's payload can be dropped. Dropping item 0
            // on item 2 reports (0, 2); dropping an item on itself reports nothing.
            if (p.accordion == self && p.index != i) (*reorder)({p.index, i}, w, a);
          });
    }
    root.child(fw::AnyElement(std::move(element)));
  }

  // One listener on the root serves all triggers, since key events from a focused trigger bubble
  // up to it. Capturing `keys` keeps the handles and flags alive.
  return fw::AnyElement(std::move(root).on_key_down(
      [keys](const fw::KeyDownEvent& e, fw::Window& w, fw::App&) {
        accordion_key_down(keys->triggers, keys->disabled, e, w);
      }));
}

}  // namespace vorl::components
