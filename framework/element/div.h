#pragma once
// The container element: a styled box with children. Its hover, active and focus-visible
// refinements apply over its style while it is hovered, pressed or focused from the keyboard;
// they change painting only, never layout. A div with `display: none` takes no space and is not
// prepainted or painted, but its children are still built, so their element state (and, for a div
// with an id, all state kept under it) stays alive.

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <typeindex>
#include <variant>
#include <vector>

#include "framework/accessibility/accessibility.h"
#include "framework/element/element.h"
#include "framework/style/styled.h"
#include "framework/window/window.h"

namespace fw {

template <class E>
using EventHandler = std::move_only_function<void(const E&, Window&, App&)>;
using HoverHandler = std::move_only_function<void(bool, Window&, App&)>;

// A div's click handlers, shared by the press, release and keyboard listeners of a frame. An owner
// drawn on every frame may keep one and hand it to `on_clicks` instead of building new handlers
// each render. The div sets `id` to its id path and `focus` to its focus handle, if it tracks one.
struct ClickHandlers {
  EventHandler<ClickEvent> click, aux;
  std::shared_ptr<const GlobalElementId> id;
  std::optional<FocusHandle> focus;
};

// Called after layout with the div's bounds (window coordinates, before its transform).
using BoundsCallback = std::move_only_function<void(const Bounds&, Window&, App&)>;
// Called after layout with the bounds of the div's children, in order.
using ChildrenBoundsCallback =
    std::move_only_function<void(std::span<const Bounds>, Window&, App&)>;

class Div final : public Element, public Styled<Div> {
 public:
  Div() = default;
  Div(Div&&) noexcept = default;
  Div& operator=(Div&&) noexcept = default;

  Div& id(ElementId id) & { return (id_ = std::move(id), *this); }
  Div&& id(ElementId id) && { return std::move(this->id(std::move(id))); }

  Div& child(AnyElement child) & {
    if (!child) return *this;
    // Room for a few at once: most divs hold one to four, and growing one by one would
    // allocate again for the second and the third.
    if (children_.capacity() == 0) children_.reserve(4);
    children_.push_back(std::move(child));
    return *this;
  }
  Div&& child(AnyElement child) && { return std::move(this->child(std::move(child))); }
  // Room for `count` children, for a caller that knows how many it will add.
  Div& reserve_children(std::size_t count) & {
    children_.reserve(count);
    return *this;
  }
  template <class Range>
  Div&& children(Range&& range) && {
    for (auto&& c : range) child(AnyElement(std::move(c)));
    return std::move(*this);
  }

  Div&& hover(StyleRefinement r) && { return (rare().hover = boxed(std::move(r)), std::move(*this)); }
  // While the pointer is over the div, colours it and its subtree paint equal to a pair's rest
  // show as the pair's active. Like a hover style that recolours only the div's own box, this is
  // a look the window shows without drawing the view again.
  Div&& hover_colors(std::vector<ColorPair> pairs) && {
    return (rare().hover_colors = std::move(pairs), std::move(*this));
  }
  // Names this div a hover group: descendants' group_hover styles follow the pointer over it.
  Div&& group(std::string name) && { return (seldom().group = std::move(name), std::move(*this)); }
  // Applies while the pointer is over the nearest enclosing div of group `name`.
  Div&& group_hover(std::string name, StyleRefinement r) && {
    seldom().group_hover =
        std::make_unique<std::pair<std::string, StyleRefinement>>(std::move(name), std::move(r));
    return std::move(*this);
  }
  Div&& active(StyleRefinement r) && { return (rare().active = boxed(std::move(r)), std::move(*this)); }
  Div&& focus_visible(StyleRefinement r) && {
    return (rare().focus_visible = boxed(std::move(r)), std::move(*this));
  }
  // The same, with a refinement many divs share and none changes: a screen of buttons of a few
  // colours presses and focuses in a few looks.
  Div&& active(std::shared_ptr<const StyleRefinement> r) && {
    return (rare().active = std::move(r), std::move(*this));
  }
  Div&& focus_visible(std::shared_ptr<const StyleRefinement> r) && {
    return (rare().focus_visible = std::move(r), std::move(*this));
  }
  // Marks the div as a part of a client-drawn title bar (drag, minimise, maximise, close).
  Div&& window_control_area(WindowControlArea area) && {
    return (seldom().control_area = area, std::move(*this));
  }
  // Pointer events stop here: nothing beneath is hovered (a blocker).
  Div&& block_mouse() && { return (block_mouse_ = true, std::move(*this)); }
  // What assistive technology is told of the div: its node's role, name, states and values. A
  // div without them has no node of its own.
  Div&& accessibility(accessibility::Properties properties) && {
    return (props() = std::move(properties), std::move(*this));
  }
  Div&& role(accessibility::Role role) && { return (props().role = role, std::move(*this)); }
  Div&& accessible_name(std::string name) && {
    return (props().name = std::move(name), std::move(*this));
  }
  Div&& accessible_description(std::string text) && {
    return (props().description = std::move(text), std::move(*this));
  }
  // The actions assistive technology may ask of the div (it needs properties to have a node).
  Div&& on_accessibility_action(std::vector<accessibility::Action::Kind> kinds,
                                accessibility::ActionHandler handler) && {
    seldom().accessibility_actions = {
        std::move(kinds), std::make_shared<const accessibility::ActionHandler>(std::move(handler))};
    return std::move(*this);
  }
  // Null for a div without them.
  const accessibility::Properties* accessibility_properties() const;
  // The properties themselves, made empty on first use, to be filled where they live: a large
  // record built by an element on every render is then never moved into the div.
  accessibility::Properties& accessibility_in_place() { return props(); }

  // Like block_mouse, but wheel events reach what lies beneath (scrolling passes through).
  Div&& block_mouse_except_scroll() && {
    return (block_mouse_ = true, block_except_scroll_ = true, std::move(*this));
  }
  Div&& on_bounds(BoundsCallback f) && {
    return (seldom().on_bounds = std::move(f), std::move(*this));
  }
  Div&& on_children_bounds(ChildrenBoundsCallback f) && {
    return (seldom().on_children_bounds = std::move(f), std::move(*this));
  }

  // ---- Input ----
  // Pointer listeners hear events while the pointer is over the div (bubble phase unless named
  // capture); `_out` listeners hear the ones outside it. Listeners run in registration order for
  // one element; a descendant's bubble listeners run before its ancestors'.
  Div&& on_mouse_down(MouseButton button, EventHandler<MouseDownEvent> f) &&;
  Div&& capture_mouse_down(MouseButton button, EventHandler<MouseDownEvent> f) &&;
  // Presses anywhere outside the div, in the capture phase (closing popups).
  Div&& on_mouse_down_out(EventHandler<MouseDownEvent> f) &&;
  Div&& on_mouse_up(MouseButton button, EventHandler<MouseUpEvent> f) &&;
  Div&& capture_mouse_up(MouseButton button, EventHandler<MouseUpEvent> f) &&;
  // Releases anywhere outside the div, in the capture phase.
  Div&& on_mouse_up_out(MouseButton button, EventHandler<MouseUpEvent> f) &&;
  Div&& on_mouse_move(EventHandler<MouseMoveEvent> f) &&;
  Div&& on_scroll_wheel(EventHandler<ScrollWheelEvent> f) &&;
  Div&& capture_scroll_wheel(EventHandler<ScrollWheelEvent> f) &&;
  Div&& on_pinch(EventHandler<PinchEvent> f) &&;
  Div&& on_pointer_gesture(EventHandler<PointerGestureEvent> f) &&;
  // Every pointer event over the div, in the capture phase.
  Div&& capture_pointer(InputListener f) &&;
  // Every pointer event of the window in both phases, wherever the pointer is.
  Div&& on_any_mouse_event(InputListener f) &&;
  // A left press and release on the div, or Enter/Space while its focus handle is focused. The
  // div needs an id. A release whose propagation was stopped makes no click.
  Div&& on_click(EventHandler<ClickEvent> f) &&;
  // Press and release of another button on the div (middle, right, back, forward).
  Div&& on_aux_click(EventHandler<ClickEvent> f) &&;
  // Both click handlers from a record the caller keeps, for one div a frame; on_click and
  // on_aux_click then set the record's.
  Div&& on_clicks(std::shared_ptr<ClickHandlers> kept) && {
    return (rare().clicks = std::move(kept), std::move(*this));
  }
  // Told when the pointer comes over the div (true) or leaves it (false). The div needs an id.
  Div&& on_hover(HoverHandler f) &&;
  // Like on_hover, but the change does not draw the view again: the listener of the last drawn
  // frame is told as the pointer moves. For listeners that capture nothing a later render would
  // change.
  Div&& on_hover_without_render(HoverHandler f) && {
    return (hover_renders_ = false, std::move(*this).on_hover(std::move(f)));
  }
  // After the pointer has rested on the div for `delay`, the built view shows below it, centred,
  // 8 px away and kept 8 px inside the window, until the pointer leaves, a button is pressed or
  // the div is no longer drawn. One such tooltip per window: the innermost or latest rest wins.
  // The div needs an id.
  Div&& tooltip(Duration delay, std::function<AnyElement(Window&, App&)> build) &&;

  // Key listeners hear keys while the focus is on the div or inside it.
  Div&& on_key_down(EventHandler<KeyDownEvent> f) &&;
  Div&& capture_key_down(EventHandler<KeyDownEvent> f) &&;
  Div&& on_key_up(EventHandler<KeyUpEvent> f) &&;
  Div&& capture_key_up(EventHandler<KeyUpEvent> f) &&;
  // Handles an action while the focus is on the div or inside it; the action stops here unless
  // the handler calls `window.propagate()`.
  Div&& on_action(std::string action, ActionListener f) &&;
  Div&& capture_action(std::string action, ActionListener f) &&;
  // Bindings of this context apply while the focus is on the div or inside it.
  Div&& key_context(std::string context) && {
    return (seldom().key_context = std::move(context), std::move(*this));
  }
  // The div can take the focus (a press focuses it unless a listener prevents the default).
  Div&& track_focus(const FocusHandle& handle) && {
    return (rare().focus = handle, std::move(*this));
  }
  // Tab passes the div by even when its handle is a tab stop: a control that keeps the focus it
  // is given, but that Tab should not land on while it is off (a disabled field).
  Div&& leave_tab_order() && { return (seldom().leaves_tab_order = true, std::move(*this)); }
  // The div's scroll offset lives in `handle` (else, with an id, in its element state "scroll").
  // Only axes with overflow scroll move.
  Div&& track_scroll(const ScrollHandle& handle) && {
    return (seldom().scroll = handle, std::move(*this));
  }
  // Children lying wholly beyond `margin` px around the div's box wait unprepainted and unpainted
  // (see `Window::with_reach`): a scroller of long content prepaints what can come into view.
  Div&& reach(float margin) && { return (seldom().reach = margin, std::move(*this)); }
  // A div that scrolls only sideways (a strip of tabs) turns a plain wheel sideways too; any
  // div that scrolls sideways does so with Shift held.
  Div&& sideways_wheel() && { return (seldom().sideways_wheel = true, std::move(*this)); }

  const ElementId* id() const override { return id_ ? &*id_ : nullptr; }
  layout::NodeId request_layout(Window& window, App& app) override;
  void prepaint(const Bounds& bounds, Window& window, App& app) override;
  void paint(const Bounds& bounds, Window& window, App& app) override;

  // ---- Drag and drop ----
  // Pressing the div and moving a few px drags `value`; `preview` draws under the pointer.
  template <class T>
  Div&& on_drag(T value, std::function<AnyElement(const T&, Window&, App&)> preview = nullptr) &&;
  // Takes a drag of type T released over the div (the innermost target takes it).
  template <class T>
  Div&& on_drop(std::function<void(const T&, Window&, App&)> f) &&;
  // Applies while a drag of type T is over the div.
  template <class T>
  Div&& drag_over(StyleRefinement r) && {
    seldom().drag_over.emplace_back(typeid(T), std::move(r));
    return std::move(*this);
  }
  // Hears every pointer move while a drag of type T is under way, wherever the pointer is.
  template <class T>
  Div&& on_drag_move(std::function<void(const DragMoveEvent&, const T&, Window&, App&)> f) &&;

  // The hitbox of this frame (after prepaint), if the div has one.
  std::optional<HitboxId> hitbox() const { return hitbox_; }

  struct MouseEntry {
    std::optional<DispatchPhase> phase;
    bool over = true;  // only while the pointer is over the div
    InputListener f;
  };

 private:
  friend class Styled<Div>;
  StyleRefinement& style_refinement() { return std::get<StyleRefinement>(style_); }
  // The style of this frame, once the layout request has resolved the refinement.
  Style& resolved() { return *std::get_if<Style>(&style_); }
  const Style& resolved() const { return *std::get_if<Style>(&style_); }

  using DropFn = std::function<void(const void*, Window&, App&)>;
  using DragMoveFn = std::function<void(const DragMoveEvent&, const void*, Window&, App&)>;
  // What most divs never use, allocated by the first setter that needs it: most divs are boxes
  // with a style and children, and a small div is cheap to build and move.
  // What few of the divs with a rare part use (tooltips, keys, scrolling, drag and drop): boxed
  // again, so that a link or a button makes and drops a small record each render.
  struct Seldom {
    FW_POOLED_ALLOCATION
    std::optional<
        std::pair<Duration, std::shared_ptr<const std::function<AnyElement(Window&, App&)>>>>
        tooltip;
    std::optional<std::string> group;
    std::unique_ptr<std::pair<std::string, StyleRefinement>> group_hover;
    std::optional<HitboxId> group_hitbox;
    std::optional<WindowControlArea> control_area;
    BoundsCallback on_bounds;
    ChildrenBoundsCallback on_children_bounds;
    accessibility::Actions accessibility_actions;
    std::vector<std::pair<DispatchPhase, InputListener>> keys;
    std::vector<std::tuple<std::string, DispatchPhase, ActionListener>> actions;
    std::optional<std::string> key_context;
    std::optional<ScrollHandle> scroll;
    bool sideways_wheel = false;
    bool leaves_tab_order = false;
    std::optional<float> reach;
    std::optional<ActiveDrag> drag;
    std::vector<std::pair<std::type_index, DropFn>> drops;
    std::vector<std::pair<std::type_index, StyleRefinement>> drag_over;
    std::vector<std::pair<std::type_index, DragMoveFn>> drag_moves;
  };
  struct Rare {
    FW_POOLED_ALLOCATION
    // Boxed: a refinement is large, and most divs that have a rare part set none of these.
    // Shared, since many divs may use one.
    std::shared_ptr<const StyleRefinement> hover, active, focus_visible;
    std::vector<ColorPair> hover_colors;
    // Boxed from the pool: the window's record of the node takes the box as it is.
    std::shared_ptr<accessibility::Properties> accessibility;
    std::vector<MouseEntry> mouse;
    std::vector<std::size_t> outside;  // entries of mouse that hear events outside the div
    std::optional<FocusHandle> focus;
    std::shared_ptr<ClickHandlers> clicks;
    HoverHandler on_hover;
    std::unique_ptr<Seldom> seldom;
  };
  static std::shared_ptr<const StyleRefinement> boxed(StyleRefinement r) {
    return std::make_shared<const StyleRefinement>(std::move(r));
  }
  Rare& rare() {
    if (!rare_) rare_ = std::make_unique<Rare>();
    return *rare_;
  }
  Seldom& seldom() {
    auto& s = rare().seldom;
    if (!s) s = std::make_unique<Seldom>();
    return *s;
  }
  Seldom* seldom_part() const { return rare_ ? rare_->seldom.get() : nullptr; }
  ClickHandlers& clicks() {
    auto& c = rare().clicks;
    if (!c) c = std::allocate_shared<ClickHandlers>(PooledAllocator<ClickHandlers>());
    return *c;
  }

  template <class F>
  void in_scope(const Bounds& bounds, Window& window, F&& f);
  accessibility::Properties& props() {
    auto& a = rare().accessibility;
    if (!a) {
      a = std::allocate_shared<accessibility::Properties>(
          PooledAllocator<accessibility::Properties>());
    }
    return *a;
  }

  Div&& add_mouse(std::optional<DispatchPhase> phase, bool over, InputListener f) &&;
  bool takes_input() const;
  bool holds_prepaint(const Window& window) const;
  bool scrolls() const;
  void prepaint_inner(const Bounds& bounds, Window& window, App& app);
  void prepaint_rare(const Bounds& bounds, Window& window, App& app);
  void register_input(const Bounds& bounds, Window& window);
  void update_tooltip_rest(Window& window, App& app);
  void report_hover(Window& window);
  std::optional<Style> conditional_look(Window& window, bool variant_hovered) const;
  void paint_box(const Bounds& bounds, const Style& look, Window& window);

  std::optional<ElementId> id_;
  // The refinement the setters build, until the layout request turns it into the style: a div
  // is laid out once, and never holds both.
  std::variant<StyleRefinement, Style> style_;
  std::vector<AnyElement> children_;
  std::unique_ptr<Rare> rare_;
  std::optional<HitboxId> hitbox_;
  Point scroll_offset_;  // applied to the children this frame
  layout::NodeId node_{};
  // Set at prepaint: the hover look is painted as a variant the window shows by the pointer.
  bool hover_variant_ = false, group_hover_variant_ = false;
  bool block_mouse_ = false;
  bool block_except_scroll_ = false;
  bool hover_renders_ = true;
};

inline Div div() { return Div(); }

template <class T>
Div&& Div::on_drag(T value, std::function<AnyElement(const T&, Window&, App&)> preview) && {
  auto payload = std::make_shared<const T>(std::move(value));
  ActiveDrag d{typeid(T), payload, nullptr, {}};
  if (preview) {
    d.preview = std::make_shared<std::function<AnyElement(Window&, App&)>>(
        [payload, preview = std::move(preview)](Window& w, App& a) {
          return preview(*payload, w, a);
        });
  }
  seldom().drag = std::move(d);
  return std::move(*this);
}

template <class T>
Div&& Div::on_drop(std::function<void(const T&, Window&, App&)> f) && {
  seldom().drops.emplace_back(typeid(T), [f = std::move(f)](const void* p, Window& w, App& a) {
    f(*static_cast<const T*>(p), w, a);
  });
  return std::move(*this);
}

template <class T>
Div&& Div::on_drag_move(std::function<void(const DragMoveEvent&, const T&, Window&, App&)> f) && {
  seldom().drag_moves.emplace_back(typeid(T), [f = std::move(f)](const DragMoveEvent& e,
                                                               const void* p, Window& w, App& a) {
    f(e, *static_cast<const T*>(p), w, a);
  });
  return std::move(*this);
}

}  // namespace fw
