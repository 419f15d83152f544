// The window's layer animation: the table of animated layers, drag offsets, sampling at present.

#include <algorithm>
#include <cmath>
#include <utility>

#include "framework/animation/clock.h"
#include "framework/scene/scene_damage.h"
#include "framework/window/window.h"
#include "framework/window/window_impl.h"

namespace fw {
namespace {

// The box `b` under a transform that keeps boxes boxes (no turn): a mirror swaps its corners.
Bounds mapped(const Transform& t, const Bounds& b) {
  const Point p = apply(t, b.origin);
  const Point q = apply(t, {b.origin.x + b.size.width, b.origin.y + b.size.height});
  return {{std::min(p.x, q.x), std::min(p.y, q.y)}, {std::abs(q.x - p.x), std::abs(q.y - p.y)}};
}

// `id` with its hash: the window keeps its current path's.
LayerProbe layer_probe(const GlobalElementId& id, const Window& window) {
  return {id, &id == &window.current_global_id() ? window.current_id_hash() : hash_value(id)};
}

Vec2 drag_value(const std::unordered_map<GlobalElementId, DragOffsetEntry>& drags,
                const GlobalElementId& id, Instant now) {
  auto found = drags.find(id);
  if (found == drags.end()) return {};
  return sample_track_at_paint(found->second.track, found->second.target, now);
}

Vec2 channel_value(const LayerAnimation& a, std::size_t channel, Instant now,
                   const std::unordered_map<GlobalElementId, DragOffsetEntry>& drags) {
  const auto& binding = a.bindings[channel];
  if (!binding) return sample_track_at_paint(a.tracks[channel], a.targets[channel], now);
  Vec2 v;
  switch (binding->source) {
    case ChannelBinding::Source::Track:
      v = sample_track_at_paint(binding->track, a.targets[channel], now);
      break;
    case ChannelBinding::Source::ScrollProgress: {
      if (binding->scroll) {
        Point offset = binding->scroll->offset();
        Size max = binding->scroll->max_offset();
        float m = binding->vertical ? max.height : max.width;
        float o = binding->vertical ? offset.y : offset.x;
        float p = m > 0 ? std::clamp(std::abs(o) / m, 0.0f, 1.0f) : 0.0f;
        v = {p, p};
      }
      break;
    }
    case ChannelBinding::Source::DragOffset:
      v = drag_value(drags, binding->element, now);
      break;
  }
  return binding->map ? binding->map(v) : v;
}

// The element's own drag offset adds to its translation.
LayerValues sample_animation(const GlobalElementId& id, const LayerAnimation& a, Instant now,
                             const std::unordered_map<GlobalElementId, DragOffsetEntry>& drags) {
  Vec2 t = channel_value(a, 0, now, drags);
  Vec2 drag = drag_value(drags, id, now);
  return {t.x + drag.x,
          t.y + drag.y,
          channel_value(a, 1, now, drags).x,
          channel_value(a, 2, now, drags).x,
          channel_value(a, 3, now, drags).x,
          channel_value(a, 4, now, drags).x};
}

bool binding_running(const ChannelBinding& b, Instant now,
                     const std::unordered_map<GlobalElementId, DragOffsetEntry>& drags) {
  switch (b.source) {
    case ChannelBinding::Source::Track:
      return track_running(b.track, now);
    case ChannelBinding::Source::DragOffset: {
      auto found = drags.find(b.element);
      return found != drags.end() && track_running(found->second.track, now);
    }
    case ChannelBinding::Source::ScrollProgress:
      return false;  // the scroll's own frames present it
  }
  return false;
}

}  // namespace

void Window::set_layer_animation(const GlobalElementId& id, LayerAnimation animation) {
  auto& table = impl_->layer_table;
  const LayerProbe probe = layer_probe(id, *this);
  auto at = table.find(probe);
  if (at == table.end()) at = table.emplace(LayerKey{id, probe.hash}, LayerSlot{}).first;
  at->second.animation = std::move(animation);
}

std::optional<LayerValues> Window::layer_values(const GlobalElementId& id, App& app) const {
  auto found = impl_->layer_table.find(layer_probe(id, *this));
  if (found == impl_->layer_table.end()) return std::nullopt;
  return sample_animation(id, found->second.animation, animation_now(app), impl_->drag_offsets);
}

std::uint32_t Window::enter_layer(const GlobalElementId& id, const Bounds& bounds) {
  auto& im = *impl_;
  std::uint32_t index = 0;
  if (im.phase == WindowPhase::Prepaint) {
    auto found = im.layer_table.find(layer_probe(id, *this));
    LayerSlot* slot = found == im.layer_table.end() ? nullptr : &found->second;
    // Elements enter their layers at their own path: the frame's shared copy of it serves.
    auto shared = &id == &id_path_ ? shared_global_id()
                                   : std::make_shared<const GlobalElementId>(id);
    im.next.layers.push_back(
        FrameLayer{std::move(shared), current_layer(), bounds, transform_, {}, 1, 0, slot});
    index = static_cast<std::uint32_t>(im.next.layers.size());
    sample_layers(true, index - 1, *im.app);
    // Floating content inside reads the layer's sampled translation and scale.
    if (slot) {
      LayerValues v = sample_animation(id, slot->animation, animation_now(*im.app), im.drag_offsets);
      layer_transform_ = compose(layer_transform_, compose(Transform::translation(v.x, v.y),
                                                           Transform::scale(v.scale, v.scale)));
    }
  } else if (im.phase == WindowPhase::Paint) {
    // Paint meets the layers in prepaint's order; a subtree prepainted but not painted is skipped.
    auto& layers = im.next.layers;
    auto match = [&](std::size_t from, std::size_t to) -> std::uint32_t {
      for (std::size_t i = from; i < to; ++i) {
        if (*layers[i].id == id) return static_cast<std::uint32_t>(i + 1);
      }
      return 0;
    };
    index = match(im.paint_layer_cursor, layers.size());
    if (index == 0) index = match(0, std::min(im.paint_layer_cursor, layers.size()));
    if (index != 0) {
      im.paint_layer_cursor = std::max<std::size_t>(im.paint_layer_cursor, index);
      // The clip from around the layer stays put while it moves: its content carries only the
      // clips from inside it, and the one around is applied at present, held still.
      layers[index - 1].outer_clip = clip_;
      layers[index - 1].outer_rounded = std::exchange(rounded_clip_, nullptr);
      clip_ = kOpenClip;
    }
  }
  if (index != 0) layer_stack_.push_back(index);
  return index;
}

void Window::exit_layer() {
  if (layer_stack_.empty()) return;
  auto& im = *impl_;
  const std::uint32_t index = layer_stack_.back();
  layer_stack_.pop_back();
  if (im.phase == WindowPhase::Paint && index <= im.next.layers.size()) {
    if (const auto& around = im.next.layers[index - 1].outer_clip) {
      clip_ = *around;
      rounded_clip_ = im.next.layers[index - 1].outer_rounded;
    }
  }
}

void Window::sample_layers(bool next, std::size_t from, App& app) {
  auto& im = *impl_;
  auto& layers = next ? im.next.layers : im.rendered.layers;
  if (from >= layers.size()) return;
  Instant now = animation_now(app);
  for (std::size_t i = from; i < layers.size(); ++i) {
    FrameLayer& layer = layers[i];
    LayerValues values;
    Point origin{0.5f, 0.5f};
    if (const LayerSlot* slot = im.slot_of(layer)) {
      values = sample_animation(*layer.id, slot->animation, now, im.drag_offsets);
      origin = slot->animation.origin;
    }
    Transform own = compose(
        layer.outer, compose(layer_transform(values, layer.bounds, origin), inverse(layer.outer)));
    Transform around = layer.parent ? layers[layer.parent - 1].presented : Transform{};
    float opacity = layer.parent ? layers[layer.parent - 1].opacity : 1.0f;
    layer.presented = compose(around, own);
    layer.own = own;
    layer.opacity = opacity * std::clamp(values.opacity, 0.0f, 1.0f);
    layer.effect = std::clamp(values.effect, 0.0f, 1.0f);
  }
}

void Window::present_frame(App& app) {
  auto& im = *impl_;
  auto& frame = im.rendered;
  if (frame.layers.empty()) {
    // Nothing moves on its own: the scene is filtered when it is read, so frames nobody looks at
    // copy nothing. What the last one held (pictures among it) goes now.
    im.presented.primitives.clear();
    im.presented_stale = true;
    return;
  }
  im.presented_stale = false;
  sample_layers(false, 0, app);
  std::vector<const LayerEffect*> effects(frame.layers.size(), nullptr);
  for (std::size_t i = 0; i < frame.layers.size(); ++i) {
    const LayerSlot* slot = im.slot_of(frame.layers[i]);
    if (slot && slot->animation.effect && frame.layers[i].effect > 0) {
      effects[i] = &*slot->animation.effect;
    }
  }
  im.presented.scrolls = frame.scene.scrolls;
  auto& out = im.presented.primitives;
  out.reserve(frame.scene.primitives.size());
  std::size_t n = 0;
  RoundedClipCopies rounded_copies;
  for (const Primitive& p : frame.scene.primitives) {
    if (p.hover && !shown_by_hover(*p.hover)) continue;
    const bool layered = p.layer != 0 && p.layer <= frame.layers.size();
    // What cannot touch the window is left out, so the painter neither copies it nor looks for it
    // moving from frame to frame; a layer's primitive is placed by the layer's transform first.
    if (!layered && !reaches_viewport(p, {{0, 0}, viewport_})) continue;
    Primitive& q = present_at(out, n++, p);
    if (p.hover) present_hover(q, *p.hover);
    if (!layered) continue;
    const FrameLayer& layer = frame.layers[p.layer - 1];
    // The clip from inside the layer moves with it; each clip from around it, the layer's and
    // those of the layers around it, stays still where its own layer is presented (a bar sliding
    // in its track stays inside the track). Where a turn would make it no box it cuts where the
    // content was painted.
    const Transform inside = compose(inverse(q.transform), inverse(layer.presented));
    for (std::uint32_t at = p.layer; at != 0; at = frame.layers[at - 1].parent) {
      const FrameLayer& holder = frame.layers[at - 1];
      if (!holder.outer_clip) continue;
      const Transform around =
          holder.parent ? frame.layers[holder.parent - 1].presented : Transform{};
      const Transform back = compose(inside, compose(around, holder.outer));
      q.clip = intersect(q.clip, back.b == 0 && back.c == 0 ? mapped(back, *holder.outer_clip)
                                                            : *holder.outer_clip);
      // Its rounded corners stay still with it, turned or not.
      if (holder.outer_rounded) {
        q.rounded_clip = rounded_copies.rebased(
            q.rounded_clip, rounded_copies.rebased(holder.outer_rounded, nullptr, {}, back));
      }
    }
    q.transform = compose(layer.presented, q.transform);
    q.opacity *= layer.opacity;
    if (!reaches_viewport(q, {{0, 0}, viewport_})) {
      --n;
      continue;
    }
    for (std::uint32_t at = p.layer; at != 0; at = frame.layers[at - 1].parent) {
      if (const LayerEffect* e = effects[at - 1]) {
        remap_colors(std::span(&q, 1), e->colors, frame.layers[at - 1].effect);
      }
    }
  }
  out.erase(out.begin() + static_cast<std::ptrdiff_t>(n), out.end());
  // Hitboxes follow what is presented.
  bool moved = false;
  for (Hitbox& h : frame.hitboxes) {
    if (h.layer == 0 || h.layer > frame.layers.size()) continue;
    const Transform& t = frame.layers[h.layer - 1].presented;
    if (h.layer_transform != t) {
      h.layer_transform = t;
      moved = true;
    }
  }
  if (moved) {
    frame.index.clear();
    recompute_hover(true);
  }
}

bool Window::shown_by_hover(const HoverVariant& variant) const {
  for (const HoverVariant* v = &variant; v; v = v->outer.get()) {
    if (v->show == HoverVariant::Show::Always) continue;
    if (is_hovered(HitboxId{v->hitbox}) != (v->show == HoverVariant::Show::Hovered)) return false;
  }
  return true;
}

void Window::present_hover(Primitive& p, const HoverVariant& variant) const {
  for (const HoverVariant* v = &variant; v; v = v->outer.get()) {
    if (!v->colors.empty() && is_hovered(HitboxId{v->hitbox})) {
      remap_colors(std::span(&p, 1), v->colors, 1);
    }
  }
  p.hover.reset();
}

void Window::present(App& app) { present_frame(app); }

bool Window::layers_running(App& app) const {
  auto& im = *impl_;
  if (animation_paused(app)) return false;
  Instant now = animation_now(app);
  for (const auto& [id, entry] : im.drag_offsets) {
    if (track_running(entry.track, now)) return true;
  }
  for (const FrameLayer& layer : im.rendered.layers) {
    const LayerSlot* slot = im.slot_of(layer);
    if (!slot) continue;
    const LayerAnimation& a = slot->animation;
    for (std::size_t c = 0; c < kLayerChannels; ++c) {
      if (a.bindings[c] ? binding_running(*a.bindings[c], now, im.drag_offsets)
                        : track_running(a.tracks[c], now)) {
        return true;
      }
    }
  }
  return false;
}

void Window::forget_undrawn_layers() {
  auto& im = *impl_;
  for (const FrameLayer& layer : im.rendered.layers) {
    if (LayerSlot* slot = im.slot_of(layer)) slot->drawn = frame_;
  }
  std::erase_if(im.layer_table, [&](const auto& kv) { return kv.second.drawn != frame_; });
  if (im.drag_offsets.empty()) return;
  std::unordered_set<GlobalElementId> drawn;
  for (const FrameLayer& layer : im.rendered.layers) drawn.insert(*layer.id);
  std::erase_if(im.drag_offsets, [&](const auto& kv) { return !drawn.contains(kv.first); });
}

void Window::invalidate_present() {
  needs_draw_ = true;
  if (on_invalidate_ && impl_->phase == WindowPhase::Idle) on_invalidate_();
}

Vec2 Window::drag_offset(const GlobalElementId& id, App& app) const {
  return drag_value(impl_->drag_offsets, id, animation_now(app));
}

TrackSample Window::drag_offset_motion(const GlobalElementId& id, App& app) const {
  auto found = impl_->drag_offsets.find(id);
  if (found == impl_->drag_offsets.end()) return {};
  return sample_track_with_velocity(found->second.track, found->second.target, animation_now(app));
}

void Window::set_drag_offset(const GlobalElementId& id, Vec2 offset) {
  impl_->drag_offsets.insert_or_assign(id, DragOffsetEntry{MotionTrack{}, offset});
  invalidate_present();
}

void Window::animate_drag_offset(const GlobalElementId& id, MotionTrack track, Vec2 target) {
  impl_->drag_offsets.insert_or_assign(id, DragOffsetEntry{track, target});
  invalidate_present();
}

std::weak_ptr<const void> Window::lifetime() const { return impl_->alive; }

void Window::on_next_frame(std::move_only_function<void(Window&, App&)> f) {
  impl_->next_frame.push_back(std::move(f));
  invalidate_present();
}

}  // namespace fw
