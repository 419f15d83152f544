// The window's input: pointer and key dispatch, the dispatch tree, focus and click counting.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <unordered_set>

#include "framework/diag/panic.h"
#include "framework/window/window.h"
#include "framework/window/window_impl.h"

namespace fw {

namespace {

// The event as seen by a listener whose element has moved by `shift` since it was drawn.
PlatformInput shifted_input(const PlatformInput& input, Point shift) {
  PlatformInput out = input;
  std::visit(
      [&](auto& e) {
        if constexpr (requires { e.position; }) e.position = e.position - shift;
      },
      out);
  return out;
}

}  // namespace

// ---- Focus handles --------------------------------------------------------------------------

FocusHandle::FocusHandle() : state_(std::make_shared<State>()) {
  static std::atomic<std::uint64_t> next{1};
  state_->id = FocusId{next.fetch_add(1, std::memory_order_relaxed)};
}

void FocusHandle::focus(Window& window) const { window.focus(*this); }

bool FocusHandle::is_focused(const Window& window) const { return window.focused() == id(); }

bool FocusHandle::contains_focused(const Window& window) const {
  auto path = window.focus_path();
  return std::find(path.begin(), path.end(), id()) != path.end();
}

bool FocusHandle::within_focused(const Window& window) const {
  auto focused = window.focused();
  if (!focused) return false;
  // Walk out from this handle's node: is the focused element on the way?
  auto path = window.focus_path_of(id());
  return std::find(path.begin(), path.end(), *focused) != path.end();
}

bool FocusChange::entered(FocusId id) const {
  return std::find(previous.begin(), previous.end(), id) == previous.end() &&
         std::find(current.begin(), current.end(), id) != current.end();
}

bool FocusChange::left(FocusId id) const {
  return std::find(previous.begin(), previous.end(), id) != previous.end() &&
         std::find(current.begin(), current.end(), id) == current.end();
}

// ---- Dispatch tree --------------------------------------------------------------------------

void Window::push_dispatch_node() {
  auto& im = *impl_;
  DispatchNode node;
  node.arena = im.next.arena.get();
  if (!im.node_stack.empty()) node.parent = im.node_stack.back();
  im.next.nodes.push_back(std::move(node));
  im.node_stack.push_back(im.next.nodes.size() - 1);
}

void Window::pop_dispatch_node() { impl_->node_stack.pop_back(); }

namespace {
DispatchNode& current_node(std::vector<DispatchNode>& nodes,
                           const std::vector<std::size_t>& stack) {
  if (stack.empty()) diag::panic("a key listener was registered outside a dispatch node");
  return nodes[stack.back()];
}
}  // namespace

void Window::set_key_context(std::string context) {
  current_node(impl_->next.nodes, impl_->node_stack).context = std::move(context);
}

void Window::set_focus_handle(const FocusHandle& handle, const Bounds& bounds, bool tab_order) {
  auto& node = current_node(impl_->next.nodes, impl_->node_stack);
  node.focus = handle.id();
  node.handle = handle;
  node.element = shared_global_id();
  node.tab_stop = tab_order && handle.is_tab_stop();
  node.tab_index = handle.tab_index();
  node.bounds = bounds;
  reveal_if_pending(handle.id(), bounds);
}

void Window::on_key_event(InputListener listener, DispatchPhase phase) {
  auto& node = current_node(impl_->next.nodes, impl_->node_stack);
  node.key_listeners.emplace_back(phase, impl_->next.arena->input.push(std::move(listener)));
}

void Window::on_action(std::string action, DispatchPhase phase, ActionListener listener) {
  auto& node = current_node(impl_->next.nodes, impl_->node_stack);
  node.actions.emplace_back(ActionListenerEntry{
      std::move(action), phase, impl_->next.arena->actions.push(std::move(listener))});
}

void Window::set_keyboard_click(ClickListener listener) {
  auto& node = current_node(impl_->next.nodes, impl_->node_stack);
  node.keyboard_click = impl_->next.arena->clicks.push(std::move(listener));
}

void Window::handle_input(const FocusHandle& handle, std::shared_ptr<InputHandler> handler) {
  if (handle.is_focused(*this)) impl_->next.inputs.emplace_back(handle.id(), std::move(handler));
}

InputHandler* Window::input_handler() const {
  if (!focused_) return nullptr;
  for (const auto& [id, handler] : impl_->rendered.inputs) {
    if (id == *focused_) return handler.get();
  }
  return nullptr;
}

void Window::on_mouse_event(InputListener listener, std::optional<HitboxId> hitbox,
                            std::optional<DispatchPhase> phase) {
  auto& next = impl_->next;
  next.listeners.push_back(
      {hitbox, phase, next.arena->input.push(std::move(listener)), next.arena.get(), {}});
}

// The nodes from the root down to the focused node (empty when nothing focused is drawn).
std::vector<std::size_t> Window::focused_node_path() const {
  std::vector<std::size_t> path;
  if (!focused_) return path;
  const auto& nodes = impl_->rendered.nodes;
  for (std::size_t i = nodes.size(); i-- > 0;) {
    if (nodes[i].focus != focused_) continue;
    std::optional<std::size_t> at = i;
    while (at) {
      path.push_back(*at);
      at = nodes[*at].parent;
    }
    std::reverse(path.begin(), path.end());
    break;
  }
  return path;
}

std::vector<FocusId> Window::focus_path_of(FocusId id) const {
  std::vector<FocusId> out;
  const auto& nodes = impl_->rendered.nodes;
  for (std::size_t i = nodes.size(); i-- > 0;) {
    if (nodes[i].focus != id) continue;
    std::optional<std::size_t> at = i;
    while (at) {
      if (nodes[*at].focus) out.push_back(*nodes[*at].focus);
      at = nodes[*at].parent;
    }
    return out;
  }
  out.push_back(id);
  return out;
}

std::vector<FocusId> Window::focus_path() const {
  note_focus_read();
  if (!focused_) return {};
  return focus_path_of(*focused_);
}

std::vector<std::string> Window::key_context_stack() const {
  note_focus_read();
  std::vector<std::string> out;
  for (std::size_t i : focused_node_path()) {
    if (impl_->rendered.nodes[i].context) out.push_back(*impl_->rendered.nodes[i].context);
  }
  return out;
}

// ---- Focus ----------------------------------------------------------------------------------

void Window::note_focus_read() const {
  auto& im = *impl_;
  // Only reads while drawing shape what is drawn.
  if (im.phase == WindowPhase::Idle) return;
  if (im.view_stack.empty()) {
    im.focus_read_outside_views = true;
  } else {
    im.focus_readers.insert(im.view_stack.back());
  }
}

void Window::set_focus(std::optional<FocusId> id) {
  if (id == focused_) return;
  anchor_focus();
  if (focused_) {
    auto& left = impl_->focus_left;
    std::erase(left, *focused_);
    if (left.size() == 8) left.erase(left.begin());
    left.push_back(*focused_);
  }
  auto previous = focus_path();
  focused_ = id;
  impl_->accessibility_tree_built = false;
  auto current = focus_path();
  // The views that read the focus render again, not every view.
  auto& im = *impl_;
  if (im.focus_read_outside_views || im.phase != WindowPhase::Idle) {
    refresh();
  } else {
    for (EntityId view : im.focus_readers) mark_dirty_chain(view);
    invalidate();
  }
  auto app = impl_->weak_app.lock();
  if (!app || app->ended()) return;
  // Listeners hear it in the flush after the current update; those made in the update that
  // moved the focus (not active yet) do not.
  std::vector<std::uint64_t> listening;
  for (const auto& l : impl_->focus_listeners->entries) {
    if (l.active) listening.push_back(l.id);
  }
  if (listening.empty()) return;
  app->defer([this, alive = std::weak_ptr(impl_->focus_listeners), listening = std::move(listening),
              change = FocusChange{std::move(previous), std::move(current)}](App& a) {
    for (std::uint64_t id : listening) {
      auto list = alive.lock();
      if (!list) return;
      // A listener dropped by an earlier one is skipped.
      auto* found = list->find(id);
      if (!found) continue;
      auto f = found->f;
      f(change, *this, a);
    }
  });
}

void Window::focus(const FocusHandle& handle) {
  set_focus(handle.id());
  impl_->focused_handle = handle;
}

bool Window::is_focus_tracked(FocusId id) const {
  return std::any_of(impl_->rendered.nodes.begin(), impl_->rendered.nodes.end(),
                     [&](const DispatchNode& n) { return n.focus == id; });
}

std::optional<FocusHandle> Window::focused_handle() const {
  note_focus_read();
  if (!focused_) return std::nullopt;
  if (impl_->focused_handle && impl_->focused_handle->id() == *focused_) {
    return impl_->focused_handle;
  }
  // Focused by id (tab traversal, a restore): the handle is the one its element tracked.
  for (const auto* nodes : {&impl_->rendered.nodes, &impl_->next.nodes}) {
    for (const auto& n : *nodes) {
      if (n.focus == focused_ && n.handle) return n.handle;
    }
  }
  return std::nullopt;
}

void Window::defer_focus(const FocusHandle& handle) {
  impl_->pending_focus = handle;
  invalidate();
}

void Window::apply_pending_focus() {
  if (auto pending = std::exchange(impl_->pending_focus, std::nullopt)) focus(*pending);
}

void Window::blur() { set_focus(std::nullopt); }

namespace {

// A frame's tab stops in Tab order, each with its tab index and the position of its node.
struct OrderedStop {
  Window::TabStop stop;
  int index;
  std::size_t node;
};

template <typename Nodes>
std::vector<OrderedStop> ordered_tab_stops(const Nodes& nodes, std::optional<FocusId> container) {
  std::vector<OrderedStop> stops;
  // Parents come before their children, so one pass knows which nodes lie inside.
  std::vector<char> inside(container ? nodes.size() : 0, 0);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const auto& n = nodes[i];
    bool within = false;
    if (container) {
      within = n.focus == container || (n.parent && inside[*n.parent]);
      inside[i] = within;
    }
    if (n.focus && n.tab_stop) stops.push_back({{*n.focus, within}, n.tab_index, i});
  }
  std::stable_sort(stops.begin(), stops.end(),
                   [](const OrderedStop& a, const OrderedStop& b) { return a.index < b.index; });
  return stops;
}

// The stop of `now` nearest to where `anchor`'s element stood, going the way `step` says: the
// first of its old followers (or, going back, of those before it) still drawn; with `either_way`,
// the nearest on the other side when there is none.
template <typename Anchor>
std::optional<FocusId> near_anchor(const Anchor& anchor, const std::vector<Window::TabStop>& now,
                                   int step, bool either_way) {
  std::unordered_set<FocusId> drawn;
  for (const Window::TabStop& s : now) {
    if (!s.inside) drawn.insert(s.id);
  }
  const auto& order = anchor.stops;
  const auto after = [&]() -> std::optional<FocusId> {
    for (std::size_t i = anchor.next; i < order.size(); ++i) {
      if (drawn.contains(order[i])) return order[i];
    }
    return std::nullopt;
  };
  const auto before = [&]() -> std::optional<FocusId> {
    for (std::size_t i = std::min(anchor.before, order.size()); i-- > 0;) {
      if (drawn.contains(order[i])) return order[i];
    }
    return std::nullopt;
  };
  auto found = step > 0 ? after() : before();
  if (!found && either_way) found = step > 0 ? before() : after();
  return found;
}

}  // namespace

std::vector<Window::TabStop> Window::tab_stops(std::optional<FocusId> container) const {
  const auto stops = ordered_tab_stops(impl_->rendered.nodes, container);
  std::vector<TabStop> out;
  out.reserve(stops.size());
  for (const auto& s : stops) out.push_back(s.stop);
  return out;
}

void Window::focus_as_tab(FocusId id) {
  last_input_ = InputKind::Keyboard;
  set_focus(id);
  reveal_focused();
}

std::optional<Window::TabAnchor> Window::place_in_tab_order(FocusId id) const {
  const auto& nodes = impl_->rendered.nodes;
  std::optional<std::size_t> node;
  for (std::size_t i = nodes.size(); i-- > 0;) {
    if (nodes[i].focus == id) {
      node = i;
      break;
    }
  }
  if (!node) return std::nullopt;
  const auto stops = ordered_tab_stops(nodes, std::nullopt);
  TabAnchor anchor{id, {}, 0, 0};
  anchor.stops.reserve(stops.size());
  const int index = nodes[*node].tab_index;
  std::optional<std::size_t> itself;
  for (const OrderedStop& s : stops) {
    if (s.stop.id == id) itself = anchor.stops.size();
    // An element Tab passes over stands where its place in the tree puts it.
    if (s.index < index || (s.index == index && s.node < *node)) ++anchor.before;
    anchor.stops.push_back(s.stop.id);
  }
  if (itself) anchor.before = *itself;
  anchor.next = itself ? *itself + 1 : anchor.before;
  return anchor;
}

void Window::anchor_focus() {
  if (!focused_) return;
  if (auto anchor = place_in_tab_order(*focused_)) impl_->keep_tab_anchor(std::move(*anchor));
}

bool Window::focus_near(FocusId gone, std::optional<FocusId> outside) {
  const auto stops = tab_stops(outside);
  // `gone`, then the elements the focus left before it, newest first.
  std::vector<FocusId> tried{gone};
  const auto& left = impl_->focus_left;
  const auto at = std::find(left.rbegin(), left.rend(), gone);
  for (auto it = at == left.rend() ? at : std::next(at); it != left.rend(); ++it) {
    tried.push_back(*it);
  }
  std::optional<FocusId> picked;
  for (FocusId id : tried) {
    const auto stop =
        std::find_if(stops.begin(), stops.end(), [&](const TabStop& s) { return s.id == id; });
    if (stop != stops.end() ? !stop->inside : is_focus_tracked(id)) {
      picked = id;
    } else if (const auto* anchor = impl_->tab_anchor(id)) {
      picked = near_anchor(*anchor, stops, 1, true);
    }
    if (picked) break;
  }
  if (!picked) return false;
  set_focus(*picked);
  if (last_input_ == InputKind::Keyboard) reveal_focused();
  return true;
}

std::optional<FocusId> Window::tab_target(bool forward) const {
  const auto stops = tab_stops();
  if (stops.empty()) return std::nullopt;
  const int step = forward ? 1 : -1;
  auto at = std::find_if(stops.begin(), stops.end(),
                         [&](const TabStop& s) { return focused_ && s.id == *focused_; });
  std::size_t n = stops.size();
  std::size_t next;
  if (at == stops.end()) {
    // Focus on an element Tab passes over, or on one that is gone: Tab goes on from where it
    // stands, or stood.
    std::optional<TabAnchor> anchor = focused_ ? place_in_tab_order(*focused_) : std::nullopt;
    if (const auto* kept = focused_ && !anchor ? impl_->tab_anchor(*focused_) : nullptr) {
      anchor = *kept;
    }
    if (const auto near = anchor ? near_anchor(*anchor, stops, step, false) : std::nullopt) {
      return near;
    }
    next = forward ? 0 : n - 1;
  } else {
    auto i = static_cast<std::size_t>(at - stops.begin());
    next = forward ? (i + 1) % n : (i + n - 1) % n;
  }
  return stops[next].id;
}

void Window::move_focus(int step) {
  if (const auto id = tab_target(step > 0)) focus_as_tab(*id);
}

void Window::focus_next() { move_focus(1); }
void Window::focus_prev() { move_focus(-1); }

void Window::defer_after_draw(std::move_only_function<void(Window&, App&)> f) {
  auto app = impl_->weak_app.lock();
  if (!app || app->ended()) return;
  app->defer([this, alive = std::weak_ptr(impl_->alive), f = std::move(f)](App& a) mutable {
    if (alive.lock()) f(*this, a);
  });
}

void Window::reveal_focused() {
  impl_->reveal_focus = true;
  refresh();
}

void Window::reveal(const FocusHandle& handle) {
  impl_->reveal_target = handle.id();
  // Asked while its view renders, the element is drawn in this frame; else every view redraws,
  // as a replayed one would not place it again.
  if (impl_->phase == WindowPhase::Idle) refresh();
}

bool Window::focus_or_reveal_of(FocusId id) const {
  return focused_ == id || impl_->reveal_target == id;
}

bool Window::out_of_reach(const Bounds& b) const {
  if (!reach_ || accessibility_active_ || !transform_.is_identity() || impl_->drawing_ahead) {
    return false;
  }
  const Bounds& r = *reach_;
  return b.origin.x + b.size.width < r.origin.x || b.origin.x > r.origin.x + r.size.width ||
         b.origin.y + b.size.height < r.origin.y || b.origin.y > r.origin.y + r.size.height;
}

void Window::reveal_if_pending(FocusId id, const Bounds& bounds) {
  const bool focused = impl_->reveal_focus && focused_ == id;
  const bool target = impl_->reveal_target == id;
  if (!focused && !target) return;
  if (focused) impl_->reveal_focus = false;
  if (target) impl_->reveal_target.reset();
  // Innermost scrolling element first; each moves by what the element still lies outside it.
  Point moved{0, 0};
  for (auto it = scroll_stack_.rbegin(); it != scroll_stack_.rend(); ++it) {
    auto& s = it->state();
    Bounds b{bounds.origin + moved, bounds.size};
    Point delta{0, 0};
    auto axis = [](float lo, float size, float view_lo, float view_size) {
      if (lo < view_lo) return view_lo - lo;
      if (lo + size > view_lo + view_size)
        return std::max(view_lo - lo, view_lo + view_size - lo - size);
      return 0.0f;
    };
    delta.x = axis(b.origin.x, b.size.width, s.bounds.origin.x, s.bounds.size.width);
    delta.y = axis(b.origin.y, b.size.height, s.bounds.origin.y, s.bounds.size.height);
    Point wanted = s.offset + delta;
    Point clamped = clamp_scroll_offset(wanted, s.max_offset, s.rtl);
    moved = moved + (clamped - s.offset);
    s.offset = clamped;
  }
  if (moved != Point{0, 0}) request_animation_frame();
}

Subscription Window::on_focus_change(std::function<void(const FocusChange&, Window&, App&)> f) {
  auto& im = *impl_;
  auto id = im.next_focus_listener++;
  im.focus_listeners->entries.push_back({id, false, std::move(f)});
  auto weak = std::weak_ptr(im.focus_listeners);
  auto activate = [weak, id](App&) {
    if (auto list = weak.lock()) {
      if (auto* e = list->find(id)) e->active = true;
    }
  };
  auto app = im.weak_app.lock();
  if (app && !app->ended()) app->defer(activate);
  return Subscription([weak, id] {
    if (auto list = weak.lock()) list->drop(id);
  });
}

Subscription Window::on_focus_in(const FocusHandle& handle, std::function<void(Window&, App&)> f) {
  return on_focus_change(
      [id = handle.id(), f = std::move(f)](const FocusChange& c, Window& w, App& a) {
        if (c.entered(id)) f(w, a);
      });
}

Subscription Window::on_focus_out(const FocusHandle& handle, std::function<void(Window&, App&)> f) {
  return on_focus_change(
      [id = handle.id(), f = std::move(f)](const FocusChange& c, Window& w, App& a) {
        if (c.left(id)) f(w, a);
      });
}

// ---- Pointer ----------------------------------------------------------------------------------

bool Window::move_pointer_to_press(const PlatformInput& input) {
  const auto* down = std::get_if<MouseDownEvent>(&input);
  if (!down || mouse_ == down->position) return false;
  set_mouse_position(down->position);
  return true;
}

void Window::set_double_click(Duration interval, float distance) {
  impl_->double_click_interval = interval;
  impl_->double_click_distance = distance;
}

void Window::capture_pointer(HitboxId hitbox) {
  for (const auto& h : impl_->rendered.hitboxes) {
    if (h.id == hitbox) {
      impl_->captured = h.owner;
      recompute_hover(true);
      return;
    }
  }
  for (const auto& h : impl_->next.hitboxes) {
    if (h.id == hitbox) impl_->captured = h.owner;
  }
}

void Window::release_pointer() {
  if (!impl_->captured) return;
  impl_->captured.reset();
  recompute_hover(true);
}

void Window::note_press(const GlobalElementId& id, const MouseDownEvent& event) {
  for (auto& [at, press] : impl_->presses) {
    if (at == id) {
      press = event;
      return;
    }
  }
  impl_->presses.emplace_back(id, event);
}

std::optional<MouseDownEvent> Window::pending_press(const GlobalElementId& id) const {
  for (const auto& [at, press] : impl_->presses) {
    if (at == id) return press;
  }
  return std::nullopt;
}

bool Window::dispatch_event(const PlatformInput& input, App& app) {
  return app.update([&](App& a) {
    propagate_ = true;
    default_prevented_ = false;
    bool key =
        std::holds_alternative<KeyDownEvent>(input) || std::holds_alternative<KeyUpEvent>(input);
    bool handled = key ? dispatch_key(input, a) : dispatch_mouse(input, a);
    return handled;
  });
}

void Window::set_window_cursor(Cursor cursor) {
  impl_->next.cursor = cursor;
  ++impl_->next.cursor_sets;
}

std::optional<Cursor> Window::window_cursor() const { return impl_->rendered.cursor; }

const ActiveDrag* Window::active_drag() const { return impl_->drag ? &*impl_->drag : nullptr; }

void Window::note_drag_source(ActiveDrag drag, Point at) {
  impl_->drag_source = std::pair(std::move(drag), at);
}

void Window::start_drag(ActiveDrag drag) {
  impl_->drag = std::move(drag);
  impl_->drag_source.reset();
  // A press that became a drag is no click.
  impl_->presses.clear();
  refresh();
}

void Window::end_drag() {
  impl_->drag_source.reset();
  if (!impl_->drag) return;
  impl_->drag.reset();
  refresh();
}

bool Window::dispatch_mouse(const PlatformInput& original, App& app) {
  auto& im = *impl_;
  if (auto* files = std::get_if<FileDropEvent>(&original)) {
    // Files from the desktop are a drag like ours: moves over targets, a release drops them.
    HeldButtons left;
    left.set(MouseButton::Left, true);
    switch (files->phase) {
      case FileDropEvent::Phase::Entered:
        start_drag(ActiveDrag{typeid(ExternalPaths),
                              std::make_shared<const ExternalPaths>(ExternalPaths{files->paths}),
                              nullptr,
                              {}});
        [[fallthrough]];
      case FileDropEvent::Phase::Moved:
        return dispatch_mouse(MouseMoveEvent{files->position, left, modifiers_}, app);
      case FileDropEvent::Phase::Submit: {
        held_ = left;
        bool handled =
            dispatch_mouse(MouseUpEvent{MouseButton::Left, files->position, modifiers_, 1}, app);
        end_drag();
        return handled;
      }
      case FileDropEvent::Phase::Exited:
        end_drag();
        set_mouse_position(std::nullopt);
        return false;
    }
  }
  PlatformInput input = original;
  std::optional<Point> position;
  if (auto* down = std::get_if<MouseDownEvent>(&input)) {
    // Count clicks ourselves: the same button again, soon enough and close enough. Soon is
    // measured between the presses' own times where the platform gives them, since when a press
    // is handled says nothing about when it happened (a busy moment delays one, or hands two
    // slow ones over together); else between their handling.
    const Instant now = app.now();
    int count = 1;
    if (im.last_press && im.last_press->button == down->button) {
      const Duration since = down->timestamp && im.last_press->timestamp
                                 ? *down->timestamp - *im.last_press->timestamp
                                 : now - im.last_press->at;
      if (since >= Duration::zero() && since <= im.double_click_interval &&
          std::hypot(down->position.x - im.last_press->position.x,
                     down->position.y - im.last_press->position.y) <= im.double_click_distance) {
        count = im.last_press->count + 1;
      }
    }
    im.last_press = Impl::LastPress{down->button, down->position, now, down->timestamp, count};
    down->click_count = count;
    held_.set(down->button, true);
    modifiers_ = down->modifiers;
    position = down->position;
  } else if (auto* up = std::get_if<MouseUpEvent>(&input)) {
    if (im.last_press && im.last_press->button == up->button)
      up->click_count = im.last_press->count;
    held_.set(up->button, false);
    modifiers_ = up->modifiers;
    position = up->position;
  } else if (auto* move = std::get_if<MouseMoveEvent>(&input)) {
    held_ = move->held;
    modifiers_ = move->modifiers;
    position = move->position;
  } else if (auto* wheel = std::get_if<ScrollWheelEvent>(&input)) {
    modifiers_ = wheel->modifiers;
    position = wheel->position;
  } else if (auto* pinch = std::get_if<PinchEvent>(&input)) {
    modifiers_ = pinch->modifiers;
    position = pinch->position;
  } else if (auto* gesture = std::get_if<PointerGestureEvent>(&input)) {
    modifiers_ = gesture->modifiers;
    position = gesture->position;
  }
  last_input_ = InputKind::Pointer;
  if (position != mouse_) set_mouse_position(position);
  if (im.drag_source && !im.drag && held_.has(MouseButton::Left) && position) {
    constexpr float kDragThreshold = 3;
    Point from = im.drag_source->second;
    if (std::hypot(position->x - from.x, position->y - from.y) > kDragThreshold) {
      start_drag(std::move(im.drag_source->first));
    }
  }

  // Wheel events pass blockers that let scrolling through: what lies beneath hears them.
  std::optional<std::unordered_set<HitboxId>> saved_hover;
  if (std::holds_alternative<ScrollWheelEvent>(input) && position && !im.captured) {
    auto beneath = hits_now(*position, true);
    saved_hover = std::exchange(im.hovered, {beneath.begin(), beneath.end()});
  }
  struct RestoreHover {
    Impl& im;
    std::optional<std::unordered_set<HitboxId>>& saved;
    ~RestoreHover() {
      if (saved) im.hovered = std::move(*saved);
    }
  } restore_hover{im, saved_hover};
  const auto& list = im.rendered.listeners;
  // Listeners may draw nothing (no frame happens while dispatching), so the list stays put.
  for (std::size_t i = 0; i < list.size() && propagate_; ++i) {
    const auto& l = list[i];
    if (l.phase == DispatchPhase::Bubble) continue;
    if (l.hitbox && !is_hovered(*l.hitbox)) continue;
    if (l.shift == Point{}) {
      (*l.f)(input, DispatchPhase::Capture, *this, app);
    } else {
      (*l.f)(shifted_input(input, l.shift), DispatchPhase::Capture, *this, app);
    }
  }
  for (std::size_t i = list.size(); i-- > 0 && propagate_;) {
    const auto& l = list[i];
    if (l.phase == DispatchPhase::Capture) continue;
    if (l.hitbox && !is_hovered(*l.hitbox)) continue;
    if (l.shift == Point{}) {
      (*l.f)(input, DispatchPhase::Bubble, *this, app);
    } else {
      (*l.f)(shifted_input(input, l.shift), DispatchPhase::Bubble, *this, app);
    }
  }
  bool handled = !propagate_ || default_prevented_;
  if (std::holds_alternative<MouseUpEvent>(input)) {
    // A press ends with its release, whether or not that became a click.
    im.presses.clear();
    set_active_element(std::nullopt);
    if (!held_.any()) release_pointer();
    // Drop targets heard the release; the drag is over either way.
    if (!held_.has(MouseButton::Left)) end_drag();
  }
  if (auto* gesture = std::get_if<PointerGestureEvent>(&input);
      gesture && gesture->phase == PointerGestureEvent::Phase::End) {
    gesture_owner_.reset();
  }
  return handled;
}

// ---- Keys -------------------------------------------------------------------------------------

bool Window::dispatch_action_on_path(const Action& action, const std::vector<std::size_t>& path,
                                     App& app) {
  auto run = [&](const ActionListenerEntry& l) {
    if (l.action != action.name) return false;
    propagate_ = false;
    (*l.f)(action, *this, app);
    return !propagate_;
  };
  auto& nodes = impl_->rendered.nodes;
  for (std::size_t i : path) {
    for (const auto& l : nodes[i].actions) {
      if (l.phase == DispatchPhase::Capture && run(l)) return true;
    }
  }
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    for (const auto& l : nodes[*it].actions) {
      if (l.phase == DispatchPhase::Bubble && run(l)) return true;
    }
  }
  propagate_ = true;
  bool consumed = detail::run_app_action_handlers(app, action, *this);
  propagate_ = true;
  return consumed;
}

bool Window::dispatch_action(const Action& action, App& app) {
  return app.update([&](App& a) {
    auto path = focused_node_path();
    if (path.empty() && !impl_->rendered.nodes.empty()) path.push_back(0);
    bool consumed = dispatch_action_on_path(action, path, a);
    propagate_ = true;
    return consumed;
  });
}

bool Window::dispatch_key(const PlatformInput& input, App& app) {
  auto& nodes = impl_->rendered.nodes;
  const KeyDownEvent* down = std::get_if<KeyDownEvent>(&input);
  const Keystroke& keystroke = down ? down->keystroke : std::get<KeyUpEvent>(input).keystroke;
  last_input_ = InputKind::Keyboard;
  modifiers_ = keystroke.modifiers;

  // With nothing focused (or the focused element not drawn), dispatch starts at the window's own
  // node: only context-free bindings match.
  auto path = focused_node_path();
  if (path.empty() && !nodes.empty()) path.push_back(0);
  std::vector<std::string> contexts;
  for (std::size_t i : path) {
    if (nodes[i].context) contexts.push_back(*nodes[i].context);
  }

  if (down && detail::run_keystroke_interceptors(app, KeystrokeEvent{*down, contexts}, *this)) {
    return true;
  }
  auto listeners = [&](DispatchPhase phase) {
    auto call = [&](std::size_t i) {
      for (const auto& [p, f] : nodes[i].key_listeners) {
        if (p != phase || !propagate_) continue;
        (*f)(input, phase, *this, app);
      }
    };
    if (phase == DispatchPhase::Capture) {
      for (std::size_t i : path) {
        if (!propagate_) break;
        call(i);
      }
    } else {
      for (auto it = path.rbegin(); it != path.rend() && propagate_; ++it) call(*it);
    }
  };
  listeners(DispatchPhase::Capture);
  if (!propagate_) return true;

  if (down) {
    for (const auto& binding : bindings_for(app, keystroke, contexts)) {
      if (dispatch_action_on_path(binding.action, path, app)) return true;
    }
  }
  propagate_ = true;
  listeners(DispatchPhase::Bubble);
  if (!propagate_ || default_prevented_ || !down) return !propagate_ || default_prevented_;

  // Unconsumed Tab and Shift+Tab move along the tab order.
  if (keystroke.key == "tab" && !keystroke.modifiers.control && !keystroke.modifiers.alt &&
      !keystroke.modifiers.platform) {
    move_focus(keystroke.modifiers.shift ? -1 : 1);
    return true;
  }

  // Enter or Space clicks the focused clickable element.
  const Modifiers none{};
  if ((keystroke.key == "enter" || keystroke.key == "space") && keystroke.modifiers == none &&
      !path.empty() && focused_ && nodes[path.back()].focus == focused_ &&
      nodes[path.back()].keyboard_click) {
    ClickEvent click;
    click.from_keyboard = true;
    click.modifiers = keystroke.modifiers;
    if (auto b = element_bounds_of_focus()) {
      click.position = {b->origin.x + b->size.width / 2, b->origin.y + b->size.height / 2};
    }
    (*nodes[path.back()].keyboard_click)(click, *this, app);
    return true;
  }

  // A produced character nobody consumed is typed into the focused field.
  bool command =
      keystroke.modifiers.control || keystroke.modifiers.alt || keystroke.modifiers.platform;
  if (keystroke.key_char && !command && !keystroke.key_char->empty()) {
    if (auto* handler = input_handler()) {
      handler->insert_text(*keystroke.key_char);
      return true;
    }
  }
  return false;
}

std::optional<Bounds> Window::element_bounds_of_focus() const {
  if (!focused_) return std::nullopt;
  for (const auto& n : impl_->rendered.nodes) {
    if (n.focus == focused_) return n.bounds;
  }
  return std::nullopt;
}

}  // namespace fw
