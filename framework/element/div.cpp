#include "framework/element/div.h"

#include <fmt/core.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <unordered_map>
#include <utility>
#include <variant>

#include "framework/async/executor.h"
#include "framework/diag/panic.h"
#include "framework/element/layers.h"
#include "framework/window/window.h"

namespace fw {
namespace {

// Hover flags alive in the process, in every window. While there are none, no div can have been
// told of a hover, and a div not hovered need not look for its flag: most hover listeners (every
// link's) are never told anything. Atomic because a dropped state may be freed off the UI thread.
std::atomic<std::size_t> live_hover_flags{0};

struct CountedHoverFlag {
  bool told = false;
  CountedHoverFlag() { live_hover_flags.fetch_add(1, std::memory_order_relaxed); }
  ~CountedHoverFlag() { live_hover_flags.fetch_sub(1, std::memory_order_relaxed); }
  CountedHoverFlag(const CountedHoverFlag&) = delete;
  CountedHoverFlag& operator=(const CountedHoverFlag&) = delete;
};

// What a div was last told of its hover; shared with the window's watch for quiet listeners.
std::shared_ptr<bool> make_hover_flag() {
  auto owner = std::make_shared<CountedHoverFlag>();
  return std::shared_ptr<bool>(owner, &owner->told);
}

// The clip a div puts on its children: its bounds on each axis that does not overflow visibly.
std::optional<Bounds> child_mask(const Style& style, const Bounds& bounds) {
  bool x = style.layout.overflow_x != layout::Overflow::Visible;
  bool y = style.layout.overflow_y != layout::Overflow::Visible;
  if (!x && !y) return std::nullopt;
  constexpr float kFar = 1e9f;
  Bounds mask = bounds;
  if (!x) {
    mask.origin.x = -kFar;
    mask.size.width = 2 * kFar;
  }
  if (!y) {
    mask.origin.y = -kFar;
    mask.size.height = 2 * kFar;
  }
  return mask;
}

// Where the div rounds the clip it puts on its children: its padding box (inside its borders)
// with the radii of the borders' inner edge. The clip's rectangle is that box too on each axis
// it clips. None without radii.
std::optional<std::pair<Bounds, Corners<float>>> rounded_child_mask(const Style& style,
                                                                    const Bounds& bounds,
                                                                    Bounds& mask) {
  if (style.corner_radii == Corners<float>{}) return std::nullopt;
  const Edges<float>& w = style.layout.border;
  const float left = std::max(0.0f, w.left), top = std::max(0.0f, w.top);
  const Bounds box{{bounds.origin.x + left, bounds.origin.y + top},
                   {std::max(0.0f, bounds.size.width - left - std::max(0.0f, w.right)),
                    std::max(0.0f, bounds.size.height - top - std::max(0.0f, w.bottom))}};
  const Corners<float> radii = inner_radii(style.corner_radii, bounds.size, w);
  if (radii == Corners<float>{}) return std::nullopt;
  if (style.layout.overflow_x != layout::Overflow::Visible) {
    mask.origin.x = box.origin.x;
    mask.size.width = box.size.width;
  }
  if (style.layout.overflow_y != layout::Overflow::Visible) {
    mask.origin.y = box.origin.y;
    mask.size.height = box.size.height;
  }
  return std::pair{box, radii};
}

// The element tooltip of each window: whose it is, since when the pointer rests there, and
// whether it shows. Kept app-wide because the rest outlives frames and one window has one.
struct TooltipRest {
  GlobalElementId owner;
  Instant since{};
  std::uint64_t painted_frame = 0;
  bool dismissed = false;  // a button was pressed; back only after the pointer left
  bool shown = false;
  std::shared_ptr<Task<void>> wake;
};
struct ElementTooltips {
  std::unordered_map<const Window*, TooltipRest> windows;
};

Task<void> wake_for_tooltip(AsyncApp cx, std::weak_ptr<const void> alive, Window* window,
                            Duration delay) {
  co_await cx.foreground().timer(delay);
  if (alive.expired()) co_return;
  static_cast<void>(cx.update([&](App&) {
    if (!alive.expired()) window->refresh();
  }));
}

// Whether a text refinement sets anything, without building an empty one to compare with (this
// runs for every div in each phase).
bool sets_text(const TextStyleRefinement& t) {
  return t.font_family || t.font_features || t.font_fallbacks || t.font_weight || t.font_style ||
         t.color || t.font_size || t.line_height || t.white_space || t.truncation || t.line_clamp ||
         t.align || t.underline || t.strikethrough;
}
static_assert(sizeof(TextStyleRefinement) == 232, "sets_text names every field of the refinement");
const TextStyleRefinement* own_text(const Style& s) {
  return sets_text(s.text) ? &s.text : nullptr;
}

// Whether a hover look changes only how the div's own box is painted, so it can be painted as a
// variant: no opacity, transform, radius (the children's clip) or text change.
bool recolours_box_only(const StyleRefinement& r) {
  return !r.opacity && !r.transform && !sets_text(r.text) &&
         r.corner_radii == Corners<std::optional<float>>{};
}

bool same_box(const Style& a, const Style& b) {
  return a.background == b.background && a.border_color == b.border_color &&
         a.border_style == b.border_style && a.box_shadow == b.box_shadow;
}

}  // namespace

layout::NodeId Div::request_layout(Window& window, App& app) {
  style_.emplace<Style>(to_style(std::move(std::get<StyleRefinement>(style_))));
  if (Seldom* sp = seldom_part(); sp && sp->tooltip && id_) {
    auto& slots = app.global_or_default<ElementTooltips>().windows;
    auto rest = slots.find(&window);
    const bool owns = rest != slots.end() && rest->second.owner == window.current_global_id();
    // The pointer rests on it: its paint keeps or ends that rest.
    if (owns) window.hold_prepaint();
    if (owns && rest->second.shown) {
      children_.push_back(AnyElement(deferred(
          AnyElement(anchored()
                         .absolute()
                         .left(percent(50))
                         .top(percent(100))
                         .anchor(AnchorCorner::TopCenter)
                         .offset({0, 8})
                         .child((*sp->tooltip->second)(window, app))),
          3)));
    }
  }
  if (holds_prepaint(window)) window.hold_prepaint();
  // The children's nodes go on one list shared by the nested requests (each takes its own off
  // the end before returning), so a div allocates no list of its own.
  thread_local std::vector<layout::NodeId> nodes;
  const std::size_t mark = nodes.size();
  window.with_direction(resolved().layout.direction, [&] {
    window.with_text_style(own_text(resolved()), [&] {
      for (auto& c : children_) {
        layout::NodeId child = c.request_layout(window, app);
        nodes.push_back(child);
      }
    });
  });
  struct Release {
    std::vector<layout::NodeId>& list;
    std::size_t mark;
    ~Release() { list.resize(mark); }
  } release{nodes, mark};
  if (resolved().layout.display == layout::Display::None) {
    // Built but not laid out: the children's nodes stay detached and nothing is drawn.
    if (id_) window.keep_element_states(window.current_global_id());
    return window.request_layout(resolved(), {});
  }
  node_ = window.request_layout(resolved(), std::span(nodes).subspan(mark));
  return node_;
}

// ---- Input ----------------------------------------------------------------------------------

namespace {

// A pointer listener of one event type (and button) out of the window's listeners.
template <class E>
InputListener typed(EventHandler<E> f, std::optional<MouseButton> button = std::nullopt) {
  return [f = std::move(f), button](const PlatformInput& input, DispatchPhase, Window& w,
                                    App& a) mutable {
    const E* e = std::get_if<E>(&input);
    if (!e) return;
    if constexpr (requires { e->button; }) {
      if (button && e->button != *button) return;
    } else {
      static_cast<void>(button);  // events without a button take any
    }
    f(*e, w, a);
  };
}

template <class E>
InputListener typed_key(EventHandler<E> f) {
  return [f = std::move(f)](const PlatformInput& input, DispatchPhase, Window& w, App& a) mutable {
    if (const E* e = std::get_if<E>(&input)) f(*e, w, a);
  };
}

}  // namespace

const accessibility::Properties* Div::accessibility_properties() const {
  return rare_ ? rare_->accessibility.get() : nullptr;
}

Div&& Div::add_mouse(std::optional<DispatchPhase> phase, bool over, InputListener f) && {
  rare().mouse.push_back({phase, over, std::move(f)});
  return std::move(*this);
}

Div&& Div::on_mouse_down(MouseButton button, EventHandler<MouseDownEvent> f) && {
  return std::move(*this).add_mouse(DispatchPhase::Bubble, true, typed(std::move(f), button));
}
Div&& Div::capture_mouse_down(MouseButton button, EventHandler<MouseDownEvent> f) && {
  return std::move(*this).add_mouse(DispatchPhase::Capture, true, typed(std::move(f), button));
}
Div&& Div::capture_pointer(InputListener f) && {
  return std::move(*this).add_mouse(DispatchPhase::Capture, true, std::move(f));
}
Div&& Div::on_mouse_up(MouseButton button, EventHandler<MouseUpEvent> f) && {
  return std::move(*this).add_mouse(DispatchPhase::Bubble, true, typed(std::move(f), button));
}
Div&& Div::capture_mouse_up(MouseButton button, EventHandler<MouseUpEvent> f) && {
  return std::move(*this).add_mouse(DispatchPhase::Capture, true, typed(std::move(f), button));
}
Div&& Div::on_mouse_move(EventHandler<MouseMoveEvent> f) && {
  return std::move(*this).add_mouse(DispatchPhase::Bubble, true, typed(std::move(f)));
}
Div&& Div::on_scroll_wheel(EventHandler<ScrollWheelEvent> f) && {
  return std::move(*this).add_mouse(DispatchPhase::Bubble, true, typed(std::move(f)));
}
Div&& Div::capture_scroll_wheel(EventHandler<ScrollWheelEvent> f) && {
  return std::move(*this).add_mouse(DispatchPhase::Capture, true, typed(std::move(f)));
}
Div&& Div::on_pinch(EventHandler<PinchEvent> f) && {
  return std::move(*this).add_mouse(DispatchPhase::Bubble, true, typed(std::move(f)));
}
Div&& Div::on_pointer_gesture(EventHandler<PointerGestureEvent> f) && {
  return std::move(*this).add_mouse(DispatchPhase::Bubble, true, typed(std::move(f)));
}
Div&& Div::on_any_mouse_event(InputListener f) && {
  return std::move(*this).add_mouse(std::nullopt, false, std::move(f));
}
// The `_out` listeners test the hover themselves: they want the events the div does not get.
Div&& Div::on_mouse_down_out(EventHandler<MouseDownEvent> f) && {
  auto& r = rare();
  r.mouse.push_back({DispatchPhase::Capture, false, typed(std::move(f))});
  r.outside.push_back(r.mouse.size() - 1);
  return std::move(*this);
}
Div&& Div::on_mouse_up_out(MouseButton button, EventHandler<MouseUpEvent> f) && {
  auto& r = rare();
  r.mouse.push_back({DispatchPhase::Capture, false, typed(std::move(f), button)});
  r.outside.push_back(r.mouse.size() - 1);
  return std::move(*this);
}
Div&& Div::on_click(EventHandler<ClickEvent> f) && {
  clicks().click = std::move(f);
  return std::move(*this);
}
Div&& Div::on_aux_click(EventHandler<ClickEvent> f) && {
  clicks().aux = std::move(f);
  return std::move(*this);
}
Div&& Div::on_hover(HoverHandler f) && {
  return (rare().on_hover = std::move(f), std::move(*this));
}
Div&& Div::on_key_down(EventHandler<KeyDownEvent> f) && {
  seldom().keys.emplace_back(DispatchPhase::Bubble, typed_key(std::move(f)));
  return std::move(*this);
}
Div&& Div::capture_key_down(EventHandler<KeyDownEvent> f) && {
  seldom().keys.emplace_back(DispatchPhase::Capture, typed_key(std::move(f)));
  return std::move(*this);
}
Div&& Div::on_key_up(EventHandler<KeyUpEvent> f) && {
  seldom().keys.emplace_back(DispatchPhase::Bubble, typed_key(std::move(f)));
  return std::move(*this);
}
Div&& Div::capture_key_up(EventHandler<KeyUpEvent> f) && {
  seldom().keys.emplace_back(DispatchPhase::Capture, typed_key(std::move(f)));
  return std::move(*this);
}
Div&& Div::on_action(std::string action, ActionListener f) && {
  seldom().actions.emplace_back(std::move(action), DispatchPhase::Bubble, std::move(f));
  return std::move(*this);
}
Div&& Div::capture_action(std::string action, ActionListener f) && {
  seldom().actions.emplace_back(std::move(action), DispatchPhase::Capture, std::move(f));
  return std::move(*this);
}

Div&& Div::tooltip(Duration delay, std::function<AnyElement(Window&, App&)> build) && {
  seldom().tooltip.emplace(delay, std::make_shared<const std::function<AnyElement(Window&, App&)>>(
                              std::move(build)));
  return std::move(*this);
}

bool Div::takes_input() const {
  if (scrolls()) return true;
  if (!rare_) return false;
  const Rare& r = *rare_;
  if (!r.mouse.empty() || r.clicks || r.on_hover || r.focus) return true;
  const Seldom* s = r.seldom.get();
  return s && (s->tooltip || s->drag || !s->drops.empty() || !s->drag_over.empty() ||
               !s->drag_moves.empty());
}

bool Div::scrolls() const {
  return (resolved().layout.overflow_x == layout::Overflow::Scroll ||
          resolved().layout.overflow_y == layout::Overflow::Scroll) &&
         ((seldom_part() && seldom_part()->scroll) || id_);
}

namespace {

// A left press focuses the innermost focusable element under it; those around it leave it.
void focus_on_press(const PlatformInput& input, const FocusHandle& handle, Window& w) {
  auto* down = std::get_if<MouseDownEvent>(&input);
  if (!down || down->button != MouseButton::Left || w.default_prevented()) return;
  w.focus(handle);
  w.prevent_default();
}

}  // namespace

// Registers the div's pointer listeners. Bubble listeners run in reverse registration order, so
// the focus-on-press default (registered first, or last in the click listener) runs after the
// div's own listeners, and the wheel's scrolling (registered last) runs before them.
void Div::register_input(const Bounds& bounds, Window& window) {
  HitboxId hitbox = *hitbox_;
  Rare& r = rare();
  Seldom* s = r.seldom.get();
  // A clickable div's press focuses it from the click listener, one listener fewer a frame.
  if (r.focus && !r.clicks) {
    window.on_mouse_event(
        [handle = *r.focus](const PlatformInput& input, DispatchPhase, Window& w, App&) {
          focus_on_press(input, handle, w);
        },
        hitbox, DispatchPhase::Bubble);
  }
  if (s && s->tooltip && id_) {
    window.on_mouse_event(
        [gid = window.shared_global_id()](const PlatformInput& input, DispatchPhase, Window& w,
                                          App& a) {
          if (!std::holds_alternative<MouseDownEvent>(input)) return;
          auto& slots = a.global_or_default<ElementTooltips>().windows;
          auto rest = slots.find(&w);
          if (rest == slots.end() || rest->second.owner != *gid) return;
          rest->second.dismissed = true;
          if (std::exchange(rest->second.shown, false)) w.refresh();
        },
        hitbox, DispatchPhase::Capture);
  }
  if (r.clicks) {
    if (!id_) diag::panic("a div with a click listener needs an id");
    // One listener hears both the press and the release: every clickable div (each link,
    // button and menu item) registers it on every frame.
    r.clicks->id = window.shared_global_id();
    // In the record, not the listener: a listener holding more than the record would allocate.
    if (r.clicks->focus != r.focus) r.clicks->focus = r.focus;
    window.on_mouse_event(
        [c = r.clicks](const PlatformInput& input, DispatchPhase, Window& w, App& a) {
          if (auto* down = std::get_if<MouseDownEvent>(&input)) {
            w.note_press(*c->id, *down);
            if (!w.active_element()) w.set_active_element(*c->id);
            // Bubbling runs later listeners first: a focus listener registered before this one
            // would hear the press after it.
            if (c->focus) focus_on_press(input, *c->focus, w);
            return;
          }
          auto* up = std::get_if<MouseUpEvent>(&input);
          if (!up) return;
          auto press = w.pending_press(*c->id);
          if (!press) return;
          ClickEvent e{up->button,    press->button,      up->position,
                       up->modifiers, press->click_count, false};
          bool primary = press->button == MouseButton::Left && up->button == MouseButton::Left;
          if (primary && c->click) c->click(e, w, a);
          if (!primary && press->button == up->button && c->aux) c->aux(e, w, a);
        },
        hitbox, DispatchPhase::Bubble);
  }
  for (std::size_t i = 0; i < r.mouse.size(); ++i) {
    auto& m = r.mouse[i];
    bool outside = std::find(r.outside.begin(), r.outside.end(), i) != r.outside.end();
    if (outside) {
      window.on_mouse_event(
          [hitbox, f = std::move(m.f)](const PlatformInput& input, DispatchPhase phase, Window& w,
                                       App& a) mutable {
            if (!w.is_hovered(hitbox)) f(input, phase, w, a);
          },
          std::nullopt, m.phase);
    } else {
      window.on_mouse_event(std::move(m.f), m.over ? std::optional(hitbox) : std::nullopt, m.phase);
    }
  }
  if (!s) return;
  if (s->drag) {
    ActiveDrag drag = *s->drag;
    window.on_mouse_event(
        [drag, origin = bounds.origin](const PlatformInput& input, DispatchPhase, Window& w, App&) {
          auto* down = std::get_if<MouseDownEvent>(&input);
          if (!down || down->button != MouseButton::Left) return;
          ActiveDrag d = drag;
          d.pointer_offset = down->position - origin;
          w.note_drag_source(std::move(d), down->position);
        },
        hitbox, DispatchPhase::Bubble);
  }
  for (auto& [type, f] : s->drops) {
    window.on_mouse_event(
        [type, f = std::move(f)](const PlatformInput& input, DispatchPhase, Window& w, App& a) {
          const ActiveDrag* drag = w.active_drag();
          if (!std::holds_alternative<MouseUpEvent>(input) || !drag || drag->type != type) return;
          auto payload = drag->payload;  // the drop may end the drag
          w.stop_propagation();
          f(payload.get(), w, a);
        },
        hitbox, DispatchPhase::Bubble);
  }
  for (auto& [type, f] : s->drag_moves) {
    window.on_mouse_event(
        [type, f = std::move(f), bounds](const PlatformInput& input, DispatchPhase, Window& w,
                                         App& a) {
          const ActiveDrag* drag = w.active_drag();
          auto* move = std::get_if<MouseMoveEvent>(&input);
          if (!move || !drag || drag->type != type) return;
          auto payload = drag->payload;
          f(DragMoveEvent{move->position, bounds}, payload.get(), w, a);
        },
        std::nullopt, DispatchPhase::Bubble);
  }
  if (scrolls()) {
    ScrollHandle handle = *s->scroll;
    auto view = window.current_view();
    bool x = resolved().layout.overflow_x == layout::Overflow::Scroll;
    bool y = resolved().layout.overflow_y == layout::Overflow::Scroll;
    const bool sideways = x && !y && s->sideways_wheel;
    window.on_mouse_event(
        [handle, view, x, y, sideways](const PlatformInput& input, DispatchPhase, Window& w, App&) {
          auto* wheel = std::get_if<ScrollWheelEvent>(&input);
          if (!wheel) return;
          auto& s = handle.state();
          Point d = wheel->delta.pixels(w.line_height());
          // A wheel turned sideways moves toward the end as it moves down elsewhere.
          if (x && d.x == 0 && (sideways || wheel->modifiers.shift)) {
            d = {s.rtl ? -d.y : d.y, 0};
          }
          Point next = clamp_scroll_offset(
              {x ? s.offset.x + d.x : s.offset.x, y ? s.offset.y + d.y : s.offset.y}, s.max_offset,
              s.rtl);
          if (next == s.offset) return;
          s.offset = next;
          // Applied in the next frame, which also finds what is now under the resting pointer.
          w.redraw_view(view);
        },
        hitbox, DispatchPhase::Bubble);
  }
}

template <class F>
void Div::in_scope(const Bounds& bounds, Window& window, F&& f) {
  auto body = [&] {
    window.with_opacity(resolved().opacity, [&] {
      window.with_direction(resolved().layout.direction, [&] {
        window.with_text_style(own_text(resolved()), std::forward<F>(f));
      });
    });
  };
  if (resolved().transform) {
    window.with_transform(to_matrix(*resolved().transform, bounds), body);
  } else {
    body();
  }
}

// What a frame must see of this div wherever it lies: its bounds reported, the focus it tracks
// (and a reveal of it), its place in the tab order.
bool Div::holds_prepaint(const Window& window) const {
  const Seldom* s = seldom_part();
  if (s && (s->on_bounds || s->on_children_bounds)) return true;
  if (!rare_ || !rare_->focus) return false;
  const FocusHandle& f = *rare_->focus;
  return window.focus_or_reveal_of(f.id()) ||
         (f.is_tab_stop() && !(s && s->leaves_tab_order));
}

void Div::prepaint(const Bounds& bounds, Window& window, App& app) {
  if (resolved().layout.display == layout::Display::None) return;
  if (Seldom* s = seldom_part()) {
    if (s->on_bounds) s->on_bounds(bounds, window, app);
    if (s->on_children_bounds) {
      std::vector<Bounds> list;
      list.reserve(children_.size());
      for (const auto& c : children_) list.push_back(c.bounds(window));
      s->on_children_bounds(list, window, app);
    }
  }
  if (!(seldom_part() && seldom_part()->scroll) && id_ && scrolls()) {
    seldom().scroll = window.with_element_state<ScrollHandle>(
        "scroll", [](std::optional<ScrollHandle> kept, Window&) {
          ScrollHandle h = kept.value_or(ScrollHandle{});
          return std::pair<ScrollHandle, ScrollHandle>(h, h);
        });
  }
  const Seldom* sp = seldom_part();
  bool node = rare_ && (rare_->focus || (sp && (sp->key_context || !sp->keys.empty() ||
                                                !sp->actions.empty())));
  if (node) {
    window.with_dispatch_node([&] { prepaint_inner(bounds, window, app); });
  } else {
    prepaint_inner(bounds, window, app);
  }
}

// The dispatch node's listeners, the accessibility node and the hitbox with its listeners.
void Div::prepaint_rare(const Bounds& bounds, Window& window, App&) {
  Rare& r = *rare_;
  if (r.seldom && r.seldom->key_context) window.set_key_context(*r.seldom->key_context);
  if (r.focus) {
    window.set_focus_handle(*r.focus, bounds, !(r.seldom && r.seldom->leaves_tab_order));
  }
  if (Seldom* s = r.seldom.get()) {
    for (auto& [phase, f] : s->keys) window.on_key_event(std::move(f), phase);
    for (auto& [name, phase, f] : s->actions) {
      window.on_action(std::move(name), phase, std::move(f));
    }
  }
  if (r.focus && r.clicks && r.clicks->click) {
    window.set_keyboard_click(
        [c = r.clicks](const ClickEvent& e, Window& w, App& a) { c->click(e, w, a); });
  }
}

void Div::prepaint_inner(const Bounds& bounds, Window& window, App& app) {
  if (rare_) prepaint_rare(bounds, window, app);
  Rare* r = rare_.get();
  in_scope(bounds, window, [&] {
    // The node takes the div's own transform, as its painting does.
    const bool node = r && r->accessibility;
    if (node) {
      // A div is prepainted once a frame: its properties go to the node as they are.
      window.begin_accessibility_node(std::move(r->accessibility), bounds, id_.has_value());
      if (r->seldom && r->seldom->accessibility_actions.handler) {
        window.set_accessibility_actions(r->seldom->accessibility_actions);
      }
    }
    // A hover look that only recolours is painted as a variant the window shows by the pointer;
    // any other draws the view again when the hover changes. A group's look is its descendants':
    // each of them says which of the two its group's hitbox needs.
    const bool own_hover = r && (r->hover || !r->hover_colors.empty());
    Seldom* sd = r ? r->seldom.get() : nullptr;
    const bool group_hover = sd && sd->group_hover;
    if (group_hover) sd->group_hitbox = window.group_hitbox(sd->group_hover->first);
    hover_variant_ = own_hover && !group_hover && (!r->hover || recolours_box_only(*r->hover));
    group_hover_variant_ = group_hover && sd->group_hitbox && !own_hover &&
                           recolours_box_only(sd->group_hover->second);
    if (sd && sd->group_hitbox && !group_hover_variant_) {
      window.mark_hover_styled(*sd->group_hitbox);
    }
    const bool input = takes_input();
    if (block_mouse_ || resolved().cursor || input ||
        (r && (own_hover || r->active || r->focus_visible ||
               (sd && (sd->group || sd->control_area))))) {
      const bool hover_renders =
          r && ((own_hover && !hover_variant_) || (r->on_hover && hover_renders_) ||
                (sd && (sd->tooltip.has_value() || !sd->drag_over.empty())));
      hitbox_ = window.insert_hitbox(bounds,
                                     !block_mouse_          ? HitboxBehavior::Normal
                                     : block_except_scroll_ ? HitboxBehavior::BlockMouseExceptScroll
                                                            : HitboxBehavior::BlockMouse,
                                     hover_renders, resolved().cursor);
      if (sd && sd->control_area) window.set_window_control_area(*hitbox_, *sd->control_area);
      if (input) register_input(bounds, window);
    }
    const bool scrolling = scrolls();
    if (scrolling) {
      // Keep the offset in range of what the children now take, then move them by it.
      auto& s = seldom().scroll->state();
      s.bounds = bounds;
      s.rtl = window.layout_direction() == layout::Direction::Rtl;
      Size content = window.node_layout(node_).content_size;
      s.max_offset = {std::max(0.0f, content.width - bounds.size.width),
                      std::max(0.0f, content.height - bounds.size.height)};
      s.children.clear();
      for (const auto& c : children_) s.children.push_back(c.bounds(window));
      if (s.reveal_child && *s.reveal_child < s.children.size()) {
        const Bounds& b = s.children[*s.reveal_child];
        float top = b.origin.y - bounds.origin.y, bottom = top + b.size.height;
        if (top + s.offset.y < 0)
          s.offset.y = -top;
        else if (bottom + s.offset.y > bounds.size.height)
          s.offset.y = bounds.size.height - bottom;
      }
      s.reveal_child.reset();
      s.offset = clamp_scroll_offset(s.offset, s.max_offset, s.rtl);
      scroll_offset_ = s.offset;
    }
    auto mask = child_mask(resolved(), bounds);
    auto run = [&] {
      if (!scrolling) {
        for (auto& c : children_) c.prepaint(window, app);
        return;
      }
      window.with_scroll_handle(*rare_->seldom->scroll, [&] {
        window.with_element_offset(scroll_offset_, [&] {
          const std::optional<float> margin = rare_->seldom->reach;
          if (!margin) {
            for (auto& c : children_) c.prepaint(window, app);
            return;
          }
          const Bounds reach{bounds.origin - Point{*margin, *margin},
                             {bounds.size.width + 2 * *margin, bounds.size.height + 2 * *margin}};
          window.with_reach(reach, [&] {
            for (auto& c : children_) c.prepaint(window, app);
          });
        });
      });
    };
    auto grouped = [&] {
      if (sd && sd->group && hitbox_) {
        window.with_group(*sd->group, *hitbox_, run);
      } else {
        run();
      }
    };
    if (mask) {
      window.with_content_mask(*mask, grouped);
    } else {
      grouped();
    }
    if (node) window.end_accessibility_node();
  });
}

// Paint time: starts, keeps or ends the pointer's rest on the div and decides whether its tooltip
// shows in the next frame.
void Div::update_tooltip_rest(Window& window, App& app) {
  const GlobalElementId& me = window.current_global_id();
  auto& slots = app.global_or_default<ElementTooltips>().windows;
  auto found = slots.find(&window);
  const bool hovered = window.is_hovered(*hitbox_);
  const std::uint64_t frame = window.frame_number();
  if (!hovered) {
    if (found != slots.end() && found->second.owner == me) {
      slots.erase(found);
      // Hides the view, and another div under the pointer may take the slot.
      window.request_animation_frame();
    }
    return;
  }
  const Instant now = app.now();
  bool claim = found == slots.end();
  if (!claim) {
    const TooltipRest& other = found->second;
    // A div inside the owner takes over; so does any div once the owner is no longer drawn, and
    // an owner drawn again after a gap rests anew.
    const bool stale = other.painted_frame + 1 < frame;
    claim = other.owner == me ? stale : me.starts_with(other.owner) || stale;
  }
  if (claim) {
    TooltipRest rest;
    rest.owner = me;
    rest.since = now;
    rest.painted_frame = frame;
    AsyncApp cx = app.to_async();
    rest.wake = std::make_shared<Task<void>>(cx.foreground().spawn(
        wake_for_tooltip(cx, window.lifetime(), &window, seldom().tooltip->first)));
    slots[&window] = std::move(rest);
    return;
  }
  TooltipRest& rest = found->second;
  if (rest.owner != me) return;
  rest.painted_frame = frame;
  const bool show = !rest.dismissed && now - rest.since >= seldom().tooltip->first;
  if (show != rest.shown) {
    rest.shown = show;
    window.request_animation_frame();  // the view is added or removed by the next layout
  }
}

// Tells the hover listener of a change: at paint for what the frame finds, and between frames
// through the window's watch, which shares what was last told.
void Div::report_hover(Window& window) {
  // Made once: every hover listener asks for it on every frame.
  static const ElementId kHoverKey("hover");
  const bool now = window.is_hovered(*hitbox_);
  if (hover_renders_) {
    if (!now && (live_hover_flags.load(std::memory_order_relaxed) == 0 ||
                 !window.has_element_state<std::shared_ptr<bool>>(kHoverKey))) {
      return;
    }
    // The flag is kept only while the div is hovered: once told it was left, a div keeps none,
    // so that a frame with nothing hovered looks nothing up.
    const bool was = window.with_element_state<std::shared_ptr<bool>>(
        kHoverKey, [now](std::optional<std::shared_ptr<bool>> kept, Window&) {
          const bool told = kept && *kept && **kept;
          std::shared_ptr<bool> flag;
          if (now) flag = kept && *kept ? std::move(*kept) : make_hover_flag();
          if (flag) *flag = true;
          return std::pair(told, std::move(flag));
        });
    if (was == now) return;
    // Told after the frame, in the flush, like every other effect.
    window.defer_after_draw(
        [f = std::make_shared<HoverHandler>(std::move(rare_->on_hover)), now](Window& w, App& a) {
          (*f)(now, w, a);
        });
    return;
  }
  auto told = window.with_element_state<std::shared_ptr<bool>>(
      kHoverKey, [](std::optional<std::shared_ptr<bool>> kept, Window&) {
        auto flag = kept && *kept ? std::move(*kept) : make_hover_flag();
        return std::pair(flag, flag);
      });
  // A listener that does not draw again is registered every frame: its cell is kept and takes
  // this frame's listener, instead of a new one. Another holder besides the last frame's watch
  // (a call still to come) keeps the listener it was given.
  auto f = window.with_element_state<std::shared_ptr<HoverHandler>>(
      kHoverKey, [&](std::optional<std::shared_ptr<HoverHandler>> kept, Window&) {
        auto cell =
            kept && kept->use_count() <= 2 ? std::move(*kept) : std::make_shared<HoverHandler>();
        *cell = std::move(rare_->on_hover);
        return std::pair(cell, cell);
      });
  if (*told != now) {
    *told = now;
    window.defer_after_draw([f, now](Window& w, App& a) { (*f)(now, w, a); });
  }
  window.watch_hover(*hitbox_, Window::HoverWatch{std::move(f), std::move(told)});
}

// The div's look with its conditional styles; `variant_hovered` says whether a hover look painted
// as a variant is in force. None when no conditional style applies.
std::optional<Style> Div::conditional_look(Window& window, bool variant_hovered) const {
  // The focus is read even without a focus look: a view draws again on a focus change only when
  // its draw read the focus.
  const bool focus_visible =
      rare_ && rare_->focus ? window.is_focus_visible_id(rare_->focus->id())
                            : id_ && window.is_focus_visible(window.current_global_id());
  if (!rare_) return std::nullopt;
  const Rare& rs = *rare_;
  std::optional<Style> look;
  auto apply = [&](const StyleRefinement& r) {
    if (!look) look = resolved();
    refine(*look, r);
  };
  auto hovered = [&](HitboxId h, bool variant) {
    return variant ? variant_hovered : window.is_hovered(h);
  };
  if (rs.hover && hitbox_ && hovered(*hitbox_, hover_variant_)) apply(*rs.hover);
  const Seldom* s = rs.seldom.get();
  if (s && s->group_hover && s->group_hitbox && hovered(*s->group_hitbox, group_hover_variant_)) {
    apply(s->group_hover->second);
  }
  if (rs.active && id_ && window.is_active(window.current_global_id())) apply(*rs.active);
  if (hitbox_ && s && !s->drag_over.empty() && window.is_hovered(*hitbox_)) {
    if (const ActiveDrag* drag = window.active_drag()) {
      for (const auto& [type, r] : s->drag_over) {
        if (type == drag->type) apply(r);
      }
    }
  }
  if (rs.focus_visible && focus_visible) apply(*rs.focus_visible);
  // Conditional styles change painting only; the text and opacity of the subtree follow them.
  if (look) look->layout = resolved().layout;
  return look;
}

void Div::paint_box(const Bounds& bounds, const Style& look, Window& window) {
  // Outer shadows go under the box and inset ones over it; a list of one kind is used as it is.
  const auto& shadows = look.box_shadow;
  const auto insets = static_cast<std::size_t>(
      std::count_if(shadows.begin(), shadows.end(), [](const BoxShadow& s) { return s.inset; }));
  std::vector<BoxShadow> outer, inner;
  if (insets != 0 && insets != shadows.size()) {
    for (const auto& s : shadows) (s.inset ? inner : outer).push_back(s);
  }
  const auto& under = insets == 0 ? shadows : outer;
  const auto& over = insets == shadows.size() ? shadows : inner;
  if (!under.empty()) window.paint_shadows(bounds, look.corner_radii, under);
  const auto& b = look.layout.border;
  bool border = b.top > 0 || b.right > 0 || b.bottom > 0 || b.left > 0;
  if (look.background || border) {
    window.paint_quad(PaintQuad{bounds, look.corner_radii, look.background, b, look.border_color,
                                look.border_style});
  }
  if (!over.empty()) window.paint_shadows(bounds, look.corner_radii, over);
}

void Div::paint(const Bounds& bounds, Window& window, App& app) {
  if (resolved().layout.display == layout::Display::None) return;
  if (rare_ && hitbox_ && id_) {
    if (rare_->on_hover) report_hover(window);
    if (rare_->seldom && rare_->seldom->tooltip) update_tooltip_rest(window, app);
  }
  const bool variant = hover_variant_ || group_hover_variant_;
  std::optional<Style> hovered_look;
  if (variant) hovered_look = conditional_look(window, true);
  if (auto look = conditional_look(window, false)) resolved() = std::move(*look);
  const std::optional<HitboxId> on = !variant         ? std::nullopt
                                     : hover_variant_ ? hitbox_
                                                      : rare_->seldom->group_hitbox;
  if (id_ && window.recording_styles()) {
    if (on && hovered_look) {
      window.record_element_style(resolved(), std::pair(*on, *hovered_look));
    } else {
      window.record_element_style(resolved());
    }
  }
  in_scope(bounds, window, [&] {
    auto body = [&] {
      if (on && hovered_look && !same_box(resolved(), *hovered_look)) {
        window.with_hover_variant(*on, HoverVariant::Show::AtRest, {},
                                  [&] { paint_box(bounds, resolved(), window); });
        window.with_hover_variant(*on, HoverVariant::Show::Hovered, {},
                                  [&] { paint_box(bounds, *hovered_look, window); });
      } else {
        paint_box(bounds, resolved(), window);
      }
      if (const Seldom* sp = seldom_part(); sp && sp->scroll && scrolls()) {
        window.record_scroll_area(reinterpret_cast<std::uintptr_t>(&sp->scroll->state()),
                                  intersect(bounds, window.content_mask()), scroll_offset_);
      }
      auto mask = child_mask(resolved(), bounds);
      auto run = [&] {
        window.with_element_offset(scroll_offset_, [&] {
          for (auto& c : children_) c.paint(window, app);
        });
      };
      const auto rounded = mask ? rounded_child_mask(resolved(), bounds, *mask) : std::nullopt;
      if (rounded) {
        window.with_content_mask(*mask, rounded->first, rounded->second, run);
      } else if (mask) {
        window.with_content_mask(*mask, run);
      } else {
        run();
      }
    };
    if (hover_variant_ && !rare_->hover_colors.empty()) {
      window.with_hover_variant(*hitbox_, HoverVariant::Show::Always, rare_->hover_colors, body);
    } else {
      body();
    }
  });
}

}  // namespace fw
