/*
 * Draws a dropdown menu and a context menu as a trigger box with a floating menu level or a sheet
 * beside it. Each render first gathers the state kept in the window under the menu's id: open
 * value, layout, presence, focus, root state and level registry. Event handlers on the trigger
 * write the anchor point or the highlight flag into the root state and then call the open setter;
 * a later render reads those values to place and build the level. Write the root state before
 * calling the setter. The menu is drawn as long as presence reports it mounted, which outlasts the
 * open value by the exit time.
 */
#include "ui-library/components/menu/root.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>

#include "framework/element/div.h"
#include "ui-library/components/menu/sheet.h"
#include "ui-library/components/overlay/open_state.h"
#include "ui-library/components/overlay/presence.h"
#include "ui-library/theme/design.h"

namespace vorl::components {

namespace {

// 100 ms in nanoseconds. An unsigned 32-bit count of nanoseconds ends near 4.29 s, so neither exit
// time may grow past that.
constexpr std::uint32_t kMenuExitNs = 100'000'000;
// A sheet stays drawn through its drawer's slide out.
constexpr std::uint32_t kMenuSheetExitNs = 500'000'000;
// The floor of menu_max_height: a trigger close to the window's edge, or past it, still gives a
// menu of this height and not a zero or negative one.
constexpr float kMenuMinHeight = 64;
// A sheet's menu leaves the top of the window to the page it came from.
constexpr float kMenuSheetHeightShare = 0.85f;
// Subtracted once when the menu lies above or below its anchor, and twice, for top and bottom,
// when it lies beside it.
constexpr float kMenuEdgeGap = 8;

// The key of a float in the IEEE total order (−0 before +0, NaN last for a positive NaN).
std::int32_t menu_total_order_key(float v) {
  const auto bits = std::bit_cast<std::int32_t>(v);
  // Read as integers, negative floats sort backwards: −2 (0xC0000000) would come after −1
  // (0xBF800000). Flipping all bits but the sign reverses them, and turns −0 into −1, just below
  // the 0 of +0.
  return bits < 0 ? bits ^ 0x7FFFFFFF : bits;
}

// What both roots keep and compute before drawing anything.
struct MenuRootFrame {
  // The open value before `disabled` is applied, together with the setter that the handlers call.
  OpenState open;
  // What rendering goes by: the open value, forced to false for a disabled menu.
  bool is_open = false;
  fw::Entity<FloatingLayout> layout;
  OverlayPresence presence;
  fw::FocusHandle focus;
  fw::Entity<MenuRootState> root;
  fw::Entity<MenuRegistry> registry;
  // Asks the setter for false. use_menu_root fills it for both roots, so they call it without
  // testing it.
  MenuCallback close;
};

// Each piece of state hangs on the menu's id or on a child of it, so two menus in one window need
// different ids. The sheet flag changes nothing here but the exit time.
MenuRootFrame use_menu_root(const fw::ElementId& id, std::optional<bool> open,
                            std::optional<SignalBinding<bool>> binding, bool default_open,
                            OpenSetter on_open_change, bool disabled,
                            std::optional<fw::FocusHandle> focus_target, bool as_sheet,
                            fw::Window& window, fw::App& app) {
  OpenState state = use_controllable_open(id, open, std::move(binding), default_open,
                                          std::move(on_open_change), window, app);
  // Disabling hides the menu without calling the setter, so `state.open` keeps its value and the
  // owner is not told of a change.
  const bool is_open = state.open && !disabled;
  fw::Entity<FloatingLayout> layout = use_floating_layout(id, window, app);
  const OverlayPresence presence =
      use_presence_state(fw::child_id(id, "presence"), is_open,
                         as_sheet ? kMenuSheetExitNs : kMenuExitNs, true, true, window, app);
  const fw::FocusHandle focus = use_overlay_focus(fw::child_id(id, "focus"), is_open, true,
                                                  std::move(focus_target), window, app);
  fw::Entity<MenuRootState> root = new_menu_root_state_entity(id, window, app);
  fw::Entity<MenuRegistry> registry =
      window.with_keyed_state<MenuRegistry>(fw::child_id(id, "registry"), app, MenuRegistry{});
  // Copies the setter out of `state`, which the return statement below moves from. The setter may
  // be empty, and closing then does nothing.
  MenuCallback close = [set_open = state.set_open](fw::Window& w, fw::App& a) {
    if (set_open) set_open(false, w, a);
  };
  return {std::move(state), is_open,  std::move(layout),   presence,
          focus,            std::move(root), std::move(registry), std::move(close)};
}

// Drops a pending long press (the task is released outside the update).
void cancel_long_press(const fw::Entity<MenuRootState>& root, fw::App& app) {
  // Holds the old handle past the end of the update closure. Dropping it can destroy the
  // coroutine's frame, along with the setter and the weak handle stored there.
  std::optional<fw::Task<void>> dropped;
  root.update(app, [&](MenuRootState& s, fw::Context<MenuRootState>&) {
    s.long_press_pending = false;
    dropped = std::exchange(s.long_press_task, std::nullopt);
  });
  dropped.reset();
}

// Call this before the open setter. The `opened_at_pointer` mark tells the next open render of a
// context menu that the point is fresh; without it that render would discard the point and sit at
// the trigger.
void anchor_menu_at(const fw::Entity<MenuRootState>& root, fw::Point at, fw::App& app) {
  root.update(app, [&](MenuRootState& s, fw::Context<MenuRootState>& cx) {
    s.anchor_point = at;
    s.opened_at_pointer = true;
    cx.notify();
  });
}

// The maximum height beside an edge at `near` (the trigger's or the point's): the room on the
// resolved side less the offset and the edge gap, the full height less 16 px beside it.
float menu_max_height(FloatingSide side, float side_offset, float near_top, float near_bottom,
                      const fw::Bounds& area) {
  // With an area from 0 to 600 and an offset of 4, a trigger ending at 500 leaves 600 − 500 − 4 −
  // 8 = 88 below it. One ending at 560 leaves 28, which the floor raises to 64. Beside the trigger
  // it is 600 − 16 = 584.
  float room = area.size.height - 2 * kMenuEdgeGap;
  if (side == FloatingSide::Top) {
    room = near_top - area.origin.y - side_offset - kMenuEdgeGap;
  } else if (side == FloatingSide::Bottom) {
    room = area.origin.y + area.size.height - near_bottom - side_offset - kMenuEdgeGap;
  }
  return std::max(room, kMenuMinHeight);
}

// Covers its parent and keeps the mouse from what lies beneath. It has no handlers of its own;
// each root adds the presses that close or move its menu.
fw::Div menu_blocker(const fw::ElementId& id) {
  return fw::div().id(fw::child_id(id, "blocker")).size_full().block_mouse();
}

// The delay is over: the menu opens at the press unless a newer press or a cancel came between.
void open_menu_at_long_press(const fw::Entity<MenuRootState>& root, fw::Point at,
                             const OpenSetter& set_open, fw::Window& window, fw::App& app) {
  // Carries the verdict out of the update closure, so that the setter runs after the root state
  // has been written and the update is over.
  bool still = false;
  root.update(app, [&](MenuRootState& s, fw::Context<MenuRootState>& cx) {
    // Exact: a newer press, or a cancel, replaced or cleared the origin.
    still = s.long_press_pending && s.long_press_origin.x == at.x && s.long_press_origin.y == at.y;
    if (!still) return;
    s.long_press_pending = false;
    s.long_press_task.reset();  // our own handle: the run finishes, its frame goes at its end
    s.anchor_point = at;
    s.opened_at_pointer = true;
    cx.notify();
  });
  if (still && set_open) set_open(true, window, app);
}

// The parameters are taken by value because the coroutine outlives its caller: references would
// dangle once it suspends at the timer. `target` is a bare pointer, valid only as long as `alive`
// has not expired.
fw::Task<void> finish_long_press(fw::AsyncApp cx, fw::WeakEntity<MenuRootState> root,
                                 std::weak_ptr<const void> alive, fw::Window* target,
                                 fw::Duration delay, fw::Point at, OpenSetter set_open) {
  co_await cx.foreground().timer(delay);
  if (alive.expired()) co_return;  // the window has closed
  static_cast<void>(cx.update([&](fw::App& app) {
    auto strong = root.upgrade();
    // Checked once more inside the update, just before `*target` is used. The weak root also fails
    // to upgrade once the menu's state has been dropped, and the press then ends without opening
    // anything.
    if (!strong || alive.expired()) return;
    open_menu_at_long_press(*strong, at, set_open, *target, app);
  }));
}

void start_long_press(const fw::Entity<MenuRootState>& root, fw::Duration delay, fw::Point at,
                      const OpenSetter& set_open, fw::Window& window, fw::App& app) {
  // A delay of zero or less opens within the press itself, with no task. Any earlier pending press
  // is cancelled first, so its timer can't move the menu afterwards.
  if (delay <= fw::Duration::zero()) {
    cancel_long_press(root, app);
    anchor_menu_at(root, at, app);
    if (set_open) set_open(true, window, app);
    return;
  }
  fw::AsyncApp cx = app.to_async();
  // The task gets a weak handle to the root: the root state stores the task, and a strong one
  // would make the two keep each other alive.
  fw::Task<void> task = cx.foreground().spawn(
      finish_long_press(cx, root.downgrade(), window.lifetime(), &window, delay, at, set_open));
  std::optional<fw::Task<void>> dropped;
  root.update(app, [&](MenuRootState& s, fw::Context<MenuRootState>&) {
    s.long_press_pending = true;
    // The very point handed to the task. open_menu_at_long_press compares the two for exact
    // equality, so rounding or adjusting one of them would stop long presses from opening.
    s.long_press_origin = at;
    // Replaces the task of an earlier press. The old handle leaves the closure in `dropped` and is
    // released after the update, as in cancel_long_press.
    dropped = std::exchange(s.long_press_task, std::move(task));
  });
  dropped.reset();
}

// A primary press on a dropdown trigger toggles, as a pointer opening.
fw::EventHandler<fw::MouseDownEvent> toggle_menu_on_press(fw::Entity<MenuRootState> root,
                                                          OpenSetter set_open, bool is_open) {
  return [root = std::move(root), set_open = std::move(set_open), is_open](
             const fw::MouseDownEvent&, fw::Window& w, fw::App& a) {
    // A pointer opening starts with no item highlighted, even if the last opening came from the
    // keyboard.
    root.update(a, [](MenuRootState& s, fw::Context<MenuRootState>&) {
      s.highlight_first_on_open = false;
    });
    // `is_open` is the value this handler was built with at render, so the press toggles what the
    // user sees drawn.
    if (set_open) set_open(!is_open, w, a);
  };
}

// Down, Enter and Space on the focused trigger open a closed menu from the keyboard; while it is
// open they are the menu's.
fw::EventHandler<fw::KeyDownEvent> open_menu_from_keys(fw::Entity<MenuRootState> root,
                                                       OpenSetter set_open, bool is_open) {
  return [root = std::move(root), set_open = std::move(set_open), is_open](
             const fw::KeyDownEvent& e, fw::Window& w, fw::App& a) {
    const std::string& key = e.keystroke.key;
    // Returning without stopping propagation leaves the key to other handlers, which is how Down
    // or Enter reach the menu while it is open.
    if (is_open || (key != "down" && key != "enter" && key != "space")) return;
    w.stop_propagation();
    // Set before the setter runs, since the render that follows reads it to highlight the first
    // item.
    root.update(
        a, [](MenuRootState& s, fw::Context<MenuRootState>&) { s.highlight_first_on_open = true; });
    if (set_open) set_open(true, w, a);
  };
}

fw::EventHandler<fw::MouseDownEvent> open_context_menu_at_pointer(fw::Entity<MenuRootState> root,
                                                                  OpenSetter set_open) {
  return [root = std::move(root), set_open = std::move(set_open)](const fw::MouseDownEvent& e,
                                                                   fw::Window& w, fw::App& a) {
    // The anchor goes first, so the open render already finds the press position and its pointer
    // mark.
    anchor_menu_at(root, e.position, a);
    if (set_open) set_open(true, w, a);
  };
}

// The platform's pointer gesture over the trigger area: at its begin, unless another handler
// already took it, the menu opens at the gesture and owns it until it ends.
fw::EventHandler<fw::PointerGestureEvent> open_context_menu_on_gesture(
    fw::Entity<MenuRootState> root, OpenSetter set_open) {
  return [root = std::move(root), set_open = std::move(set_open)](
             const fw::PointerGestureEvent& e, fw::Window& w, fw::App& a) {
    // An owned gesture is left alone and still propagates. With one trigger area inside another,
    // the first handler to run claims the gesture and the other then returns here.
    if (e.phase != fw::PointerGestureEvent::Phase::Begin || w.gesture_owner()) return;
    anchor_menu_at(root, e.position, a);
    w.set_gesture_owner(root.id());
    w.stop_propagation();
    if (set_open) set_open(true, w, a);
  };
}

fw::EventHandler<fw::MouseMoveEvent> cancel_long_press_on_move(fw::Entity<MenuRootState> root) {
  return [root = std::move(root)](const fw::MouseMoveEvent& e, fw::Window&, fw::App& a) {
    const MenuRootState& s = root.read(a);
    if (!s.long_press_pending) return;
    // Copied before the cancel below, which updates the very state that `s` refers to.
    const fw::Point origin = s.long_press_origin;
    // Straight-line distance from the press: 3 across and 4 down count as 5. A distance equal to
    // the slop still keeps the press, so a slight tremor of the hand does not cancel it.
    if (std::hypot(e.position.x - origin.x, e.position.y - origin.y) > kMenuLongPressSlop) {
      cancel_long_press(root, a);
    }
  };
}

fw::EventHandler<fw::MouseUpEvent> cancel_long_press_on_release(fw::Entity<MenuRootState> root) {
  return [root = std::move(root)](const fw::MouseUpEvent&, fw::Window&, fw::App& a) {
    // Harmless when no press is pending: the exchange then yields an empty optional and nothing is
    // released.
    cancel_long_press(root, a);
  };
}

// An open context menu moves to `at` when the trigger as last laid out holds it, and closes
// otherwise.
void reanchor_or_close(const fw::Entity<MenuRootState>& root,
                       const fw::Entity<FloatingLayout>& layout, fw::Point at,
                       const MenuCallback& close, fw::Window& w, fw::App& a) {
  // Empty bounds count as a miss, so without a laid-out trigger the menu closes. Moving does not
  // call the setter; the notification in anchor_menu_at is what brings the new point to the
  // screen.
  const auto t = trigger_in_window(layout.read(a));
  if (t && t->contains(at)) {
    anchor_menu_at(root, at, a);
  } else if (close) {
    close(w, a);
  }
}

// On the blocker: inside the trigger area the menu moves to the press, elsewhere it closes.
fw::EventHandler<fw::MouseDownEvent> context_menu_blocker_secondary_press(
    fw::Entity<MenuRootState> root, fw::Entity<FloatingLayout> layout, MenuCallback close) {
  return [root = std::move(root), layout = std::move(layout), close = std::move(close)](
             const fw::MouseDownEvent& e, fw::Window& w, fw::App& a) {
    reanchor_or_close(root, layout, e.position, close, w, a);
  };
}

// The secondary release over the trigger area of an open menu with `right_release`: the menu
// follows the pointer to where the button came up.
fw::EventHandler<fw::MouseUpEvent> reanchor_on_right_release(fw::Entity<MenuRootState> root,
                                                             fw::Entity<FloatingLayout> layout,
                                                             MenuCallback close) {
  return [root = std::move(root), layout = std::move(layout), close = std::move(close)](
             const fw::MouseUpEvent& e, fw::Window& w, fw::App& a) {
    reanchor_or_close(root, layout, e.position, close, w, a);
  };
}

// The box the trigger is drawn in, named under the menu's id.
fw::Div menu_trigger_box(const fw::ElementId& id, bool shrinkable) {
  fw::Div box = fw::div().id(fw::child_id(id, "trigger"));
  if (shrinkable) box = fw::Div(std::move(box).min_w(fw::px(0)));
  return box;
}

// The menu's own element `wrapper` around its trigger box.
fw::Div menu_wrapper(fw::Div wrapper, fw::Div trigger_box, bool shrinkable) {
  // The wrapper gets the same zero minimum as the trigger box, so that neither of the two holds
  // the width up.
  if (shrinkable) wrapper = fw::Div(std::move(wrapper).min_w(fw::px(0)));
  wrapper.child(std::move(trigger_box));
  return wrapper;
}

}  // namespace

namespace {

// The root level in a sheet: no trigger-bound limits and no outside-press listener (the drawer's
// backdrop takes those presses, and the handle strip lies outside the level).
fw::AnyElement render_sheet_root(const fw::ElementId& id, MenuContentOptions content,
                                 const MenuRootFrame& f, fw::App& app, fw::Window& window) {
  MenuLevelOptions options;
  options.outside_press = false;
  // A window 1000 high gives a limit of 850. The content's own maximum can still lower it when the
  // level is built.
  options.max_height = kMenuSheetHeightShare * window.viewport_size().height;
  options.focus = f.focus;
  // Both roots settle this flag in the root state before they get here, so the sheet highlights
  // its first item under the same conditions as the floating menu.
  options.highlight_first = f.root.read(app).highlight_first_on_open;
  options.close = f.close;
  MenuLevel level = build_root_menu_level(std::move(content), std::move(options), f.registry);
  return render_menu_sheet(id, f.is_open, f.open.set_open, f.root, std::move(level), window, app);
}

}  // namespace

MenuContentOptions new_menu_props_with_id(fw::ElementId id) {
  MenuContentOptions content{.id = std::move(id)};
  return content;
}

MenuContentOptions new_menu_props_with_string_id(std::string id) {
  return new_menu_props_with_id(fw::ElementId(std::move(id)));
}

MenuContentOptions new_menu_props_with_static_id(fw::StaticText id) {
  return new_menu_props_with_id(fw::ElementId(id));
}

// An empty limit means none, so the other one wins, and two empty ones stay empty. Of 300 and 200
// the result is 200. Comparing by total order keeps a NaN from making the answer depend on the
// argument order; a positive NaN sorts last and loses to any number.
std::optional<float> smaller_menu_height(std::optional<float> a, std::optional<float> b) {
  if (!a) return b;
  if (!b) return a;
  return menu_total_order_key(*b) < menu_total_order_key(*a) ? b : a;
}

// Takes the content apart: callbacks, icons and slots go into one shared block, while groups,
// limits and focus go to the root level itself. Both arguments are moved from, so callers must
// read what they need beforehand.
MenuLevel build_root_menu_level(MenuContentOptions content, MenuLevelOptions options,
                                std::optional<fw::Entity<MenuRegistry>> registry) {
  auto shared = std::make_shared<MenuShared>();
  shared->size = content.size;
  shared->slots = std::move(content.item_builders);
  // The content's own minimum goes into the shared block even when the options give the root level
  // another one, such as the trigger's width.
  shared->min_width = content.min_width;
  shared->checked_icon = std::move(content.checked_icon);
  shared->loading_icon = std::move(content.loading_icon);
  shared->external_icon = std::move(content.external_icon);
  shared->search_term = std::move(content.search_term);
  shared->empty = std::move(content.no_match_builder);
  shared->content_top = std::move(content.content_top);
  shared->content_bottom = std::move(content.content_bottom);
  shared->close_menu = std::move(options.close);
  shared->on_select = std::move(content.on_select);
  shared->on_search_change = std::move(content.on_search_term_change);
  shared->registry = std::move(registry);

  MenuLevel level(std::move(content.id));
  level.groups = std::move(content.groups);
  level.filter_fields = std::move(content.filter_fields);
  level.max_height = smaller_menu_height(options.max_height, content.max_height);
  // The caller's width wins over the content's; it is not the larger of the two.
  level.min_width = options.min_width ? options.min_width : content.min_width;
  level.focus_handle = std::move(options.focus);
  // With search disabled the level keeps its default, and the search supplied with the content is
  // not used.
  if (!content.search_disabled) level.search = std::move(content.search);
  level.label = std::move(content.accessible_label);
  level.shared = std::move(shared);
  level.extra = std::move(options.arrow);
  // The trigger bounds may be empty here: a context menu sets none, and neither does a dropdown
  // that is closing.
  if (options.outside_press) level.outside_press = MenuOutsidePress{options.trigger};
  level.opacity = options.opacity;
  level.ignore_filter = content.ignore_filter;
  level.highlight_first = options.highlight_first;
  return level;
}

// Wraps from the inside out: the content goes into an element anchored to the trigger, and that
// into a deferred layer at popover level.
fw::AnyElement render_menu_layer(const FloatingPlacement& placement,
                                 std::optional<fw::Size> trigger_size, fw::AnyElement content,
                                 const fw::Entity<FloatingLayout>& layout) {
  return wrap_in_deferred_layer(
      append_menu_content(trigger_anchored_element(placement, trigger_size), std::move(content),
                          layout),
      kLayerPopover);
}

fw::Anchored append_menu_content(fw::Anchored anchored, fw::AnyElement content,
                                 const fw::Entity<FloatingLayout>& layout) {
  return append_floating_content(std::move(anchored), std::move(content), layout);
}

// The state is kept by the window and not by the menu object, which each render consumes. The
// default value serves as the starting state for an id that has none yet.
fw::Entity<MenuRootState> new_menu_root_state_entity(const fw::ElementId& menu_id,
                                                     fw::Window& window, fw::App& app) {
  return window.with_keyed_state<MenuRootState>(fw::child_id(menu_id, "root"), app,
                                                MenuRootState{});
}

DropdownMenu::DropdownMenu(fw::ElementId id, fw::AnyElement trigger, MenuContentOptions content)
    : content(std::move(content)), id(std::move(id)), trigger(std::move(trigger)) {}

DropdownMenu menu_with_trigger(std::string id, fw::AnyElement trigger, MenuContentOptions content) {
  return DropdownMenu(fw::ElementId(std::move(id)), std::move(trigger), std::move(content));
}

// Callable on an rvalue only, as it moves the trigger, content and callbacks out of the object. It
// settles the highlight flag, builds the trigger, and returns early when nothing is mounted or
// when the menu is a sheet; otherwise it resolves the placement and adds the floating level.
fw::AnyElement DropdownMenu::render(fw::Window& window, fw::App& app) && {
  const bool as_sheet = menu_uses_sheet(sheet, window, app);
  MenuRootFrame f =
      use_menu_root(id, open, std::move(open_binding), default_open, std::move(on_open_change),
                    disabled, focus_target, as_sheet, window, app);
  f.root.update(app, [&](MenuRootState& s, fw::Context<MenuRootState>&) {
    // Closing clears the flag, so the next opening starts fresh. While the menu is open the flag
    // keeps what the press or key handler wrote, unless `keyboard_highlight` forces it on.
    if (!f.is_open) {
      s.highlight_first_on_open = false;
    } else if (keyboard_highlight) {
      s.highlight_first_on_open = true;
    }
  });

  fw::Div trigger_box = menu_trigger_box(id, shrinkable_trigger);
  if (!disabled) {
    trigger_box =
        fw::Div(std::move(trigger_box)
                    .on_mouse_down(fw::MouseButton::Left,
                                   toggle_menu_on_press(f.root, f.open.set_open, f.is_open))
                    .on_key_down(open_menu_from_keys(f.root, f.open.set_open, f.is_open)));
  }
  trigger_box.child(std::move(trigger));

  fw::Div wrapper = menu_wrapper(
      fw::div().id(id).relative().on_children_bounds(record_trigger_bounds(f.layout, f.is_open)),
      std::move(trigger_box), shrinkable_trigger);
  // Sheet state is dropped both when the menu has gone and when it is now drawn floating, so a
  // later sheet does not pick up stale state.
  if (!f.presence.mounted || !as_sheet) forget_menu_sheet(f.root, app);
  // The code below also runs while the menu is leaving, when it is mounted but `is_open` is
  // already false. That is why `is_open` is tested again further down.
  if (!f.presence.mounted) return wrapper;

  // Emptied on each render that draws the menu, so that levels from the previous one do not linger
  // in the registry.
  f.registry.update(app, [](MenuRegistry& r, fw::Context<MenuRegistry>&) { r.levels.clear(); });
  if (as_sheet) {
    wrapper.child(render_sheet_root(id, std::move(content), f, app, window));
    return wrapper;
  }
  const theme::ResolvedTheme& theme = theme::current_resolved_theme(app);
  const FloatingLayout& l = f.layout.read(app);
  const fw::Bounds area = floating_boundary(window);
  const FloatingPlacement request = mirror_floating_alignment(
      FloatingPlacement{side_offset, align_offset, side, align}, window.layout_direction());
  // The resolved side can differ from the requested one. The height limit, the arrow and the
  // motion must all use the resolved placement to agree with where the menu lands.
  const FloatingPlacement resolved = resolve_floating_placement(request, l, area);
  const std::optional<fw::Bounds> trigger_bounds = trigger_in_window(l);
  MenuLevelOptions options;
  // Without known trigger bounds no limit is set here, and the content's own maximum height is the
  // one that applies.
  if (trigger_bounds) {
    options.max_height =
        menu_max_height(resolved.side, resolved.side_offset, trigger_bounds->origin.y,
                        trigger_bounds->origin.y + trigger_bounds->size.height, area);
    if (match_trigger_width) options.min_width = trigger_bounds->size.width;
  }
  // Modal and non-modal menus close by different means: a modal one through its blocker, any other
  // through the level's outside-press listener.
  options.outside_press = !modal;
  // The trigger toggles the menu itself, so the outside-press listener is told where the trigger
  // lies.
  if (f.is_open && !modal) options.trigger = trigger_bounds;
  options.arrow = render_floating_arrow(arrow, resolved, theme, l);
  options.floating_level_callback = floating_level_callback;
  options.focus = f.focus;
  options.highlight_first = f.root.read(app).highlight_first_on_open;
  options.close = f.close;
  MenuLevel level = build_root_menu_level(std::move(content), std::move(options), f.registry);

  // The blocker goes as soon as the menu closes, not at the end of its exit, so the page takes
  // presses again while the menu fades.
  if (modal && f.is_open) {
    auto close = f.close;
    wrapper.child(render_blocker_layer(
        menu_blocker(id)
            .on_mouse_down(fw::MouseButton::Left,
                           [close](const fw::MouseDownEvent&, fw::Window& w, fw::App& a) {
                             close(w, a);
                           })
            .on_mouse_down(fw::MouseButton::Right,
                           [close](const fw::MouseDownEvent&, fw::Window& w, fw::App& a) {
                             close(w, a);
                           }),
        window));
  }
  fw::AnyElement moving =
      animate_floating_content(f.presence, fw::AnyElement(std::move(level)),
                               fw::child_id(id, "content-motion"), resolved.side);
  std::optional<fw::Size> trigger_size;
  if (l.trigger) trigger_size = l.trigger->size;
  wrapper.child(render_menu_layer(resolved, trigger_size, std::move(moving), f.layout));
  return wrapper;
}

ContextMenu::ContextMenu(fw::ElementId id, fw::AnyElement trigger, MenuContentOptions content)
    : content(std::move(content)), id(std::move(id)), trigger(std::move(trigger)) {}

// Works as the dropdown's render does, but the menu may hang on a point. An explicit `position`
// comes first, then the anchor stored by a press or gesture, and with neither the menu sits at its
// trigger.
fw::AnyElement ContextMenu::render(fw::Window& window, fw::App& app) && {
  const bool as_sheet = menu_uses_sheet(sheet, window, app);
  MenuRootFrame f =
      use_menu_root(id, open, std::move(open_binding), default_open, std::move(on_open_change),
                    disabled, std::nullopt, as_sheet, window, app);
  // A menu opened without a fresh pointer anchor (by its owner) sits at its trigger; opening by
  // any means ends a pending long press.
  if (f.is_open) {
    f.root.update(app, [&](MenuRootState& s, fw::Context<MenuRootState>&) {
      // This test must come before the two writes below. After a right press the pointer mark is
      // set and the anchor stays; later renders keep it because `open_seen` is true. When the
      // owner opens the menu both are false, and the point left from an earlier opening is
      // dropped.
      if (!s.open_seen && !s.opened_at_pointer) s.anchor_point.reset();
      s.opened_at_pointer = false;
      s.open_seen = true;
    });
    cancel_long_press(f.root, app);
  } else {
    // The anchor point is left in place, since the closing menu is still drawn at it. Clearing
    // `open_seen` makes the next open render count as a new opening.
    f.root.update(app, [&](MenuRootState& s, fw::Context<MenuRootState>&) {
      s.opened_at_pointer = false;
      s.open_seen = false;
    });
    // A closed, enabled menu keeps its pending press, because the timer normally runs while the
    // menu is closed; cancelling on each such render would end long presses early.
    if (disabled) cancel_long_press(f.root, app);
  }

  fw::Div trigger_box = fw::div().id(fw::child_id(id, "trigger"));
  if (fill_trigger) trigger_box = fw::Div(std::move(trigger_box).size_full());
  if (!disabled) {
    trigger_box =
        fw::Div(std::move(trigger_box)
                    .on_mouse_down(fw::MouseButton::Right,
                                   open_context_menu_at_pointer(f.root, f.open.set_open))
                    .on_pointer_gesture(open_context_menu_on_gesture(f.root, f.open.set_open)));
    // Attached just while the menu is open, so the release moves or closes a menu that a press has
    // already opened.
    if (f.is_open && right_release) {
      trigger_box = fw::Div(std::move(trigger_box)
                                .on_mouse_up(fw::MouseButton::Right,
                                             reanchor_on_right_release(f.root, f.layout, f.close)));
    }
    // Long press is offered just while the menu is closed and a delay is set. A release is watched
    // both over the trigger and outside it, so letting go elsewhere also cancels.
    if (!f.is_open && long_press_delay) {
      trigger_box = fw::Div(
          std::move(trigger_box)
              .on_mouse_down(fw::MouseButton::Left,
                             [root = f.root, set_open = f.open.set_open, delay = *long_press_delay](
                                 const fw::MouseDownEvent& e, fw::Window& w, fw::App& a) {
                               start_long_press(root, delay, e.position, set_open, w, a);
                             })
              .on_mouse_up(fw::MouseButton::Left, cancel_long_press_on_release(f.root))
              .on_mouse_up_out(fw::MouseButton::Left, cancel_long_press_on_release(f.root))
              .on_mouse_move(cancel_long_press_on_move(f.root)));
    }
  }
  trigger_box.child(std::move(trigger));

  fw::Div wrapper =
      fw::div().id(id).relative().on_children_bounds(record_trigger_bounds(f.layout, f.is_open));
  if (fill_trigger) wrapper = fw::Div(std::move(wrapper).size_full());
  wrapper.child(std::move(trigger_box));
  if (!f.presence.mounted || !as_sheet) forget_menu_sheet(f.root, app);
  if (!f.presence.mounted) return wrapper;

  f.registry.update(app, [](MenuRegistry& r, fw::Context<MenuRegistry>&) { r.levels.clear(); });
  if (as_sheet) {
    wrapper.child(render_sheet_root(id, std::move(content), f, app, window));
    return wrapper;
  }
  const FloatingLayout& l = f.layout.read(app);
  const fw::Bounds area = floating_boundary(window);
  const FloatingPlacement request = mirror_floating_alignment(
      FloatingPlacement{side_offset, align_offset, side, align}, window.layout_direction());
  const std::optional<fw::Point> point = position ? position : f.root.read(app).anchor_point;
  FloatingPlacement resolved = request;
  MenuLevelOptions options;
  if (point) {
    // The point stands for a trigger of no size.
    FloatingLayout at_point;
    at_point.trigger = fw::Bounds{*point, {0, 0}};
    // Carries over the recorded content layout, so that the placement around the point is resolved
    // with the menu's own extent.
    at_point.content = l.content;
    resolved = resolve_floating_placement(request, at_point, area);
    // The point serves as both top and bottom edge. At y = 300 in an area from 0 to 600, opening
    // down with no offset, the limit is 600 − 300 − 8 = 292.
    options.max_height = menu_max_height(resolved.side, resolved.side_offset, point->y, point->y, area);
  } else {
    resolved = resolve_floating_placement(request, l, area);
    if (auto t = trigger_in_window(l)) {
      options.max_height = menu_max_height(resolved.side, resolved.side_offset, t->origin.y,
                                           t->origin.y + t->size.height, area);
    }
  }
  options.outside_press = !modal;
  options.focus = f.focus;
  options.highlight_first = f.root.read(app).highlight_first_on_open;
  options.close = f.close;
  MenuLevel level = build_root_menu_level(std::move(content), std::move(options), f.registry);

  // Unlike the dropdown's blocker, a right press here can move the menu: inside the trigger area
  // it re-anchors. The blocker has to do this itself, as it covers the trigger's own handler.
  if (modal && f.is_open) {
    auto close = f.close;
    wrapper.child(render_blocker_layer(
        menu_blocker(id)
            .on_mouse_down(fw::MouseButton::Left,
                           [close](const fw::MouseDownEvent&, fw::Window& w, fw::App& a) {
                             close(w, a);
                           })
            .on_mouse_down(fw::MouseButton::Right,
                           context_menu_blocker_secondary_press(f.root, f.layout, close)),
        window));
  }
  fw::AnyElement moving =
      animate_floating_content(f.presence, fw::AnyElement(std::move(level)),
                               fw::child_id(id, "content-motion"), resolved.side);
  // The same choice as for the placement above: a menu resolved around a point must also be
  // anchored to that point, not to the trigger.
  if (point) {
    wrapper.child(wrap_in_deferred_layer(
        append_menu_content(point_anchored_element(*point, resolved), std::move(moving), f.layout),
        kLayerPopover));
  } else {
    std::optional<fw::Size> trigger_size;
    if (l.trigger) trigger_size = l.trigger->size;
    wrapper.child(render_menu_layer(resolved, trigger_size, std::move(moving), f.layout));
  }
  return wrapper;
}

}  // namespace vorl::components
