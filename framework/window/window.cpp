#include "framework/window/window.h"

#include <fmt/core.h>

#include <algorithm>
#include <bit>
#include <cmath>

#include "framework/accessibility/accessibility.h"
#include "framework/diag/panic.h"
#include "framework/window/view.h"
#include "framework/window/window_impl.h"

namespace fw {

// ---- Stash ----------------------------------------------------------------------------------

ElementStateStash& ElementStateStash::operator=(ElementStateStash&& other) noexcept {
  if (this != &other) {
    drop_all();
    app_ = std::move(other.app_);
    entries_ = std::move(other.entries_);
  }
  return *this;
}

ElementStateStash::~ElementStateStash() { drop_all(); }

void ElementStateStash::drop_all() {
  auto app = app_.lock();
  for (auto& [key, entry] : entries_) {
    if (app && !app->ended() && entry.drop_hook) app->defer(std::move(entry.drop_hook));
  }
  entries_.clear();
}

// ---- Element state keys ---------------------------------------------------------------------

namespace {

std::size_t mix_hash(std::size_t seed, std::size_t v) {
  return seed ^ (v + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// A total order of local ids: kind first, then value; a child id by its parent, then its name.
int compare_ids(const ElementId& a, const ElementId& b) {
  const auto& x = a.value();
  const auto& y = b.value();
  if (x.index() != y.index()) return x.index() < y.index() ? -1 : 1;
  auto order = [](auto l, auto r) { return l < r ? -1 : (r < l ? 1 : 0); };
  if (const auto* s = std::get_if<std::string>(&x)) return s->compare(std::get<std::string>(y));
  if (const auto* n = std::get_if<std::int64_t>(&x)) return order(*n, std::get<std::int64_t>(y));
  if (const auto* n = std::get_if<ElementId::Named>(&x)) {
    const auto& o = std::get<ElementId::Named>(y);
    if (int c = n->name.compare(o.name)) return c;
    return order(n->key, o.key);
  }
  const auto& c = std::get<ElementId::Child>(x);
  const auto& o = std::get<ElementId::Child>(y);
  if (c.parent != o.parent) {
    if (int p = compare_ids(*c.parent, *o.parent)) return p;
  }
  return c.name.compare(o.name);
}

// Paths part by part; a path comes before the paths it is a prefix of.
int compare_paths(const GlobalElementId& a, const GlobalElementId& b) {
  const std::size_t n = std::min(a.path.size(), b.path.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (int c = compare_ids(a.path[i], b.path[i])) return c;
  }
  return a.path.size() < b.path.size() ? -1 : (a.path.size() > b.path.size() ? 1 : 0);
}

}  // namespace

std::size_t state_hash(const GlobalElementId& parent, const ElementId* last, std::type_index type) {
  std::size_t seed = 0;
  for (const auto& part : parent.path) seed = mix_hash(seed, hash_value(part));
  if (last) seed = mix_hash(seed, hash_value(*last));
  return mix_hash(seed, type.hash_code());
}

bool StateKeyEqual::operator()(const StateKey& a, const StateKey& b) const {
  return a.hash == b.hash && a.type == b.type && (a.id == b.id || *a.id == *b.id);
}

bool StateKeyEqual::operator()(const StateProbe& a, const StateKey& b) const {
  if (a.hash != b.hash || a.type != b.type) return false;
  const auto& path = b.id->path;
  return path.size() == a.parent.path.size() + 1 && path.back() == a.key &&
         std::equal(a.parent.path.begin(), a.parent.path.end(), path.begin());
}

bool StateKeyOrder::operator()(const StateKey* a, const StateKey* b) const {
  if (a == b) return false;
  if (int c = compare_paths(*a->id, *b->id)) return c < 0;
  return a->type < b->type;
}

bool StateKeyOrder::operator()(const StateKey* a, const GlobalElementId& prefix) const {
  return compare_paths(*a->id, prefix) < 0;
}

namespace {

Bounds translated(const Bounds& b, Point d) { return {b.origin + d, b.size}; }

void translate_primitive(Primitive& p, Point d) {
  struct Visitor {
    Point d;
    void operator()(PaintQuad& q) const { q.bounds.origin = q.bounds.origin + d; }
    void operator()(PaintShadow& q) const { q.bounds.origin = q.bounds.origin + d; }
    void operator()(PaintPath& q) const {
      for (auto& point : q.path.points) point = point + d;
    }
    void operator()(PaintText& q) const { q.bounds.origin = q.bounds.origin + d; }
    void operator()(PaintImage& q) const { q.bounds.origin = q.bounds.origin + d; }
    void operator()(PaintSvg& q) const { q.bounds.origin = q.bounds.origin + d; }
    void operator()(PaintLine& q) const { q.origin = q.origin + d; }
  };
  std::visit(Visitor{d}, p.kind);
}

}  // namespace

const std::vector<Bounds>& Window::Impl::relative_clips(const ViewRecord& view, bool scene) {
  // Each item's own clip, cut by the clips around the cached views nested between it and `view`.
  const std::size_t from = scene ? view.scene_begin : view.begin.hitboxes;
  const std::size_t to = scene ? view.scene_end : view.end.hitboxes;
  const auto& own = scene ? rendered.scene_clips : rendered.hitbox_clips;
  clip_scratch.assign(own.begin() + static_cast<std::ptrdiff_t>(from),
                      own.begin() + static_cast<std::ptrdiff_t>(to));
  for (std::size_t v = view.begin.views; v < view.end.views; ++v) {
    auto nested = rendered.records.find(rendered.views[v].first);
    if (nested == rendered.records.end()) continue;
    const auto& r = nested->second;
    const std::size_t b = scene ? r.scene_begin : r.begin.hitboxes;
    const std::size_t e = scene ? r.scene_end : r.end.hitboxes;
    const Bounds& around = scene ? r.paint_clip : r.clip;
    for (std::size_t i = b; i < e; ++i) {
      clip_scratch[i - from] = intersect(around, clip_scratch[i - from]);
    }
  }
  return clip_scratch;
}

void Window::Impl::use_state(StateMap::value_type& state, std::uint64_t frame) {
  if (state.second.frame == frame) return;
  state.second.frame = frame;
  next.accessed.push_back(state.first);
}

StateMap::iterator Window::Impl::add_state(StateKey key, StateSlot slot) {
  auto at = states.emplace(std::move(key), std::move(slot)).first;
  state_order.insert(&at->first);
  return at;
}

void Window::Impl::remove_state(StateMap::iterator at) {
  state_order.erase(&at->first);
  dropped_states.push_back(states.extract(at));
}

// ---- Window ---------------------------------------------------------------------------------

Window::Window(App& app, WindowOptions options)
    : impl_(std::make_unique<Impl>()),
      viewport_(options.viewport),
      rem_size_(options.rem_size),
      scale_factor_(options.scale_factor),
      direction_(options.direction),
      text_styles_(1),
      text_measurer_(options.text_measurer ? std::move(options.text_measurer)
                                           : std::make_shared<FixedAdvanceMeasurer>()) {
  impl_->app = &app;
  impl_->weak_app = app.weak_from_this();
  impl_->notifications = app.observe_notifications([this](EntityId id, App&) {
    if (impl_->view_parent.contains(id)) mark_dirty_chain(id);
    auto found = impl_->dependents.find(id);
    if (found != impl_->dependents.end()) {
      for (EntityId view : found->second) mark_dirty_chain(view);
    }
  });
  clip_ = {{0, 0}, viewport_};
}

Window::~Window() {
  impl_->notifications.reset();
  impl_->state_order.clear();
  for (auto& [key, slot] : impl_->states) drop_entry(slot.entry);
  impl_->states.clear();
}

void Window::drop_entry(ElementStateEntry& entry) {
  auto app = impl_->weak_app.lock();
  if (!app || app->ended() || !entry.drop_hook) return;
  app->defer(std::move(entry.drop_hook));
  entry.drop_hook = nullptr;
}

void Window::set_root(AnyView root) {
  if (!root.is_cached()) {
    StyleRefinement full;
    full.width = layout::percent(100);
    full.height = layout::percent(100);
    root = root.cached(full);
  }
  impl_->root = std::move(root);
  refresh();
}

void Window::refresh() {
  for (const auto& [view, parent] : impl_->view_parent) impl_->dirty.insert(view);
  if (impl_->root) impl_->dirty.insert(impl_->root->entity_id());
  invalidate();
}

void Window::request_animation_frame() {
  if (auto view = current_view()) {
    if (impl_->phase != WindowPhase::Idle) {
      impl_->dirty_after_frame.push_back(*view);
    } else {
      mark_view_dirty(*view);
    }
  }
  if (impl_->phase != WindowPhase::Idle) impl_->redraw_after_frame = true;
  invalidate();
}

void Window::mark_view_dirty(EntityId view) { mark_dirty_chain(view); }

void Window::invalidate() {
  full_draw_ = true;
  needs_draw_ = true;
  if (on_invalidate_ && impl_->phase == WindowPhase::Idle) on_invalidate_();
}

void Window::mark_dirty_chain(EntityId view) {
  std::optional<EntityId> at = view;
  while (at) {
    impl_->dirty.insert(*at);
    auto parent = impl_->view_parent.find(*at);
    at = parent == impl_->view_parent.end() ? std::nullopt : parent->second;
  }
  invalidate();
}

namespace {
// A key whose order is the total order of 32-bit floats (−0 before +0, NaNs at the ends).
std::int32_t float_order_key(float v) {
  auto bits = std::bit_cast<std::int32_t>(v);
  return bits < 0 ? static_cast<std::int32_t>(bits ^ 0x7fffffff) : bits;
}
bool width_in_band(float width, float lower, float upper) {
  return float_order_key(lower) <= float_order_key(width) &&
         float_order_key(width) < float_order_key(upper);
}
}  // namespace

void Window::set_viewport_size(Size size) {
  if (size == viewport_) return;
  float old_width = viewport_.width;
  viewport_ = size;
  if (float_order_key(old_width) != float_order_key(size.width)) {
    const auto& last = impl_->rendered;
    if (last.band_outside_views && !width_in_band(size.width, last.band.lower, last.band.upper)) {
      refresh();
      return;
    }
    for (const auto& [view, band] : last.bands) {
      if (!width_in_band(size.width, band.lower, band.upper)) mark_dirty_chain(view);
    }
  }
  invalidate();
}

std::size_t Window::query_width_band(std::span<const float> widths) {
  float width = viewport_.width;
  std::size_t reached = 0;
  while (reached < widths.size() &&
         float_order_key(widths[reached]) <= float_order_key(width)) {
    ++reached;
  }
  WidthBand found;
  if (reached > 0) found.lower = widths[reached - 1];
  if (reached < widths.size()) found.upper = widths[reached];
  auto narrow = [&](WidthBand& band) {
    if (float_order_key(found.lower) > float_order_key(band.lower)) band.lower = found.lower;
    if (float_order_key(found.upper) < float_order_key(band.upper)) band.upper = found.upper;
  };
  // Between frames the query narrows nothing: no frame is being drawn for it.
  if (impl_->phase == WindowPhase::Idle) return reached;
  auto& next = impl_->next;
  narrow(next.band);
  if (auto view = current_view()) {
    narrow(next.band_of(*view));
  } else {
    next.band_outside_views = true;
  }
  return reached;
}

std::pair<float, float> Window::width_band() const {
  const auto& frame = impl_->phase == WindowPhase::Idle ? impl_->rendered : impl_->next;
  return {frame.band.lower, frame.band.upper};
}

void Window::set_accessibility_active(bool on) {
  if (on == accessibility_active_) return;
  accessibility_active_ = on;
  // Every view renders again; the frame is not requested here, as the host sets the flag just
  // before it draws (a test window draws when it needs to).
  for (const auto& [view, parent] : impl_->view_parent) impl_->dirty.insert(view);
  if (impl_->root) impl_->dirty.insert(impl_->root->entity_id());
  full_draw_ = true;
  needs_draw_ = true;
}

void Window::set_rem_size(float px) {
  if (px == rem_size_) return;
  rem_size_ = px;
  refresh();
}

void Window::set_scale_factor(float factor) {
  if (factor == scale_factor_) return;
  scale_factor_ = factor;
  refresh();
}

layout::Direction Window::layout_direction() const {
  return directions_.empty() ? direction_ : directions_.back();
}

void Window::set_layout_direction(layout::Direction direction) {
  if (direction == direction_) return;
  direction_ = direction;
  refresh();
}

void Window::set_content_insets(const Edges<float>& a, const Edges<float>& b) {
  insets_a_ = a;
  insets_b_ = b;
}

Edges<float> Window::content_insets() const {
  auto side = [](float x, float y) { return std::max({x, y, 0.0f}); };
  Edges<float> e;
  e.top = side(insets_a_.top, insets_b_.top);
  e.right = side(insets_a_.right, insets_b_.right);
  e.bottom = side(insets_a_.bottom, insets_b_.bottom);
  e.left = side(insets_a_.left, insets_b_.left);
  return e;
}

Bounds Window::visible_area() const {
  Edges<float> e = content_insets();
  float top = e.top, right = e.right, bottom = e.bottom, left = e.left;
  return {{left, top},
          {std::max(0.0f, viewport_.width - left - right),
           std::max(0.0f, viewport_.height - top - bottom)}};
}

float Window::line_height() const { return line_height_px(text_style(), rem_size_); }
float Window::font_size() const { return font_size_px(text_style(), rem_size_); }

// ---- Drawing --------------------------------------------------------------------------------

void Window::draw(App& app) {
  if (impl_->phase != WindowPhase::Idle) diag::panic("a window was drawn while it was being drawn");
  // Callbacks for the start of this frame run before anything renders (spring steps).
  run_frame_callbacks(app);
  if (!full_draw_ && frame_ > 0) {
    // Only animated layers move: present the last scene again, render nothing.
    needs_draw_ = false;
    present_frame(app);
    if (layers_running(app) || !impl_->next_frame.empty()) invalidate_present();
    return;
  }
  App::DrawScope scope(app);
  ++frame_;
  auto& im = *impl_;
  im.paint_layer_cursor = 0;
  layer_stack_.clear();
  layer_transform_ = {};
  im.next.clear();
  im.tree.clear();
  im.root_origins.clear();
  im.deferred.clear();
  im.dirty_after_frame.clear();
  im.redraw_after_frame = false;
  im.node_stack.clear();
  im.accessibility_open.clear();
  scroll_stack_.clear();
  offset_ = {};
  clip_ = {{0, 0}, viewport_};
  opacity_ = 1;
  transform_ = {};
  id_path_.path.clear();
  directions_.clear();
  groups_.clear();
  hover_variant_.reset();
  text_styles_.resize(1);

  AnyElement root;
  if (im.root) root = AnyView(*im.root).into_element();

  im.phase = WindowPhase::Layout;
  root.layout_as_root({0, 0},
                      {layout::AvailableSpace::definite(viewport_.width),
                       layout::AvailableSpace::definite(viewport_.height)},
                      *this, app);
  im.phase = WindowPhase::Prepaint;
  // Every dispatch node hangs below the window's own (node 0), where keys go without focus.
  push_dispatch_node();
  root.prepaint(*this, app);
  run_deferred(app, false);
  im.node_stack.clear();
  // A drag's preview goes over everything, under the pointer.
  im.drag_preview = AnyElement();
  if (im.drag && im.drag->preview && mouse_) {
    im.drag_preview = (*im.drag->preview)(*this, app);
    im.drag_preview.layout_as_root(
        *mouse_ - im.drag->pointer_offset,
        {layout::AvailableSpace::max_content(), layout::AvailableSpace::max_content()}, *this, app);
    im.drag_preview.prepaint(*this, app);
  }
  recompute_hover(false);
  im.phase = WindowPhase::Paint;
  root.paint(*this, app);
  run_deferred(app, true);
  if (im.drag_preview) im.drag_preview.paint(*this, app);
  im.phase = WindowPhase::Idle;

  // The frame becomes the last drawn one; states it did not use are dropped.
  std::swap(im.rendered, im.next);
  im.next.clear();
  im.accessibility_tree.reset();
  for (auto it = im.states.begin(); it != im.states.end();) {
    if (it->second.frame == frame_) {
      ++it;
      continue;
    }
    drop_entry(it->second.entry);
    im.remove_state(it++);
  }
  im.dropped_states.clear();

  im.view_parent.clear();
  im.dependents.clear();
  for (const auto& [view, parent] : im.rendered.views) {
    im.view_parent[view] = parent;
    auto deps = im.view_deps.find(view);
    if (deps == im.view_deps.end()) continue;
    auto& list = deps->second;
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    for (EntityId entity : list) im.dependents[entity].push_back(view);
  }
  im.dirty.clear();
  collect_hover_hitboxes();
  needs_draw_ = false;
  full_draw_ = false;
  forget_undrawn_layers();
  present_frame(app);
  if (layers_running(app) || !im.next_frame.empty()) invalidate_present();
  for (EntityId view : im.dirty_after_frame) mark_dirty_chain(view);
  im.dirty_after_frame.clear();
  if (im.redraw_after_frame) invalidate();
  apply_pending_focus();
}

void Window::run_frame_callbacks(App& app) {
  if (impl_->next_frame.empty()) return;
  // The two lists swap so that steady animation frames allocate nothing.
  auto& running = impl_->next_frame_running;
  running.swap(impl_->next_frame);
  for (auto& f : running) f(*this, app);
  running.clear();
  // What they notified marks its views now, inside a host's update too: this frame renders them
  // rather than only re-presenting its layers.
  app.flush_queued_effects();
}

void Window::run_deferred(App& app, bool paint) {
  auto& im = *impl_;
  if (!paint) {
    // Prepainting a layer may defer more; those come after it.
    std::size_t done = 0;
    while (done < im.deferred.size()) {
      std::stable_sort(im.deferred.begin() + static_cast<std::ptrdiff_t>(done), im.deferred.end(),
                       [](const Deferred& a, const Deferred& b) {
                         return a.priority != b.priority ? a.priority < b.priority
                                                         : a.sequence < b.sequence;
                       });
      std::size_t end = im.deferred.size();
      for (std::size_t i = done; i < end; ++i) {
        // The element moves out while it runs, as the list may grow.
        AnyElement element = std::move(im.deferred[i].element);
        auto saved_offset = offset_;
        auto saved_path = std::move(id_path_);
        auto saved_dirs = std::move(directions_);
        offset_ = im.deferred[i].offset;
        id_path_ = im.deferred[i].path;
        directions_ = im.deferred[i].directions;
        text_styles_.push_back(im.deferred[i].text);
        auto view = im.deferred[i].view;
        im.node_stack.clear();
        im.node_stack.push_back(im.deferred[i].dispatch_parent.value_or(0));
        auto a11y_parent = im.deferred[i].accessibility_parent;
        im.next.accessibility.push_back(
            accessibility::Entry{.kind = accessibility::Entry::Kind::Layer, .parent = a11y_parent});
        im.accessibility_open.clear();
        if (a11y_parent) im.accessibility_open.push_back(*a11y_parent);
        if (view) {
          im.view_stack.push_back(*view);
          im.view_scopes.push_back(std::make_unique<App::ViewScope>(*view));
        }
        element.prepaint(*this, app);
        if (view) exit_view();
        text_styles_.pop_back();
        offset_ = saved_offset;
        id_path_ = std::move(saved_path);
        directions_ = std::move(saved_dirs);
        im.node_stack.clear();
        im.accessibility_open.clear();
        im.deferred[i].element = std::move(element);
      }
      done = end;
    }
    // What comes after the layers (a drag's preview) hangs under the window again.
    if (!im.deferred.empty()) {
      im.next.accessibility.push_back(
          accessibility::Entry{.kind = accessibility::Entry::Kind::Layer});
    }
    return;
  }
  for (auto& d : im.deferred) {
    offset_ = d.offset;
    id_path_ = d.path;
    directions_ = d.directions;
    text_styles_.push_back(d.text);
    if (d.view) {
      im.view_stack.push_back(*d.view);
      im.view_scopes.push_back(std::make_unique<App::ViewScope>(*d.view));
    }
    d.element.paint(*this, app);
    if (d.view) exit_view();
    text_styles_.pop_back();
  }
  offset_ = {};
  id_path_.path.clear();
  directions_.clear();
}

void Window::defer_draw(AnyElement element, std::int32_t priority) {
  auto& im = *impl_;
  std::optional<std::size_t> parent, a11y_parent;
  if (!im.node_stack.empty()) parent = im.node_stack.back();
  if (!im.accessibility_open.empty()) a11y_parent = im.accessibility_open.back();
  im.deferred.push_back(Deferred{std::move(element), priority, im.deferred_sequence++, offset_,
                                 id_path_, text_style(), directions_, current_view(), parent,
                                 a11y_parent});
}

// ---- Accessibility --------------------------------------------------------------------------

void Window::begin_accessibility_node(const accessibility::Properties& properties,
                                      const Bounds& bounds, bool own_id) {
  Bounds shown = bounds;
  if (!transform_.is_identity()) {
    // The box the transformed corners span.
    Point a = apply(transform_, bounds.origin);
    Point b = apply(transform_, {bounds.right(), bounds.top()});
    Point c = apply(transform_, {bounds.left(), bounds.bottom()});
    Point d = apply(transform_, {bounds.right(), bounds.bottom()});
    float l = std::min({a.x, b.x, c.x, d.x}), t = std::min({a.y, b.y, c.y, d.y});
    float r = std::max({a.x, b.x, c.x, d.x}), btm = std::max({a.y, b.y, c.y, d.y});
    shown = {{l, t}, {r - l, btm - t}};
  }
  impl_->accessibility_open.push_back(impl_->next.accessibility.size());
  impl_->next.accessibility.push_back(accessibility::Entry{
      accessibility::Entry::Kind::Open, id_path_, own_id, properties, shown, {}});
}

void Window::end_accessibility_node() {
  if (!impl_->accessibility_open.empty()) impl_->accessibility_open.pop_back();
  impl_->next.accessibility.push_back(
      accessibility::Entry{accessibility::Entry::Kind::Close, {}, false, {}, {}, {}});
}

void Window::set_accessibility_actions(const accessibility::Actions& actions) {
  auto& entries = impl_->next.accessibility;
  if (entries.empty() || entries.back().kind != accessibility::Entry::Kind::Open) return;
  entries.back().actions = actions;
}

bool Window::perform_accessibility_action(const accessibility::NodeKey& key,
                                          const accessibility::Action& action, App& app) {
  const accessibility::Node* found = accessibility::find_node(accessibility_tree(), key);
  if (!found) return false;
  accessibility::Node node = *found;  // the handler may change what the tree is built from
  return accessibility::perform_action(node, action, app);
}

void Window::add_accessibility_text(std::string_view text) {
  if (text.empty()) return;
  impl_->next.accessibility.push_back(
      accessibility::Entry{accessibility::Entry::Kind::Text, {}, false, {}, {}, std::string(text)});
}

const accessibility::Tree& Window::accessibility_tree() const {
  auto& im = *impl_;
  if (!im.accessibility_tree) {
    // Assistive technology follows the focus whichever input moved it; an element marked
    // focus-visible by hand stands in when nothing focused was drawn.
    std::optional<GlobalElementId> focused = focus_visible_;
    if (const auto path = focused_node_path(); !path.empty()) {
      focused = im.rendered.nodes[path.back()].element;
    }
    im.accessibility_tree =
        accessibility::build_tree(im.rendered.accessibility, viewport_, focused);
  }
  return *im.accessibility_tree;
}

// ---- Element state --------------------------------------------------------------------------

ElementStateEntry& Window::begin_state(const ElementId& key, std::type_index type,
                                       std::string_view type_name) {
  auto& im = *impl_;
  // An existing state is found without building its id (this runs for every state each frame).
  const std::size_t hash = state_hash(id_path_, &key, type);
  auto found = im.states.find(StateProbe{id_path_, key, type, hash});
  if (found == im.states.end()) {
    GlobalElementId id = id_path_;
    id.path.push_back(key);
    StateSlot slot;
    slot.entry.type_name = type_name;
    found = im.add_state(
        StateKey{std::make_shared<const GlobalElementId>(std::move(id)), type, hash},
        std::move(slot));
  }
  im.use_state(*found, im.building_frame(frame_));
  auto& entry = found->second.entry;
  if (entry.in_use) {
    diag::panic(fmt::format("the element state {} ({}) is already in use",
                            to_string(*found->first.id), type_name));
  }
  if (layout_requests_ > 0) {
    if (entry.requested_in_frame == frame_) {
      diag::panic(fmt::format(
          "the element state {} ({}) was used twice in one frame: two elements have one id",
          to_string(*found->first.id), type_name));
    }
    entry.requested_in_frame = frame_;
  }
  entry.in_use = true;
  return entry;
}

void Window::end_state(ElementStateEntry& entry) { entry.in_use = false; }

ElementStateEntry& Window::used_state(const ElementId& key, std::type_index type) {
  auto& im = *impl_;
  auto found = im.states.find(StateProbe{id_path_, key, type, state_hash(id_path_, &key, type)});
  if (found == im.states.end() || found->second.frame != im.building_frame(frame_)) {
    diag::panic("a drop hook was added to an element state that this frame has not used");
  }
  return found->second.entry;
}

ElementStateStash Window::take_element_states(const GlobalElementId& prefix) {
  auto& im = *impl_;
  ElementStateStash stash;
  stash.app_ = im.weak_app;
  // Only the states under the prefix are looked at: they are neighbours in the index.
  for (auto it = im.state_order.lower_bound(prefix);
       it != im.state_order.end() && (*it)->id->starts_with(prefix);) {
    auto found = im.states.find(**it);
    if (found->second.entry.in_use) {
      diag::panic(fmt::format("the element state {} was taken out while in use",
                              to_string(*found->first.id)));
    }
    stash.entries_.emplace_back(ElementStateKey{*found->first.id, found->first.type},
                                std::move(found->second.entry));
    it = im.state_order.erase(it);
    im.dropped_states.push_back(im.states.extract(found));
  }
  im.dropped_states.clear();
  return stash;
}

void Window::put_back_element_states(ElementStateStash stash) {
  auto& im = *impl_;
  const std::uint64_t frame = im.building_frame(frame_);
  // The stash is in path order: each key goes right after the one before in the index.
  std::optional<StateIndex::iterator> after;
  for (auto& [key, entry] : stash.entries_) {
    StateKey full{std::make_shared<const GlobalElementId>(std::move(key.id)), key.type, 0};
    full.hash = state_hash(*full.id, nullptr, full.type);
    auto found = im.states.find(full);
    if (found != im.states.end()) {
      if (found->second.frame == frame) {
        drop_entry(entry);
        continue;
      }
      // Left from the last frame only: the stashed state takes its place.
      drop_entry(found->second.entry);
      im.remove_state(found);
      after.reset();
    }
    auto added = im.states.emplace(std::move(full), StateSlot{std::move(entry), 0}).first;
    after = std::next(after ? im.state_order.insert(*after, &added->first)
                            : im.state_order.insert(&added->first).first);
    im.use_state(*added, frame);
  }
  stash.entries_.clear();
  im.dropped_states.clear();
}

void Window::keep_element_states(const GlobalElementId& prefix) {
  auto& im = *impl_;
  const std::uint64_t frame = im.building_frame(frame_);
  for (auto it = im.state_order.lower_bound(prefix);
       it != im.state_order.end() && (*it)->id->starts_with(prefix); ++it) {
    im.use_state(*im.states.find(**it), frame);
  }
}

std::size_t Window::element_state_count() const { return impl_->states.size(); }

// ---- Layout ---------------------------------------------------------------------------------

layout::NodeId Window::request_layout(const Style& style,
                                      std::span<const layout::NodeId> children) {
  return impl_->tree.new_node(style.layout, children);
}

layout::NodeId Window::request_measured_layout(const Style& style, layout::MeasureFn measure) {
  return impl_->tree.new_leaf(style.layout, std::move(measure));
}

void Window::compute_layout(layout::NodeId root, layout::AvailableSize available, Point origin) {
  impl_->tree.compute(root, available, {rem_size_, layout_direction()});
  impl_->root_origins[static_cast<std::uint32_t>(root)] = origin - offset_;
}

Bounds Window::layout_bounds(layout::NodeId node) const {
  const auto& tree = impl_->tree;
  Point origin = tree.layout(node).location;
  layout::NodeId at = node;
  while (auto parent = tree.parent(at)) {
    at = *parent;
    origin = origin + tree.layout(at).location;
  }
  auto root = impl_->root_origins.find(static_cast<std::uint32_t>(at));
  if (root != impl_->root_origins.end()) origin = origin + root->second;
  return {origin + offset_, tree.layout(node).size};
}

const layout::NodeLayout& Window::node_layout(layout::NodeId node) const {
  return impl_->tree.layout(node);
}

// ---- Hitboxes -------------------------------------------------------------------------------

HitboxId Window::insert_hitbox(const Bounds& bounds, HitboxBehavior behavior, bool hover_styled,
                               std::optional<Cursor> cursor) {
  auto id = HitboxId{impl_->next_hitbox++};
  std::size_t owner = id_path_.path.empty() ? 0 : hash_value(id_path_);
  std::uint32_t layer = current_layer();
  Transform layer_transform = layer == 0 ? Transform{} : impl_->next.layers[layer - 1].presented;
  impl_->next.hitboxes.push_back(Hitbox{id, bounds, clip_, transform_, behavior, current_view(),
                                        hover_styled, cursor, std::nullopt, owner, layer,
                                        layer_transform});
  impl_->next.hitbox_clips.push_back(clip_);
  return id;
}

namespace {

bool blocks(HitboxBehavior b, bool wheel) {
  return b == HitboxBehavior::BlockMouse || (b == HitboxBehavior::BlockMouseExceptScroll && !wheel);
}

std::vector<HitboxId> hits(const std::vector<Hitbox>& hitboxes, Point point) {
  std::vector<HitboxId> out;
  for (auto it = hitboxes.rbegin(); it != hitboxes.rend(); ++it) {
    Point local = apply(inverse(hit_transform(*it)), point);
    if (!it->bounds.contains(local) || !it->clip.contains(local)) continue;
    out.push_back(it->id);
    if (blocks(it->behavior, false)) break;
  }
  return out;
}

}  // namespace

std::vector<HitboxId> Window::hit_test(Point point) const { return hits_now(point); }

void HitIndex::build(const std::vector<Hitbox>& hitboxes) {
  built = true;
  by_id.reserve(hitboxes.size());
  for (std::size_t i = 0; i < hitboxes.size(); ++i) {
    by_id.emplace(hitboxes[i].id, static_cast<std::uint32_t>(i));
  }
  if (hitboxes.empty()) return;
  // The area the hitboxes cover, on screen: their transformed bounds within their clip.
  std::vector<Bounds> boxes;
  boxes.reserve(hitboxes.size());
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (const auto& h : hitboxes) {
    Bounds b = intersect(h.bounds, h.clip);
    if (Transform t = hit_transform(h); t != Transform{}) {
      Point corners[4] = {b.origin,
                          {b.origin.x + b.size.width, b.origin.y},
                          {b.origin.x, b.origin.y + b.size.height},
                          {b.origin.x + b.size.width, b.origin.y + b.size.height}};
      float lx = 1e30f, ly = 1e30f, hx = -1e30f, hy = -1e30f;
      for (Point c : corners) {
        Point p = apply(t, c);
        lx = std::min(lx, p.x), ly = std::min(ly, p.y), hx = std::max(hx, p.x),
        hy = std::max(hy, p.y);
      }
      b = {{lx, ly}, {hx - lx, hy - ly}};
    }
    if (boxes.empty()) {
      x0 = b.origin.x, y0 = b.origin.y, x1 = b.origin.x + b.size.width,
      y1 = b.origin.y + b.size.height;
    } else {
      x0 = std::min(x0, b.origin.x), y0 = std::min(y0, b.origin.y);
      x1 = std::max(x1, b.origin.x + b.size.width), y1 = std::max(y1, b.origin.y + b.size.height);
    }
    boxes.push_back(b);
  }
  // Far-off boxes (huge clips) would make a huge grid: cap the grid, edge cells take the rest.
  x0 = std::max(x0, -4096.0f), y0 = std::max(y0, -4096.0f);
  x1 = std::min(x1, 16384.0f), y1 = std::min(y1, 16384.0f);
  left = x0, top = y0;
  columns = std::max(1, static_cast<int>(std::ceil((x1 - x0) / kCell)));
  rows = std::max(1, static_cast<int>(std::ceil((y1 - y0) / kCell)));
  cells.assign(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), {});
  auto col = [&](float x) {
    return std::clamp(static_cast<int>(std::floor((x - left) / kCell)), 0, columns - 1);
  };
  auto row = [&](float y) {
    return std::clamp(static_cast<int>(std::floor((y - top) / kCell)), 0, rows - 1);
  };
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const auto& b = boxes[i];
    if (b.size.width <= 0 || b.size.height <= 0) continue;
    int c0 = col(b.origin.x), c1 = col(b.origin.x + b.size.width);
    int r0 = row(b.origin.y), r1 = row(b.origin.y + b.size.height);
    for (int r = r0; r <= r1; ++r) {
      for (int c = c0; c <= c1; ++c) {
        cells[static_cast<std::size_t>(r * columns + c)].push_back(static_cast<std::uint32_t>(i));
      }
    }
  }
}

const std::vector<std::uint32_t>* HitIndex::cell_at(Point p) const {
  if (cells.empty()) return nullptr;
  int c = std::clamp(static_cast<int>(std::floor((p.x - left) / kCell)), 0, columns - 1);
  int r = std::clamp(static_cast<int>(std::floor((p.y - top) / kCell)), 0, rows - 1);
  return &cells[static_cast<std::size_t>(r * columns + c)];
}

std::vector<HitboxId> Window::hits_now(Point point, bool wheel) const {
  auto& frame = impl_->rendered;
  if (!frame.index.built) frame.index.build(frame.hitboxes);
  std::vector<HitboxId> out;
  const auto* cell = frame.index.cell_at(point);
  if (!cell) return out;
  for (auto it = cell->rbegin(); it != cell->rend(); ++it) {
    const Hitbox& h = frame.hitboxes[*it];
    Transform t = hit_transform(h);
    Point local = t == Transform{} ? point : apply(inverse(t), point);
    if (!h.bounds.contains(local) || !h.clip.contains(local)) continue;
    out.push_back(h.id);
    if (blocks(h.behavior, wheel)) break;
  }
  return out;
}

bool Window::is_hovered(HitboxId hitbox) const { return impl_->hovered.contains(hitbox); }

std::optional<HitboxId> Window::group_hitbox(const std::string& name) const {
  for (auto it = groups_.rbegin(); it != groups_.rend(); ++it) {
    if (it->first == name) return it->second;
  }
  return std::nullopt;
}

const std::vector<Hitbox>& Window::hitboxes() const { return impl_->rendered.hitboxes; }

void Window::set_window_control_area(HitboxId hitbox, WindowControlArea area) {
  auto& list = impl_->next.hitboxes;
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    if (it->id == hitbox) {
      it->control_area = area;
      return;
    }
  }
}

std::optional<WindowControlArea> Window::window_control_area_at(Point point) const {
  const auto& list = impl_->rendered.hitboxes;
  for (HitboxId id : hit_test(point)) {
    auto found =
        std::find_if(list.begin(), list.end(), [&](const Hitbox& h) { return h.id == id; });
    if (found != list.end() && found->control_area) return found->control_area;
  }
  return std::nullopt;
}

void Window::recompute_hover(bool from_rendered) {
  auto& im = *impl_;
  const auto& list = from_rendered ? im.rendered.hitboxes : im.next.hitboxes;
  std::unordered_set<HitboxId> hovered;
  if (im.captured) {
    // While the pointer is captured only the capturing element counts as hovered.
    for (const auto& h : list) {
      if (h.owner == *im.captured) hovered.insert(h.id);
    }
  } else if (mouse_) {
    auto now = from_rendered ? hits_now(*mouse_) : hits(list, *mouse_);
    hovered.insert(now.begin(), now.end());
  }
  if (from_rendered && hovered != im.hovered) {
    // Only the hitboxes that changed can need a redraw.
    if (!im.rendered.index.built) im.rendered.index.build(list);
    auto changed = [&](HitboxId id) {
      auto at = im.rendered.index.by_id.find(id);
      if (at == im.rendered.index.by_id.end()) return;
      const Hitbox& h = list[at->second];
      if (auto watch = im.hover_watches.find(id); watch != im.hover_watches.end()) {
        bool now = hovered.contains(id);
        if (*watch->second.hovered != now) {
          *watch->second.hovered = now;
          im.app->defer([this, f = watch->second.f, now, alive = std::weak_ptr(im.alive)](App& a) {
            if (!alive.expired()) (*f)(now, *this, a);
          });
        }
      }
      if (!h.hover_styled) {
        if (im.hover_painted.contains(id)) invalidate_present();
        return;
      }
      if (h.view) {
        mark_dirty_chain(*h.view);
      } else {
        refresh();
      }
    };
    for (HitboxId id : hovered) {
      if (!im.hovered.contains(id)) changed(id);
    }
    for (HitboxId id : im.hovered) {
      if (!hovered.contains(id)) changed(id);
    }
  }
  im.hovered = std::move(hovered);
}

void Window::mark_hover_styled(HitboxId hitbox) {
  auto& list = impl_->next.hitboxes;
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    if (it->id == hitbox) {
      it->hover_styled = true;
      return;
    }
  }
}

void Window::watch_hover(HitboxId hitbox, HoverWatch watch) {
  impl_->hover_watches.insert_or_assign(hitbox, std::move(watch));
}

// After a frame: which hitboxes have hover variants in the scene (reused views bring theirs),
// and the watches of hitboxes no longer drawn go.
void Window::collect_hover_hitboxes() {
  auto& im = *impl_;
  im.hover_painted.clear();
  for (const Primitive& p : im.rendered.scene.primitives) {
    for (const HoverVariant* v = p.hover.get(); v; v = v->outer.get()) {
      im.hover_painted.insert(HitboxId{v->hitbox});
    }
  }
  if (im.hover_watches.empty()) return;
  if (!im.rendered.index.built) im.rendered.index.build(im.rendered.hitboxes);
  std::erase_if(im.hover_watches,
                [&](const auto& kv) { return !im.rendered.index.by_id.contains(kv.first); });
}

void Window::set_mouse_position(std::optional<Point> position) {
  mouse_ = position;
  recompute_hover(true);
}

void Window::set_active_element(std::optional<GlobalElementId> id) {
  if (id == active_) return;
  active_ = std::move(id);
  refresh();
}

void Window::set_focus_visible_element(std::optional<GlobalElementId> id) {
  if (id == focus_visible_) return;
  focus_visible_ = std::move(id);
  impl_->accessibility_tree.reset();
  refresh();
}

// ---- Painting -------------------------------------------------------------------------------

namespace {
template <class P>
Primitive primitive(P p, const Bounds& clip, const Transform& t, float opacity, std::uint32_t layer,
                    const std::shared_ptr<const HoverVariant>& hover) {
  return Primitive{std::move(p), clip, t, opacity, layer, hover};
}
}  // namespace

void Window::push_hover_variant(HitboxId hitbox, HoverVariant::Show show,
                                std::vector<ColorPair> colors) {
  hover_variant_ = std::make_shared<const HoverVariant>(HoverVariant{
      static_cast<std::uint64_t>(hitbox), show, std::move(colors), std::move(hover_variant_)});
}

void Window::pop_hover_variant() {
  if (hover_variant_) hover_variant_ = hover_variant_->outer;
}

void Window::paint_quad(PaintQuad quad) {
  impl_->next.scene.primitives.push_back(
      primitive(std::move(quad), clip_, transform_, opacity_, current_layer(), hover_variant_));
  impl_->next.scene_clips.push_back(clip_);
}

void Window::paint_shadows(const Bounds& bounds, const Corners<float>& radii,
                           const std::vector<BoxShadow>& shadows) {
  for (const auto& s : shadows) {
    impl_->next.scene.primitives.push_back(primitive(PaintShadow{bounds, radii, s}, clip_,
                                                     transform_, opacity_, current_layer(),
                                                     hover_variant_));
    impl_->next.scene_clips.push_back(clip_);
  }
}

void Window::paint_path(Path path, Fill fill) {
  impl_->next.scene.primitives.push_back(primitive(PaintPath{std::move(path), std::move(fill)},
                                                   clip_, transform_, opacity_, current_layer(),
                                                   hover_variant_));
  impl_->next.scene_clips.push_back(clip_);
}

void Window::paint_text(PaintText text) {
  impl_->next.scene.primitives.push_back(
      primitive(std::move(text), clip_, transform_, opacity_, current_layer(), hover_variant_));
  impl_->next.scene_clips.push_back(clip_);
}

void Window::paint_image(PaintImage image) {
  impl_->next.scene.primitives.push_back(
      primitive(std::move(image), clip_, transform_, opacity_, current_layer(), hover_variant_));
  impl_->next.scene_clips.push_back(clip_);
}

void Window::paint_svg(PaintSvg svg) {
  impl_->next.scene.primitives.push_back(
      primitive(std::move(svg), clip_, transform_, opacity_, current_layer(), hover_variant_));
  impl_->next.scene_clips.push_back(clip_);
}

void Window::paint_line(PaintLine line) {
  impl_->next.scene.primitives.push_back(
      primitive(std::move(line), clip_, transform_, opacity_, current_layer(), hover_variant_));
  impl_->next.scene_clips.push_back(clip_);
}

std::size_t Window::scene_size() const { return impl_->next.scene.primitives.size(); }

void Window::remap_scene_colors(std::size_t from, std::span<const ColorPair> pairs, float t) {
  auto& prims = impl_->next.scene.primitives;
  if (from >= prims.size() || pairs.empty()) return;
  remap_colors(std::span(prims).subspan(from), pairs, t);
}

const Scene& Window::scene() const {
  auto& im = *impl_;
  if (im.rendered.layers.empty() && im.hover_painted.empty()) return im.rendered.scene;
  if (im.presented_stale) {
    im.presented_stale = false;
    auto& out = im.presented.primitives;
    out.clear();
    for (const Primitive& p : im.rendered.scene.primitives) {
      if (p.hover && !shown_by_hover(*p.hover)) continue;
      out.push_back(p);
      if (p.hover) apply_hover_colors(out.back(), *p.hover);
    }
  }
  return im.presented;
}

const Scene& Window::recorded_scene() const { return impl_->rendered.scene; }

void Window::record_element_bounds(const Bounds& bounds) {
  impl_->next.bounds.emplace_back(id_path_, bounds);
}

void Window::record_element_style(const Style& style,
                                  std::optional<std::pair<HitboxId, Style>> hovered) {
  impl_->next.styles.push_back(RecordedStyle{id_path_, style, std::move(hovered)});
}

std::optional<Style> Window::element_style(const GlobalElementId& id) const {
  for (const auto& r : impl_->rendered.styles) {
    if (r.id != id) continue;
    if (r.hovered && is_hovered(r.hovered->first)) return r.hovered->second;
    return r.style;
  }
  return std::nullopt;
}

const std::vector<std::pair<GlobalElementId, Bounds>>& Window::drawn_elements() const {
  return impl_->rendered.bounds;
}

std::optional<Bounds> Window::element_bounds(const GlobalElementId& id) const {
  for (const auto& [gid, bounds] : impl_->rendered.bounds) {
    if (gid == id) return bounds;
  }
  return std::nullopt;
}

// ---- Views ----------------------------------------------------------------------------------

std::optional<EntityId> Window::current_view() const {
  if (impl_->view_stack.empty()) return std::nullopt;
  return impl_->view_stack.back();
}

void Window::depend_on(EntityId entity) {
  if (auto view = current_view()) {
    auto& deps = impl_->view_deps[*view];
    if (deps.empty() || deps.back() != entity) deps.push_back(entity);
  }
}

std::unordered_set<EntityId> Window::drawn_views() const {
  std::unordered_set<EntityId> out;
  for (const auto& [view, parent] : impl_->rendered.views) out.insert(view);
  return out;
}

std::uint64_t Window::render_count(EntityId view) const {
  auto found = impl_->render_counts.find(view);
  return found == impl_->render_counts.end() ? 0 : found->second;
}

void Window::note_view_drawn(EntityId view) {
  auto& next = impl_->next;
  if (!next.noted.insert(view).second) return;
  next.views.emplace_back(view, current_view());
}

void Window::enter_view(EntityId view) {
  if (impl_->phase == WindowPhase::Prepaint) note_view_drawn(view);
  impl_->view_stack.push_back(view);
  impl_->view_scopes.push_back(std::make_unique<App::ViewScope>(view));
}

void Window::exit_view() {
  impl_->view_scopes.pop_back();
  impl_->view_stack.pop_back();
}

AnyElement Window::render_view(const AnyView& view, App& app) {
  auto id = view.entity_id();
  impl_->view_deps[id].clear();
  ++impl_->render_counts[id];
  ++layout_requests_;
  struct Done {
    Window& w;
    ~Done() { --w.layout_requests_; }
  } done{*this};
  return view.render(*this, app);
}

void Window::carry_width_band(EntityId view) {
  auto& im = *impl_;
  auto found = std::find_if(im.rendered.bands.begin(), im.rendered.bands.end(),
                           [&](const auto& entry) { return entry.first == view; });
  if (found == im.rendered.bands.end()) return;
  WidthBand& band = im.next.band_of(view);
  band = found->second;
  if (float_order_key(band.lower) > float_order_key(im.next.band.lower)) {
    im.next.band.lower = band.lower;
  }
  if (float_order_key(band.upper) < float_order_key(im.next.band.upper)) {
    im.next.band.upper = band.upper;
  }
}

bool Window::try_reuse_view(EntityId view, const Bounds& bounds) {
  auto& im = *impl_;
  if (im.dirty.contains(view)) return false;
  auto found = im.rendered.records.find(view);
  if (found == im.rendered.records.end()) return false;
  const ViewRecord& old = found->second;
  if (!old.reusable || old.bounds.size != bounds.size || old.transform != transform_ ||
      old.opacity != opacity_) {
    return false;
  }
  // A view that only moved (scrolled) replays its output at the new place, when nothing in it
  // depends on where it is beyond its coordinates.
  const Point d = bounds.origin - old.bounds.origin;
  if (d != Point{} && (!old.movable || !transform_.is_identity())) return false;
  note_view_drawn(view);
  auto& next = im.next;
  const auto& last = im.rendered;
  FrameMarks begin{next.hitboxes.size(), next.accessed.size(), next.bounds.size(),
                   next.views.size(),    im.deferred.size(),   next.listeners.size(),
                   next.nodes.size(),    next.inputs.size(),   next.accessibility.size(),
                   next.layers.size()};
  // Animated layers keep their nesting; the view's top layers hang in the layer in force here.
  std::uint32_t here_layer = current_layer();
  auto move_layer = [&](std::uint32_t layer) -> std::uint32_t {
    if (layer > old.begin.layers && layer <= old.end.layers) {
      return static_cast<std::uint32_t>(layer - old.begin.layers + begin.layers);
    }
    return here_layer;
  };
  for (std::size_t i = old.begin.layers; i < old.end.layers; ++i) {
    FrameLayer layer = last.layers[i];
    layer.parent = move_layer(layer.parent);
    next.layers.push_back(std::move(layer));
  }
  sample_layers(true, begin.layers, *im.app);
  const auto& clips = im.relative_clips(old, false);
  for (std::size_t i = old.begin.hitboxes; i < old.end.hitboxes; ++i) {
    Hitbox h = last.hitboxes[i];
    h.layer = move_layer(h.layer);
    h.layer_transform = h.layer == 0 ? Transform{} : next.layers[h.layer - 1].presented;
    h.bounds.origin = h.bounds.origin + d;
    h.clip = intersect(clip_, translated(clips[i - old.begin.hitboxes], d));
    next.hitboxes.push_back(h);
    next.hitbox_clips.push_back(translated(last.hitbox_clips[i], d));
  }
  for (std::size_t i = old.begin.listeners; i < old.end.listeners; ++i) {
    next.listeners.push_back(last.listeners[i]);
    next.listeners.back().shift = next.listeners.back().shift + d;
  }
  // Input handlers registered in prepaint (those of paint come with the paint).
  next.inputs.insert(next.inputs.end(), last.inputs.begin() + old.begin.inputs,
                     last.inputs.begin() + old.end.inputs);
  // Dispatch nodes keep their shape; the view's top nodes hang below the node in force here.
  std::optional<std::size_t> here =
      im.node_stack.empty() ? std::nullopt : std::optional(im.node_stack.back());
  for (std::size_t i = old.begin.nodes; i < old.end.nodes; ++i) {
    DispatchNode node = last.nodes[i];
    node.bounds.origin = node.bounds.origin + d;
    if (node.parent && *node.parent >= old.begin.nodes && *node.parent < old.end.nodes) {
      node.parent = *node.parent - old.begin.nodes + begin.nodes;
    } else {
      node.parent = here;
    }
    next.nodes.push_back(std::move(node));
  }
  const std::uint64_t frame = im.building_frame(frame_);
  for (std::size_t i = old.begin.accessed; i < old.end.accessed; ++i) {
    auto found = im.states.find(last.accessed[i]);
    if (found != im.states.end()) im.use_state(*found, frame);
  }
  for (std::size_t i = old.begin.bounds; i < old.end.bounds; ++i) {
    const auto& [id, box] = last.bounds[i];
    next.bounds.emplace_back(id, translated(box, d));
  }
  for (std::size_t i = old.begin.accessibility; i < old.end.accessibility; ++i) {
    next.accessibility.push_back(last.accessibility[i]);
    auto& entry = next.accessibility.back();
    if (entry.kind == accessibility::Entry::Kind::Open) entry.bounds = translated(entry.bounds, d);
  }
  for (std::size_t i = old.begin.views; i < old.end.views; ++i) {
    const auto& [nested, parent] = last.views[i];
    if (!next.noted.insert(nested).second) continue;
    next.views.emplace_back(nested, parent);
    carry_width_band(nested);
    auto record = last.records.find(nested);
    if (record == last.records.end()) continue;
    ViewRecord moved = record->second;
    auto shift = [](std::size_t& v, std::size_t from, std::size_t to) { v = v - from + to; };
    shift(moved.begin.hitboxes, old.begin.hitboxes, begin.hitboxes);
    shift(moved.end.hitboxes, old.begin.hitboxes, begin.hitboxes);
    shift(moved.begin.bounds, old.begin.bounds, begin.bounds);
    shift(moved.end.bounds, old.begin.bounds, begin.bounds);
    shift(moved.begin.views, old.begin.views, begin.views);
    shift(moved.end.views, old.begin.views, begin.views);
    shift(moved.begin.accessibility, old.begin.accessibility, begin.accessibility);
    shift(moved.end.accessibility, old.begin.accessibility, begin.accessibility);
    shift(moved.begin.listeners, old.begin.listeners, begin.listeners);
    shift(moved.end.listeners, old.begin.listeners, begin.listeners);
    shift(moved.begin.nodes, old.begin.nodes, begin.nodes);
    shift(moved.end.nodes, old.begin.nodes, begin.nodes);
    shift(moved.begin.inputs, old.begin.inputs, begin.inputs);
    shift(moved.end.inputs, old.begin.inputs, begin.inputs);
    shift(moved.begin.layers, old.begin.layers, begin.layers);
    shift(moved.end.layers, old.begin.layers, begin.layers);
    // Keys are re-listed in order; a nested view's keys move with them.
    moved.begin.accessed = begin.accessed;
    moved.end.accessed = next.accessed.size();
    next.records[nested] = moved;
  }
  carry_width_band(view);
  ViewRecord record = old;
  record.bounds = bounds;
  record.clip = clip_;
  record.moved = d;
  record.begin = begin;
  record.end = {next.hitboxes.size(), next.accessed.size(), next.bounds.size(),
                next.views.size(),    im.deferred.size(),   next.listeners.size(),
                next.nodes.size(),    next.inputs.size(),   next.accessibility.size(),
                next.layers.size()};
  next.records[view] = record;
  return true;
}

void Window::begin_cached_prepaint(EntityId view, const Bounds& bounds) {
  auto& im = *impl_;
  ViewRecord record;
  record.bounds = bounds;
  record.clip = clip_;
  record.transform = transform_;
  record.opacity = opacity_;
  record.cursor_sets_begin = im.next.cursor_sets;
  record.begin = {im.next.hitboxes.size(), im.next.accessed.size(), im.next.bounds.size(),
                  im.next.views.size(),    im.deferred.size(),      im.next.listeners.size(),
                  im.next.nodes.size(),    im.next.inputs.size(),   im.next.accessibility.size(),
                  im.next.layers.size()};
  im.next.records[view] = record;
  clip_ = kOpenClip;
}

void Window::end_cached_prepaint(EntityId view) {
  auto& im = *impl_;
  auto& record = im.next.records[view];
  record.end = {im.next.hitboxes.size(), im.next.accessed.size(), im.next.bounds.size(),
                im.next.views.size(),    im.deferred.size(),      im.next.listeners.size(),
                im.next.nodes.size(),    im.next.inputs.size(),   im.next.accessibility.size(),
                im.next.layers.size()};
  clip_ = record.clip;
  for (std::size_t i = record.begin.hitboxes; i < record.end.hitboxes; ++i) {
    auto& h = im.next.hitboxes[i];
    h.clip = intersect(clip_, h.clip);
    if (!h.transform.is_identity() || h.layer != 0) record.movable = false;
  }
  // Deferred layers are drawn outside the view's range; such a view is drawn afresh each frame.
  if (record.end.deferred != record.begin.deferred) record.reusable = false;
  if (record.end.inputs != record.begin.inputs || record.end.layers != record.begin.layers) {
    record.movable = false;
  }
  for (std::size_t i = record.begin.views; i < record.end.views; ++i) {
    if (im.next.records.contains(im.next.views[i].first)) record.movable = false;
  }
}

void Window::begin_cached_paint(EntityId view) {
  auto& im = *impl_;
  auto& record = im.next.records[view];
  record.scene_begin = im.next.scene.primitives.size();
  record.paint_accessed_begin = im.next.accessed.size();
  record.paint_listeners_begin = im.next.listeners.size();
  record.paint_inputs_begin = im.next.inputs.size();
  record.paint_styles_begin = im.next.styles.size();
  record.paint_clip = clip_;
  clip_ = kOpenClip;
}

void Window::end_cached_paint(EntityId view) {
  auto& im = *impl_;
  auto& record = im.next.records[view];
  record.scene_end = im.next.scene.primitives.size();
  record.paint_accessed_end = im.next.accessed.size();
  record.paint_listeners_end = im.next.listeners.size();
  record.paint_inputs_end = im.next.inputs.size();
  record.paint_styles_end = im.next.styles.size();
  if (im.next.cursor_sets != record.cursor_sets_begin) record.cursor = im.next.cursor;
  clip_ = record.paint_clip;
  for (std::size_t i = record.scene_begin; i < record.scene_end; ++i) {
    auto& p = im.next.scene.primitives[i];
    p.clip = intersect(clip_, p.clip);
    if (!p.transform.is_identity() || p.layer != 0) record.movable = false;
  }
  if (record.paint_inputs_end != record.paint_inputs_begin) record.movable = false;
}

void Window::reuse_view_paint(EntityId view) {
  auto& im = *impl_;
  auto found = im.rendered.records.find(view);
  if (found == im.rendered.records.end()) return;
  const ViewRecord& old = found->second;
  auto& next = im.next;
  if (old.cursor) set_window_cursor(*old.cursor);
  std::size_t scene_begin = next.scene.primitives.size();
  const auto& prims = im.rendered.scene.primitives;
  {
    // Layer references move with the view's layers (its record in this frame says where).
    const auto& now_record = next.records[view];
    const Point d = now_record.moved;
    const auto& clips = im.relative_clips(old, true);
    std::uint32_t here_layer = current_layer();
    for (std::size_t i = old.scene_begin; i < old.scene_end; ++i) {
      Primitive p = prims[i];
      if (p.layer > old.begin.layers && p.layer <= old.end.layers) {
        p.layer = static_cast<std::uint32_t>(p.layer - old.begin.layers + now_record.begin.layers);
      } else {
        p.layer = here_layer;
      }
      if (d != Point{}) translate_primitive(p, d);
      p.clip = intersect(clip_, translated(clips[i - old.scene_begin], d));
      next.scene.primitives.push_back(std::move(p));
      next.scene_clips.push_back(translated(im.rendered.scene_clips[i], d));
    }
    im.paint_layer_cursor = std::max(im.paint_layer_cursor, now_record.end.layers);
  }
  std::size_t accessed_begin = next.accessed.size();
  const std::uint64_t frame = im.building_frame(frame_);
  for (std::size_t i = old.paint_accessed_begin; i < old.paint_accessed_end; ++i) {
    auto found = im.states.find(im.rendered.accessed[i]);
    if (found != im.states.end()) im.use_state(*found, frame);
  }
  std::size_t listeners_begin = next.listeners.size();
  for (std::size_t i = old.paint_listeners_begin; i < old.paint_listeners_end; ++i) {
    next.listeners.push_back(im.rendered.listeners[i]);
    next.listeners.back().shift = next.listeners.back().shift + next.records[view].moved;
  }
  std::size_t styles_begin = next.styles.size();
  next.styles.insert(next.styles.end(), im.rendered.styles.begin() + old.paint_styles_begin,
                     im.rendered.styles.begin() + old.paint_styles_end);
  std::size_t inputs_begin = next.inputs.size();
  next.inputs.insert(next.inputs.end(), im.rendered.inputs.begin() + old.paint_inputs_begin,
                     im.rendered.inputs.begin() + old.paint_inputs_end);
  auto& record = next.records[view];
  // The nested cached views' paint ranges move by the same amount.
  const auto& views = next.views;
  for (std::size_t i = record.begin.views; i < record.end.views && i < views.size(); ++i) {
    auto nested = next.records.find(views[i].first);
    auto was = im.rendered.records.find(views[i].first);
    if (nested == next.records.end() || was == im.rendered.records.end()) continue;
    nested->second.scene_begin = was->second.scene_begin - old.scene_begin + scene_begin;
    nested->second.scene_end = was->second.scene_end - old.scene_begin + scene_begin;
    nested->second.paint_accessed_begin = accessed_begin;
    nested->second.paint_accessed_end = next.accessed.size();
    nested->second.paint_listeners_begin =
        was->second.paint_listeners_begin - old.paint_listeners_begin + listeners_begin;
    nested->second.paint_listeners_end =
        was->second.paint_listeners_end - old.paint_listeners_begin + listeners_begin;
    nested->second.paint_inputs_begin =
        was->second.paint_inputs_begin - old.paint_inputs_begin + inputs_begin;
    nested->second.paint_inputs_end =
        was->second.paint_inputs_end - old.paint_inputs_begin + inputs_begin;
    nested->second.paint_styles_begin =
        was->second.paint_styles_begin - old.paint_styles_begin + styles_begin;
    nested->second.paint_styles_end =
        was->second.paint_styles_end - old.paint_styles_begin + styles_begin;
  }
  record.scene_begin = scene_begin;
  record.scene_end = next.scene.primitives.size();
  record.paint_accessed_begin = accessed_begin;
  record.paint_accessed_end = next.accessed.size();
  record.paint_listeners_begin = listeners_begin;
  record.paint_listeners_end = next.listeners.size();
  record.paint_inputs_begin = inputs_begin;
  record.paint_inputs_end = next.inputs.size();
  record.paint_styles_begin = styles_begin;
  record.paint_styles_end = next.styles.size();
  record.paint_clip = clip_;
}

}  // namespace fw
