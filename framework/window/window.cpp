#include "framework/window/window.h"

#include <fmt/core.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "base/heap/heap.h"
#include "framework/accessibility/accessibility.h"
#include "framework/app/idle.h"
#include "framework/diag/panic.h"
#include "framework/diag/type_hash.h"
#include "framework/element/element_pool.h"
#include "framework/scene/scene_damage.h"
#include "framework/window/render_alone.h"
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
  for (auto& stashed : entries_) {
    auto& hook = stashed.entry.drop_hook;
    if (app && !app->ended() && hook) app->defer(std::move(hook));
  }
  entries_.clear();
}

// ---- Element state keys ---------------------------------------------------------------------

namespace {

// A total order of local ids: kind first, then value; a child id by its parent, then its name.
int compare_ids(const ElementId& a, const ElementId& b) {
  const auto& x = a.value();
  const auto& y = b.value();
  if (x.index() != y.index()) return x.index() < y.index() ? -1 : 1;
  auto order = [](auto l, auto r) { return l < r ? -1 : (r < l ? 1 : 0); };
  if (const auto* s = std::get_if<ElementId::Text>(&x)) {
    return s->view().compare(std::get<ElementId::Text>(y).view());
  }
  if (const auto* n = std::get_if<std::int64_t>(&x)) return order(*n, std::get<std::int64_t>(y));
  if (const auto* n = std::get_if<ElementId::Named>(&x)) {
    const auto& o = std::get<ElementId::Named>(y);
    if (int c = n->name.view().compare(o.name.view())) return c;
    return order(n->key, o.key);
  }
  const auto& c = std::get<ElementId::Child>(x);
  const auto& o = std::get<ElementId::Child>(y);
  if (c.node == o.node) return 0;
  if (int p = compare_ids(c.parent(), o.parent())) return p;
  return c.name().compare(o.name());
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

std::size_t state_hash(std::size_t parent_hash, const ElementId* last, std::type_index type) {
  std::size_t seed = parent_hash;
  if (last) seed = mix_id_hash(seed, hash_value(*last));
  return mix_id_hash(seed, diag::type_hash(type));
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

PrefixHashes prefix_hashes(const GlobalElementId& id) {
  PrefixHashes out;
  out.reserve(id.path.size());
  std::size_t seed = 0;
  for (const auto& part : id.path) out.push_back(seed = mix_id_hash(seed, hash_value(part)));
  return out;
}

namespace {

// Part by part; a prefix comes before the lists it begins. The parts are compared as bytes, not
// as numbers: any order of the parts keeps the lists under a prefix together, and the paths of
// neighbouring states share most of their parts, which one memcmp passes faster than a loop.
int compare_hashes(HashSpan a, HashSpan b) {
  const std::size_t n = std::min(a.size(), b.size());
  if (n > 0) {
    if (int c = std::memcmp(a.data(), b.data(), n * sizeof(std::size_t))) return c;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

bool begins_with(HashSpan list, HashSpan prefix) {
  return list.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), list.begin());
}

}  // namespace

bool StateKeyOrder::operator()(const StateEntry* a, const StateEntry* b) const {
  if (a == b) return false;
  if (int c = compare_hashes(a->second.prefixes, b->second.prefixes)) return c < 0;
  if (a->first.type != b->first.type) return a->first.type < b->first.type;
  return compare_paths(*a->first.id, *b->first.id) < 0;
}

bool StateKeyOrder::operator()(const StateEntry* a, HashSpan prefix) const {
  return compare_hashes(a->second.prefixes, prefix) < 0;
}

bool StateKeyOrder::operator()(HashSpan prefix, const StateEntry* a) const {
  return compare_hashes(prefix, a->second.prefixes) < 0;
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

namespace {

// Calls `f` with the record of each cached view nested in `view` that is replayed with it, outer
// before inner. A view drawn anew is not replayed, nor is anything inside it: a page's scroller
// that renders alone holds nearly all the page's items.
template <class Frame, class F>
void for_each_replayed_nested(const Frame& last, const ViewRecord& view,
                              std::span<const EntityId> anew, F&& f) {
  for (std::size_t v = view.begin.views; v < view.end.views; ++v) {
    const EntityId id = last.views[v].first;
    auto nested = last.records.find(id);
    if (nested == last.records.end()) continue;
    const auto& r = nested->second;
    if (std::find(anew.begin(), anew.end(), id) != anew.end()) {
      if (r.end.views > v + 1) v = r.end.views - 1;
      continue;
    }
    f(r);
  }
}

}  // namespace

const std::vector<Bounds>& Window::Impl::relative_clips(const Frame& last, const ViewRecord& view,
                                                        bool scene,
                                                        std::span<const EntityId> anew) {
  // Each item's own clip, cut by the clips around the cached views nested between it and `view`.
  const std::size_t from = scene ? view.scene_begin : view.begin.hitboxes;
  const std::size_t to = scene ? view.scene_end : view.end.hitboxes;
  const auto& own = scene ? last.scene_clips : last.hitbox_clips;
  clip_scratch.assign(own.begin() + static_cast<std::ptrdiff_t>(from),
                      own.begin() + static_cast<std::ptrdiff_t>(to));
  for_each_replayed_nested(last, view, anew, [&](const ViewRecord& r) {
    const std::size_t b = scene ? r.scene_begin : r.begin.hitboxes;
    const std::size_t e = scene ? r.scene_end : r.end.hitboxes;
    const Bounds& around = scene ? r.paint_clip : r.clip;
    for (std::size_t i = b; i < e; ++i) {
      clip_scratch[i - from] = intersect(around, clip_scratch[i - from]);
    }
  });
  return clip_scratch;
}

const std::vector<std::shared_ptr<const RoundedClip>>& Window::Impl::relative_rounded(
    const Frame& last, const ViewRecord& view, std::span<const EntityId> anew) {
  rounded_scratch.clear();
  const auto own_begin = last.scene_rounded.begin() + static_cast<std::ptrdiff_t>(view.scene_begin);
  const auto own_end = last.scene_rounded.begin() + static_cast<std::ptrdiff_t>(view.scene_end);
  // Most views lie in no rounded clip: nothing is copied for them.
  bool any = std::any_of(own_begin, own_end, [](const auto& r) { return r != nullptr; });
  for (std::size_t v = view.begin.views; v < view.end.views && !any; ++v) {
    auto nested = last.records.find(last.views[v].first);
    any = nested != last.records.end() && nested->second.paint_rounded != nullptr;
  }
  if (!any) return rounded_scratch;
  rounded_scratch.assign(own_begin, own_end);
  RoundedClipCopies copies;
  for_each_replayed_nested(last, view, anew, [&](const ViewRecord& r) {
    if (!r.paint_rounded) return;
    for (std::size_t i = r.scene_begin; i < r.scene_end; ++i) {
      auto& own = rounded_scratch[i - view.scene_begin];
      own = copies.rebased(own, r.paint_rounded);
    }
  });
  return rounded_scratch;
}

void Window::Impl::use_state(StateMap::value_type& state, std::uint64_t frame) {
  if (state.second.frame == frame) return;
  state.second.frame = frame;
  count_use(frame);
  next.accessed.push_back(&state);
}

void Window::Impl::use_states_again(const Frame& last, std::size_t from, std::size_t to,
                                    std::uint64_t frame) {
  accessed_at.clear();
  for (std::size_t i = from; i < to; ++i) {
    accessed_at.push_back(next.accessed.size());
    StateEntry& used = *last.accessed[i];
    if (!used.second.taken) {
      use_state(used, frame);
      continue;
    }
    auto state = states.find(used.first);
    if (state != states.end()) use_state(*state, frame);
  }
  accessed_at.push_back(next.accessed.size());
}

StateMap::iterator Window::Impl::add_state(StateKey key, StateSlot slot) {
  auto [at, added] = states.emplace(std::move(key), std::move(slot));
  if (added) {
    at->second.pending = static_cast<std::uint32_t>(unindexed.size());
    unindexed.push_back(&*at);
  }
  return at;
}

namespace {

// A new state as the index sorts it, its prefix list at hand rather than behind its map node.
struct SortItem {
  const std::size_t* parts;
  std::size_t size;
  StateEntry* entry;
};

// A part as the index orders it: its bytes in memory order, as `compare_hashes` compares them.
std::uint64_t order_part(const SortItem& item, std::size_t depth) {
  return __builtin_bswap64(static_cast<std::uint64_t>(item.parts[depth]));
}

// Sorts `items` in the index's order, all of whose lists begin alike up to `depth`. Part by part
// from the front, a shared run of parts passed at once: the states a frame makes share most of
// their paths, and sorting whole lists compared the shared parts again in every comparison.
void sort_by_parts(std::span<SortItem> items, std::size_t depth) {
  const StateKeyOrder order;
  while (items.size() > 1) {
    // The lists that end here come first, in the whole order (type, then id).
    auto longer = std::partition(items.begin(), items.end(),
                                 [&](const SortItem& i) { return i.size <= depth; });
    if (longer - items.begin() > 1) {
      std::sort(items.begin(), longer,
                [&](const SortItem& a, const SortItem& b) { return order(a.entry, b.entry); });
    }
    items = items.subspan(static_cast<std::size_t>(longer - items.begin()));
    if (items.size() <= 1) return;
    // How far all the others run alike from here.
    const SortItem& first = items.front();
    std::size_t common = first.size;
    for (const SortItem& i : items.subspan(1)) {
      const std::size_t n = std::min(common, i.size);
      if (std::memcmp(first.parts + depth, i.parts + depth, (n - depth) * sizeof(std::size_t))) {
        std::size_t k = depth;
        while (first.parts[k] == i.parts[k]) ++k;
        common = k;
        if (common == depth) break;
      } else {
        common = n;
      }
    }
    if (common == depth) break;
    depth = common;
  }
  if (items.size() <= 1) return;
  std::sort(items.begin(), items.end(), [&](const SortItem& a, const SortItem& b) {
    return order_part(a, depth) < order_part(b, depth);
  });
  for (auto run = items.begin(); run != items.end();) {
    const std::uint64_t part = order_part(*run, depth);
    auto next = std::find_if(run + 1, items.end(),
                             [&](const SortItem& i) { return order_part(i, depth) != part; });
    sort_by_parts(std::span<SortItem>(run, next), depth + 1);
    run = next;
  }
}

}  // namespace

StateIndex& Window::Impl::index() {
  if (unindexed.empty()) return state_order;
  std::vector<SortItem> items;
  items.reserve(unindexed.size());
  for (StateEntry* e : unindexed) {
    items.push_back({e->second.prefixes.data(), e->second.prefixes.size(), e});
  }
  sort_by_parts(items, 0);
  for (std::size_t i = 0; i < items.size(); ++i) unindexed[i] = items[i].entry;
  // In order, each goes in at the place after the one before when nothing lies between.
  auto hint = state_order.end();
  for (StateEntry* entry : unindexed) {
    entry->second.pending = StateSlot::kNotPending;
    entry->second.order = state_order.insert(hint, entry);
    hint = std::next(entry->second.order);
  }
  unindexed.clear();
  return state_order;
}

void Window::Impl::unindex(StateMap::iterator at) {
  if (const std::uint32_t place = at->second.pending; place != StateSlot::kNotPending) {
    StateEntry* moved = unindexed.back();
    unindexed[place] = moved;
    moved->second.pending = place;
    unindexed.pop_back();
    at->second.pending = StateSlot::kNotPending;
  } else {
    state_order.erase(at->second.order);
  }
  if (at->second.frame == used_frame && used_count > 0) --used_count;
}

void Window::Impl::remove_state(StateMap::iterator at, bool unused) {
  unindex(at);
  if (!unused) at->second.taken = true;
  dropped_states.push_back(states.extract(at));
}

void Window::Impl::clear_dropped() {
  for (auto& node : dropped_states) {
    if (!node.mapped().taken) continue;
    node.mapped().entry = ElementStateEntry{};
    retired_states.push_back(std::move(node));
  }
  dropped_states.clear();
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
    const auto& dependents = impl_->dependents;
    for (auto at =
             std::lower_bound(dependents.begin(), dependents.end(), std::pair(id, EntityId{}));
         at != dependents.end() && at->first == id; ++at) {
      mark_dirty_chain(at->second);
    }
    // A view drawn ahead that renders from it is drawn anew when it comes into reach.
    if (auto ahead = impl_->ahead_watch.find(id); ahead != impl_->ahead_watch.end()) {
      for (EntityId view : ahead->second) mark_ahead_dirty(view);
    }
  });
  clip_ = {{0, 0}, viewport_};
  rounded_clip_.reset();
}

Window::~Window() {
  impl_->notifications.reset();
  impl_->state_order.clear();
  impl_->unindexed.clear();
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
  impl_->forget_ahead();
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

namespace {

// `view` renders, and so does every view it is drawn in (`parents`) up to the nearest cached one
// (of `records`) that renders alone: nothing around that one reads it, and its box does not
// depend on it. The views around that one are reused, with it drawn anew in its place.
void mark_chain(App& app, EntityId view,
                const std::unordered_map<EntityId, std::optional<EntityId>>& parents,
                const std::unordered_map<EntityId, ViewRecord>& records,
                std::unordered_set<EntityId>& dirty, std::unordered_set<EntityId>& dirty_within) {
  auto parent_of = [&](EntityId v) -> std::optional<EntityId> {
    auto parent = parents.find(v);
    return parent == parents.end() ? std::nullopt : parent->second;
  };
  std::optional<EntityId> at = view;
  while (at) {
    dirty.insert(*at);
    const bool alone = records.contains(*at) && renders_alone(app, *at);
    at = parent_of(*at);
    if (alone) break;
  }
  while (at && dirty_within.insert(*at).second) at = parent_of(*at);
}

}  // namespace

void Window::mark_dirty_chain(EntityId view) {
  auto& im = *impl_;
  mark_chain(*im.app, view, im.view_parent, im.rendered.records, im.dirty, im.dirty_within);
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
  impl_->forget_ahead();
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
  impl_->forget_ahead();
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
  release_spent();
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
  im.laid_out_views.clear();
  im.root_origins.clear();
  im.deferred.clear();
  im.deferred_sequence = 0;
  im.dirty_after_frame.clear();
  im.redraw_after_frame = false;
  im.node_stack.clear();
  im.accessibility_open.clear();
  scroll_stack_.clear();
  offset_ = {};
  clip_ = {{0, 0}, viewport_};
  rounded_clip_.reset();
  opacity_ = 1;
  transform_ = {};
  id_path_.path.clear();
  id_path_replaced();
  directions_.clear();
  groups_.clear();
  hover_variant_.reset();
  text_styles_.resize(1);
  reach_.reset();
  out_of_reach_count_ = 0;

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
  // An element asked to be revealed and not drawn: the wish does not wait for it.
  im.reveal_target.reset();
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

  // The focused element left the frame: Tab goes on from where it stood in the one before.
  if (focused_) {
    const bool drawn = std::any_of(im.next.nodes.begin(), im.next.nodes.end(),
                                   [&](const auto& node) { return node.focus == focused_; });
    if (!drawn && im.focus_drawn == focused_) anchor_focus();
    im.focus_drawn = drawn ? focused_ : std::nullopt;
  } else {
    im.focus_drawn.reset();
  }
  // The frame becomes the last drawn one. The frame before it and the states this one did not
  // use go now, or with `release_after_present` once it is presented: a page left in this frame
  // can take milliseconds to free, which the new page's first frame should not wait for.
  std::swap(im.rendered, im.next);
  // What was drawn ahead for this frame has served; it goes before the states it did not use,
  // after its owners took back what they lent it.
  for (auto& after : std::exchange(im.ahead_after, {})) after(*this);
  renew_ahead(app);
  im.let_go_ahead();
  im.spent_pending = true;
  im.accessibility_tree_built = false;
  if (!im.release_after_present) release_spent();

  im.view_parent.clear();
  im.dependents.clear();
  for (const auto& [view, parent] : im.rendered.views) {
    im.view_parent[view] = parent;
    auto deps = im.view_deps.find(view);
    if (deps == im.view_deps.end()) continue;
    auto& list = deps->second;
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    for (EntityId entity : list) im.dependents.emplace_back(entity, view);
  }
  std::sort(im.dependents.begin(), im.dependents.end());
  std::erase_if(im.focus_readers, [&](EntityId view) { return !im.view_parent.contains(view); });
  im.dirty.clear();
  im.dirty_within.clear();
  im.spliced.clear();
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

void Window::release_spent_after_present(bool on) {
  impl_->release_after_present = on;
  if (!on) release_spent();
}

void Window::release_spent() {
  auto& im = *impl_;
  if (!im.spent_pending) return;
  im.spent_pending = false;
  im.next.clear();
  // A state used since the frame (an event between frames) counts for the next one and stays.
  const bool all_used = im.used_frame >= frame_ && im.used_count == im.states.size();
  for (auto it = im.states.begin(); !all_used && it != im.states.end();) {
    if (it->second.frame >= frame_) {
      ++it;
      continue;
    }
    drop_entry(it->second.entry);
    im.remove_state(it++, true);
  }
  im.clear_dropped();
  // The frame cleared above was the last that could point to the nodes retired before it.
  im.retired_before.clear();
  std::swap(im.retired_before, im.retired_states);
  im.release_spare();
}

std::size_t Window::Frame::release_spare(const Frame& now) {
  std::size_t freed = 0;
  each_list(*this, now,
            [&](auto& list, const auto& used) { freed += fw::release_spare(list, used.size()); });
  freed += release_spare_buckets(noted, now.noted.size()) +
           release_spare_buckets(records, now.records.size()) +
           index.release_spare(now.hitboxes.size());
  if (arena.use_count() == 1) freed += arena->release_spare(*now.arena);
  const std::size_t paths_now = now.paths->used;
  if (paths.use_count() == 1) freed += paths->release_spare(paths_now);
  std::lock_guard hold(spare_paths->lock);
  for (auto& pool : spare_paths->spare) freed += pool->release_spare(paths_now);
  return freed;
}

std::size_t Window::Frame::held_bytes() const {
  std::size_t bytes = 0;
  each_list(*this, *this, [&](const auto& list, const auto&) { bytes += fw::held_bytes(list); });
  bytes += index.held_bytes() + arena->held_bytes() + paths->held_bytes();
  std::lock_guard hold(spare_paths->lock);
  for (const auto& pool : spare_paths->spare) bytes += pool->held_bytes();
  return bytes;
}

std::size_t Window::frame_storage_bytes() const {
  const auto& im = *impl_;
  return im.rendered.held_bytes() + im.next.held_bytes() + im.ahead.held_bytes() +
         im.tree.held_bytes() + im.ahead_tree.held_bytes() +
         fw::held_bytes(im.presented.primitives) + fw::held_bytes(im.accessibility_tree.nodes);
}

void Window::Impl::release_spare() {
  // An accessibility tree of a far larger frame nobody asked for since: the next ask builds it
  // anew anyway.
  if (!accessibility_tree_built &&
      far_over(accessibility_tree.nodes.size(), rendered.accessibility.size())) {
    accessibility_tree.nodes.clear();
    accessibility_tree.texts.clear();
  }
  std::size_t freed = next.release_spare(rendered) + ahead.release_spare(rendered) +
                      tree.release_spare() + ahead_tree.release_spare() +
                      fw::release_spare(presented.primitives, presented.primitives.size()) +
                      fw::release_spare(accessibility_tree.nodes, accessibility_tree.nodes.size()) +
                      fw::release_spare(accessibility_tree.texts, accessibility_tree.texts.size()) +
                      fw::release_spare(dropped_states, 0) +
                      release_spare_buckets(states, states.size());
  // Scratch lists of the frame's drawing, unused between frames.
  const std::size_t primitives = rendered.scene.primitives.size();
  clip_scratch.clear();
  freed += fw::release_spare(clip_scratch, primitives);
  for (auto& held : held_clips) {
    if (held_depth != 0) break;
    held.clear();
    freed += fw::release_spare(held, primitives);
  }
  accessed_at.clear();
  freed += fw::release_spare(accessed_at, rendered.accessed.size());
  stretch_scratch.clear();
  freed += fw::release_spare(stretch_scratch, 0);
  // The allocator would hand the pages of that much back only as they age, seconds later: the
  // memory of a page left goes back now, on a thread of the pool (a purge may wait).
  constexpr std::size_t kHandedBack = std::size_t{16} << 20;
  if (freed >= kHandedBack && app && !app->shutting_down()) {
    app->background().spawn([] { velpra::heap::release_freed_pages(); }).detach();
  }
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
      for (std::size_t i = done; i < end; ++i) prepaint_deferred(i, app);
      done = end;
    }
    // What comes after the layers (a drag's preview) hangs under the window again.
    if (!im.deferred.empty()) {
      im.next.accessibility.push_back(
          accessibility::Entry{.kind = accessibility::Entry::Kind::Layer});
    }
    return;
  }
  for (auto& d : im.deferred) paint_deferred(d, app);
  offset_ = {};
  id_path_.path.clear();
  id_path_replaced();
  directions_.clear();
}

void Window::prepaint_deferred(std::size_t index, App& app) {
  auto& im = *impl_;
  const std::size_t sequence = im.deferred[index].sequence;
  const auto dispatch_parent = im.deferred[index].dispatch_parent;
  const auto a11y_parent = im.deferred[index].accessibility_parent;
  im.next.accessibility.push_back(
      accessibility::Entry{.kind = accessibility::Entry::Kind::Layer, .parent = a11y_parent});
  // Drawn in an open clip, like a cached view, so that it can be replayed under another.
  const Bounds around_clip = clip_;
  ViewRecord drawn;
  drawn.clip = around_clip;
  drawn.cursor_sets_begin = im.next.cursor_sets;
  drawn.dispatch_parent = dispatch_parent;
  drawn.accessibility_parent = a11y_parent;
  drawn.begin = im.marks();
  if (const auto replay = im.deferred[index].replay) {
    const ViewRecord& old = im.rendered.deferred[*replay].drawn;
    const Around around{dispatch_parent.value_or(0), a11y_parent, 0, around_clip};
    std::vector<Stretch> stretches;
    replay_prepaint(im.rendered, old, old.begin, old.end, im.deferred[index].shift,
                    im.relative_clips(im.rendered, old, false), around, stretches);
    im.deferred[index].part = stretches.front();
    drawn.end = im.marks();
    drawn.movable = old.movable;
  } else {
    // The element moves out while it runs, as the list may grow.
    AnyElement element = std::move(im.deferred[index].element);
    auto saved_offset = offset_;
    auto saved_path = std::move(id_path_);
    auto saved_dirs = std::move(directions_);
    const Deferred& d = im.deferred[index];
    offset_ = d.offset;
    id_path_ = d.path;
    id_path_replaced();
    directions_ = d.directions;
    text_styles_.push_back(d.text);
    auto view = d.view;
    im.node_stack.clear();
    im.node_stack.push_back(dispatch_parent.value_or(0));
    im.accessibility_open.clear();
    if (a11y_parent) im.accessibility_open.push_back(*a11y_parent);
    if (view) {
      im.view_stack.push_back(*view);
      im.view_scopes.push_back(std::make_unique<App::ViewScope>(*view));
    }
    clip_ = kOpenClip;
    element.prepaint(*this, app);
    clip_ = around_clip;
    if (view) exit_view();
    text_styles_.pop_back();
    offset_ = saved_offset;
    id_path_ = std::move(saved_path);
    id_path_replaced();
    directions_ = std::move(saved_dirs);
    im.node_stack.clear();
    im.accessibility_open.clear();
    im.deferred[index].element = std::move(element);
    close_recorded_prepaint(drawn);
    if (im.next.cursor_sets != drawn.cursor_sets_begin) drawn.cursor = im.next.cursor;
  }
  const Deferred& d = im.deferred[index];
  im.next.deferred[sequence] = DeferredRecord{std::move(drawn), d.priority, d.view};
}

void Window::paint_deferred(Deferred& d, App& app) {
  auto& im = *impl_;
  auto& next = im.next;
  ViewRecord& drawn = next.deferred[d.sequence].drawn;
  drawn.scene_begin = next.scene.primitives.size();
  drawn.paint_accessed_begin = next.accessed.size();
  drawn.paint_listeners_begin = next.listeners.size();
  drawn.paint_inputs_begin = next.inputs.size();
  drawn.paint_styles_begin = next.styles.size();
  drawn.paint_scrolls_begin = next.scene.scrolls.size();
  drawn.paint_clip = clip_;
  drawn.paint_rounded = rounded_clip_;
  const std::size_t cursor_sets = next.cursor_sets;
  if (d.replay) {
    const ViewRecord& old = im.rendered.deferred[*d.replay].drawn;
    if (old.cursor) set_window_cursor(*old.cursor);
    auto& one = im.stretch_scratch;
    one.assign(1, d.part);
    replay_paint(im.rendered, old, paint_begin(old), paint_end(old), d.part,
                 im.relative_clips(im.rendered, old, true), im.relative_rounded(im.rendered, old),
                 one, d.shift);
    im.paint_layer_cursor = std::max(im.paint_layer_cursor, drawn.end.layers);
  } else {
    offset_ = d.offset;
    id_path_ = d.path;
    id_path_replaced();
    directions_ = d.directions;
    text_styles_.push_back(d.text);
    if (d.view) {
      im.view_stack.push_back(*d.view);
      im.view_scopes.push_back(std::make_unique<App::ViewScope>(*d.view));
    }
    clip_ = kOpenClip;
    rounded_clip_.reset();
    d.element.paint(*this, app);
    clip_ = drawn.paint_clip;
    rounded_clip_ = drawn.paint_rounded;
    if (d.view) exit_view();
    text_styles_.pop_back();
  }
  // A cursor set in paint wins over one set in prepaint.
  drawn.cursor_sets_begin = cursor_sets;
  close_recorded_paint(drawn);
}

void Window::defer_draw(AnyElement element, std::int32_t priority) {
  auto& im = *impl_;
  std::optional<std::size_t> parent, a11y_parent;
  if (!im.node_stack.empty()) parent = im.node_stack.back();
  if (!im.accessibility_open.empty()) a11y_parent = im.accessibility_open.back();
  im.deferred.push_back(Deferred{std::move(element), priority, im.deferred_sequence++, offset_,
                                 id_path_, text_style(), directions_, current_view(), parent,
                                 a11y_parent});
  im.next.deferred.emplace_back();
}

// ---- Views drawn ahead ----------------------------------------------------------------------

namespace {

// The idle lane of a view drawn ahead, under the view's own id.
constexpr std::uint32_t kAheadLane = 0xa4ead;

// How long a view that asked for a draw ahead and is replayed in place by the frames after still
// asks: longer than between two steps of a wheel, short enough that an animation inside it, with
// no step coming, does not have the draw made over and over.
constexpr auto kAheadKept = std::chrono::milliseconds(250);

// `h` with the hover look `from` it was painted inside replaced by `to`: the nodes down to it are
// copied, those above shared.
std::shared_ptr<const HoverVariant> rebased_hover(const std::shared_ptr<const HoverVariant>& h,
                                                  const std::shared_ptr<const HoverVariant>& from,
                                                  const std::shared_ptr<const HoverVariant>& to) {
  if (h == from || !h) return h == from ? to : h;
  auto outer = rebased_hover(h->outer, from, to);
  if (outer == h->outer) return h;
  HoverVariant copy = *h;
  copy.outer = std::move(outer);
  return std::make_shared<const HoverVariant>(std::move(copy));
}

}  // namespace

void Window::draw_ahead(AnyView view, const Bounds& bounds, std::function<void(Window&)> before,
                        std::function<void(Window&)> after) {
  auto& im = *impl_;
  if (im.phase != WindowPhase::Prepaint || im.drawing_ahead || !view.is_cached()) return;
  // Where a layer or a transform puts it is known only in the frame that presents it.
  if (current_layer() != 0 || !transform_.is_identity() || !layer_transform_.is_identity()) return;
  const EntityId id = view.entity_id();
  const std::optional<EntityId> parent = current_view();
  Point parent_origin;
  if (parent) {
    if (auto record = im.next.records.find(*parent); record != im.next.records.end()) {
      parent_origin = record->second.bounds.origin;
    }
  }
  im.ahead_places.insert_or_assign(
      id, AheadPlace{std::move(view), bounds, frame_, id_path_, text_style(), directions_,
                     scroll_stack_, groups_, offset_, clip_, opacity_, parent, hover_variant_,
                     std::move(before), std::move(after), frame_, im.app->now(), parent_origin});
  post_ahead(id);
}

void Window::post_ahead(EntityId view) {
  auto& im = *impl_;
  post_idle(*im.app, IdleKey{view, kAheadLane},
            [this, alive = std::weak_ptr<int>(im.alive), view](App& app) {
              if (!alive.expired()) draw_ahead_now(view, app);
            });
}

void Window::renew_ahead(App& app) {
  auto& im = *impl_;
  if (im.ahead_places.empty()) return;
  const Instant now = app.now();
  for (auto at = im.ahead_places.begin(); at != im.ahead_places.end();) {
    AheadPlace& place = at->second;
    if (place.frame != frame_) {
      if (!renewable(at->first, place, now)) {
        at = im.ahead_places.erase(at);
        continue;
      }
      place.frame = frame_;
      post_ahead(at->first);
    }
    ++at;
  }
}

bool Window::renewable(EntityId view, const AheadPlace& place, Instant now) const {
  const auto& im = *impl_;
  // Drawn by this frame, or the view that asked drew anew (and asked again if it would), moved,
  // or went.
  if (im.rendered.records.contains(view) || !place.parent || now - place.asked_at > kAheadKept) {
    return false;
  }
  const auto parent = im.rendered.records.find(*place.parent);
  return parent != im.rendered.records.end() && parent->second.drawn == place.asked &&
         parent->second.bounds.origin == place.parent_origin;
}

std::size_t Window::views_drawn_ahead() const { return impl_->ahead_views.size(); }

void Window::draw_ahead_now(EntityId view, App& app) {
  auto& im = *impl_;
  const auto asked = im.ahead_places.find(view);
  if (asked == im.ahead_places.end()) return;
  AheadPlace& place = asked->second;
  // Asked for before the last frame, drawn by it (which replays it anyway), changed since, or
  // drawn ahead already (a view uses its states once a frame).
  if (im.phase != WindowPhase::Idle || place.frame != frame_ || !place.view.alive() ||
      im.rendered.records.contains(view) || im.dirty.contains(view) ||
      !im.ahead_tried.insert(view).second) {
    return;
  }
  // What the last frame left goes first, as the next draw would let it go before drawing.
  release_spent();
  // Between frames: what it puts back counts for the next frame, so the draw lists it as its own.
  if (place.before) place.before(*this);
  if (place.after) im.ahead_after.push_back(place.after);
  App::DrawScope scope(app);
  // The view draws as in a frame, into the ahead frame in place of the one being built, with
  // what was in force where it was asked for; the window's state between frames stays as it is.
  std::swap(im.next, im.ahead);
  im.drawing_ahead = true;
  im.ahead_tree.clear();
  auto origins = std::exchange(im.root_origins, {});
  auto deferred = std::exchange(im.deferred, {});
  const std::size_t deferred_sequence = std::exchange(im.deferred_sequence, 0);
  auto nodes = std::exchange(im.node_stack, {});
  auto open = std::exchange(im.accessibility_open, {});
  auto views = std::exchange(im.view_stack, {});
  if (place.parent) im.view_stack.push_back(*place.parent);
  auto after_frame = std::exchange(im.dirty_after_frame, {});
  const bool redraw_after = std::exchange(im.redraw_after_frame, false);
  const auto dirty = im.dirty;
  const auto dirty_within = im.dirty_within;
  const bool needs = needs_draw_, full = full_draw_;
  const std::size_t frame_callbacks = im.next_frame.size();
  const std::size_t layer_cursor = std::exchange(im.paint_layer_cursor, 0);
  auto layers = std::exchange(layer_stack_, {});
  auto path = std::exchange(id_path_, place.path);
  id_path_replaced();
  text_styles_.push_back(place.text);
  auto directions = std::exchange(directions_, place.directions);
  auto scrolls = std::exchange(scroll_stack_, place.scrolls);
  auto groups = std::exchange(groups_, place.groups);
  auto hover = std::exchange(hover_variant_, place.hover);
  const Point offset = std::exchange(offset_, place.offset);
  const Bounds clip = std::exchange(clip_, place.clip);
  const float opacity = std::exchange(opacity_, place.opacity);

  const std::size_t views_begin = im.next.views.size();
  im.phase = WindowPhase::Prepaint;
  {
    ViewElement element(place.view);
    element.prepaint(place.bounds, *this, app);
    im.phase = WindowPhase::Paint;
    element.paint(place.bounds, *this, app);
  }
  im.phase = WindowPhase::Idle;
  // Replayed as it is, or not at all: nothing it drew may lie outside what a replay copies, nor
  // ask for anything of the frames to come.
  const auto record = im.next.records.find(view);
  const bool usable = record != im.next.records.end() && record->second.reusable &&
                      im.deferred.empty() && im.dirty_after_frame.empty() &&
                      !im.redraw_after_frame && im.dirty == dirty &&
                      im.dirty_within == dirty_within && im.next_frame.size() == frame_callbacks;
  const std::size_t views_end = im.next.views.size();
  if (!usable) {
    im.dirty = dirty;
    im.dirty_within = dirty_within;
    needs_draw_ = needs;
    full_draw_ = full;
    while (im.next_frame.size() > frame_callbacks) im.next_frame.pop_back();
  }

  opacity_ = opacity;
  clip_ = clip;
  offset_ = offset;
  hover_variant_ = std::move(hover);
  groups_ = std::move(groups);
  scroll_stack_ = std::move(scrolls);
  directions_ = std::move(directions);
  text_styles_.pop_back();
  id_path_ = std::move(path);
  id_path_replaced();
  layer_stack_ = std::move(layers);
  im.paint_layer_cursor = layer_cursor;
  im.redraw_after_frame = redraw_after;
  im.dirty_after_frame = std::move(after_frame);
  im.view_stack = std::move(views);
  im.accessibility_open = std::move(open);
  im.node_stack = std::move(nodes);
  im.deferred_sequence = deferred_sequence;
  im.deferred = std::move(deferred);
  im.root_origins = std::move(origins);
  im.drawing_ahead = false;
  std::swap(im.next, im.ahead);
  if (!usable) return;

  // A notification of a view drawn, or of what it renders from, has it drawn anew.
  for (std::size_t v = views_begin; v < views_end; ++v) {
    const auto& [drawn, parent] = im.ahead.views[v];
    im.ahead_parent[drawn] = v == views_begin ? std::nullopt : parent;
    im.ahead_watch[drawn].push_back(drawn);
    if (auto deps = im.view_deps.find(drawn); deps != im.view_deps.end()) {
      for (EntityId entity : deps->second) im.ahead_watch[entity].push_back(drawn);
    }
  }
  im.ahead_views.insert_or_assign(
      view, AheadView{place.path, place.text, place.directions, place.scrolls, place.groups,
                      place.hover, views_begin, views_end});
  if (on_drawn_ahead_) {
    const ViewRecord& drawn = im.ahead.records.find(view)->second;
    const auto& primitives = im.ahead.scene.primitives;
    on_drawn_ahead_(
        std::span(primitives).subspan(drawn.scene_begin, drawn.scene_end - drawn.scene_begin),
        im.relative_clips(im.ahead, drawn, true));
  }
}

void Window::mark_ahead_dirty(EntityId view) {
  auto& im = *impl_;
  mark_chain(*im.app, view, im.ahead_parent, im.ahead.records, im.dirty, im.dirty_within);
}

bool Window::ahead_replayable(EntityId view, const Bounds& bounds) const {
  const auto& im = *impl_;
  if (im.drawing_ahead) return false;
  const auto found = im.ahead_views.find(view);
  if (found == im.ahead_views.end()) return false;
  const AheadView& a = found->second;
  // Drawn in another context. (Views inside it that changed since are drawn anew in their
  // places, as in a view of the last frame.)
  if (current_layer() != 0 || !layer_transform_.is_identity() || a.path != id_path_ ||
      a.text != text_style() || a.directions != directions_ || a.scrolls != scroll_stack_ ||
      a.groups != groups_) {
    return false;
  }
  // It was drawn with none of its hitboxes hovered: under the resting pointer, or with the
  // pointer held, it draws anew, as it does hovered.
  if (im.captured) return false;
  if (mouse_) {
    const ViewRecord& r = im.ahead.records.find(view)->second;
    const Point d = bounds.origin - r.bounds.origin;
    for (std::size_t i = r.begin.hitboxes; i < r.end.hitboxes; ++i) {
      if (translated(im.ahead.hitboxes[i].bounds, d).contains(*mouse_)) return false;
    }
  }
  return true;
}

// ---- Accessibility --------------------------------------------------------------------------

void Window::begin_accessibility_node(accessibility::Properties&& properties,
                                      const Bounds& bounds, bool own_id) {
  begin_accessibility_node(
      std::allocate_shared<const accessibility::Properties>(
          PooledAllocator<accessibility::Properties>(), std::move(properties)),
      bounds, own_id);
}

void Window::begin_accessibility_node(
    std::shared_ptr<const accessibility::Properties> properties, const Bounds& bounds,
    bool own_id) {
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
  auto& entry = impl_->next.accessibility.emplace_back();
  entry.kind = accessibility::Entry::Kind::Open;
  entry.id = shared_global_id();
  entry.own_id = own_id;
  entry.properties = std::move(properties);
  entry.bounds = shown;
}

void Window::end_accessibility_node() {
  if (!impl_->accessibility_open.empty()) impl_->accessibility_open.pop_back();
  // Made in place: a record is large, and most of the frame's records are these and texts.
  impl_->next.accessibility.emplace_back().kind = accessibility::Entry::Kind::Close;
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
  auto& entry = impl_->next.accessibility.emplace_back();
  entry.kind = accessibility::Entry::Kind::Text;
  entry.text = text;
}

const accessibility::Tree& Window::accessibility_tree() const {
  auto& im = *impl_;
  if (!im.accessibility_tree_built) {
    // Assistive technology follows the focus whichever input moved it; an element marked
    // focus-visible by hand stands in when nothing focused was drawn.
    std::optional<GlobalElementId> focused = focus_visible_;
    if (const auto path = focused_node_path(); !path.empty()) {
      if (const auto& element = im.rendered.nodes[path.back()].element) focused = *element;
    }
    accessibility::build_tree_into(im.accessibility_tree, im.rendered.accessibility, viewport_,
                                   focused);
    im.accessibility_tree_built = true;
  }
  return im.accessibility_tree;
}

// ---- Element state --------------------------------------------------------------------------

std::size_t Window::current_id_hash() const {
  const auto& path = id_path_.path;
  while (id_hashes_.size() < path.size()) {
    const std::size_t seed = id_hashes_.empty() ? 0 : id_hashes_.back();
    id_hashes_.push_back(mix_id_hash(seed, hash_value(path[id_hashes_.size()])));
  }
  return path.empty() ? 0 : id_hashes_[path.size() - 1];
}

std::shared_ptr<PathPool> PathPools::take(const std::shared_ptr<PathPools>& pools) {
  // Pools come back in bursts, as the frames replaying views that hold their paths are cleared:
  // with room for two, those that came back to a full list went, and a later frame took a new
  // pool, which allocated each of its paths anew and freed the old pool's.
  constexpr std::size_t kSpares = 8;
  std::unique_ptr<PathPool> pool;
  {
    std::lock_guard hold(pools->lock);
    if (!pools->spare.empty()) {
      pool = std::move(pools->spare.back());
      pools->spare.pop_back();
    }
  }
  if (!pool) pool = std::make_unique<PathPool>();
  pool->used = 0;
  return std::shared_ptr<PathPool>(
      pool.release(), [back = std::weak_ptr<PathPools>(pools)](PathPool* released) {
        std::unique_ptr<PathPool> owned(released);
        // Nobody holds its paths now: unused, a spare is trimmed to the frames' need like the
        // frames' own pools, rather than keeping the paths of the largest frame it served.
        owned->used = 0;
        auto to = back.lock();
        if (!to) return;
        std::lock_guard hold(to->lock);
        if (to->spare.size() < kSpares) to->spare.push_back(std::move(owned));
      });
}

const std::shared_ptr<const GlobalElementId>& Window::shared_global_id() const {
  if (!shared_id_) {
    const std::shared_ptr<PathPool>& pool = impl_->next.paths;
    if (pool->used == pool->paths.size()) pool->paths.emplace_back();
    // The slot holds a path of an earlier frame drawn into it, which mostly begins as this one
    // does: the ids found equal stay, sparing their copies (texts, counted references).
    GlobalElementId& copy = pool->paths[pool->used++];
    assign_path(copy, id_path_);
    shared_id_ = std::shared_ptr<const GlobalElementId>(pool, &copy);
  }
  return shared_id_;
}

ElementStateEntry& Window::begin_state(const ElementId& key, std::type_index type,
                                       std::string_view type_name) {
  auto& im = *impl_;
  // An existing state is found without building its id (this runs for every state each frame).
  const std::size_t hash = state_hash(current_id_hash(), &key, type);
  auto found = im.states.find(StateProbe{id_path_, key, type, hash});
  if (found == im.states.end()) {
    // Made at its size: a copy of the path and then one more part moved every id again.
    GlobalElementId id;
    id.path.reserve(id_path_.path.size() + 1);
    id.path.assign(id_path_.path.begin(), id_path_.path.end());
    id.path.push_back(key);
    StateSlot slot;
    slot.entry.type_name = type_name;
    const std::size_t parent = current_id_hash();  // fills the path's prefix hashes
    slot.prefixes.reserve(id.path.size());
    slot.prefixes.assign(id_hashes_.begin(),
                         id_hashes_.begin() + static_cast<std::ptrdiff_t>(id_path_.path.size()));
    slot.prefixes.push_back(mix_id_hash(parent, hash_value(key)));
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
  auto found =
      im.states.find(StateProbe{id_path_, key, type, state_hash(current_id_hash(), &key, type)});
  if (found == im.states.end() || found->second.frame != im.building_frame(frame_)) {
    diag::panic("a drop hook was added to an element state that this frame has not used");
  }
  return found->second.entry;
}

bool Window::has_state(const ElementId& key, std::type_index type) const {
  const auto& states = impl_->states;
  return states.find(StateProbe{id_path_, key, type, state_hash(current_id_hash(), &key, type)}) !=
         states.end();
}

ElementStateStash Window::take_element_states(const GlobalElementId& prefix) {
  auto& im = *impl_;
  ElementStateStash stash;
  stash.app_ = im.weak_app;
  // Only the states under the prefix are looked at: they are neighbours in the index.
  const PrefixHashes hashes = prefix_hashes(prefix);
  StateIndex& order = im.index();
  for (auto it = order.lower_bound(hashes);
       it != order.end() && begins_with((*it)->second.prefixes, hashes);) {
    auto found = im.states.find((*it)->first);
    ++it;
    if (!found->first.id->starts_with(prefix)) continue;  // its hashes only collide
    if (found->second.entry.in_use) {
      diag::panic(fmt::format("the element state {} was taken out while in use",
                              to_string(*found->first.id)));
    }
    stash.entries_.push_back(ElementStateStash::Entry{
        found->first.id, found->first.type, found->first.hash,
        std::move(found->second.prefixes), std::move(found->second.entry)});
    im.remove_state(found);
  }
  im.clear_dropped();
  return stash;
}

void Window::put_back_element_states(ElementStateStash stash) {
  auto& im = *impl_;
  const std::uint64_t frame = im.building_frame(frame_);
  // The stash is in the index's order: each key goes right after the one before.
  std::optional<StateIndex::iterator> after;
  StateIndex& order = im.index();
  for (auto& [id, type, hash, prefixes, entry] : stash.entries_) {
    StateKey full{std::move(id), type, hash};
    auto found = im.states.find(full);
    if (found != im.states.end()) {
      if (found->second.frame == frame) {
        drop_entry(entry);
        continue;
      }
      // Left from the last frame only: the stashed state takes its place. A view drawn ahead
      // may have drawn with the one it replaces.
      im.forget_ahead();
      drop_entry(found->second.entry);
      im.remove_state(found);
      after.reset();
    }
    auto added =
        im.states.emplace(std::move(full), StateSlot{std::move(entry), 0, std::move(prefixes), {}})
            .first;
    added->second.order = after ? order.insert(*after, &*added) : order.insert(&*added).first;
    after = std::next(added->second.order);
    im.use_state(*added, frame);
  }
  stash.entries_.clear();
  im.clear_dropped();
}

void Window::keep_element_states(const GlobalElementId& prefix) {
  auto& im = *impl_;
  const std::uint64_t frame = im.building_frame(frame_);
  // Asked for each element out of reach, mostly at the current path, whose hashes the window
  // keeps as it enters it.
  PrefixHashes made;
  HashSpan hashes;
  if (&prefix == &id_path_) {
    current_id_hash();
    hashes = HashSpan(id_hashes_).first(id_path_.path.size());
  } else {
    made = prefix_hashes(prefix);
    hashes = made;
  }
  StateIndex& order = im.index();
  for (auto it = order.lower_bound(hashes);
       it != order.end() && begins_with((*it)->second.prefixes, hashes); ++it) {
    if (!(*it)->first.id->starts_with(prefix)) continue;  // its hashes only collide
    // The index holds the map's own entries.
    im.use_state(*const_cast<StateEntry*>(*it), frame);
  }
}

std::size_t Window::element_state_count() const { return impl_->states.size(); }

// ---- Layout ---------------------------------------------------------------------------------

layout::NodeId Window::request_layout(const Style& style,
                                      std::span<const layout::NodeId> children) {
  return impl_->layout_tree().new_node(style.layout, children);
}

layout::NodeId Window::request_measured_layout(const Style& style, layout::MeasureFn measure,
                                               layout::MeasureReads reads) {
  return impl_->layout_tree().new_leaf(style.layout, std::move(measure), reads);
}

void Window::compute_layout(layout::NodeId root, layout::AvailableSize available, Point origin) {
  impl_->layout_tree().compute(root, available, {rem_size_, layout_direction()});
  impl_->root_origins[static_cast<std::uint32_t>(root)] = origin - offset_;
}

Bounds Window::layout_bounds(layout::NodeId node) const {
  const auto& tree = impl_->layout_tree();
  const auto [placed, at] = tree.placement(node);
  Point origin = placed;
  auto root = impl_->root_origins.find(static_cast<std::uint32_t>(at));
  if (root != impl_->root_origins.end()) origin = origin + root->second;
  return {origin + offset_, tree.layout(node).size};
}

const layout::NodeLayout& Window::node_layout(layout::NodeId node) const {
  return impl_->layout_tree().layout(node);
}

// ---- Hitboxes -------------------------------------------------------------------------------

HitboxId Window::insert_hitbox(const Bounds& bounds, HitboxBehavior behavior, bool hover_styled,
                               std::optional<Cursor> cursor) {
  auto id = HitboxId{impl_->next_hitbox++};
  std::size_t owner = current_id_hash();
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

std::size_t HitboxPlaces::home(HitboxId id) const {
  // Ids are counted up: a multiplicative hash spreads neighbours over the table.
  return static_cast<std::size_t>((static_cast<std::uint64_t>(id) * 0x9e3779b97f4a7c15ULL) >> 32) &
         (slots_.size() - 1);
}

void HitboxPlaces::clear() {
  size_ = 0;
  if (++generation_ != 0) return;
  // Counted round: the slots of the generation before would read as filled.
  for (Slot& slot : slots_) slot.generation = 0;
  generation_ = 1;
}

void HitboxPlaces::reserve(std::size_t n) {
  // At most half full.
  std::size_t want = 16;
  while (want < 2 * n) want *= 2;
  if (want <= slots_.size()) return;
  std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(want));
  const std::uint32_t live = generation_;
  generation_ = 1;  // the new slots are all of generation 0
  size_ = 0;
  for (const Slot& slot : old) {
    if (slot.generation == live) add(slot.id, slot.place);
  }
}

void HitboxPlaces::add(HitboxId id, std::uint32_t place) {
  if (2 * (size_ + 1) > slots_.size()) reserve(size_ + 1);
  for (std::size_t i = home(id);; i = (i + 1) & (slots_.size() - 1)) {
    Slot& slot = slots_[i];
    if (slot.generation != generation_) {
      slot = Slot{id, place, generation_};
      ++size_;
      return;
    }
    if (slot.id == id) return;
  }
}

std::optional<std::uint32_t> HitboxPlaces::find(HitboxId id) const {
  if (slots_.empty()) return std::nullopt;
  for (std::size_t i = home(id);; i = (i + 1) & (slots_.size() - 1)) {
    const Slot& slot = slots_[i];
    if (slot.generation != generation_) return std::nullopt;
    if (slot.id == id) return slot.place;
  }
}

void HitIndex::build(const std::vector<Hitbox>& hitboxes, const Bounds& area) {
  built = true;
  by_id.reserve(hitboxes.size());
  for (std::size_t i = 0; i < hitboxes.size(); ++i) {
    by_id.add(hitboxes[i].id, static_cast<std::uint32_t>(i));
  }
  if (hitboxes.empty()) return;
  // The area the hitboxes cover, on screen: their transformed bounds within their clip.
  boxes.clear();
  boxes.reserve(hitboxes.size());
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool reached = false;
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
    // A box clipped away (scrolled far off) is in no cell and must not stretch the grid.
    if (b.size.width > 0 && b.size.height > 0) {
      if (!reached) {
        x0 = b.origin.x, y0 = b.origin.y, x1 = b.origin.x + b.size.width,
        y1 = b.origin.y + b.size.height;
        reached = true;
      } else {
        x0 = std::min(x0, b.origin.x), y0 = std::min(y0, b.origin.y);
        x1 = std::max(x1, b.origin.x + b.size.width);
        y1 = std::max(y1, b.origin.y + b.size.height);
      }
    }
    boxes.push_back(b);
  }
  // Pointers are in the window: a grid past it (content scrolled out, huge clips) would only
  // spread boxes over cells no point needs.
  x0 = std::max(x0, area.origin.x), y0 = std::max(y0, area.origin.y);
  x1 = std::min(x1, area.origin.x + area.size.width);
  y1 = std::min(y1, area.origin.y + area.size.height);
  left = x0, top = y0;
  columns = std::max(1, static_cast<int>(std::ceil((x1 - x0) / kCell)));
  rows = std::max(1, static_cast<int>(std::ceil((y1 - y0) / kCell)));
  // The cells are empty here (`clear` emptied them): only their number changes.
  cells.resize(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows));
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

std::size_t HitIndex::release_spare(std::size_t hitboxes) {
  if (built || !far_over(boxes.capacity(), hitboxes)) return 0;
  const std::size_t freed = held_bytes();
  std::vector<Bounds>().swap(boxes);
  std::vector<std::vector<std::uint32_t>>().swap(cells);
  by_id = HitboxPlaces();
  return freed;
}

std::size_t HitIndex::held_bytes() const {
  std::size_t bytes = fw::held_bytes(boxes) + fw::held_bytes(cells) + by_id.held_bytes();
  for (const auto& cell : cells) bytes += fw::held_bytes(cell);
  return bytes;
}

void HitIndex::clear() {
  if (!built) return;  // nothing was filled in since the last clear
  built = false;
  columns = rows = 0;
  left = top = 0;
  by_id.clear();
  for (auto& cell : cells) cell.clear();
}

const std::vector<std::uint32_t>* HitIndex::cell_at(Point p) const {
  if (columns == 0 || rows == 0) return nullptr;
  int c = std::clamp(static_cast<int>(std::floor((p.x - left) / kCell)), 0, columns - 1);
  int r = std::clamp(static_cast<int>(std::floor((p.y - top) / kCell)), 0, rows - 1);
  return &cells[static_cast<std::size_t>(r * columns + c)];
}

std::vector<HitboxId> Window::hits_now(Point point, bool wheel) const {
  auto& frame = impl_->rendered;
  if (!frame.index.built) frame.index.build(frame.hitboxes, {{0, 0}, viewport_});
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
    if (!im.rendered.index.built) im.rendered.index.build(list, {{0, 0}, viewport_});
    auto changed = [&](HitboxId id) {
      const auto at = im.rendered.index.by_id.find(id);
      if (!at) return;
      const Hitbox& h = list[*at];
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
  } else if (!from_rendered && hovered != im.hovered) {
    // Mid-draw: a view replayed from the last frame keeps its hitboxes' ids, and one that moved (a
    // page beside a sidebar that narrows, a scrolled list) can carry a hitbox out from under a
    // resting pointer or in under it. Nothing in it reports that at paint, as a view drawn anew
    // does, so it is told as a pointer move tells it, once the content has rested.
    std::vector<HitboxId> moved;
    for (HitboxId id : hovered) {
      if (!im.hovered.contains(id)) moved.push_back(id);
    }
    for (HitboxId id : im.hovered) {
      if (!hovered.contains(id)) moved.push_back(id);
    }
    // Hitboxes drawn anew in this frame have ids past every one of the last frame's.
    std::uint64_t last_frames = 0;
    for (const Hitbox& h : im.rendered.hitboxes) {
      last_frames = std::max(last_frames, static_cast<std::uint64_t>(h.id));
    }
    std::erase_if(moved, [&](HitboxId id) { return static_cast<std::uint64_t>(id) > last_frames; });
    // Until then they keep their hover: told in each frame of a scroll, every card passing under
    // the pointer was drawn again for a look it showed for a frame or two.
    bool kept = false;
    for (std::size_t i = 0; !moved.empty() && i < im.next.hitboxes.size(); ++i) {
      const HitboxId id = im.next.hitboxes[i].id;
      if (std::find(moved.begin(), moved.end(), id) == moved.end()) continue;
      if (im.hovered.contains(id)) {
        hovered.insert(id);
      } else {
        hovered.erase(id);
      }
      kept = true;
    }
    // Drawn anew while that content has not rested (a section the scroll could not replay, the
    // whole window drawn again mid-scroll), a hitbox under the pointer is not hovered unless its
    // element was: told at once, the card under the pointer drew its section again in each of
    // the next frames, for the next card the step brought there. It does not put the rest off:
    // a view drawn anew in every frame (a progress) would never be told.
    if (kept || im.hover_settle_at) {
      std::vector<HitboxId> fresh;
      for (const HitboxId id : hovered) {
        if (static_cast<std::uint64_t>(id) > last_frames) fresh.push_back(id);
      }
      if (!fresh.empty()) {
        std::vector<std::size_t> owners;  // of the hitboxes hovered until now
        for (const Hitbox& h : im.rendered.hitboxes) {
          if (im.hovered.contains(h.id)) owners.push_back(h.owner);
        }
        for (const Hitbox& h : im.next.hitboxes) {
          if (std::find(fresh.begin(), fresh.end(), h.id) == fresh.end() ||
              std::find(owners.begin(), owners.end(), h.owner) != owners.end()) {
            continue;
          }
          hovered.erase(h.id);
        }
      }
    }
    if (kept) settle_hover_later();
  }
  im.hovered = std::move(hovered);
}

namespace {
// How long content carried under a resting pointer must rest before its hover changes.
constexpr Duration kHoverSettle = std::chrono::milliseconds(100);
}  // namespace

void Window::settle_hover_later() {
  auto& im = *impl_;
  const bool waiting = im.hover_settle_at.has_value();
  im.hover_settle_at = saturating_add(im.app->now(), kHoverSettle);
  if (waiting) return;
  AsyncApp cx = im.app->to_async();
  im.hover_settle = cx.foreground().spawn(settle_hover(cx, lifetime(), this, kHoverSettle));
}

Task<void> Window::settle_hover(AsyncApp cx, std::weak_ptr<const void> alive, Window* window,
                                Duration wait) {
  for (;;) {
    co_await cx.foreground().timer(wait);
    std::optional<Duration> left;
    static_cast<void>(cx.update([&](App& app) {
      if (alive.expired()) return;
      auto& im = *window->impl_;
      if (!im.hover_settle_at) return;
      if (app.now() < *im.hover_settle_at) {
        left = *im.hover_settle_at - app.now();
        return;
      }
      im.hover_settle_at.reset();
      window->recompute_hover(true);
    }));
    if (!left) co_return;
    wait = *left;
  }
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
  // The watches of hitboxes the frame no longer has go. One pass over the hitboxes: building the
  // hit index for it would cost more, and a frame the pointer does not move over never needs it.
  std::vector<HitboxId> kept;
  for (const Hitbox& h : im.rendered.hitboxes) {
    if (im.hover_watches.contains(h.id)) kept.push_back(h.id);
  }
  std::sort(kept.begin(), kept.end());
  kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
  if (kept.size() == im.hover_watches.size()) return;
  std::erase_if(im.hover_watches, [&](const auto& kv) {
    return !std::binary_search(kept.begin(), kept.end(), kv.first);
  });
}

void Window::set_mouse_position(std::optional<Point> position) {
  mouse_ = position;
  recompute_hover(true);
}

void Window::set_active_element(std::optional<GlobalElementId> id) {
  if (id == active_) return;
  // The active look is the element's own: the views that drew the one that was active and the
  // one that is render again (every view when one of them was not drawn by a view).
  auto& im = *impl_;
  auto mark_drawn = [&](const std::optional<GlobalElementId>& element) {
    if (!element) return true;
    const std::size_t owner = hash_value(*element);
    bool found = false;
    for (const Hitbox& h : im.rendered.hitboxes) {
      if (h.owner != owner) continue;
      if (!h.view) return false;
      mark_dirty_chain(*h.view);
      found = true;
    }
    return found;
  };
  const bool marked = im.phase == WindowPhase::Idle && mark_drawn(active_) && mark_drawn(id);
  im.forget_ahead();  // a view drawn ahead may show either
  active_ = std::move(id);
  if (marked) {
    invalidate();
  } else {
    refresh();
  }
}

void Window::set_focus_visible_element(std::optional<GlobalElementId> id) {
  if (id == focus_visible_) return;
  focus_visible_ = std::move(id);
  impl_->accessibility_tree_built = false;
  refresh();
}

// ---- Painting -------------------------------------------------------------------------------

namespace {
template <class P>
Primitive primitive(P p, const Bounds& clip, const Transform& t, float opacity, std::uint32_t layer,
                    const std::shared_ptr<const HoverVariant>& hover,
                    const std::shared_ptr<const RoundedClip>& rounded) {
  return Primitive{std::move(p), clip, t, opacity, layer, hover, rounded};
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
  impl_->next.scene.primitives.push_back(primitive(std::move(quad), clip_, transform_, opacity_,
                                                   current_layer(), hover_variant_, rounded_clip_));
  impl_->next.scene_clips.push_back(clip_);
  impl_->next.scene_rounded.push_back(rounded_clip_);
}

void Window::paint_shadows(const Bounds& bounds, const Corners<float>& radii,
                           const std::vector<BoxShadow>& shadows) {
  for (const auto& s : shadows) {
    impl_->next.scene.primitives.push_back(primitive(PaintShadow{bounds, radii, s}, clip_,
                                                     transform_, opacity_, current_layer(),
                                                     hover_variant_, rounded_clip_));
    impl_->next.scene_clips.push_back(clip_);
    impl_->next.scene_rounded.push_back(rounded_clip_);
  }
}

void Window::paint_path(Path path, Fill fill) {
  impl_->next.scene.primitives.push_back(primitive(PaintPath{std::move(path), std::move(fill)},
                                                   clip_, transform_, opacity_, current_layer(),
                                                   hover_variant_, rounded_clip_));
  impl_->next.scene_clips.push_back(clip_);
  impl_->next.scene_rounded.push_back(rounded_clip_);
}

void Window::paint_text(PaintText text) {
  impl_->next.scene.primitives.push_back(primitive(std::move(text), clip_, transform_, opacity_,
                                                   current_layer(), hover_variant_, rounded_clip_));
  impl_->next.scene_clips.push_back(clip_);
  impl_->next.scene_rounded.push_back(rounded_clip_);
}

void Window::paint_image(PaintImage image) {
  impl_->next.scene.primitives.push_back(primitive(std::move(image), clip_, transform_, opacity_,
                                                   current_layer(), hover_variant_, rounded_clip_));
  impl_->next.scene_clips.push_back(clip_);
  impl_->next.scene_rounded.push_back(rounded_clip_);
}

void Window::paint_svg(PaintSvg svg) {
  impl_->next.scene.primitives.push_back(primitive(std::move(svg), clip_, transform_, opacity_,
                                                   current_layer(), hover_variant_, rounded_clip_));
  impl_->next.scene_clips.push_back(clip_);
  impl_->next.scene_rounded.push_back(rounded_clip_);
}

void Window::paint_line(PaintLine line) {
  impl_->next.scene.primitives.push_back(primitive(std::move(line), clip_, transform_, opacity_,
                                                   current_layer(), hover_variant_, rounded_clip_));
  impl_->next.scene_clips.push_back(clip_);
  impl_->next.scene_rounded.push_back(rounded_clip_);
}

void Window::record_scroll_area(std::uint64_t key, const Bounds& box, Point offset) {
  // Under a transform the step on screen is not the offset's: such an area names none.
  if (!transform_.is_identity()) return;
  impl_->next.scene.scrolls.push_back({key, box, offset});
}

std::size_t Window::scene_size() const { return impl_->next.scene.primitives.size(); }

void Window::remap_scene_colors(std::size_t from, std::span<const ColorPair> pairs, float t) {
  auto& prims = impl_->next.scene.primitives;
  if (from >= prims.size() || pairs.empty()) return;
  remap_colors(std::span(prims).subspan(from), pairs, t);
}

const Scene& Window::scene() const {
  auto& im = *impl_;
  if (im.presented_stale) {
    im.presented_stale = false;
    im.presented.scrolls = im.rendered.scene.scrolls;
    auto& out = im.presented.primitives;
    std::size_t n = 0;
    for (const Primitive& p : im.rendered.scene.primitives) {
      if (p.hover && !shown_by_hover(*p.hover)) continue;
      if (!reaches_viewport(p, {{0, 0}, viewport_})) continue;
      Primitive& q = present_at(out, n++, p);
      if (p.hover) present_hover(q, *p.hover);
    }
    out.erase(out.begin() + static_cast<std::ptrdiff_t>(n), out.end());
  }
  return im.presented;
}

const Scene& Window::recorded_scene() const { return impl_->rendered.scene; }

void Window::record_element_bounds(const Bounds& bounds) {
  impl_->next.bounds.emplace_back(shared_global_id(), bounds);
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
  const auto& frame = impl_->rendered;
  if (!frame.bounds_copied) {
    auto& out = frame.bounds_copied.emplace();
    out.reserve(frame.bounds.size());
    for (const auto& [gid, bounds] : frame.bounds) out.emplace_back(*gid, bounds);
  }
  return *frame.bounds_copied;
}

std::optional<Bounds> Window::element_bounds(const GlobalElementId& id) const {
  for (const auto& [gid, bounds] : impl_->rendered.bounds) {
    if (*gid == id) return bounds;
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

void Window::redraw_when_moved() {
  auto& im = *impl_;
  // The innermost cached view being drawn is what a frame would replay.
  for (auto view = im.view_stack.rbegin(); view != im.view_stack.rend(); ++view) {
    if (auto record = im.next.records.find(*view); record != im.next.records.end()) {
      record->second.movable = false;
      return;
    }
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

void Window::note_laid_out_view(layout::NodeId node, EntityId view,
                                std::optional<EntityId> parent) {
  auto& im = *impl_;
  if (im.drawing_ahead) return;
  im.laid_out_views.push_back({static_cast<std::uint32_t>(node), view, parent});
}

void Window::note_views_within(layout::NodeId node) {
  auto& im = *impl_;
  if (im.laid_out_views.empty()) return;
  // A subtree's nodes were made one after another, its first (innermost first child) first.
  const auto& tree = im.layout_tree();
  layout::NodeId first = node;
  for (auto kids = tree.children(first); !kids.empty(); kids = tree.children(first)) {
    first = kids.front();
  }
  const auto from = static_cast<std::uint32_t>(first), to = static_cast<std::uint32_t>(node);
  auto it = std::lower_bound(im.laid_out_views.begin(), im.laid_out_views.end(), from,
                             [](const Impl::LaidOutView& v, std::uint32_t n) { return v.node < n; });
  auto& next = im.next;
  for (; it != im.laid_out_views.end() && it->node <= to; ++it) {
    if (next.noted.insert(it->view).second) next.views.emplace_back(it->view, it->parent);
  }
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
  impl_->focus_readers.erase(id);
  ++impl_->render_counts[id];
  ++layout_requests_;
  struct Done {
    Window& w;
    ~Done() { --w.layout_requests_; }
  } done{*this};
  return view.render(*this, app);
}

void Window::carry_width_band(const Frame& last, EntityId view) {
  auto& im = *impl_;
  auto found = std::find_if(last.bands.begin(), last.bands.end(),
                            [&](const auto& entry) { return entry.first == view; });
  if (found == last.bands.end()) return;
  WidthBand& band = im.next.band_of(view);
  band = found->second;
  if (float_order_key(band.lower) > float_order_key(im.next.band.lower)) {
    im.next.band.lower = band.lower;
  }
  if (float_order_key(band.upper) < float_order_key(im.next.band.upper)) {
    im.next.band.upper = band.upper;
  }
}

namespace {

// Where an old index of one of a reused view's lists landed, when it lies in a part copied.
std::optional<std::size_t> landed(const std::vector<Stretch>& stretches,
                                  std::size_t FrameMarks::*list, std::size_t old) {
  for (const auto& s : stretches) {
    if (old >= s.from.*list && old < s.to.*list) return old - s.from.*list + s.at.*list;
  }
  return std::nullopt;
}

// An index into the reused view's old list: where it landed if it lies inside the view, else
// what is in force around the view now.
std::optional<std::size_t> landed_or(const std::vector<Stretch>& stretches, const ViewRecord& old,
                                     std::size_t FrameMarks::*list, std::optional<std::size_t> at,
                                     std::optional<std::size_t> around) {
  if (!at || *at < old.begin.*list || *at >= old.end.*list) return around;
  if (auto found = landed(stretches, list, *at)) return found;
  return around;
}

}  // namespace

bool Window::try_reuse_view(EntityId view, const Bounds& bounds) {
  auto& im = *impl_;
  if (im.dirty.contains(view)) return false;
  const Frame* source = &im.rendered;
  std::shared_ptr<const HoverVariant> ahead_hover;
  auto found = im.rendered.records.find(view);
  if (found == im.rendered.records.end()) {
    if (!ahead_replayable(view, bounds)) return false;
    source = &im.ahead;
    found = im.ahead.records.find(view);
    ahead_hover = im.ahead_views.find(view)->second.hover;
  }
  const Frame& last = *source;
  const ViewRecord& old = found->second;
  if (!old.reusable || old.bounds.size != bounds.size || old.transform != transform_ ||
      old.opacity != opacity_) {
    return false;
  }
  if (old.skipped && (old.skipped_focus != focused_ || im.reveal_focus || im.reveal_target)) {
    return false;
  }
  // A view that only moved (scrolled) replays its output at the new place, when nothing in it
  // depends on where it is beyond its coordinates.
  const Point d = bounds.origin - old.bounds.origin;
  if (d != Point{} && (!old.movable || !transform_.is_identity())) return false;
  // Cached views inside it that changed are drawn anew in their places (moved with it), in the
  // context they had.
  std::vector<EntityId> children;
  if (im.dirty_within.contains(view)) {
    for (std::size_t v = old.begin.views; v < old.end.views;) {
      const EntityId id = last.views[v].first;
      auto record = last.records.find(id);
      if (record == last.records.end()) {
        ++v;
        continue;
      }
      const ViewRecord& r = record->second;
      if (im.dirty.contains(id) || im.dirty_within.contains(id)) {
        // Inside an animated layer of the view, or no longer there: the view renders.
        if (!r.context || !r.context->view || !r.context->view->alive() || r.layer != old.layer ||
            r.begin.views != v + 1) {
          return false;
        }
        children.push_back(id);
      }
      v = std::max(v + 1, r.end.views);
    }
  }
  // Its deferred layers are replayed with it, those of the views drawn anew aside.
  {
    std::size_t from = old.begin.deferred;
    for (EntityId child : children) {
      const ViewRecord& r = last.records.find(child)->second;
      if (!deferred_replayable(last, from, r.begin.deferred, d != Point{})) return false;
      from = r.end.deferred;
    }
    if (!deferred_replayable(last, from, old.end.deferred, d != Point{})) return false;
  }
  note_view_drawn(view);
  const Around around{im.node_stack.empty() ? std::nullopt : std::optional(im.node_stack.back()),
                      im.accessibility_open.empty()
                          ? std::nullopt
                          : std::optional(im.accessibility_open.back()),
                      current_layer(), clip_};
  const FrameMarks begin = im.marks();
  SplicedView spliced;
  if (children.empty()) {
    im.stretch_scratch.clear();
    replay_prepaint(last, old, old.begin, old.end, d, im.relative_clips(last, old, false), around,
                    im.stretch_scratch);
  } else {
    // A copy: drawing the views inside uses the scratch.
    const Impl::HeldClips held(im, last, old, false, children);
    const std::vector<Bounds>& clips = held.clips();
    FrameMarks from = old.begin;
    for (EntityId child : children) {
      const ViewRecord& r = last.records.find(child)->second;
      FrameMarks to = r.begin;
      to.views = r.begin.views - 1;  // its own entry comes with its drawing
      replay_prepaint(last, old, from, to, d, clips, around, spliced.stretches);
      spliced.children.emplace_back(child,
                                    splice_prepaint(last, old, r, around, spliced.stretches, d));
      from = r.end;
    }
    replay_prepaint(last, old, from, old.end, d, clips, around, spliced.stretches);
  }
  carry_width_band(last, view);
  if (source == &im.ahead) im.replayed_ahead[view] = std::move(ahead_hover);
  ViewRecord record = old;
  record.bounds = bounds;
  record.clip = clip_;
  record.moved = d;
  record.begin = begin;
  record.end = im.marks();
  record.dispatch_parent = around.node;
  record.accessibility_parent = around.accessibility;
  record.layer = around.layer;
  // Moved, it no longer knows the context it was drawn in.
  if (d != Point{}) record.context.reset();
  im.next.records[view] = std::move(record);
  if (!children.empty()) im.spliced[view] = std::move(spliced);
  return true;
}

bool Window::deferred_replayable(const Frame& last, std::size_t from, std::size_t to,
                                 bool moved) const {
  const auto& im = *impl_;
  if (to > last.deferred.size()) return false;
  for (std::size_t k = from; k < to; ++k) {
    const ViewRecord& drawn = last.deferred[k].drawn;
    if (moved && !drawn.movable) return false;
    for (std::size_t v = drawn.begin.views; v < drawn.end.views; ++v) {
      const EntityId id = last.views[v].first;
      if (im.dirty.contains(id) || im.dirty_within.contains(id)) return false;
    }
    if (!deferred_replayable(last, drawn.begin.deferred, drawn.end.deferred, moved)) return false;
  }
  return true;
}

void Window::replay_prepaint(const Frame& last, const ViewRecord& old, const FrameMarks& from,
                             const FrameMarks& to, Point d, const std::vector<Bounds>& clips,
                             const Around& around, std::vector<Stretch>& stretches) {
  auto& im = *impl_;
  auto& next = im.next;
  stretches.push_back(Stretch{from, to, im.marks()});
  const Stretch part = stretches.back();
  auto landed_in = [&](std::size_t FrameMarks::*list, std::optional<std::size_t> at,
                       std::optional<std::size_t> outside) {
    return landed_or(stretches, old, list, at, outside);
  };
  // Animated layers keep their nesting; the view's top layers hang in the layer in force here.
  auto move_layer = [&](std::uint32_t layer) -> std::uint32_t {
    if (layer == 0) return around.layer;
    auto at = landed_in(&FrameMarks::layers, layer - 1, std::nullopt);
    return at ? static_cast<std::uint32_t>(*at + 1) : around.layer;
  };
  RoundedClipCopies rounded_layers;
  for (std::size_t i = from.layers; i < to.layers; ++i) {
    FrameLayer& layer = next.layers.emplace_back(last.layers[i]);
    layer.parent = move_layer(layer.parent);
    layer.bounds.origin = layer.bounds.origin + d;
    if (layer.outer_clip) layer.outer_clip = translated(*layer.outer_clip, d);
    layer.outer_rounded = rounded_layers.rebased(layer.outer_rounded, nullptr, d);
  }
  sample_layers(true, part.at.layers, *im.app);
  for (std::size_t i = from.hitboxes; i < to.hitboxes; ++i) {
    Hitbox h = last.hitboxes[i];
    h.layer = move_layer(h.layer);
    h.layer_transform = h.layer == 0 ? Transform{} : next.layers[h.layer - 1].presented;
    h.bounds.origin = h.bounds.origin + d;
    h.clip = intersect(around.clip, translated(clips[i - old.begin.hitboxes], d));
    next.hitboxes.push_back(h);
    next.hitbox_clips.push_back(translated(last.hitbox_clips[i], d));
  }
  for (std::size_t i = from.listeners; i < to.listeners; ++i) {
    next.listeners.push_back(last.listeners[i]);
    next.listeners.back().shift = next.listeners.back().shift + d;
    next.keep(last, last.listeners[i].arena);
  }
  // Input handlers registered in prepaint (those of paint come with the paint).
  next.inputs.insert(next.inputs.end(), last.inputs.begin() + from.inputs,
                     last.inputs.begin() + to.inputs);
  // Dispatch nodes keep their shape; the view's top nodes hang below the node in force here.
  for (std::size_t i = from.nodes; i < to.nodes; ++i) {
    // Copied in place, as the primitives are in paint.
    DispatchNode& node = next.nodes.emplace_back(last.nodes[i]);
    next.keep(last, node.arena);
    node.bounds.origin = node.bounds.origin + d;
    node.parent = landed_in(&FrameMarks::nodes, node.parent, around.node);
  }
  im.use_states_again(last, from.accessed, to.accessed, im.building_frame(frame_));
  auto accessed_landed = [&](std::size_t i) {
    return im.landed_state(i, from.accessed, to.accessed);
  };
  for (std::size_t i = from.bounds; i < to.bounds; ++i) {
    const auto& [id, box] = last.bounds[i];
    next.bounds.emplace_back(id, translated(box, d));
  }
  for (std::size_t i = from.accessibility; i < to.accessibility; ++i) {
    next.accessibility.push_back(last.accessibility[i]);
    auto& entry = next.accessibility.back();
    if (entry.kind == accessibility::Entry::Kind::Open) entry.bounds = translated(entry.bounds, d);
  }
  for (std::size_t i = from.views; i < to.views; ++i) {
    const auto& [nested, parent] = last.views[i];
    if (!next.noted.insert(nested).second) continue;
    next.views.emplace_back(nested, parent);
    carry_width_band(last, nested);
    auto record = last.records.find(nested);
    if (record == last.records.end()) continue;
    ViewRecord moved = record->second;
    moved.bounds = translated(moved.bounds, d);
    moved.clip = translated(moved.clip, d);
    auto shift = [&](std::size_t FrameMarks::*list) {
      moved.begin.*list = moved.begin.*list - from.*list + part.at.*list;
      moved.end.*list = moved.end.*list - from.*list + part.at.*list;
    };
    for (auto list : {&FrameMarks::hitboxes, &FrameMarks::bounds, &FrameMarks::views,
                      &FrameMarks::accessibility, &FrameMarks::listeners, &FrameMarks::nodes,
                      &FrameMarks::inputs, &FrameMarks::layers, &FrameMarks::deferred}) {
      shift(list);
    }
    moved.begin.accessed = accessed_landed(moved.begin.accessed);
    moved.end.accessed = accessed_landed(moved.end.accessed);
    moved.dispatch_parent = landed_in(&FrameMarks::nodes, moved.dispatch_parent, around.node);
    moved.accessibility_parent =
        landed_in(&FrameMarks::accessibility, moved.accessibility_parent, around.accessibility);
    moved.layer = move_layer(moved.layer);
    next.records[nested] = std::move(moved);
  }
  // The layers it deferred are drawn again from the last frame, in their place in the deferred
  // list, hanging where their parents landed.
  for (std::size_t k = from.deferred; k < to.deferred && k < last.deferred.size(); ++k) {
    const DeferredRecord& was = last.deferred[k];
    Deferred entry;
    entry.priority = was.priority;
    entry.sequence = im.deferred_sequence++;
    entry.view = was.view;
    entry.dispatch_parent = landed_in(&FrameMarks::nodes, was.drawn.dispatch_parent, around.node);
    entry.accessibility_parent =
        landed_in(&FrameMarks::accessibility, was.drawn.accessibility_parent, around.accessibility);
    entry.replay = k;
    entry.shift = d;
    im.deferred.push_back(std::move(entry));
    next.deferred.emplace_back();
  }
}

std::unique_ptr<ViewElement> Window::splice_prepaint(const Frame& last, const ViewRecord& old,
                                                     const ViewRecord& r, const Around& around,
                                                     const std::vector<Stretch>& stretches,
                                                     Point d) {
  auto& im = *impl_;
  const ViewContext& context = *r.context;
  auto path = std::exchange(id_path_, context.path);
  id_path_replaced();
  auto directions = std::exchange(directions_, context.directions);
  auto scrolls = std::exchange(scroll_stack_, context.scrolls);
  auto groups = std::exchange(groups_, context.groups);
  auto nodes = std::exchange(im.node_stack, {});
  auto open = std::exchange(im.accessibility_open, {});
  const Point offset = std::exchange(offset_, context.offset);
  const Bounds clip = std::exchange(clip_, translated(r.clip, d));
  const Transform transform = std::exchange(transform_, r.transform);
  const float opacity = std::exchange(opacity_, r.opacity);
  text_styles_.push_back(context.text);
  if (auto node = landed_or(stretches, old, &FrameMarks::nodes, r.dispatch_parent, around.node)) {
    im.node_stack.push_back(*node);
  }
  if (auto entry = landed_or(stretches, old, &FrameMarks::accessibility, r.accessibility_parent,
                             around.accessibility)) {
    im.accessibility_open.push_back(*entry);
  }
  const std::optional<EntityId> parent = last.views[r.begin.views - 1].second;
  if (parent) im.view_stack.push_back(*parent);
  const std::size_t hitboxes = im.next.hitboxes.size();
  auto element = std::make_unique<ViewElement>(*context.view);
  // Only its box moves: what lays it out is the box's origin, whatever the offset in force.
  element->prepaint(translated(r.bounds, d), *this, *im.app);
  for (std::size_t i = hitboxes; i < im.next.hitboxes.size(); ++i) {
    im.next.hitboxes[i].clip = intersect(clip, im.next.hitboxes[i].clip);
  }
  if (parent) im.view_stack.pop_back();
  text_styles_.pop_back();
  id_path_ = std::move(path);
  id_path_replaced();
  directions_ = std::move(directions);
  scroll_stack_ = std::move(scrolls);
  groups_ = std::move(groups);
  im.node_stack = std::move(nodes);
  im.accessibility_open = std::move(open);
  offset_ = offset;
  clip_ = clip;
  transform_ = transform;
  opacity_ = opacity;
  return element;
}

void Window::begin_cached_prepaint(const AnyView& view, const Bounds& bounds) {
  auto& im = *impl_;
  ViewRecord record;
  record.bounds = bounds;
  record.clip = clip_;
  record.transform = transform_;
  record.opacity = opacity_;
  record.cursor_sets_begin = im.next.cursor_sets;
  record.begin = im.marks();
  if (!im.node_stack.empty()) record.dispatch_parent = im.node_stack.back();
  if (!im.accessibility_open.empty()) record.accessibility_parent = im.accessibility_open.back();
  record.layer = current_layer();
  record.drawn = frame_;
  record.context = im.next.take_context();
  ViewContext& context = *record.context;
  context.view = view.weak();
  context.path = id_path_;
  context.offset = offset_;
  context.paint_offset = {};
  context.text = text_style();
  context.directions = directions_;
  context.scrolls = scroll_stack_;
  context.groups = groups_;
  context.paint_transform = {};
  context.paint_opacity = 1;
  context.hover.reset();
  im.next.records[view.entity_id()] = std::move(record);
  clip_ = kOpenClip;
  // A kept drawing is replayed wherever the view comes to lie: all of it is drawn.
  reach_outside_views_.emplace_back(std::exchange(reach_, std::nullopt), out_of_reach_count_);
}

void Window::end_cached_prepaint(EntityId view) {
  auto& record = impl_->next.records[view];
  const auto [reach, skipped_before] = reach_outside_views_.back();
  reach_outside_views_.pop_back();
  reach_ = reach;
  clip_ = record.clip;
  close_recorded_prepaint(record);
  // What it left out of reach would stay out wherever it moved: moved, it is drawn anew.
  if (out_of_reach_count_ != skipped_before) {
    record.movable = false;
    record.skipped = true;
    record.skipped_focus = focused_;
  }
}

void Window::close_recorded_prepaint(ViewRecord& record) {
  auto& im = *impl_;
  record.end = im.marks();
  for (std::size_t i = record.begin.hitboxes; i < record.end.hitboxes; ++i) {
    auto& h = im.next.hitboxes[i];
    h.clip = intersect(clip_, h.clip);
    if (!h.transform.is_identity()) record.movable = false;
  }
  // Animated layers move with it, unless they are transformed or follow where they are drawn.
  for (std::size_t i = record.begin.layers; i < record.end.layers; ++i) {
    const FrameLayer& layer = im.next.layers[i];
    const LayerSlot* slot = im.slot_of(layer);
    if (!layer.outer.is_identity() || (slot && slot->animation.placed)) record.movable = false;
  }
  if (record.end.inputs != record.begin.inputs) record.movable = false;
  // The cached views inside move with it (their records are moved too), unless one cannot.
  for (std::size_t i = record.begin.views; i < record.end.views; ++i) {
    auto nested = im.next.records.find(im.next.views[i].first);
    if (nested != im.next.records.end() && !nested->second.movable) record.movable = false;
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
  record.paint_scrolls_begin = im.next.scene.scrolls.size();
  record.paint_clip = clip_;
  record.paint_rounded = rounded_clip_;
  if (record.context) {
    record.context->paint_offset = offset_;
    record.context->paint_transform = transform_;
    record.context->paint_opacity = opacity_;
    record.context->hover = hover_variant_;
  }
  clip_ = kOpenClip;
  rounded_clip_.reset();
}

void Window::end_cached_paint(EntityId view) {
  auto& record = impl_->next.records[view];
  clip_ = record.paint_clip;
  rounded_clip_ = record.paint_rounded;
  close_recorded_paint(record);
}

void Window::close_recorded_paint(ViewRecord& record) {
  auto& im = *impl_;
  record.scene_end = im.next.scene.primitives.size();
  record.paint_accessed_end = im.next.accessed.size();
  record.paint_listeners_end = im.next.listeners.size();
  record.paint_inputs_end = im.next.inputs.size();
  record.paint_styles_end = im.next.styles.size();
  record.paint_scrolls_end = im.next.scene.scrolls.size();
  if (im.next.cursor_sets != record.cursor_sets_begin) record.cursor = im.next.cursor;
  RoundedClipCopies copies;
  for (std::size_t i = record.scene_begin; i < record.scene_end; ++i) {
    auto& p = im.next.scene.primitives[i];
    p.clip = intersect(clip_, p.clip);
    if (rounded_clip_) p.rounded_clip = copies.rebased(p.rounded_clip, rounded_clip_);
    if (!p.transform.is_identity()) record.movable = false;
  }
  if (record.paint_inputs_end != record.paint_inputs_begin) record.movable = false;
}

void Window::reuse_view_paint(EntityId view) {
  auto& im = *impl_;
  const Frame& last = im.replay_source(view);
  auto found = last.records.find(view);
  if (found == last.records.end()) return;
  const ViewRecord& old = found->second;
  auto& next = im.next;
  auto spliced = im.spliced.find(view);
  // The cursor it set, unless a view drawn anew inside may have set it: that one sets its own.
  bool cursor_inside = false;
  if (spliced != im.spliced.end()) {
    for (const auto& [child, element] : spliced->second.children) {
      cursor_inside = cursor_inside || last.records.find(child)->second.cursor.has_value();
    }
  }
  const std::size_t cursor_sets = next.cursor_sets;
  if (old.cursor && !cursor_inside) set_window_cursor(*old.cursor);
  const PaintMarks begin{next.scene.primitives.size(), next.accessed.size(),
                         next.listeners.size(),        next.inputs.size(),
                         next.styles.size(),           next.scene.scrolls.size()};
  const Point d = next.records[view].moved;
  if (spliced == im.spliced.end()) {
    auto& one = im.stretch_scratch;
    one.assign(1, Stretch{old.begin, old.end, next.records[view].begin});
    replay_paint(last, old, paint_begin(old), paint_end(old), one[0],
                 im.relative_clips(last, old, true), im.relative_rounded(last, old), one, d);
    // Drawn ahead inside another hover look than the one in force here: its primitives take
    // this one, as they would drawn here.
    if (auto ahead = im.replayed_ahead.find(view);
        ahead != im.replayed_ahead.end() && ahead->second != hover_variant_) {
      for (std::size_t i = begin.scene; i < next.scene.primitives.size(); ++i) {
        auto& p = next.scene.primitives[i];
        p.hover = rebased_hover(p.hover, ahead->second, hover_variant_);
      }
    }
  } else {
    // The views drawn anew are painted between the parts, where they were.
    std::vector<EntityId> anew;
    anew.reserve(spliced->second.children.size());
    for (const auto& [child, element] : spliced->second.children) anew.push_back(child);
    const Impl::HeldClips held(im, last, old, true, anew);
    const std::vector<Bounds>& clips = held.clips();
    const auto& rounded = held.rounded();
    const auto& stretches = spliced->second.stretches;
    PaintMarks from = paint_begin(old);
    for (std::size_t k = 0; k < spliced->second.children.size(); ++k) {
      auto& [child, element] = spliced->second.children[k];
      const ViewRecord& r = last.records.find(child)->second;
      replay_paint(last, old, from, paint_begin(r), stretches[k], clips, rounded, stretches, d);
      splice_paint(last, child, r, *element, d);
      from = paint_end(r);
    }
    replay_paint(last, old, from, paint_end(old), stretches.back(), clips, rounded, stretches, d);
  }
  auto& record = next.records[view];
  record.scene_begin = begin.scene;
  record.scene_end = next.scene.primitives.size();
  record.paint_accessed_begin = begin.accessed;
  record.paint_accessed_end = next.accessed.size();
  record.paint_listeners_begin = begin.listeners;
  record.paint_listeners_end = next.listeners.size();
  record.paint_inputs_begin = begin.inputs;
  record.paint_inputs_end = next.inputs.size();
  record.paint_styles_begin = begin.styles;
  record.paint_styles_end = next.styles.size();
  record.paint_scrolls_begin = begin.scrolls;
  record.paint_scrolls_end = next.scene.scrolls.size();
  record.paint_clip = clip_;
  record.paint_rounded = rounded_clip_;
  record.cursor = next.cursor_sets != cursor_sets ? next.cursor : std::nullopt;
  im.paint_layer_cursor = std::max(im.paint_layer_cursor, record.end.layers);
}

void Window::replay_paint(const Frame& last, const ViewRecord& old, const PaintMarks& from,
                          const PaintMarks& to, const Stretch& part,
                          const std::vector<Bounds>& clips,
                          const std::vector<std::shared_ptr<const RoundedClip>>& rounded,
                          const std::vector<Stretch>& stretches, Point d) {
  auto& im = *impl_;
  auto& next = im.next;
  const PaintMarks at{next.scene.primitives.size(), next.accessed.size(),
                      next.listeners.size(),        next.inputs.size(),
                      next.styles.size(),           next.scene.scrolls.size()};
  // Layer references move with the view's layers.
  const std::uint32_t here_layer = current_layer();
  const auto& prims = last.scene.primitives;
  RoundedClipCopies copies;
  for (std::size_t i = from.scene; i < to.scene; ++i) {
    // Copied in place: a copy moved in moved a text's words and style once more.
    Primitive& p = next.scene.primitives.emplace_back(prims[i]);
    auto layer = p.layer == 0 ? std::nullopt
                              : landed_or(stretches, old, &FrameMarks::layers, p.layer - 1,
                                          std::nullopt);
    p.layer = layer ? static_cast<std::uint32_t>(*layer + 1) : here_layer;
    if (d != Point{}) translate_primitive(p, d);
    p.clip = intersect(clip_, translated(clips[i - old.scene_begin], d));
    next.scene_clips.push_back(translated(last.scene_clips[i], d));
    // Its rounded clips move with it, as its rectangle does, inside those in force here.
    const auto& own = rounded.empty() ? nullptr : rounded[i - old.scene_begin];
    p.rounded_clip = copies.rebased(own, rounded_clip_, d);
    next.scene_rounded.push_back(copies.rebased(last.scene_rounded[i], nullptr, d));
  }
  im.use_states_again(last, from.accessed, to.accessed, im.building_frame(frame_));
  auto accessed_landed = [&](std::size_t i) {
    return im.landed_state(i, from.accessed, to.accessed);
  };
  for (std::size_t i = from.listeners; i < to.listeners; ++i) {
    next.listeners.push_back(last.listeners[i]);
    next.listeners.back().shift = next.listeners.back().shift + d;
    next.keep(last, last.listeners[i].arena);
  }
  next.styles.insert(next.styles.end(), last.styles.begin() + from.styles,
                     last.styles.begin() + to.styles);
  for (std::size_t i = from.scrolls; i < to.scrolls; ++i) {
    SceneScrollArea area = last.scene.scrolls[i];
    area.box = translated(area.box, d);
    next.scene.scrolls.push_back(area);
  }
  next.inputs.insert(next.inputs.end(), last.inputs.begin() + from.inputs,
                     last.inputs.begin() + to.inputs);
  // The cached views inside this part: their paint ranges move with it.
  for (std::size_t v = part.from.views; v < part.to.views; ++v) {
    auto nested = next.records.find(last.views[v].first);
    auto was = last.records.find(last.views[v].first);
    if (nested == next.records.end() || was == last.records.end()) continue;
    ViewRecord& n = nested->second;
    const ViewRecord& w = was->second;
    n.scene_begin = w.scene_begin - from.scene + at.scene;
    n.scene_end = w.scene_end - from.scene + at.scene;
    n.paint_accessed_begin = accessed_landed(w.paint_accessed_begin);
    n.paint_accessed_end = accessed_landed(w.paint_accessed_end);
    n.paint_listeners_begin = w.paint_listeners_begin - from.listeners + at.listeners;
    n.paint_listeners_end = w.paint_listeners_end - from.listeners + at.listeners;
    n.paint_inputs_begin = w.paint_inputs_begin - from.inputs + at.inputs;
    n.paint_inputs_end = w.paint_inputs_end - from.inputs + at.inputs;
    n.paint_styles_begin = w.paint_styles_begin - from.styles + at.styles;
    n.paint_styles_end = w.paint_styles_end - from.styles + at.styles;
    n.paint_scrolls_begin = w.paint_scrolls_begin - from.scrolls + at.scrolls;
    n.paint_scrolls_end = w.paint_scrolls_end - from.scrolls + at.scrolls;
    n.paint_clip = translated(w.paint_clip, d);
    n.paint_rounded = copies.rebased(w.paint_rounded, nullptr, d);
  }
}

void Window::splice_paint(const Frame& last, EntityId view, const ViewRecord& r,
                          ViewElement& element, Point d) {
  auto& im = *impl_;
  const ViewContext& context = *r.context;
  auto path = std::exchange(id_path_, context.path);
  id_path_replaced();
  auto directions = std::exchange(directions_, context.directions);
  auto scrolls = std::exchange(scroll_stack_, context.scrolls);
  auto groups = std::exchange(groups_, context.groups);
  auto hover = std::exchange(hover_variant_, context.hover);
  const Point offset = std::exchange(offset_, context.paint_offset);
  const Bounds clip = std::exchange(clip_, translated(r.paint_clip, d));
  RoundedClipCopies copies;
  auto rounded = std::exchange(rounded_clip_, copies.rebased(r.paint_rounded, nullptr, d));
  const Transform transform = std::exchange(transform_, context.paint_transform);
  const float opacity = std::exchange(opacity_, context.paint_opacity);
  text_styles_.push_back(context.text);
  const std::optional<EntityId> parent = last.views[r.begin.views - 1].second;
  if (parent) im.view_stack.push_back(*parent);
  im.paint_layer_cursor = im.next.records[view].begin.layers;
  const std::size_t scene = im.next.scene.primitives.size();
  element.paint(translated(r.bounds, d), *this, *im.app);
  for (std::size_t i = scene; i < im.next.scene.primitives.size(); ++i) {
    auto& p = im.next.scene.primitives[i];
    p.clip = intersect(clip, p.clip);
    if (rounded) p.rounded_clip = copies.rebased(p.rounded_clip, rounded);
  }
  if (parent) im.view_stack.pop_back();
  text_styles_.pop_back();
  id_path_ = std::move(path);
  id_path_replaced();
  directions_ = std::move(directions);
  scroll_stack_ = std::move(scrolls);
  groups_ = std::move(groups);
  hover_variant_ = std::move(hover);
  offset_ = offset;
  clip_ = clip;
  rounded_clip_ = std::move(rounded);
  transform_ = transform;
  opacity_ = opacity;
}

}  // namespace fw
